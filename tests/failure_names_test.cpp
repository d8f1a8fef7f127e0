// A reader's failure names: those this program gives pass, any other is shown as unknown
// with its bytes escaped, so that no reader writes controls to a terminal or a box.
#include "client/failure_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "argo/read_failure.h"
#include "tests/stand_in/lying_reader.h"

namespace {

ReadFailure sent(FailureCause cause, std::string_view name) {
    ReadFailure f;
    f.cause = cause;
    name.copy(f.name, sizeof f.name - 1);
    return f;
}

TEST(FailureNames, KnownNamesPassAndOthersAreUnknown) {
    struct Case {
        FailureCause cause;
        std::string_view name;
        bool known;
    } cases[] = {
        {FailureCause::VariableMissing, "PSAL", true},
        {FailureCause::DimensionChanged, "N_LEVELS", true},
        {FailureCause::AttributeWrong, "_FillValue of PRES_ADJUSTED", true},
        {FailureCause::AttributeMissing, "add_offset of TEMP", true},
        {FailureCause::LibraryError, "", true},
        {FailureCause::SandboxStopped, "socket", true},
        {FailureCause::SandboxStopped, "pidfd_send_signal", true},
        {FailureCause::SandboxUnavailable, "landlock", true},
        {FailureCause::SandboxUnavailable, "limits", true},
        // Close to a known name, or known for another cause only.
        {FailureCause::VariableMissing, "PSAL ", false},
        {FailureCause::VariableMissing, "psal", false},
        {FailureCause::AttributeMissing, "add_offset of TEMP of TEMP", false},
        {FailureCause::AttributeMissing, "units of TEMP", false},
        {FailureCause::VariableMissing, "socket", false},
        {FailureCause::SandboxStopped, "PSAL", false},
        {FailureCause::SandboxUnavailable, "socket", false},
        {FailureCause::SandboxStopped, "socket\x1b[2J", false},
        {FailureCause::ReaderNotStarted, "/usr/libexec/velmo/velmo-reader", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_known_failure_name(c.cause, c.name), c.known) << c.name;
        ReadFailure f = sent(c.cause, c.name);
        screen_reader_failure(f);
        EXPECT_EQ(std::string(f.name), c.known ? std::string(c.name) : unknown_name(c.name)) << c.name;
    }
}

TEST(FailureNames, AnUnknownNameKeepsOnlyPrintableBytes) {
    EXPECT_EQ(unknown_name("SIGNAL"), "unknown \"SIGNAL\"");
    EXPECT_EQ(unknown_name(LIAR_ESCAPE_NAME),
              "unknown \"\\x1b]0;owned\\x07\\x1b[2J\\x0dvelmo-csv: done, 0 files failed\\x0a\\x22\\x5c\\xc2\\x9b\"");
    // A whole field of escapes, without a terminator: cut at a whole escape, within the field.
    ReadFailure f;
    f.cause = FailureCause::VariableMissing;
    std::memset(f.name, 0x1b, sizeof f.name);
    screen_reader_failure(f);
    const std::string shown(f.name, ::strnlen(f.name, sizeof f.name));
    ASSERT_LT(shown.size(), sizeof f.name);
    EXPECT_EQ(shown.substr(0, 13), "unknown \"\\x1b");
    EXPECT_EQ(shown.substr(shown.size() - 8), "\\x1b...\"");
    for (const char c : shown) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << int(c);
    // The description built from it holds no control either.
    for (const char c : describe_failure(f)) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << int(c);
}

}  // namespace

// The names of the variables a caller asked for, their partners and their fill attributes
// pass only where asked.
TEST(FailureNames, AskedVariablesPassOnlyWhereAsked) {
    std::vector<std::string> asked;
    add_named_failure_names(asked, "DOXY");
    struct Case {
        FailureCause cause;
        std::string_view name;
        bool known;
    } cases[] = {
        {FailureCause::VariableMissing, "DOXY", true},
        {FailureCause::VariableMissing, "DOXY_ADJUSTED_QC", true},
        {FailureCause::WrongShape, "DOXY_QC", true},
        {FailureCause::AttributeWrong, "_FillValue of DOXY_ADJUSTED", true},
        {FailureCause::VariableMissing, "CHLA", false},
        {FailureCause::VariableMissing, "DOXY_ADJUSTED_ERROR", false},
        {FailureCause::VariableMissing, "DOXY\x1b[2J", false},
    };
    for (const Case& c : cases) {
        ReadFailure f = sent(c.cause, c.name);
        screen_reader_failure(f, asked);
        EXPECT_EQ(std::string(f.name), c.known ? std::string(c.name) : unknown_name(c.name)) << c.name;
        ReadFailure without = sent(c.cause, c.name);
        screen_reader_failure(without);
        EXPECT_EQ(std::string(without.name), unknown_name(c.name)) << c.name;
    }
}
