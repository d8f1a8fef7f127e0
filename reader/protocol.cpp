/*
 * Computes where each array lies in the shared memory and moves messages over the stream socket.
 * The layout functions depend only on sizes and wanted bits, so two processes that call them with
 * the same values get the same offsets without sending any. An export's layout is built from the
 * two simpler ones, with the named variables after them. The send and receive functions loop
 * because a stream may deliver a message in pieces, and a descriptor travels beside a message's
 * first bytes.
 */
#include "reader/protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t PAGE = 4096;

// Rounds up to a multiple of 4096: 0 stays 0, 1 gives 4096, 4096 stays, 4097 gives 8192.
size_t whole_pages(size_t bytes) { return (bytes + PAGE - 1) / PAGE * PAGE; }

// One array of a QualitySlot.
size_t slot_bytes(int slot, uint32_t n_prof, size_t values) {
    switch (slot) {
        case QSLOT_DATA_MODE: case QSLOT_POSITION_QC: case QSLOT_JULD_QC: case QSLOT_DIRECTION: return n_prof;
        case QSLOT_CYCLE_NUMBER: return size_t{n_prof} * sizeof(int32_t);
        case QSLOT_JULD: return size_t{n_prof} * sizeof(double);
        case QSLOT_ROW_MODES: return size_t{n_prof} * LEVEL_VARIABLE_COUNT;
        default:  // a level partner: the adjusted values, or flags
            // Rests on the adjusted values coming before both kinds of flags in slot order: below
            // the first Qc slot a value takes 4 bytes, from there on 1.
            return slot < level_quality_slot(LevelPartner::Qc, 0) ? values * sizeof(float) : values;
    }
}

}  // namespace

ArrayLayout array_layout(uint32_t n_prof, uint32_t n_levels) {
    ArrayLayout layout;
    // Widened to size_t before multiplying, so that the product does not wrap at 32 bits. For 1000
    // profiles of 100 levels, a header array takes 4096 bytes, JULD 8192 and a level array 401408,
    // and the first level array starts at 6 x 4096 = 24576.
    const size_t header_bytes = whole_pages(size_t{n_prof} * 4);
    const size_t level_bytes = whole_pages(size_t{n_prof} * n_levels * 4);
    const size_t juld_bytes = whole_pages(size_t{n_prof} * sizeof(double));
    size_t at = 0;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        layout.offset[slot] = at;
        at += slot < SLOT_LEVELS ? header_bytes : slot == SLOT_JULD ? juld_bytes : level_bytes;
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
        // An unwanted slot keeps the offset of the next wanted one, so its offset must not be used
        // without testing the bit, as quality_arrays does.
        if ((wanted & (1u << slot)) == 0) continue;
        at += whole_pages(slot_bytes(slot, n_prof, values));
    }
    layout.size = at > 0 ? at : PAGE;
    return layout;
}

QualityArrays quality_arrays(char* base, const QualityLayout& layout, uint32_t wanted) {
    // The one place where the wanted bit is tested; the typed pointers below are cast from its
    // result, so null stays null.
    auto chars = [&](int slot) { return (wanted & (1u << slot)) ? base + layout.offset[slot] : nullptr; };
    auto floats = [&](int slot) { return reinterpret_cast<float*>(chars(slot)); };
    QualityArrays a;
    a.level.data_mode = chars(QSLOT_DATA_MODE);
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        a.level.adjusted[row] = floats(level_quality_slot(LevelPartner::Adjusted, row));
        a.level.qc[row] = chars(level_quality_slot(LevelPartner::Qc, row));
        a.level.adjusted_qc[row] = chars(level_quality_slot(LevelPartner::AdjustedQc, row));
    }
    a.position_qc = chars(QSLOT_POSITION_QC);
    a.juld_qc = chars(QSLOT_JULD_QC);
    a.cycle_number = reinterpret_cast<int32_t*>(chars(QSLOT_CYCLE_NUMBER));
    a.direction = chars(QSLOT_DIRECTION);
    a.juld = reinterpret_cast<double*>(chars(QSLOT_JULD));
    a.level.row_modes = chars(QSLOT_ROW_MODES);
    return a;
}

void settle_flags(const QualityArrays& a, uint32_t n_prof, uint32_t n_levels) {
    const size_t values = size_t{n_prof} * n_levels;
    for (const auto* partner : {&a.level.qc, &a.level.adjusted_qc})
        for (char* flags : *partner)
            if (flags != nullptr) as_flag_bytes(flags, values);
    // These hold one flag per profile, not per level, hence n_prof bytes.
    for (char* flags : {a.position_qc, a.juld_qc})
        if (flags != nullptr) as_flag_bytes(flags, n_prof);
    // A per-row mode is used as DATA_MODE is: only A and D take adjusted values.
    if (a.level.row_modes != nullptr) as_mode_bytes(a.level.row_modes, size_t{n_prof} * LEVEL_VARIABLE_COUNT);
}

ExportLayout export_layout(uint32_t n_prof, uint32_t n_levels, uint32_t quality, uint32_t named_count,
                           uint32_t named_partners) {
    ExportLayout layout;
    layout.arrays = array_layout(n_prof, n_levels);
    layout.quality = quality_layout(n_prof, n_levels, quality);
    // Both sizes are whole pages and never 0, so each part starts on a page of its own even when
    // no quality array is wanted.
    layout.quality_at = layout.arrays.size;
    layout.named_at = layout.arrays.size + layout.quality.size;
    const size_t values = size_t{n_prof} * n_levels;
    const size_t doubles = whole_pages(values * sizeof(double)), flags = whole_pages(values);
    const bool adjusted = (named_partners & NAMED_ADJUSTED) != 0, with_flags = (named_partners & NAMED_FLAGS) != 0;
    NamedLayout& named = layout.named;
    size_t at = 0;
    // With 1000 profiles of 100 levels, values take 802816 bytes and flags 102400. With both
    // partners, variable 0 has its values at 0, adjusted values at 802816, flags at 1605632 and
    // adjusted flags at 1708032; variable 1 starts at 1810432.
    for (uint32_t k = 0; k < named_count && k < NAMED_MOST; ++k) {
        named.values[k] = at, at += doubles;
        if (adjusted) named.adjusted[k] = at, at += doubles;
        if (with_flags) named.qc[k] = at, at += flags;
        if (adjusted && with_flags) named.adjusted_qc[k] = at, at += flags;
    }
    if ((adjusted || (named_partners & NAMED_MODES) != 0) && named_count != 0) named.modes = at, at += whole_pages(size_t{n_prof} * named_count);
    named.size = at;
    layout.size = layout.named_at + named.size;
    return layout;
}

// With n_prof 100, 40 to 60 passes, 60 to 40 and 90 to 101 do not. Equal bounds other than 0 pass
// as an empty range.
bool request_range_valid(const ReaderRequest& r) {
    return (r.first_profile == 0 && r.last_profile == 0) ||
           (r.first_profile <= r.last_profile && r.last_profile <= r.n_prof);
}

bool named_go_on_valid(const ReaderGoOn& go_on) {
    // The count is checked first, since it bounds the loop over the fixed array of names below.
    if (go_on.named_count > NAMED_MOST || (go_on.named_partners & ~(NAMED_ADJUSTED | NAMED_FLAGS | NAMED_MODES)) != 0) return false;
    for (uint32_t k = 0; k < go_on.named_count; ++k)
        if (!is_named_variable_name(go_on.named[k], NAMED_NAME_SIZE)) return false;
    return true;
}

std::vector<std::string> reader_arguments(const std::string& program, pid_t parent) {
    return {program, std::to_string(parent)};
}

// A process whose parent has died gets another parent, so getppid() no longer matches the number
// given at the start.
bool reader_arguments_valid(int argc, char** argv) {
    return argc == 2 && std::to_string(::getppid()) == argv[1];
}

bool send_message(int channel, const void* data, size_t size, int attached) {
    const char* p = static_cast<const char*>(data);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    while (size > 0) {
        iovec part{const_cast<char*>(p), size};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (attached >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &attached, sizeof(int));
        }
        // MSG_NOSIGNAL turns a closed other end into an error and a false result; otherwise
        // SIGPIPE would end the process.
        const ssize_t n = ::sendmsg(channel, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Without this, a message sent in several pieces would carry the descriptor again with
        // each piece. An interrupted call sent nothing, so its retry above still attaches it.
        attached = -1;  // it went with the first bytes
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool receive_message(int channel, void* data, size_t size, int* attached) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        iovec part{p, size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        // 0 means that the other end closed; in the middle of a message that is a failure too.
        if (n <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int)))
                continue;
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
            // `*attached` must be negative on entry for a descriptor to be taken. The first one is
            // kept and belongs to the caller, even if the rest of the message then fails to come;
            // a later one is closed.
            if (attached != nullptr && *attached < 0)
                *attached = fd;
            else
                ::close(fd);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// `have` carries the progress from call to call, so the caller sets it to 0 before each new
// message and passes the same buffer until Whole.
Arrival receive_available(int channel, void* into, size_t size, size_t& have) {
    char* p = static_cast<char*>(into);
    while (have < size) {
        const ssize_t n = ::recv(channel, p + have, size - have, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Arrival::Partial;
        // An error other than an interruption or an empty socket counts as the end, like a closed
        // channel.
        if (n <= 0) return Arrival::Ended;
        have += static_cast<size_t>(n);
    }
    return Arrival::Whole;
}
