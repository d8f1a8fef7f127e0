// JULD's units and fill as the readers take them from the file, for the caller to convert.

#include "argo/juld_units.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <string>

#include "tests/nc_fixture.h"

namespace {

// result starts as a failure, so a file that does not open or has no JULD cannot pass for a
// successful read.
struct Read {
    int result = 1;
    JuldUnits units;
};

Read read_units(const std::string& path) {
    Read r;
    int ncid = -1, varid = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return r;
    if (nc_inq_varid(ncid, "JULD", &varid) == NC_NOERR) r.result = read_juld_units(ncid, varid, r.units);
    nc_close(ncid);
    return r;
}

// length counts the attribute as the file has it and may be more than the text kept, hence the
// smaller of the two.
std::string text_of(const JuldUnits& u) { return std::string(u.text, std::min<size_t>(u.length, sizeof u.text)); }

}  // namespace

// Each case starts from a file with Argo's units and changes only that attribute. A NUL at the end
// is left out of text and length, while a blank at the end or a NUL inside stays and counts.
// Absent units count as Argo's; an empty text does not. The long text has 22 + 300 = 322
// characters: length says 322, text holds the first JULD_UNITS_SIZE of them. type is nonzero only
// for an attribute that is no text, here NC_INT.
TEST(JuldUnits, TheAttributeIsTakenAsTheFileHasIt) {
    const std::string long_text = "days since 1950-01-01 " + std::string(300, 'x');
    struct Case {
        const char* what;
        std::function<void(NcFixture&)> units;
        NcFormat format;
        UnitsForm form;
        std::string text;
        uint32_t length;
        int32_t type;
        bool argo;
    } cases[] = {
        {"Argo's own", [](NcFixture&) {}, NcFormat::Classic, UnitsForm::Text, ARGO_JULD_UNITS, 34, 0, true},
        {"none", [](NcFixture& f) { f.drop_att("JULD", "units"); }, NcFormat::Classic, UnitsForm::Absent, "", 0, 0, true},
        {"Argo's with the NUL a C writer counts",
         [](NcFixture& f) { f.att("JULD", "units", std::string(ARGO_JULD_UNITS, sizeof ARGO_JULD_UNITS)); },
         NcFormat::Classic, UnitsForm::Text, ARGO_JULD_UNITS, 34, 0, true},
        {"Argo's as a netCDF-4 string",
         [](NcFixture& f) { f.att("JULD", "units", NC_STRING, std::string(ARGO_JULD_UNITS)); }, NcFormat::Netcdf4,
         UnitsForm::Text, ARGO_JULD_UNITS, 34, 0, true},
        {"Argo's with a blank after it",
         [](NcFixture& f) { f.att("JULD", "units", std::string(ARGO_JULD_UNITS) + " "); }, NcFormat::Classic,
         UnitsForm::Text, std::string(ARGO_JULD_UNITS) + " ", 35, 0, false},
        {"seconds since 1970",
         [](NcFixture& f) { f.att("JULD", "units", "seconds since 1970-01-01 00:00:00 UTC"); }, NcFormat::Netcdf4,
         UnitsForm::Text, "seconds since 1970-01-01 00:00:00 UTC", 37, 0, false},
        {"a NUL inside", [](NcFixture& f) { f.att("JULD", "units", std::string("days\0since", 10)); },
         NcFormat::Classic, UnitsForm::Text, std::string("days\0since", 10), 10, 0, false},
        {"empty", [](NcFixture& f) { f.att("JULD", "units", ""); }, NcFormat::Classic, UnitsForm::Text, "", 0, 0, false},
        {"longer than kept", [long_text](NcFixture& f) { f.att("JULD", "units", long_text); }, NcFormat::Classic,
         UnitsForm::Text, long_text.substr(0, JULD_UNITS_SIZE), static_cast<uint32_t>(long_text.size()), 0, false},
        {"a number", [](NcFixture& f) { f.att("JULD", "units", NC_INT, std::vector<int>{1950}); }, NcFormat::Classic,
         UnitsForm::NotText, "", 0, NC_INT, false},
    };
    for (const Case& c : cases) {
        NcFixture f;
        add_argo(f, ArgoContents{});
        c.units(f);
        const Read r = read_units(f.write("units.nc", c.format));
        // Absent units, or a number in their place, are no error of this read, which only reports
        // the form; refusing them is left to the caller.
        ASSERT_EQ(r.result, 0) << c.what;
        EXPECT_EQ(r.units.form, c.form) << c.what;
        EXPECT_EQ(r.units.length, c.length) << c.what;
        EXPECT_EQ(text_of(r.units), c.text) << c.what;
        EXPECT_EQ(r.units.type, c.type) << c.what;
        EXPECT_EQ(is_argo_days(r.units), c.argo) << c.what;
    }
}

TEST(JuldUnits, TheFillIsTheVariablesOwnOrTheLibraryDefault) {
    for (NcFormat format : {NcFormat::Classic, NcFormat::Netcdf4}) {
        NcFixture f;
        add_argo(f, ArgoContents{});
        EXPECT_EQ(read_units(f.write("no_fill.nc", format)).units.fill, DEFAULT_DOUBLE_FILL);
        // The code's own constant must stay equal to the library's macro, the value netCDF gives
        // to unwritten elements of a double variable without a _FillValue.
        EXPECT_EQ(DEFAULT_DOUBLE_FILL, NC_FILL_DOUBLE);
        // The fixture keeps its contents after a write, so the second file is the first one plus
        // this attribute.
        f.att("JULD", "_FillValue", NC_DOUBLE, std::vector<double>{ARGO_JULD_FILL});
        EXPECT_EQ(read_units(f.write("fill.nc", format)).units.fill, ARGO_JULD_FILL);
    }
}
