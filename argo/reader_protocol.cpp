/*
 * Computes where each array lies in one block of memory, so that whoever holds the same sizes and
 * mask finds the same places. Slots are laid end to end in slot order, each starting on a page
 * boundary. quality_arrays turns a layout into pointers and must get the `wanted` mask the layout
 * was made with.
 */
#include "argo/reader_protocol.h"

namespace {

constexpr size_t PAGE = 4096;

// 0 stays 0, 1 becomes 4096, 4097 becomes 8192.
size_t whole_pages(size_t bytes) { return (bytes + PAGE - 1) / PAGE * PAGE; }

}  // namespace

ArrayLayout array_layout(uint32_t n_prof, uint32_t n_levels) {
    ArrayLayout layout;
    // Widened first, so the products do not wrap at 32 bits. 1000 profiles take 4000 bytes, one
    // page.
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

QualityLayout quality_layout(uint32_t n_prof, uint32_t n_levels, uint32_t wanted) {
    QualityLayout layout;
    const size_t values = size_t{n_prof} * n_levels;
    size_t at = 0;
    for (int slot = 0; slot < QSLOT_COUNT; ++slot) {
        layout.offset[slot] = at;
        // An unwanted slot takes no room and shares its offset with whatever follows, so that
        // offset must not be used.
        if ((wanted & (1u << slot)) == 0) continue;
        const bool per_profile = slot == QSLOT_DATA_MODE || slot == QSLOT_POSITION_QC || slot == QSLOT_JULD_QC;
        const bool floats = slot >= QSLOT_PRES_ADJUSTED && slot <= QSLOT_PSAL_ADJUSTED;
        at += whole_pages(per_profile ? n_prof : floats ? values * sizeof(float) : values);
    }
    layout.size = at > 0 ? at : PAGE;
    return layout;
}

QualityArrays quality_arrays(char* base, const QualityLayout& layout, uint32_t wanted) {
    // Null for an unwanted slot, which the quality reader skips. cycle_number, direction and juld
    // are not set here and stay null.
    auto chars = [&](int slot) { return (wanted & (1u << slot)) ? base + layout.offset[slot] : nullptr; };
    auto floats = [&](int slot) { return reinterpret_cast<float*>(chars(slot)); };
    QualityArrays a;
    a.level.data_mode = chars(QSLOT_DATA_MODE);
    a.level.pres_adjusted = floats(QSLOT_PRES_ADJUSTED);
    a.level.temp_adjusted = floats(QSLOT_TEMP_ADJUSTED);
    a.level.psal_adjusted = floats(QSLOT_PSAL_ADJUSTED);
    a.level.pres_qc = chars(QSLOT_PRES_QC);
    a.level.temp_qc = chars(QSLOT_TEMP_QC);
    a.level.psal_qc = chars(QSLOT_PSAL_QC);
    a.level.pres_adjusted_qc = chars(QSLOT_PRES_ADJUSTED_QC);
    a.level.temp_adjusted_qc = chars(QSLOT_TEMP_ADJUSTED_QC);
    a.level.psal_adjusted_qc = chars(QSLOT_PSAL_ADJUSTED_QC);
    a.position_qc = chars(QSLOT_POSITION_QC);
    a.juld_qc = chars(QSLOT_JULD_QC);
    return a;
}
