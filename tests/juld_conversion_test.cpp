// JULD read by its units: each row of the table through a whole classic file read in this
// process and a netCDF-4 file read by the real reader, by the viewer's load, by
// velmo-csv's one-open read (dates and time column) and by the quality read alone.

#include "core/juld_conversion.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "argo/calendar.h"
#include "core/dataset.h"
#include "core/export_read.h"
#include "core/quality_data.h"
#include "tests/nc_fixture.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

using SetUnits = std::function<void(NcFixture&)>;

SetUnits text(const std::string& units) {
    return [units](NcFixture& f) { f.att("JULD", "units", units); };
}

// juld, days and dates run in parallel with one element per profile, so the length of juld also
// sets the number of profiles in the file. The comparisons run over the expected lists, so a
// shorter one would leave the last profiles unchecked.
struct Accepted {
    const char* what;
    SetUnits units;
    std::vector<double> juld;   // as stored
    std::vector<double> days;   // days since 1950-01-01 00:00 UTC, worked out by hand; NaN: a fill
    std::vector<CalendarDate> dates;
    // An attribute of type NC_STRING exists only in the netCDF-4 format; such a row cannot be
    // written as a classic file and is tried in one format.
    bool netcdf4_only = false;
};

// Argo's own units and none keep the values bit for bit: no rounding of a conversion.
const std::vector<double> ARGO_VALUES = {20000.123456789, 25567.0, 7304.999999999};
// A date is the whole day with the rest dropped: 7304.999999999 is a hair short of day 7305,
// 1970-01-01, and still belongs to 1969-12-31.
const std::vector<CalendarDate> ARGO_DATES = {{2004, 10, 4}, {2020, 1, 1}, {1969, 12, 31}};

// Worked out from two fixed days: 1970-01-01 is day 7305 and 2000-01-01 is day 18262. So
// 1096869600 s / 86400 = 12695.25 days, plus 7305 gives 20000.25, 2004-10-04 at 06:00. With an
// offset of +09:00 the origin is 15:00 UTC of the day before, so a stored 0 is 18261.625 and it
// takes 9 hours to reach 18262.
const std::vector<Accepted> ACCEPTED = {
    {"Argo's own", text(ARGO_JULD_UNITS), ARGO_VALUES, ARGO_VALUES, ARGO_DATES},
    {"none", [](NcFixture& f) { f.drop_att("JULD", "units"); }, ARGO_VALUES, ARGO_VALUES, ARGO_DATES},
    {"Argo's with a NUL after it", text(std::string(ARGO_JULD_UNITS, sizeof ARGO_JULD_UNITS)), ARGO_VALUES,
     ARGO_VALUES, ARGO_DATES},
    {"Argo's as a string", [](NcFixture& f) { f.att("JULD", "units", NC_STRING, std::string(ARGO_JULD_UNITS)); },
     ARGO_VALUES, ARGO_VALUES, ARGO_DATES, true},
    {"seconds since 1970", text("seconds since 1970-01-01 00:00:00 UTC"), {1577836800, 1096869600, 1577836799},
     {25567, 20000.25, 25567 - 1 / 86400.0}, {{2020, 1, 1}, {2004, 10, 4}, {2019, 12, 31}}},
    {"seconds since 1970 as a string",
     [](NcFixture& f) { f.att("JULD", "units", NC_STRING, std::string("seconds since 1970-01-01 00:00:00 UTC")); },
     {1577836800}, {25567}, {{2020, 1, 1}}, true},
    {"seconds since 1970 in ISO form", text("seconds since 1970-01-01T00:00:00Z"), {0, 86399, 86400},
     {7305, 7305 + 86399 / 86400.0, 7306}, {{1970, 1, 1}, {1970, 1, 1}, {1970, 1, 2}}},
    {"hours since 1950", text("hours since 1950-01-01"), {613608, 480006, 613607.5},
     {25567, 20000.25, 25567 - 0.5 / 24}, {{2020, 1, 1}, {2004, 10, 4}, {2019, 12, 31}}},
    {"minutes since 2000-01-01 12:00", text("minutes since 2000-01-01 12:00:00"), {10518480, 2502360, -720},
     {25567, 20000.25, 18262}, {{2020, 1, 1}, {2004, 10, 4}, {2000, 1, 1}}},
    {"days since 2000-01-01 12:00", text("days since 2000-01-01 12:00:00"), {7304.5, 0, -0.25},
     {25567, 18262.5, 18262.25}, {{2020, 1, 1}, {2000, 1, 1}, {2000, 1, 1}}},
    {"hours since a date nine hours ahead of UTC", text("hours since 2000-01-01 00:00:00 +09:00"), {9, 0, 33},
     {18262, 18261.625, 18263}, {{2000, 1, 1}, {1999, 12, 31}, {2000, 1, 2}}},
    {"days since 1950 without a time", text("days since 1950-01-01"), {25567, 20000.25, 0}, {25567, 20000.25, 0},
     {{2020, 1, 1}, {2004, 10, 4}, {1950, 1, 1}}},
    {"milliseconds since 1970", text("milliseconds since 1970-01-01 00:00:00"), {1577836800000.0, 0, -1000},
     {25567, 7305, 7305 - 1 / 86400.0}, {{2020, 1, 1}, {1970, 1, 1}, {1969, 12, 31}}},
    {"blanks around", text("  hours since 1950-01-01 "), {24}, {1}, {{1950, 1, 2}}},
    // A fill stays a fill: the list shows it as it shows Argo's own, the time column none.
    {"seconds since 1970 with Argo's fill",
     [](NcFixture& f) {
         // The fill is recognised by the number stored in the file. Scaled as seconds it would
         // become an ordinary finite day and show up as a real time; instead the row expects NaN
         // among the days and, in the list, the date that the unconverted fill gives.
         f.att("JULD", "units", "seconds since 1970-01-01 00:00:00 UTC");
         f.att("JULD", "_FillValue", NC_DOUBLE, std::vector<double>{ARGO_JULD_FILL});
     },
     {ARGO_JULD_FILL, 0}, {NaN, 7305}, {date_from_juld(ARGO_JULD_FILL), {1970, 1, 1}}},
    {"seconds far out of range", text("seconds since 1970-01-01 00:00:00 UTC"), {1e300, NaN, -INF},
     {1e300 / 86400, NaN, NaN}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
};

struct Refused {
    const char* what;
    SetUnits units;
    FailureCause cause;
    std::string description;
};

const char* const NOT_TIME = "\" are not days, hours, minutes or seconds since a date";

// Two causes are told apart: units that can be read but do not count time from a date (a length,
// bare days, mean months, an empty text), and units that cannot be read. Control bytes, quotes and
// backslashes come back escaped. In the last row the shown text has 255 characters: the 25 before
// the zeros, 227 zeros and three dots. A test below picks rows 0, 4 and 7 by index, so new rows
// belong at the end.
const std::vector<Refused> REFUSED = {
    {"meters", text("meters"), FailureCause::JuldUnitsNotTime, std::string("JULD units \"meters") + NOT_TIME},
    {"days, since no date", text("days"), FailureCause::JuldUnitsNotTime, std::string("JULD units \"days") + NOT_TIME},
    {"mean months", text("months since 1950-01-01"), FailureCause::JuldUnitsNotTime,
     std::string("JULD units \"months since 1950-01-01") + NOT_TIME},
    {"empty", text(""), FailureCause::JuldUnitsNotTime, std::string("JULD units \"") + NOT_TIME},
    {"julian days", text("julian days"), FailureCause::JuldUnitsUnreadable, "JULD units \"julian days\" cannot be read"},
    {"since what", text("days since"), FailureCause::JuldUnitsUnreadable, "JULD units \"days since\" cannot be read"},
    {"words after the date", text("days since 1950-01-01 00:00:00 UTC garbage"), FailureCause::JuldUnitsUnreadable,
     "JULD units \"days since 1950-01-01 00:00:00 UTC garbage\" cannot be read"},
    {"bytes that are no text", text(std::string("\x01\xff\0abc", 6)), FailureCause::JuldUnitsUnreadable,
     "JULD units \"\\x01\\xff\\x00abc\" cannot be read"},
    {"a quote and a backslash", text("sec\"onds\\"), FailureCause::JuldUnitsUnreadable,
     "JULD units \"sec\\\"onds\\\\\" cannot be read"},
    {"a number", [](NcFixture& f) { f.att("JULD", "units", NC_INT, std::vector<int>{1950}); },
     FailureCause::JuldUnitsUnreadable, "JULD units of type int cannot be read"},
    {"too long to keep", text("seconds since 1970-01-01 " + std::string(400, '0')), FailureCause::JuldUnitsUnreadable,
     "JULD units \"seconds since 1970-01-01 " + std::string(255 - 3 - 25, '0') + "...\" cannot be read"},
};

// The order is fixed: add_argo makes JULD with Argo's units, then the row's function replaces or
// drops them, so it has to come last. The quality reads below pass the same 2 levels that are set
// here.
std::string write(NcFixture& f, const SetUnits& units, const std::vector<double>& juld, NcFormat format) {
    add_argo(f, ArgoContents{.n_prof = juld.size(), .n_levels = 2, .juld = juld});
    units(f);
    return f.write(format == NcFormat::Classic ? "c.nc" : "n.nc", format);
}

std::vector<NcFormat> formats(bool netcdf4_only) {
    if (netcdf4_only) return {NcFormat::Netcdf4};
    return {NcFormat::Classic, NcFormat::Netcdf4};
}

const char* route(NcFormat format) { return format == NcFormat::Classic ? "in process" : "in the reader"; }

testing::AssertionResult dates_are(const ProfileTable& t, const std::vector<CalendarDate>& dates) {
    for (size_t p = 0; p < dates.size(); ++p) {
        const CalendarDate got{t.year[p], t.month[p], t.day[p]};
        if (!(got == dates[p]))
            return testing::AssertionFailure() << "profile " << p + 1 << ": " << got.year << "/" << got.month << "/"
                                               << got.day << ", not " << dates[p].year << "/" << dates[p].month
                                               << "/" << dates[p].day;
    }
    return testing::AssertionSuccess();
}

// Bit for bit where the row says so, else to within a rounding of the conversion; NaN for NaN.
testing::AssertionResult days_are(const double* got, const std::vector<double>& days, bool exact) {
    for (size_t p = 0; p < days.size(); ++p) {
        // NaN is tested first because it compares unequal to itself. The exact branch compares
        // bytes, so even the last bit counts. Otherwise the allowance is 1e-9 days up to day 1 and
        // grows in proportion beyond it, without which 1e300 / 86400 could not be compared after a
        // rounding.
        const bool same = std::isnan(days[p])  ? std::isnan(got[p])
                          : exact             ? std::memcmp(&got[p], &days[p], sizeof(double)) == 0
                                              : std::fabs(got[p] - days[p]) <= 1e-9 * std::max(1.0, std::fabs(days[p]));
        if (!same)
            return testing::AssertionFailure() << "profile " << p + 1 << ": " << std::to_string(got[p]) << ", not "
                                               << std::to_string(days[p]);
    }
    return testing::AssertionSuccess();
}

// Judges a row by its stored values, not by its units: a row that reuses ARGO_VALUES is held to
// bit equality. A new row whose units need a conversion has to store other numbers.
bool is_argo_row(const Accepted& row) { return row.juld == ARGO_VALUES; }

}  // namespace

TEST(JuldConversion, EveryRouteGivesTheDatesAndTimesOfTheUnits) {
    // One file per row and format goes through the three reads in turn, each into its own objects.
    // An ASSERT ends the whole test at the first read that fails, because the comparisons after it
    // would look into arrays that may not be there.
    for (const Accepted& row : ACCEPTED) {
        for (NcFormat format : formats(row.netcdf4_only)) {
            SCOPED_TRACE(std::string(row.what) + ", " + route(format));
            NcFixture f;
            const std::string path = write(f, row.units, row.juld, format);
            const uint32_t n_prof = static_cast<uint32_t>(row.juld.size());

            ProfileDataset loaded;
            std::string summary;
            ReadFailure failure;
            ASSERT_EQ(load_dataset(loaded, path, summary, &failure), LoadResult::Loaded) << describe_failure(failure);
            EXPECT_TRUE(dates_are(loaded.profiles, row.dates));
            release_dataset(loaded);

            ProfileDataset exported;
            QualityData exported_quality;
            // The needs are a mask with one bit per quality slot. The JULD bit brings the times
            // into exported_quality, while the dates land in the exported dataset.
            const ExportResult read =
                read_for_export(path, ExportNeeds{.quality = 1u << QSLOT_JULD}, exported, exported_quality);
            ASSERT_EQ(read.failed, ExportStage::Done) << describe_failure(read.failure);
            EXPECT_TRUE(dates_are(exported.profiles, row.dates));
            EXPECT_TRUE(days_are(exported_quality.arrays().juld, row.days, is_argo_row(row)));
            release_dataset(exported);

            QualityData quality;
            ASSERT_EQ(quality.read(ReaderSettings{}, path, n_prof, 2, 1u << QSLOT_JULD, &failure), 0)
                << describe_failure(failure);
            EXPECT_TRUE(days_are(quality.arrays().juld, row.days, is_argo_row(row)));
        }
    }
}

TEST(JuldConversion, UnitsThatAreNoTimeSinceADateRefuseTheFileWithTheirCause) {
    for (const Refused& row : REFUSED) {
        for (NcFormat format : formats(false)) {
            SCOPED_TRACE(std::string(row.what) + ", " + route(format));
            NcFixture f;
            const std::string path = write(f, row.units, {20000.25, 20001.5}, format);

            ProfileDataset loaded;
            std::string summary;
            ReadFailure failure;
            EXPECT_EQ(load_dataset(loaded, path, summary, &failure), LoadResult::Unreadable);
            EXPECT_EQ(failure.cause, row.cause);
            EXPECT_EQ(describe_failure(failure), row.description);
            EXPECT_FALSE(loaded.profiles.year) << "the arrays of a refused load are released";

            ProfileDataset exported;
            QualityData exported_quality;
            const ExportResult read =
                read_for_export(path, ExportNeeds{.quality = 1u << QSLOT_JULD}, exported, exported_quality);
            EXPECT_EQ(read.failed, ExportStage::Load);
            EXPECT_EQ(read.load, LoadResult::Unreadable);
            EXPECT_EQ(describe_failure(read.failure), row.description);
            release_dataset(exported);

            QualityData quality;
            // Cleared first: failure still holds the load's sentence, the same one that is
            // expected here, so the check would pass even if this read set nothing.
            failure = ReadFailure{};
            EXPECT_EQ(quality.read(ReaderSettings{}, path, 2, 2, 1u << QSLOT_JULD, &failure), 1);
            EXPECT_EQ(describe_failure(failure), row.description);
        }
    }
}

// A cause keeps to the failure's name field, escapes included, and never splits an escape.
TEST(JuldConversion, ShownUnitsFitTheirRoomAndAreCutBetweenEscapes) {
    JuldUnits units;
    units.form = UnitsForm::Text;
    // Each of these bytes is shown as four characters, so 200 of them need 800. Of the 255
    // allowed, three go to the dots, and the 252 left hold exactly 63 escapes: 63 * 4 + 3 = 255.
    const std::string odd(200, '\x7f');
    std::memcpy(units.text, odd.data(), odd.size());
    units.length = static_cast<uint32_t>(odd.size());
    const std::string shown = printable_units(units, 255);
    EXPECT_LE(shown.size(), 255u);
    EXPECT_EQ(shown.substr(shown.size() - 7), "\\x7f...");
    EXPECT_EQ(shown.size(), 63 * 4 + 3);

    units.length = 3;
    std::memcpy(units.text, "abc", 3);
    EXPECT_EQ(printable_units(units, 3), "abc");
    // A length beyond the text kept, as a lying reader may claim, reads only what is kept.
    units.length = 1u << 30;
    EXPECT_EQ(printable_units(units, 255).substr(0, 3), "abc");
    // With no values and a null pointer the answer is still 1: the units are judged even when
    // there is nothing to convert.
    EXPECT_EQ(julds_as_argo_days(nullptr, 0, units), 1);
}

namespace {

struct Command {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// A shell command's status and output; `command` names only paths the fixture made.
Command run(const NcFixture& f, const std::string& command) {
    // The next run on the same fixture overwrites both files, so their contents are copied into
    // the result before this returns. The command goes through the shell and may start with an
    // assignment to an environment variable.
    const std::string out = f.path("run.out"), err = f.path("run.err");
    Command r;
    const int status = std::system((command + " >" + out + " 2>" + err).c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Field `index` of each CR LF line, counting from the end when negative.
std::vector<std::string> fields(const std::string& csv, int index) {
    std::vector<std::string> found;
    size_t start = 0;
    // Text after the last CR LF does not count as a line, so output cut off in mid-line comes out
    // one field short. Quotes have no meaning here: each comma splits.
    for (size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> parts;
        const std::string line = csv.substr(start, end - start);
        for (size_t from = 0;;) {
            const size_t comma = line.find(',', from);
            parts.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        // For a negative index the unsigned sum wraps round to the right place: 4 parts and -1
        // give 3. The caller must pass an index that each line has.
        found.push_back(parts[index >= 0 ? index : parts.size() + index]);
    }
    return found;
}

// python's netCDF4 (cftime) reads each file's JULD by its units: per profile the date
// and the time rounded to the second, as the list gives them.
const char* const NUM2DATE =
    "import sys, datetime, netCDF4\n"
    "base = datetime.datetime(1950, 1, 1)\n"
    "for path in sys.argv[1:]:\n"
    "    with netCDF4.Dataset(path) as d:\n"
    "        j = d[\"JULD\"]\n"
    "        j.set_auto_mask(False)\n"
    "        times = netCDF4.num2date(j[:], j.units, only_use_cftime_datetimes=False, only_use_python_datetimes=True)\n"
    "    for t in times:\n"
    "        rounded = base + datetime.timedelta(seconds=round((t - base).total_seconds()))\n"
    "        print(t.strftime(\"%Y/%m/%d\") + \",\" + rounded.strftime(\"%Y-%m-%dT%H:%M:%SZ\"), end=\"\\r\\n\")\n";

}  // namespace

// velmo-csv's list and its time column, in both routes, against an independent reading.
TEST(JuldConversion, TheListsDatesAndTimesAreThoseNetcdf4PythonReads) {
    if (std::system("/usr/bin/python3 -c 'import netCDF4' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import netCDF4 (python3-netcdf4, scripts/setup.sh --test)";
    // Values with fractions tell the two columns apart: 1577836799.6 s is 0.4 s before 2020-01-01,
    // so the date stays 2019/12/31 while the time rounds up to 2020-01-01T00:00:00Z. The script
    // prints the same pair, the date from the unrounded time and the time from the rounded one.
    struct Row {
        const char* units;
        std::vector<double> juld;
    } rows[] = {
        {ARGO_JULD_UNITS, {20000.25, 25567.0, 26000.7}},
        {"seconds since 1970-01-01 00:00:00 UTC", {1577836800, 1096869600.4, 1577836799.6}},
        {"hours since 1950-01-01", {613608, 480006.25, 613607.999}},
        {"minutes since 2000-01-01 12:00:00", {10518480, 2502361.5, -720}},
        {"days since 2000-01-01 12:00:00", {7304.5, 0.000011574, 1000.123}},
        {"hours since 2000-01-01 00:00:00 +09:00", {9, 0, 33.5}},
        {"milliseconds since 1970-01-01 00:00:00", {1577836800000.0, 1096869600400.0, 1}},
        {"days since 1970-01-01", {18000.5, 0, 12345.678}},
    };
    for (const Row& row : rows) {
        for (NcFormat format : formats(false)) {
            SCOPED_TRACE(std::string(row.units) + ", " + route(format));
            NcFixture f;
            const std::string path = write(f, text(row.units), row.juld, format);
            const Command list = run(f, std::string(VELMO_CSV) + " list " + path + " --columns=time");
            ASSERT_EQ(list.status, 0) << list.err;
            // The script stands between single quotes for the shell, so it must not contain one
            // itself; its own strings use double quotes.
            const Command oracle = run(f, std::string("/usr/bin/python3 -c '") + NUM2DATE + "' " + path);
            ASSERT_EQ(oracle.status, 0) << oracle.err;
            // Checked before the comparison, as two empty outputs would also be equal. The list
            // has one line per profile and no heading; the date is its third field and the time,
            // asked for with --columns, its last.
            ASSERT_EQ(fields(list.out, 2).size(), row.juld.size()) << list.out;
            EXPECT_EQ(fields(list.out, 2), fields(oracle.out, 0));
            EXPECT_EQ(fields(list.out, -1), fields(oracle.out, 1));
        }
    }
}

// Without udunits' database Argo's own units still load, since they never need it; other
// units name the database as the cause, and the date and time columns are refused.
TEST(JuldConversion, ArgosOwnUnitsNeverReadTheUnitDatabase) {
    NcFixture f;
    const std::string argo = write(f, text(ARGO_JULD_UNITS), {20000.25}, NcFormat::Netcdf4);
    NcFixture g;
    const std::string seconds = write(g, text("seconds since 1970-01-01 00:00:00 UTC"), {0}, NcFormat::Classic);
    // UDUNITS2_XML_PATH tells udunits where its database is; set in front of the command, it holds
    // for that command alone. The path names a file that the fixture was not asked to write.
    const std::string without = "UDUNITS2_XML_PATH=" + f.path("no-such-database.xml") + " " + VELMO_CSV;
    const Command argo_list = run(f, without + " list " + argo + " --columns=time");
    EXPECT_EQ(argo_list.status, 0) << argo_list.err;
    EXPECT_EQ(fields(argo_list.out, -1), std::vector<std::string>{"2004-10-04T06:00:00Z"});
    for (const char* columns : {"", " --columns=time"}) {
        const Command refused = run(g, without + " list " + seconds + columns);
        EXPECT_EQ(refused.status, 2) << columns;
        EXPECT_EQ(refused.out, "") << columns;
        EXPECT_NE(refused.err.find(seconds + ": "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("(no unit database (udunits2) to read JULD units \"seconds since 1970-01-01 "
                                   "00:00:00 UTC\" with)\n"),
                  std::string::npos)
            << refused.err;
        // The same file is accepted with the usual database, which shows that the refusal above
        // came from the database and not from the file.
        const Command with_database = run(g, std::string(VELMO_CSV) + " list " + seconds + columns);
        EXPECT_EQ(with_database.status, 0) << with_database.err;
    }
}

// velmo-csv names the units a file is refused for, in the list and the time column alike.
TEST(JuldConversion, VelmoCsvRefusesUnitsThatAreNoTimeWithTheirCause) {
    // One of each kind: readable units that are no time, units that cannot be read, and bytes that
    // have to be escaped before they are printed. The indices follow the order of REFUSED.
    for (const Refused& row : {REFUSED[0], REFUSED[4], REFUSED[7]}) {
        for (NcFormat format : formats(false)) {
            SCOPED_TRACE(std::string(row.what) + ", " + route(format));
            NcFixture f;
            const std::string path = write(f, row.units, {20000.25}, format);
            for (const char* columns : {"", " --columns=time"}) {
                const Command r = run(f, std::string(VELMO_CSV) + " list " + path + columns);
                // Exit status 2 comes with an empty standard output, so no part of a list is left
                // for a script to take as complete.
                EXPECT_EQ(r.status, 2) << columns;
                EXPECT_EQ(r.out, "");
                EXPECT_NE(r.err.find("velmo-csv: " + path + ": "), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("(" + row.description + ")\n"), std::string::npos) << r.err;
            }
        }
    }
}
