/*
 * Three tests state a file through NcFixture or write_argo, write it, then inspect the result from
 * outside: the first two reopen it with plain netCDF calls, the last looks at the file system. A
 * failed write returns an empty path, so those two assert on the path before opening anything.
 */
#include "tests/nc_fixture.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>

// Every reader test trusts these files, so the writer's less obvious paths are checked
// by reading them back through the library.

TEST(NcFixture, UnlimitedDimensionGetsItsStatedRecordsAndTextIsPadded) {
    NcFixture f;
    f.dim("N_PROF", 2, true).dim("STRING8", 8);
    f.var("PLATFORM_NUMBER", NC_CHAR, {"N_PROF", "STRING8"}, nc_text_fields({"6900388", "123456789"}));
    f.att("", "title", "fixture");
    std::string path = f.write("unlimited.nc");
    ASSERT_FALSE(path.empty());

    int ncid, dimid, varid, format, unlimited;
    size_t n;
    // One byte longer than the 2 x 8 characters read and zeroed first, because nc_get_var_text
    // adds no terminator.
    char text[17] = {};
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(nc_inq_format(ncid, &format), NC_NOERR);
    EXPECT_EQ(format, NC_FORMAT_CLASSIC);
    EXPECT_EQ(nc_inq_dimid(ncid, "N_PROF", &dimid), NC_NOERR);
    EXPECT_EQ(nc_inq_unlimdim(ncid, &unlimited), NC_NOERR);
    EXPECT_EQ(unlimited, dimid);
    EXPECT_EQ(nc_inq_dimlen(ncid, dimid, &n), NC_NOERR);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(nc_inq_varid(ncid, "PLATFORM_NUMBER", &varid), NC_NOERR);
    EXPECT_EQ(nc_get_var_text(ncid, varid, text), NC_NOERR);
    // "6900388" gains one blank to reach 8 characters, while "123456789" loses its last digit.
    EXPECT_EQ(std::string(text), "6900388 12345678");
    nc_close(ncid);
}

TEST(NcFixture, PackedArgoFileHoldsShortsWithFillAndNetcdf4IsWritten) {
    NcFixture f;
    ArgoContents contents;
    contents.n_prof = 1;
    contents.n_levels = 3;
    contents.temp = {25.0f, 99999.0f, 12.5f};
    contents.packed = true;
    std::string path = write_argo(f, "packed.nc", contents, NcFormat::Netcdf4);
    ASSERT_FALSE(path.empty());

    int ncid, varid, format;
    nc_type type;
    short values[3], fill;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(nc_inq_format(ncid, &format), NC_NOERR);
    EXPECT_EQ(format, NC_FORMAT_NETCDF4);
    ASSERT_EQ(nc_inq_varid(ncid, "TEMP", &varid), NC_NOERR);
    EXPECT_EQ(nc_inq_vartype(ncid, varid, &type), NC_NOERR);
    EXPECT_EQ(type, NC_SHORT);
    EXPECT_EQ(nc_get_att_short(ncid, varid, "_FillValue", &fill), NC_NOERR);
    EXPECT_EQ(fill, -32768);
    EXPECT_EQ(nc_get_var_short(ncid, varid, values), NC_NOERR);
    // Stored shorts are (value - offset) / scale: (25.0 - 20) / 0.001 = 5000, and (12.5 - 20) /
    // 0.001 = -7500. The 99999 between them becomes the fill instead.
    EXPECT_EQ(values[0], 5000);
    EXPECT_EQ(values[1], -32768);
    EXPECT_EQ(values[2], -7500);
    nc_close(ncid);
}

TEST(NcFixture, FolderIsRemovedWithTheFixture) {
    std::string folder;
    {
        // The inner scope runs the fixture's destructor before the last check, so the folder name
        // is copied out.
        NcFixture f;
        folder = f.folder();
        write_argo(f, "a.nc");
        EXPECT_TRUE(std::filesystem::exists(folder + "/a.nc"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}
