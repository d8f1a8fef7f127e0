// The viewer's command line, read before any window: --qc's forms.
#include "ui/qt/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine parsed(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "velmo");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, QcKeepsGoodOrTheFlagsListed) {
    struct Row {
        std::vector<const char*> arguments;
        QcFlagSet kept;
    } rows[] = {
        {{"file.nc"}, 0},
        {{"--qc=good", "file.nc"}, ARGO_GOOD_FLAGS},
        {{"--qc", "good", "file.nc"}, ARGO_GOOD_FLAGS},
        {{"--qc=1", "file.nc"}, 1u << 1},
        {{"--qc=1,2", "file.nc"}, 1u << 1 | 1u << 2},
        {{"--qc", "5,8", "file.nc"}, 1u << 5 | 1u << 8},
        {{"--qc=0", "--adjusted", "file.nc"}, 1u << 0},
        {{"--qc=1", "--qc=good", "file.nc"}, ARGO_GOOD_FLAGS},
        {{"--export-png", "out.png", "--qc=3,4", "file.nc"}, 1u << 3 | 1u << 4},
    };
    for (const Row& row : rows) {
        const CommandLine line = parsed(row.arguments);
        EXPECT_NE(line.action, CommandLine::Action::Usage) << row.arguments[0] << ": " << line.problem;
        EXPECT_EQ(line.view.qc_kept, row.kept) << row.arguments[0];
    }
}

TEST(CommandLine, AWrongQcIsWrongUsageWithItsReason) {
    struct Row {
        std::vector<const char*> arguments;
        const char* reason;
    } rows[] = {
        {{"--qc"}, "--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2"},
        {{"--qc=", "file.nc"}, "--qc takes good or flags 0 to 9 separated by commas"},
        {{"--qc", "file.nc"}, "'file.nc' is no quality flag"},
        {{"--qc=bad", "file.nc"}, "'bad' is no quality flag"},
        {{"--qc=12", "file.nc"}, "'12' is no quality flag"},
        {{"--qc=1,", "file.nc"}, "a flag is missing between commas"},
        {{"--qc=2,2", "file.nc"}, "flag 2 is given twice in --qc"},
        {{"--qc=good,1", "file.nc"}, "'good' is no quality flag"},
    };
    for (const Row& row : rows) {
        const CommandLine line = parsed(row.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Usage) << row.arguments[0];
        EXPECT_NE(line.problem.find(row.reason), std::string::npos) << row.arguments[0] << ": " << line.problem;
    }
}

}  // namespace
