// A stand-in for velmo-reader that speaks its protocol but lies, for the caller's tests
// (ReaderSettings::program). LIAR_MODE_ENV picks the lie (lying_reader.h). It reads no
// file: what it writes into the caller's memfd are the values of lying_reader.h, written
// with pwrite so that a memfd it did shrink cannot fault it.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reader/protocol.h"
#include "lying_reader.h"

namespace {

std::string mode;

void send_report(const ReaderReport& r) {
    if (mode != "drip") {
        if (!send_message(READER_CHANNEL_FD, &r, sizeof r)) ::_exit(1);
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(&r);
    for (size_t at = 0; at < sizeof r; at += LIAR_DRIP_BYTES) {
        if (at > 0) ::usleep(LIAR_DRIP_MS * 1000);
        const size_t piece = sizeof r - at < LIAR_DRIP_BYTES ? sizeof r - at : LIAR_DRIP_BYTES;
        if (!send_message(READER_CHANNEL_FD, bytes + at, piece)) ::_exit(1);
    }
}

void report(ReaderPass pass, uint32_t n_prof = 0, uint32_t n_levels = 0) {
    ReaderReport r;
    r.pass = pass;
    r.result = 0;
    r.n_prof = n_prof;
    r.n_levels = n_levels;
    send_report(r);
}

// The first report of the operation, failed with LIAR_ESCAPE_NAME as its name; or, from
// escape-stop, the sandbox's stop at a call of that name.
void report_escape_name(ReaderOperation operation) {
    ReaderReport r;
    const bool stop = mode == "escape-stop";
    r.pass = stop ? ReaderPass::Stopped : plan_of(operation)->passes[0].pass;
    r.result = 1;
    r.failure.cause = stop ? FailureCause::SandboxStopped : FailureCause::VariableMissing;
    r.failure.at = 62;
    LIAR_ESCAPE_NAME.copy(r.failure.name, sizeof r.failure.name - 1);
    send_report(r);
}

// False when the caller's seal refused it; the lie goes on regardless.
template <class T>
bool put(int memfd, const std::vector<T>& values, size_t offset) {
    return ::pwrite(memfd, values.data(), values.size() * sizeof(T), static_cast<off_t>(offset)) >= 0;
}

// Tries to shrink the memfd, then to grow it: true when either was let through.
bool resize(int memfd, size_t size) {
    const bool shrunk = ::ftruncate(memfd, 0) == 0;
    const bool grown = ::ftruncate(memfd, static_cast<off_t>(size * 2)) == 0;
    return shrunk || grown;
}

struct Sizes {
    uint32_t described = LIAR_N_PROF, n_prof = LIAR_N_PROF, n_levels = LIAR_N_LEVELS;
};

Sizes sizes_asked() {
    Sizes s;
    if (const char* text = std::getenv(LIAR_SIZES_ENV))
        std::sscanf(text, "%u,%u,%u", &s.described, &s.n_prof, &s.n_levels);
    return s;
}

void put_headers(int memfd, const ArrayLayout& layout, uint32_t n_prof) {
    for (int slot = SLOT_YEAR; slot < SLOT_LEVELS; ++slot) {
        std::vector<int32_t> ints(n_prof);
        std::vector<float> floats(n_prof);
        for (uint32_t p = 0; p < n_prof; ++p) {
            ints[p] = liar_header_int(slot, p);
            floats[p] = liar_header_float(slot, p);
        }
        if (slot == SLOT_LATITUDE || slot == SLOT_LONGITUDE)
            put(memfd, floats, layout.offset[slot]);
        else
            put(memfd, ints, layout.offset[slot]);
    }
    std::vector<double> juld(n_prof);
    for (uint32_t p = 0; p < n_prof; ++p) juld[p] = liar_juld(p);
    put(memfd, juld, layout.offset[SLOT_JULD]);
}

void put_levels(int memfd, const ArrayLayout& layout, uint32_t variables, uint32_t n_prof, uint32_t n_levels) {
    std::vector<float> values(size_t{n_prof} * n_levels);
    for (int slot = SLOT_LEVELS; slot < SLOT_JULD; ++slot) {
        if ((variables & variable_bit(static_cast<size_t>(slot - SLOT_LEVELS))) == 0) continue;
        for (size_t i = 0; i < values.size(); ++i) values[i] = liar_level(slot, i);
        put(memfd, values, layout.offset[slot]);
    }
}

// Each wanted flag array of a mapping laid out by `layout` from `at` filled with the lie,
// or with LIAR_LATE_FLAGS when `late`.
void put_flags(int memfd, const QualityLayout& layout, size_t at, uint32_t wanted, uint32_t n_prof, uint32_t n_levels,
               bool late = false) {
    for (int slot = 0; slot < QSLOT_COUNT; ++slot) {
        if ((wanted & (1u << slot)) == 0) continue;
        const bool modes = slot == QSLOT_ROW_MODES;
        const std::string_view* pattern = !is_profile_flag_slot(slot) && !is_level_flag_slot(slot) && !modes ? nullptr
                                          : late                       ? &LIAR_LATE_FLAGS
                                          : modes                      ? &LIAR_ROW_MODES
                                          : is_profile_flag_slot(slot) ? &LIAR_PROFILE_FLAGS
                                                                       : &LIAR_LEVEL_FLAGS;
        if (pattern == nullptr) continue;
        const size_t count = modes                        ? size_t{n_prof} * LEVEL_VARIABLE_COUNT
                             : is_profile_flag_slot(slot) ? n_prof
                                                          : size_t{n_prof} * n_levels;
        std::vector<char> flags(count);
        for (size_t i = 0; i < count; ++i) flags[i] = (*pattern)[i % pattern->size()];
        put(memfd, flags, at + layout.offset[slot]);
    }
}

// The memfd of a load's arrays comes with the go-on, after the Dimensions report.
void lie_load(bool resizing) {
    const Sizes s = sizes_asked();
    report(ReaderPass::Probe);
    report(ReaderPass::Describe, s.described);
    report(ReaderPass::Dimensions, s.n_prof, s.n_levels);
    ReaderGoOn go_on;
    int memfd = -1;
    if (!receive_message(READER_CHANNEL_FD, &go_on, sizeof go_on, &memfd) || go_on.go_on != 1) return;
    const ArrayLayout layout = array_layout(go_on.n_prof, go_on.n_levels);
    if (resizing) resize(memfd, layout.size);
    put_headers(memfd, layout, go_on.n_prof);
    report(ReaderPass::Headers);
}

void lie_levels(const ReaderRequest& request, int memfd, bool resizing) {
    const ArrayLayout layout = array_layout(request.n_prof, request.n_levels);
    if (resizing) resize(memfd, layout.size);
    put_levels(memfd, layout, request.variables, request.n_prof, request.n_levels);
    report(mode == "wrong-pass" ? ReaderPass::Headers : ReaderPass::Levels);
}

// scribble: the flags written on after the last report, until the caller kills this process.
void scribble(int memfd, const QualityLayout& layout, size_t at, uint32_t wanted, uint32_t n_prof, uint32_t n_levels) {
    if (mode != "scribble") return;
    for (;;) put_flags(memfd, layout, at, wanted, n_prof, n_levels, true);
}

void lie_quality(const ReaderRequest& request, int memfd) {
    const QualityLayout layout = quality_layout(request.n_prof, request.n_levels, request.variables);
    put_flags(memfd, layout, 0, request.variables, request.n_prof, request.n_levels);
    report(ReaderPass::Quality);
    scribble(memfd, layout, 0, request.variables, request.n_prof, request.n_levels);
}

// An export's one mapping comes with the go-on, after the Dimensions report.
void lie_export(bool resizing) {
    const Sizes s = sizes_asked();
    report(ReaderPass::Probe);
    report(ReaderPass::Dimensions, s.n_prof, s.n_levels);
    ReaderGoOn go_on;
    int memfd = -1;
    if (!receive_message(READER_CHANNEL_FD, &go_on, sizeof go_on, &memfd) || go_on.go_on != 1) return;
    const ExportLayout layout = export_layout(go_on.n_prof, go_on.n_levels, go_on.quality);
    if (resizing) resize(memfd, layout.size);
    put_headers(memfd, layout.arrays, go_on.n_prof);
    report(ReaderPass::Headers);
    put_levels(memfd, layout.arrays, go_on.variables, go_on.n_prof, go_on.n_levels);
    report(ReaderPass::Levels);
    put_flags(memfd, layout.quality, layout.quality_at, go_on.quality, go_on.n_prof, go_on.n_levels);
    report(ReaderPass::Quality);
    scribble(memfd, layout.quality, layout.quality_at, go_on.quality, go_on.n_prof, go_on.n_levels);
}

// The names, then letters to the page's last byte, no terminator.
void lie_level_names(int memfd) {
    put(memfd, std::vector<char>(LIAR_LEVEL_NAMES.begin(), LIAR_LEVEL_NAMES.end()), 0);
    put(memfd, std::vector<char>(LEVEL_NAMES_SIZE - LIAR_LEVEL_NAMES.size(), 'X'), LIAR_LEVEL_NAMES.size());
    report(ReaderPass::Names);
}

}  // namespace

int main(int argc, char** argv) {
    // Started and ended as the real reader is, so that a stalled one never outlives its test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!reader_arguments_valid(argc, argv)) return 2;
    ReaderRequest request;
    int memfd = -1;  // beside a level or quality request
    if (!receive_message(READER_CHANNEL_FD, &request, sizeof request, &memfd) || request.magic != READER_MAGIC)
        return 1;
    const char* asked = std::getenv(LIAR_MODE_ENV);
    mode = asked != nullptr ? asked : "";
    const char* at = std::getenv(LIAR_AT_ENV);
    if (at != nullptr && (request.operation != ReaderOperation::Levels || std::to_string(request.first_profile) != at))
        mode = "plain";
    if (mode == "stall")
        for (;;) ::pause();
    if (mode == "exit") return LIAR_EXIT_STATUS;
    if (mode == "sigsys") {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGSYS, SIG_DFL);
        ::raise(SIGSYS);
    }
    if (mode == "escape-name" || mode == "escape-stop") {
        if (plan_of(request.operation) != nullptr) report_escape_name(request.operation);
        return 0;
    }
    const bool resizing = mode == "resize";
    switch (request.operation) {
    case ReaderOperation::Load: lie_load(resizing); break;
    case ReaderOperation::Levels: lie_levels(request, memfd, resizing); break;
    case ReaderOperation::Quality: lie_quality(request, memfd); break;
    case ReaderOperation::Export: lie_export(resizing); break;
    case ReaderOperation::LevelNames: lie_level_names(memfd); break;
    }
    return 0;
}
