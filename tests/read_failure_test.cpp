// The failure causes the readers keep, and how they read in a message.

#include "argo/read_failure.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <string>
#include <vector>

#include "nc_fixture.h"

namespace {

// Every cause has a description of its own; any other value, as a lying reader may
// send, is described as unknown instead of falling off the switch.
TEST(ReadFailure, EveryCauseIsDescribedAndAnyOtherValueIsUnknown) {
    constexpr int LAST = static_cast<int>(FailureCause::UnitDatabaseMissing);
    for (int value = 0; value <= 255; ++value) {
        ReadFailure f;
        note_failure(&f, static_cast<FailureCause>(value), "NAME", 5, 7, NC_EHDFERR);
        const std::string text = describe_failure(f);
        EXPECT_FALSE(text.empty()) << value;
        if (value <= LAST)
            EXPECT_NE(text, "unknown cause") << value;
        else
            EXPECT_EQ(text, "unknown cause") << value;
    }
}

// What a message needs of a failure is in its description: the name, the numbers, and
// the library's own words for its status.
TEST(ReadFailure, DescriptionsCarryWhatWasRecorded) {
    struct Case {
        FailureCause cause;
        const char* name;
        int64_t at, of;
        int32_t status;
        std::vector<std::string> parts;
    } cases[] = {
        {FailureCause::CutShort, nullptr, 512, 4096, 0, {"512", "4096"}},
        {FailureCause::DimensionChanged, "N_PROF", 12, 10, 0, {"N_PROF", "12", "10"}},
        {FailureCause::TooLarge, "N_LEVELS", 2000, 1999, 0, {"N_LEVELS", "2000", "1999"}},
        {FailureCause::WrongType, "TEMP", NC_DOUBLE, 0, 0, {"TEMP", "double"}},
        {FailureCause::LibraryError, "PRES", 0, 0, NC_EHDFERR, {"PRES", nc_strerror(NC_EHDFERR)}},
        {FailureCause::ReaderTimedOut, nullptr, 42, 0, 0, {"42"}},
        {FailureCause::MemoryLimit, nullptr, 1024, 0, 0, {"1024"}},
        {FailureCause::ReaderNotStarted, "/opt/velmo-reader", ENOENT, 0, 0, {"/opt/velmo-reader", std::strerror(ENOENT)}},
        {FailureCause::JuldUnitsUnreadable, "furlongs since", 0, 0, 0, {"JULD", "\"furlongs since\""}},
        {FailureCause::JuldUnitsUnreadable, "", NC_INT, 0, 0, {"JULD", "int"}},
        {FailureCause::JuldUnitsNotTime, "meters", 0, 0, 0, {"JULD", "\"meters\""}},
        {FailureCause::UnitDatabaseMissing, "hours since 2000-01-01", 0, 0, 0, {"udunits2", "\"hours since 2000-01-01\""}},
    };
    for (const Case& c : cases) {
        ReadFailure f;
        note_failure(&f, c.cause, c.name, c.at, c.of, c.status);
        const std::string text = describe_failure(f);
        for (const std::string& part : c.parts)
            EXPECT_NE(text.find(part), std::string::npos) << text << " lacks " << part;
    }
}

TEST(ReadFailure, ANameIsCutToItsFieldAndNoFailureAskedForIsLeftAlone) {
    ReadFailure long_name;
    note_failure(&long_name, FailureCause::VariableMissing, std::string(300, 'X').c_str());
    EXPECT_EQ(std::string(long_name.name), std::string(sizeof long_name.name - 1, 'X'));
    note_failure(nullptr, FailureCause::NoSuchFile);
    note_open_failure(nullptr, "/nonexistent", NC_ENOTNC);
}

// A failure that came over the reader's socket may have a name without its terminator;
// the description stops at the end of the field, not at the bytes after it.
TEST(ReadFailure, NameWithoutTerminatorStaysInItsField) {
    struct {
        ReadFailure failure;
        char after[8] = "AFTER!!";
    } received;
    static_assert(offsetof(decltype(received), after) == sizeof(ReadFailure));
    received.failure.cause = FailureCause::VariableMissing;
    std::memset(received.failure.name, 'N', sizeof received.failure.name);
    EXPECT_EQ(describe_failure(received.failure),
              std::string(sizeof received.failure.name, 'N') + " missing");
}

TEST(ReadFailure, WhyAnOpenFailed) {
    NcFixture f;
    const std::string text = f.plain_file("text.nc", "hello\n");
    struct Case {
        std::string path;
        int status;
        FailureCause cause;
    } cases[] = {
        {f.path("absent.nc"), ENOENT, FailureCause::NoSuchFile},
        {f.path("absent/inside.nc"), ENOENT, FailureCause::NoSuchFile},
        {f.folder(), NC_ENOTNC, FailureCause::NotRegularFile},
        {text, NC_ENOTNC, FailureCause::NotNetcdf},
        {text, NC_EHDFERR, FailureCause::LibraryError},
    };
    for (const Case& c : cases) {
        ReadFailure failure;
        note_open_failure(&failure, c.path.c_str(), c.status);
        EXPECT_EQ(failure.cause, c.cause) << c.path;
    }
}

}  // namespace
