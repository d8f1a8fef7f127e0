// The viewer's command line, read before any window: --qc's and --show's forms.
#include "ui/qt/command_line.h"

#include <gtest/gtest.h>

#include "variables/variables.h"

#include <string>
#include <vector>

namespace {

// Puts a program name first, where argv[0] stands. The list is taken by value, so the insert
// leaves the row's own arguments as they were for the failure messages. The strings themselves are
// only pointed to and must outlive the call, and no null follows the last pointer, so the parser
// has to go by the count.
CommandLine parsed(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "velmo");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, QcKeepsGoodOrTheFlagsListed) {
    struct Row {
        std::vector<const char*> arguments;
        // Bit n stands for flag n: 1,2 gives 2 | 4 = 6. No --qc at all gives 0, which is not the
        // same as --qc=0, whose set is 1.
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

// Without an equals sign --qc takes the next argument whatever it is, so in "--qc file.nc" the
// file name is refused as a flag. With nothing after it, or nothing after the equals sign, the
// general message comes instead.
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

// --show names two per-level variables, for the window and --export-png alike; the
// default is the table's TEMP and PSAL.
TEST(CommandLine, ShowTakesTwoVariablesAndRefusesOthersAsUsage) {
    struct Good {
        std::vector<const char*> arguments;
        // The order given is kept, so PSAL,TEMP stays that way round. When --show comes twice the
        // later pair replaces the earlier one whole: the last row ends with NITRATE, not DOXY.
        const char *first, *second;
    } good[] = {
        {{"file.nc"}, "TEMP", "PSAL"},
        {{"--show=DOXY,CHLA", "file.nc"}, "DOXY", "CHLA"},
        {{"--show", "TEMP,DOXY", "--adjusted", "--qc=good", "file.nc"}, "TEMP", "DOXY"},
        {{"--show=PSAL,TEMP", "file.nc"}, "PSAL", "TEMP"},
        {{"--show=TEMP,PSAL", "file.nc"}, "TEMP", "PSAL"},
        {{"--export-png", "out.png", "--show=BBP700,DOWN_IRRADIANCE380", "file.nc"}, "BBP700", "DOWN_IRRADIANCE380"},
        {{"--show=DOXY,CHLA", "--show=NITRATE,CHLA", "file.nc"}, "NITRATE", "CHLA"},
    };
    for (const Good& row : good) {
        const CommandLine line = parsed(row.arguments);
        SCOPED_TRACE(row.arguments[0]);
        EXPECT_NE(line.action, CommandLine::Action::Usage) << line.problem;
        EXPECT_EQ(line.view.shown[0], row.first);
        EXPECT_EQ(line.view.shown[1], row.second);
    }
    // One message serves each wrong count: no argument left, an empty text, one name, three names,
    // or a comma with nothing on one side.
    const std::string two = "--show takes two per-level variables, such as --show DOXY,CHLA";
    // After the count come the names themselves: a leading digit, a blank or a slash is refused
    // and the message repeats the name. PRES is refused in either place, and so is the same name
    // twice.
    struct Bad {
        std::vector<const char*> arguments;
        std::string reason;
    } bad[] = {
        {{"file.nc", "--show"}, two},
        {{"--show=", "file.nc"}, two},
        {{"--show=DOXY", "file.nc"}, two},
        {{"--show=DOXY,", "file.nc"}, two},
        {{"--show=,DOXY", "file.nc"}, two},
        {{"--show=DOXY,CHLA,TEMP", "file.nc"}, two},
        {{"--show=DOXY,1CHLA", "file.nc"}, "--show: 1CHLA is no variable name"},
        {{"--show=DO XY,CHLA", "file.nc"}, "--show: DO XY is no variable name"},
        {{"--show=DOXY,CHLA/", "file.nc"}, "--show: CHLA/ is no variable name"},
        {{"--show=PRES,TEMP", "file.nc"}, "--show: PRES is the plots' upright axis"},
        {{"--show=TEMP,PRES", "file.nc"}, "--show: PRES is the plots' upright axis"},
        {{"--show=DOXY,DOXY", "file.nc"}, "--show: name two different variables"},
    };
    // One letter longer than allowed and otherwise a plain name, so only its length can be the
    // reason for the refusal.
    std::string long_name(NAMED_NAME_LONGEST + 1, 'A');
    const std::string too_long = "--show=DOXY," + long_name;
    for (const Bad& row : bad) {
        const CommandLine line = parsed(row.arguments);
        SCOPED_TRACE(row.arguments[0]);
        EXPECT_EQ(line.action, CommandLine::Action::Usage);
        // Stricter than the --qc rows: the message must begin with the reason, not just contain
        // it.
        EXPECT_EQ(line.problem.find(row.reason), 0u) << line.problem;
    }
    // The argument is built at run time, so too_long has to stay alive while its c_str() is in
    // use.
    const CommandLine line = parsed({too_long.c_str(), "file.nc"});
    EXPECT_EQ(line.action, CommandLine::Action::Usage);
    EXPECT_NE(line.problem.find("is no variable name"), std::string::npos) << line.problem;
}

}  // namespace
