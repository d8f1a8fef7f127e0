/*
 * Writes netCDF files through the library, cuts or patches their bytes, and checks the verdict of
 * classic_file_is_whole on the result. Most cases start from write_layout, which closes the file
 * before its bytes are read back. A true verdict covers two situations: a classic file with all
 * its data, and a path the check does not judge, such as a folder or an absent file. The patches
 * rely on the fixed positions of the first header fields.
 */
#include "argo/classic_file.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/nc_fixture.h"
#include "tests/test_text.h"

namespace {



// One shape of file for the cut test. A format of 0 adds no flag and gives CDF-1; `records` has no
// effect when there are no record variables.
struct Layout {
    const char* name;
    int format;          // creation mode flag of the classic variant
    int record_vars;     // 0, 1 or 2 variables along an unlimited dimension
    size_t records;
    size_t header_room;  // free bytes reserved after the header
    nc_type record_type = NC_FLOAT;  // of the first record variable
};

// Fixed variables of several types (char and short ones padded to 4 bytes among them), and
// record variables after them, as the library lays them out. The file ends in data, not
// in padding, so every cut loses data.
std::string write_layout(const NcFixture& f, const Layout& l) {
    const std::string path = f.path(std::string(l.name) + ".nc");
    int ncid = -1, rec = -1, three = -1, five = -1, var = -1;
    EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER | l.format, &ncid), NC_NOERR);
    nc_def_dim(ncid, "REC", NC_UNLIMITED, &rec);
    nc_def_dim(ncid, "THREE", 3, &three);
    nc_def_dim(ncid, "FIVE", 5, &five);
    nc_put_att_text(ncid, NC_GLOBAL, "title", 5, "whole");
    // In the file these take 5 bytes padded to 8, 6 padded to 8, and 24: 40 bytes of fixed data
    // before the first record.
    nc_def_var(ncid, "name", NC_CHAR, 1, &five, &var);
    nc_def_var(ncid, "s", NC_SHORT, 1, &three, &var);
    nc_def_var(ncid, "d", NC_DOUBLE, 1, &three, &var);
    nc_put_att_text(ncid, var, "units", 4, "days");
    const int rec_three[2] = {rec, three};
    int r1 = -1, r2 = -1;
    if (l.record_vars >= 1) nc_def_var(ncid, "r1", l.record_type, 2, rec_three, &r1);
    if (l.record_vars >= 2) nc_def_var(ncid, "r2", NC_INT, 1, &rec, &r2);
    // Leaves header_room bytes free between header and data. The alignments of 4 match the
    // format's own rounding, so they open no further gap.
    EXPECT_EQ(nc__enddef(ncid, l.header_room, 4, 0, 4), NC_NOERR);
    // Sized for the larger need: with 3 records it holds 12 values where r1 takes 9, and with none
    // it still holds the 3 that the fixed variables take.
    const std::vector<double> values(3 * (l.records + 1), 1.0);
    // Ids 0, 1 and 2 are name, s and d, as the library numbers variables in the order of their
    // definition.
    EXPECT_EQ(nc_put_var_text(ncid, 0, "abcde"), NC_NOERR);
    EXPECT_EQ(nc_put_var_double(ncid, 1, values.data()), NC_NOERR);
    EXPECT_EQ(nc_put_var_double(ncid, 2, values.data()), NC_NOERR);
    // r2 has a single dimension, so only the first entry of each array is read for it.
    const size_t start[2] = {0, 0}, count[2] = {l.records, 3};
    // Without records nothing is written here, so the record count stays 0 and the file ends with
    // the values of d.
    if (r1 >= 0 && l.records > 0) {
        EXPECT_EQ(nc_put_vara_double(ncid, r1, start, count, values.data()), NC_NOERR);
    }
    if (r2 >= 0 && l.records > 0) {
        EXPECT_EQ(nc_put_vara_double(ncid, r2, start, count, values.data()), NC_NOERR);
    }
    EXPECT_EQ(nc_close(ncid), NC_NOERR);
    return path;
}

class ClassicLayout : public testing::TestWithParam<Layout> {};

TEST_P(ClassicLayout, WholeFilePassesAndEveryCutThatLosesDataFails) {
    NcFixture f;
    const std::string path = write_layout(f, GetParam());
    const std::string bytes = read_bytes(path);
    ASSERT_GT(bytes.size(), 8u);
    // The uncut file must pass first; otherwise the failures below would prove nothing about the
    // cuts.
    EXPECT_TRUE(classic_file_is_whole(path.c_str()));
    const std::string cut_path = f.path("cut.nc");
    // Below 4 bytes the format is unknown and the library refuses the file itself.
    for (size_t length = 4; length < bytes.size(); ++length) {
        write_bytes(cut_path, bytes.substr(0, length));
        EXPECT_FALSE(classic_file_is_whole(cut_path.c_str())) << "cut to " << length << " of " << bytes.size();
    }
}

// The short layouts differ in padding. A lone record variable is not padded, so 3 shorts take 6
// bytes a record; beside the int variable they are padded to 8, making a record of 12. The names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ClassicLayout,
    testing::Values(Layout{"cdf1_fixed_only", 0, 0, 0, 0}, Layout{"cdf1_one_record_var", 0, 1, 3, 0},
                    Layout{"cdf1_one_short_record_var", 0, 1, 3, 0, NC_SHORT},
                    Layout{"cdf1_short_and_int_record_vars", 0, 2, 3, 0, NC_SHORT},
                    Layout{"cdf1_two_record_vars", 0, 2, 2, 0}, Layout{"cdf1_no_records_yet", 0, 2, 0, 0},
                    Layout{"cdf1_room_after_header", 0, 1, 2, 300},
                    Layout{"cdf2_two_record_vars", NC_64BIT_OFFSET, 2, 2, 0},
                    Layout{"cdf5_two_record_vars", NC_64BIT_DATA, 2, 3, 0},
                    Layout{"cdf5_room_after_header", NC_64BIT_DATA, 1, 1, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassicFile, PaddingAfterTheLastValuesMayBeMissing) {
    NcFixture f;
    const std::string path = f.dim("THREE", 3).var("s", NC_SHORT, {"THREE"}, std::vector<short>{1, 2, 3}).write("s.nc");
    const std::string bytes = read_bytes(path);
    // Three shorts are 6 bytes padded to 8, so this cut removes padding alone.
    write_bytes(path, bytes.substr(0, bytes.size() - 2));
    EXPECT_TRUE(classic_file_is_whole(path.c_str()));
    // One byte more, taken from the original bytes again, removes the low byte of the last value,
    // 3.
    write_bytes(path, bytes.substr(0, bytes.size() - 3));
    EXPECT_FALSE(classic_file_is_whole(path.c_str()));
}

// The count of the global attribute "title" (5 characters), after its name.
size_t title_count_at(const std::string& bytes) {
    // The name's length 5, the name with 3 bytes of padding, and the type 2 for NC_CHAR. The
    // explicit size of 16 is needed because the text begins with a zero byte. The value count
    // comes right after it.
    const std::string name("\0\0\0\x05title\0\0\0\0\0\0\x02", 16);
    const size_t at = bytes.find(name);
    EXPECT_NE(at, std::string::npos);
    return at + name.size();
}

TEST(ClassicFile, DamagedCountsFailBeforeAnythingIsSizedByThem) {
    NcFixture f;
    const std::string path = write_layout(f, {"counts", 0, 1, 2, 0});
    const std::string bytes = read_bytes(path);
    // In a CDF-1 header the record count is at byte 4, the dimension list's tag at 8 and its count
    // at 12, each 4 bytes and big-endian. The tag is changed from 10, dimensions, to 11,
    // variables. The record count becomes 1048576; at 12 bytes a record that claims 12582912 bytes
    // of data where the file holds 24.
    struct Patch {
        const char* what;
        size_t at;
        std::string value;
    } patches[] = {
        {"attribute values", title_count_at(bytes), std::string("\x7F\xFF\xFF\xFF", 4)},
        {"dimension count", 12, std::string("\x40\x00\x00\x00", 4)},
        {"dimension list tag", 8, std::string("\0\0\0\x0B", 4)},
        {"record count", 4, std::string("\x00\x10\x00\x00", 4)},
    };
    for (const Patch& p : patches) {
        // Starts from the intact bytes each time, so only one field is wrong. The replacement has
        // the same length, so nothing after it moves.
        std::string damaged = bytes;
        damaged.replace(p.at, p.value.size(), p.value);
        write_bytes(path, damaged);
        EXPECT_FALSE(classic_file_is_whole(path.c_str())) << p.what;
    }
}

// True here means only that the check has no objection: opening these paths, and reporting what is
// wrong with them, remains the library's part.
TEST(ClassicFile, OtherFilesAreLeftToTheLibrary) {
    NcFixture f;
    ArgoContents contents;
    const std::string netcdf4 = write_argo(f, "four.nc", contents, NcFormat::Netcdf4);
    // Begins with the letters CDF, but a blank stands where the version byte would be.
    const std::string text = f.plain_file("text.nc", "CDF but not netCDF");
    std::filesystem::create_directory(f.path("folder.nc"));
    EXPECT_TRUE(classic_file_is_whole(netcdf4.c_str()));
    EXPECT_TRUE(classic_file_is_whole(f.path("absent.nc").c_str()));
    EXPECT_TRUE(classic_file_is_whole(f.path("folder.nc").c_str()));
    EXPECT_TRUE(classic_file_is_whole(text.c_str())) << "no classic version byte";
    EXPECT_TRUE(classic_file_is_whole(write_argo(f, "argo.nc", contents).c_str()));
}

TEST(ClassicFile, StreamingRecordCountLeavesTheRecordsToTheLibrary) {
    NcFixture f;
    const std::string path = write_layout(f, {"streaming", 0, 2, 2, 0});
    std::string bytes = read_bytes(path);
    // All ones in the record count is the format's mark for a file written as a stream, whose
    // number of records was not known. There is then no count to hold the file's length against.
    bytes.replace(4, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    write_bytes(path, bytes);
    EXPECT_TRUE(classic_file_is_whole(path.c_str()));
}

}  // namespace
