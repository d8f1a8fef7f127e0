#include "core/crash_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/dataset.h"
#include "tests/nc_fixture.h"

namespace {

TEST(CrashGuard, ChildThatDiesOrHangsIsReported) {
    struct Case {
        const char* what;
        void (*work)();
        bool survives;
    };
    const Case cases[] = {
        {"returns", [] {}, true},
        {"segfaults", [] { ::raise(SIGSEGV); }, false},
        {"aborts", [] { std::abort(); }, false},
        {"exits with an error", [] { ::_exit(1); }, false},
        {"hangs", [] { ::pause(); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(survives_in_child(c.work, 1), c.survives) << c.what;
}

// A damaged netCDF-4 file on which Debian 12's libhdf5 (1.10.8) may free a wild pointer
// inside nc_open, depending on what its stack held: whichever way the library goes, the
// file is refused and the viewer lives on.
TEST(CrashGuard, FileThatCanCrashTheLibraryIsRefused) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "fuzz" /
                      "library_crashes" / "hdf5-1.10.8-wild-free.nc";
    ASSERT_TRUE(std::filesystem::exists(path));
    ProfileDataset dataset;
    std::string summary;
    EXPECT_EQ(load_dataset(dataset, path.string(), summary), LoadResult::OpenFailed);
    EXPECT_FALSE(dataset.profiles.year);
}

TEST(CrashGuard, SoundFilesLoadInBothFormats) {
    NcFixture f;
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        const std::string path =
            write_argo(f, format == NcFormat::Classic ? "c.nc" : "h.nc", {}, format);
        EXPECT_TRUE(library_survives_file(path.c_str()));
        ProfileDataset dataset;
        std::string summary;
        EXPECT_EQ(load_dataset(dataset, path, summary), LoadResult::Loaded);
    }
}

}  // namespace
