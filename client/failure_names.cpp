/*
 * Rewrites the name inside a reader's failure in place. The failure's cause selects which list or
 * lookup the name is checked against, and the caller's own list of asked names is a second way to
 * pass. A name that matches neither is replaced by a quoted, escaped form sized to fit the same
 * field.
 */
#include "client/failure_names.h"

#include <seccomp.h>

#include <cstdio>
#include <cstring>

namespace {

// What reader/sandbox.cpp names when its set-up fails.
constexpr std::string_view SANDBOX_PARTS[] = {"limits", "landlock", "seccomp"};
// What it names a call of another ABI by, which has no name in the native table.
constexpr std::string_view OTHER_ABI_CALLS[] = {"i386 call", "x32 call"};

bool is_system_call(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // The lookup takes a C string, and a view need not end in a terminator.
    const std::string terminated(name);
    // Calls that libseccomp knows only from other architectures resolve to other negative numbers,
    // so they pass too.
    return seccomp_syscall_resolve_name(terminated.c_str()) != __NR_SCMP_ERROR;
}

}  // namespace

bool is_known_failure_name(FailureCause cause, std::string_view name) {
    if (name.empty()) return true;
    switch (cause) {
        case FailureCause::SandboxStopped:
            for (std::string_view call : OTHER_ABI_CALLS)
                if (name == call) return true;
            return is_system_call(name);
        case FailureCause::SandboxUnavailable:
            for (std::string_view part : SANDBOX_PARTS)
                if (name == part) return true;
            return false;
        default: return is_reader_name(name);
    }
}

std::string unknown_name(std::string_view name) {
    constexpr size_t MOST = sizeof(ReadFailure::name) - 1;
    std::string shown = "unknown \"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        char piece[5] = {c, '\0'};
        // An escape such as \x0a is four characters, which with the terminator fills piece
        // exactly. The unsigned byte keeps 0xe9 from being sign-extended and printed as \xff.
        if (byte < 0x20 || byte > 0x7e || c == '"' || c == '\\') std::snprintf(piece, sizeof piece, "\\x%02x", byte);
        // Room is left for the cut's "..." and the closing quote.
        if (shown.size() + std::strlen(piece) + 4 > MOST) {
            shown += "...";
            break;
        }
        shown += piece;
    }
    return shown + "\"";
}

void screen_reader_failure(ReadFailure& failure, const std::vector<std::string>& asked) {
    // Bounded: a reader may leave out the terminator.
    const std::string_view name(failure.name, ::strnlen(failure.name, sizeof failure.name));
    bool known = is_known_failure_name(failure.cause, name);
    for (const std::string& given : asked) known = known || name == given;
    // This must be a copy made before the memset, because name is a view into failure.name.
    const std::string shown = known ? std::string(name) : unknown_name(name);
    // Clearing the whole field leaves nothing of a longer old name and supplies the terminator,
    // which string::copy does not write.
    std::memset(failure.name, 0, sizeof failure.name);
    shown.copy(failure.name, sizeof failure.name - 1);
}

void add_named_failure_names(std::vector<std::string>& names, const std::string& name) {
    // For TEMP this adds eight names, from "TEMP" and "_FillValue of TEMP" to "_FillValue of
    // TEMP_ADJUSTED_QC".
    for (const char* suffix : {"", "_ADJUSTED", "_QC", "_ADJUSTED_QC"}) {
        names.push_back(name + suffix);
        names.push_back("_FillValue of " + name + suffix);
    }
}
