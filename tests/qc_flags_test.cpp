/*
 * Checks how the text given to --qc becomes a set of flags, and how that set decides which values
 * stay. Accepted texts go through parse_qc_flags, and the set is then read back in two ways: by
 * asking keeps_flag about byte values and by the wording of qc_flags_text. Refused texts must give
 * a message with the right reason and leave the caller's set alone. An empty returned string means
 * success.
 */
#include "core/qc_flags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The set as the flags it keeps, by the rule every merge applies.
std::string kept_by_rule(QcFlagSet set) {
    std::string kept;
    // The counter is an int because a char could not reach 256. Flags come out in byte order, so
    // "8,5" reads back as 58.
    for (int byte = 0; byte < 256; ++byte)
        if (keeps_flag(set, static_cast<char>(byte))) kept += static_cast<char>(byte);
    return kept;
}

TEST(QcFlags, GoodAndListedFlagsAreTheSetsKept) {
    struct Row {
        const char* given;
        const char* kept;  // the bytes kept, of all 256
        const char* named;  // as the title names them
    } rows[] = {
        {"good", "1258", "1,2,5,8"},
        {"1", "1", "1"},
        {"1,2", "12", "1,2"},
        {"5,8", "58", "5,8"},
        {"8,5", "58", "5,8"},
        {"0", "0", "0"},
        {"9,0,4", "049", "0,4,9"},
        {"0,1,2,3,4,5,6,7,8,9", "0123456789", "0,1,2,3,4,5,6,7,8,9"},
    };
    for (const Row& row : rows) {
        QcFlagSet set = 0;
        EXPECT_EQ(parse_qc_flags(row.given, set), "") << row.given;
        EXPECT_EQ(kept_by_rule(set), row.kept) << row.given;
        EXPECT_EQ(qc_flags_text(set), row.named) << row.given;
    }
    // A blank, a letter, a NUL: never a kept flag, whatever the set.
    for (char other : {' ', 'A', 'x', '\0', '\xff', '/', ':'}) EXPECT_FALSE(keeps_flag(0x3FF, other)) << int(other);
}

TEST(QcFlags, AnythingElseIsRefusedWithItsReasonAndChangesNothing) {
    struct Row {
        const char* given;
        const char* reason;  // a part of the message
    } rows[] = {
        {"", "--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2"},
        {"GOOD", "'GOOD' is no quality flag"},
        {"bad", "'bad' is no quality flag"},
        {"good,3", "'good' is no quality flag"},
        {"12", "'12' is no quality flag"},
        {"10", "'10' is no quality flag"},
        {"-1", "'-1' is no quality flag"},
        {" 1", "' 1' is no quality flag"},
        {"1;2", "'1;2' is no quality flag"},
        {"1,", "a flag is missing between commas"},
        {",1", "a flag is missing between commas"},
        {"1,,2", "a flag is missing between commas"},
        {",", "a flag is missing between commas"},
        {"1,1", "flag 1 is given twice in --qc"},
        {"5,8,5", "flag 5 is given twice in --qc"},
    };
    for (const Row& row : rows) {
        // Bits 0, 2, 4, 6 and 8: neither empty nor the set of a row below, so clearing it or
        // adding a flag before the refusal would show.
        QcFlagSet set = 0x155;
        const std::string problem = parse_qc_flags(row.given, set);
        EXPECT_TRUE(problem.find(row.reason) != std::string::npos) << row.given << ": " << problem;
        EXPECT_EQ(set, 0x155) << row.given;
    }
}

}  // namespace
