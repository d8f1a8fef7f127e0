#include "argo/reader_protocol.h"

namespace {

constexpr size_t PAGE = 4096;

size_t whole_pages(size_t bytes) { return (bytes + PAGE - 1) / PAGE * PAGE; }

}  // namespace

ArrayLayout array_layout(uint32_t n_prof, uint32_t n_levels) {
    ArrayLayout layout;
    const size_t header_bytes = whole_pages(size_t{n_prof} * 4);
    const size_t level_bytes = whole_pages(size_t{n_prof} * n_levels * 4);
    size_t at = 0;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        layout.offset[slot] = at;
        at += slot < SLOT_PRES ? header_bytes : level_bytes;
    }
    layout.size = at > 0 ? at : PAGE;  // a mapping is never empty
    return layout;
}
