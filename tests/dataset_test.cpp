/*
 * Checks how an Argo netCDF file becomes a ProfileDataset: the result code, the sizes and arrays
 * taken, the summary and the message texts. Input files are built through NcFixture, apart from
 * the real ones in the last test, and their path goes to load_dataset. The helpers nothing_taken
 * and all_taken then look at the nine arrays, since a load that fails must leave none of them
 * behind. The replaced new[] and delete[] share three counters with the allocation test, which
 * sets one of them to make a chosen new[] throw and compares another before and after the load.
 */
#include "core/dataset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <csignal>
#include <sys/resource.h>
#include <string>

#include "core/messages.h"
#include "text/texts.h"
#include "tests/nc_fixture.h"
#include "tests/test_text.h"

// Array allocations (new[]) of this program can be made to fail, to drive the
// allocation failure path of loading.
namespace {
// Counts only while fail_array_call is set, so it must be put back to 0 before each load under
// test.
int array_calls = 0;
// The 1-based number of the new[] call that throws.
int fail_array_call = 0;  // 0: never
// Arrays allocated less arrays freed, over the whole program. Other code may hold arrays too, so
// only the difference between two readings means something.
long live_arrays = 0;
}  // namespace

void* operator new[](std::size_t size) {
    // Exactly one call fails: with fail_array_call at 3, calls 1 and 2 go through, the third
    // throws, and the fourth succeeds again because 4 differs from 3.
    if (fail_array_call != 0 && ++array_calls == fail_array_call) throw std::bad_alloc();
    // malloc(0) may return null, which the next line would take for a failure, so an empty array
    // gets one byte.
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    ++live_arrays;
    return p;
}
// Goes through the throwing form, so that these calls take their number in the same count and a
// forced failure comes out as null.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete[](void* p) noexcept {
    // Deleting null is legal and was never counted by new[], so it must leave before the count
    // goes down.
    if (p == nullptr) return;
    --live_arrays;
    std::free(p);
}
// This form and the next forward to the plain one, so each array is counted down once whichever
// form the compiler picks.
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete[](p); }

namespace {

// A u8 literal has char8_t elements in C++20 and does not convert to std::string; the bytes are
// taken unchanged.
std::string utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

// Not the opposite of all_taken: a dataset with only some of its arrays makes both false, so a
// half-finished load fails either check.
bool nothing_taken(const ProfileDataset& d) {
    return !d.profiles.year && !d.profiles.month && !d.profiles.day && !d.profiles.platform &&
           !d.profiles.latitude && !d.profiles.longitude && !d.levels[PRES] && !d.levels[TEMP] && !d.levels[PSAL];
}

bool all_taken(const ProfileDataset& d) {
    return d.profiles.year && d.profiles.month && d.profiles.day && d.profiles.platform && d.profiles.latitude &&
           d.profiles.longitude && d.levels[PRES] && d.levels[TEMP] && d.levels[PSAL];
}

// Gives the file sizes but no variables. The rows that use it expect a TooMany result rather than
// Unreadable, so the limits have to be judged before a variable is missed.
std::string dims_only(NcFixture& f, size_t n_prof, size_t n_levels, const std::string& name) {
    f.dim("N_PROF", n_prof).dim("N_LEVELS", n_levels);
    return f.write(name);
}

}  // namespace

TEST(Dataset, LoadsHeadersSizesAndAxesAndTakesTheLevelArrays) {
    NcFixture f;
    ArgoContents contents;
    // Days since 1950-01-01: 25567.5 is noon on 2020-01-01 (70 years of 365 days and 17 leap
    // days), and -1 is the day before the epoch, 1949-12-31.
    contents.juld = {20000.0, 25567.5, -1.0};
    contents.platform = {"6901234", "6901235", "2900123"};
    contents.latitude = {-12.5, 0.25, 45.0};
    contents.longitude = {100.0, -60.5, 7.125};
    const std::string path = write_argo(f, "three.nc", contents);
    ProfileDataset d;
    std::string summary;
    ASSERT_EQ(load_dataset(d, path, summary), LoadResult::Loaded);
    EXPECT_EQ(d.path, path);
    EXPECT_EQ(d.n_prof, 3u);
    EXPECT_EQ(d.n_levels, 4u);
    EXPECT_TRUE(all_taken(d));
    const ProfileTable& t = d.profiles;
    for (int p = 0; p < 3; ++p) {
        const int32_t expected[3][4] = {{2004, 10, 4, 6901234}, {2020, 1, 1, 6901235}, {1949, 12, 31, 2900123}};
        EXPECT_EQ(t.year[p], expected[p][0]);
        EXPECT_EQ(t.month[p], expected[p][1]);
        EXPECT_EQ(t.day[p], expected[p][2]);
        EXPECT_EQ(t.platform[p], expected[p][3]);
        EXPECT_EQ(t.latitude[p], static_cast<float>(contents.latitude[p]));
        EXPECT_EQ(t.longitude[p], static_cast<float>(contents.longitude[p]));
    }
    EXPECT_EQ(d.axes.temp_min, 0.0f);
    EXPECT_EQ(d.axes.temp_max, 30.0f);
    EXPECT_EQ(d.axes.psal_min, 32.0f);
    EXPECT_EQ(d.axes.psal_max, 38.0f);
    // The check after this reads the pointers again, so releasing must also reset them, not only
    // free the memory.
    release_dataset(d);
    EXPECT_TRUE(nothing_taken(d));
}

// The sizes stand on both sides of each limit: 9999 profiles and 1999 levels load, one more does
// not, and with both exceeded the profiles are reported. A size of 1 << 32 would become 0 if
// narrowed to 32 bits before the check, and pass as an empty file.
TEST(Dataset, EachFaultOfTheFileGivesItsResult) {
    struct Case {
        const char* what;
        std::string (*make)(NcFixture&);
        LoadResult expected;
    } cases[] = {
        {"text file named .nc", [](NcFixture& f) { return f.plain_file("text.nc", "N_PROF = 3\n"); },
         LoadResult::OpenFailed},
        {"no such file", [](NcFixture& f) { return f.path("absent.nc"); }, LoadResult::OpenFailed},
        {"no N_PROF", [](NcFixture& f) { return f.dim("N_LEVELS", 3).write("a.nc"); }, LoadResult::Unreadable},
        {"no N_LEVELS", [](NcFixture& f) { return f.dim("N_PROF", 3).write("a.nc"); }, LoadResult::Unreadable},
        {"9999 profiles", [](NcFixture& f) { ArgoContents s; s.n_prof = 9999; s.n_levels = 1; return write_argo(f, "a.nc", s); },
         LoadResult::Loaded},
        {"10000 profiles", [](NcFixture& f) { return dims_only(f, 10000, 4, "a.nc"); }, LoadResult::TooManyProfiles},
        {"1999 levels", [](NcFixture& f) { ArgoContents s; s.n_prof = 2; s.n_levels = 1999; return write_argo(f, "a.nc", s); },
         LoadResult::Loaded},
        {"2000 levels", [](NcFixture& f) { return dims_only(f, 3, 2000, "a.nc"); }, LoadResult::TooManyLevels},
        {"above both limits", [](NcFixture& f) { return dims_only(f, 10000, 2000, "a.nc"); }, LoadResult::TooManyProfiles},
        {"N_PROF beyond 32 bits",
         [](NcFixture& f) { return f.dim("N_PROF", size_t{1} << 32).dim("N_LEVELS", 3).write("a.nc", NcFormat::Netcdf4); },
         LoadResult::TooManyProfiles},
        {"no JULD", [](NcFixture& f) { add_argo(f, {}); return f.drop_var("JULD").write("a.nc"); }, LoadResult::Unreadable},
        {"no PLATFORM_NUMBER", [](NcFixture& f) { add_argo(f, {}); return f.drop_var("PLATFORM_NUMBER").write("a.nc"); },
         LoadResult::Unreadable},
        {"no LATITUDE", [](NcFixture& f) { add_argo(f, {}); return f.drop_var("LATITUDE").write("a.nc"); },
         LoadResult::Unreadable},
        {"no LONGITUDE", [](NcFixture& f) { add_argo(f, {}); return f.drop_var("LONGITUDE").write("a.nc"); },
         LoadResult::Unreadable},
        {"JULD of another shape",
         [](NcFixture& f) { add_argo(f, {}); return f.var("JULD", NC_DOUBLE, {"N_LEVELS"}, std::vector<double>(4)).write("a.nc"); },
         LoadResult::Unreadable},
        {"netCDF-4", [](NcFixture& f) { return write_argo(f, "a.nc", {}, NcFormat::Netcdf4); }, LoadResult::Loaded},
    };
    for (const Case& c : cases) {
        // A new fixture for each row: many rows write the same a.nc, and no dimension or variable
        // of one row may reach the next.
        NcFixture f;
        const std::string path = c.make(f);
        ProfileDataset d;
        std::string summary;
        EXPECT_EQ(load_dataset(d, path, summary), c.expected) << c.what;
        if (c.expected == LoadResult::Loaded) EXPECT_TRUE(all_taken(d)) << c.what;
        else EXPECT_TRUE(nothing_taken(d)) << c.what;
    }
}

TEST(Dataset, NoProfilesLoadsAndTheSummaryCountsZero) {
    NcFixture f;
    ArgoContents contents;
    contents.n_prof = 0;
    const std::string path = write_argo(f, "empty.nc", contents);
    ProfileDataset d;
    std::string summary;
    ASSERT_EQ(load_dataset(d, path, summary), LoadResult::Loaded);
    EXPECT_EQ(d.n_prof, 0u);
    // The first line holds the path, which varies with the folder, so only what follows it is
    // compared. A newline byte cannot be the second byte of a CP932 character, so the find stops
    // at the real line end.
    EXPECT_EQ(summary.substr(summary.find('\n') + 1), "\x83\x76\x83\x8D\x83\x74\x83\x40\x83\x43\x83\x8B\x90\x94\x82\xCD 0 \x82\xC5\x82\xB7\n");
}

TEST(Dataset, AnAllocationThatFailsGivesUnreadableAndReleasesWhatWasTaken) {
    NcFixture f;
    const std::string path = write_argo(f, "three.nc");
    // Fails the first array allocation, then the second, and so on, until a load gets through. At
    // k = 3 two arrays have already been taken and must be given back.
    for (int k = 1;; ++k) {
        // Ends the test if no load ever succeeds.
        ASSERT_LT(k, 100);
        ProfileDataset d;
        std::string summary;
        const long live_before = live_arrays;
        array_calls = 0;
        fail_array_call = k;
        const LoadResult result = load_dataset(d, path, summary);
        // Disarmed before any check runs, so that an allocation by the test framework cannot be
        // the one that fails.
        fail_array_call = 0;
        // The load made fewer than k array allocations, so every one of them has had its turn.
        // With nine arrays k must be at least 10 here.
        if (result == LoadResult::Loaded) {
            EXPECT_GT(k, 9) << "the nine arrays come first";
            break;
        }
        EXPECT_EQ(result, LoadResult::Unreadable) << "array allocation " << k;
        EXPECT_TRUE(nothing_taken(d)) << "array allocation " << k;
        // Also catches an array that was allocated but never stored in the dataset, which
        // nothing_taken cannot see.
        EXPECT_EQ(live_arrays, live_before) << "array allocation " << k;
    }
}

// A file read in the reader process has its arrays in one shared mapping; a file size
// limit below it makes taking it fail.
TEST(Dataset, ArraysThatCannotBeMappedGiveUnreadableAndNothingTaken) {
    NcFixture f;
    // Each level array has 40 * 400 = 16000 values, well above the 4096 bytes allowed below. The
    // file is written first, because the limit would stop that too.
    const std::string path = write_argo(f, "big.nc", {.n_prof = 40, .n_levels = 400}, NcFormat::Netcdf4);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Growing a file past the limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored the call fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit goes down. The hard one stays, so the process may raise the soft limit
    // again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ProfileDataset d;
    std::string summary;
    // Kept and checked only after the limit is restored, since the test's own output may go to a
    // file.
    const LoadResult result = load_dataset(d, path, summary);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Restored after the limit, so the signal is never deadly while the small limit holds.
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, LoadResult::Unreadable);
    EXPECT_TRUE(nothing_taken(d));
}

TEST(Dataset, SummaryShowsTheWholePathInCp932AndTheProfileCount) {
    NcFixture f;
    // A UTF-8 file name as the file dialog returns it: 観測 converts, the emoji cannot.
    const std::string name = utf8(u8"観測\U0001F600.nc");
    const std::string path = write_argo(f, name);
    ProfileDataset d;
    std::string summary;
    ASSERT_EQ(load_dataset(d, path, summary), LoadResult::Loaded);
    EXPECT_EQ(d.path, path);  // kept native, and the header reader opened it by it
    // The four bytes 8A CF 91 AA are the two converted characters, and the emoji, four bytes in
    // UTF-8, becomes a single 3F, a question mark.
    EXPECT_EQ(hex(summary), "83 74 83 40 83 43 83 8B 96 BC 3A 20 " + hex(f.folder() + "/") +
                                " 8A CF 91 AA 3F 2E 6E 63 0A "
                                "83 76 83 8D 83 74 83 40 83 43 83 8B 90 94 82 CD 20 33 20 82 C5 82 B7 0A");

    // A path longer than any fixed buffer would hold (259 bytes and more): shown whole.
    const std::string long_path = write_argo(f, std::string(240, 'p') + ".nc");
    // The name has 243 characters, so this holds only if the folder and its slash add at least 17;
    // otherwise the check below would prove nothing.
    ASSERT_GT(long_path.size(), 259u);
    // The summary still holds the first file's text, so the next check also shows that it is
    // replaced, not appended to.
    ASSERT_EQ(describe_file(long_path, summary), 0);
    EXPECT_EQ(summary.substr(0, summary.find('\n')), "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC: " + long_path);
}

TEST(Dataset, ErrorTextsAreCp932) {
    EXPECT_EQ(hex(OPEN_FAILED_TEXT), "83 74 83 40 83 43 83 8B 82 F0 8A 4A 82 AF 82 DC 82 B9 82 F1 82 C5 82 B5 82 BD");
    EXPECT_EQ(hex(UNREADABLE_FILE_TEXT),
              "82 BB 82 CC 83 74 83 40 83 43 83 8B 82 CD 2C 20 82 B1 82 CC 83 41 83 76 83 8A 83 50 81 5B 83 56 83 87 "
              "83 93 82 C5 82 CD 93 C7 82 DF 82 DC 82 B9 82 F1");
    EXPECT_EQ(hex(READ_FAILED_TEXT), "83 66 81 5B 83 5E 82 CC 93 C7 82 DD 8F 6F 82 B5 82 C9 8E B8 94 73 82 B5 82 DC 82 B5 82 BD");
    // The digits 39 39 39 39 spell 9999, the largest count that still loads, not the first one
    // refused.
    EXPECT_EQ(hex(too_many_profiles_text()),
              "83 76 83 8D 83 74 83 40 83 43 83 8B 82 CC 90 94 82 AA 91 BD 82 B7 82 AC 82 DC 82 B7 0A "
              "83 76 83 8D 83 74 83 40 83 43 83 8B 90 94 82 CC 8F E3 8C C0 82 CD 20 39 39 39 39 20 82 C5 82 B7");
    EXPECT_EQ(hex(too_many_levels_text()),
              "8A CF 91 AA 91 77 82 CC 90 94 82 AA 91 BD 82 B7 82 AC 82 DC 82 B7 0A "
              "8A CF 91 AA 91 77 90 94 82 CC 8F E3 8C C0 82 CD 20 31 39 39 39 20 82 C5 82 B7");
    EXPECT_EQ(hex(ERROR_CAPTION), "56 65 6C 6D 6F 3A 20 83 47 83 89 81 5B");

    EXPECT_EQ(load_result_text(LoadResult::Loaded), "");
    EXPECT_EQ(load_result_text(LoadResult::OpenFailed), OPEN_FAILED_TEXT);
    EXPECT_EQ(load_result_text(LoadResult::Unreadable), UNREADABLE_FILE_TEXT);
    EXPECT_EQ(load_result_text(LoadResult::TooManyProfiles), too_many_profiles_text());
    EXPECT_EQ(load_result_text(LoadResult::TooManyLevels), too_many_levels_text());
}

TEST(Dataset, RealArgoFiles) {
    const std::string data = VELMO_SHARED_DATA;
    // Extra rows to the generated files above, present or not.
    if (!std::filesystem::exists(data + "/6900388_prof.nc")) GTEST_SKIP() << "no real Argo files at " << data;
    {
        ProfileDataset d;
        std::string summary;
        ASSERT_EQ(load_dataset(d, data + "/6900388_prof.nc", summary), LoadResult::Loaded);
        EXPECT_EQ(d.n_prof, 223u);
        EXPECT_EQ(d.n_levels, 56u);
        EXPECT_EQ(d.profiles.platform[0], 6900388);
        EXPECT_EQ(d.profiles.year[0], 2005);
        EXPECT_EQ(d.profiles.month[0], 10);
        EXPECT_EQ(d.profiles.day[0], 29);
        EXPECT_EQ(d.profiles.platform[222], 6900388);
        // Packs the date into one number, so 2011, 11 and 27 compare as 20111127. Index 222 is the
        // last of the 223 profiles.
        EXPECT_EQ(d.profiles.year[222] * 10000 + d.profiles.month[222] * 100 + d.profiles.day[222], 20111127);
    }
    {
        ProfileDataset d;
        std::string summary;
        ASSERT_EQ(load_dataset(d, data + "/D4900785_048.nc", summary), LoadResult::Loaded);
        EXPECT_EQ(d.n_prof, 1u);
        EXPECT_EQ(d.profiles.platform[0], 4900785);
        EXPECT_EQ(d.profiles.year[0] * 10000 + d.profiles.month[0] * 100 + d.profiles.day[0], 20080111);
    }
    ProfileDataset d;
    std::string summary;
    // Expects Unreadable rather than OpenFailed: the file opens, but its content cannot be taken.
    EXPECT_EQ(load_dataset(d, data + "/GL_PR_PF_5906438.nc", summary), LoadResult::Unreadable);
    EXPECT_TRUE(nothing_taken(d));
}
