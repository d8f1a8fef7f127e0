// Damaged and odd input files, each with the result a user should see: a clean refusal
// at loading, a clean read failure at the first selection, or the data where it is sound.
// Every loaded row goes on through all texts and both plots, so the sanitizer build sees
// any bad access on the way.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/browse.h"
#include "core/dataset.h"
#include "plot/plot.h"
#include "tests/as_nobody.h"
#include "tests/nc_fixture.h"
#include "tests/test_text.h"
#include "text/level_text.h"
#include "text/list_text.h"

// Readable results in failure messages.
void PrintTo(LoadResult r, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must stand in the order of LoadResult, and a
    // new enumerator needs its name here or the index runs past the array.
    const char* names[] = {"Loaded", "OpenFailed", "Unreadable", "TooManyProfiles", "TooManyLevels"};
    *os << names[static_cast<int>(r)];
}
void PrintTo(BrowseResult r, std::ostream* os) {
    const char* names[] = {"Changed", "Failed", "NoSuchData", "Ignored"};
    *os << names[static_cast<int>(r)];
}

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A missing marker fails the test but yields offset 0, so the caller still has a usable index; a
// function that returns a value cannot use ASSERT_NE to stop.
size_t find(const std::string& bytes, const std::string& what) {
    const size_t at = bytes.find(what);
    EXPECT_NE(at, std::string::npos) << "marker not in file";
    return at == std::string::npos ? 0 : at;
}

// The cast to char keeps the low eight bits of each shift, so 1999, which is 0x7CF, becomes the
// bytes 00 00 07 CF.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// In a classic header a dimension is its name (length, bytes padded to 4) and then its
// length as a big-endian 32-bit number; writing such lengths directly is impossible.
std::string with_dim_length(std::string bytes, const std::string& name, uint32_t length) {
    // The length in front of the name keeps the search from stopping inside a longer name. The
    // first match is the dimension itself, because a classic header lists its dimensions before
    // attributes and variables.
    std::string entry = be32(static_cast<uint32_t>(name.size())) + name;
    // N_PROF has 6 characters and gets 2 zero bytes, so its length stands 4 + 6 + 2 = 12 bytes
    // into the entry. The outer remainder makes the padding of the 8 characters of N_LEVELS 0
    // instead of 4.
    entry.append((4 - name.size() % 4) % 4, '\0');
    const size_t at = find(bytes, entry) + entry.size();
    bytes.replace(at, 4, be32(length));
    return bytes;
}

// The library will not write a _FillValue of another type than its variable, so the
// attribute is written as "_FillValuX" and renamed in place.
std::string with_fill_value_renamed(const std::string& path) {
    // Both names have ten characters, so the replacement moves no byte behind it and the offsets
    // kept in the header stay right. The first occurrence alone is renamed, which is enough for a
    // file with one such attribute.
    std::string bytes = read_bytes(path);
    bytes.replace(find(bytes, "_FillValuX"), 10, "_FillValue");
    write_bytes(path, bytes);
    return path;
}

// The name is the same for the rows that change the file later, so what they write lands on the
// path that was loaded.
std::string argo(NcFixture& f, const ArgoContents& contents = {}) { return write_argo(f, "a.nc", contents); }

// Writes a sound file first and then puts the patched bytes over it. The patch gets the whole file
// and returns the whole file, so it may change the length as well as single bytes.
std::string patched(NcFixture& f, const std::function<std::string(std::string)>& patch,
                    const ArgoContents& contents = {}) {
    const std::string path = argo(f, contents);
    write_bytes(path, patch(read_bytes(path)));
    return path;
}

// The marker value 1111.5 of the first JULD, as the big-endian double it is stored as.
const std::string JULD_MARKER("\x40\x91\x5E\x00\x00\x00\x00\x00", 8);

// JULD is the first variable, so its values begin where the header ends.
std::string cut(NcFixture& f, const std::function<size_t(const std::string&, size_t)>& at) {
    // The function given gets the file's bytes and the header's length, found as the offset of the
    // marker, and returns how many bytes to keep. Returning that length h leaves the header whole
    // with no data behind it, h - 1 breaks the header's last byte, and 0 leaves an empty file.
    const std::string path = argo(f, {.n_prof = 3, .n_levels = 4, .juld = {1111.5, 2, 3}});
    const std::string bytes = read_bytes(path);
    write_bytes(path, bytes.substr(0, at(bytes, find(bytes, JULD_MARKER))));
    return path;
}

// With no variables there are no data to back the lengths, so the file is not refused as too short
// and the patched numbers reach the loader's own size limits. One row gives 0x10000 for both: the
// product is 2^32, which a 32-bit multiplication would turn into 0.
std::string dims_patched(NcFixture& f, uint32_t n_prof, uint32_t n_levels) {
    const std::string path = f.dim("N_PROF", 1).dim("N_LEVELS", 1).write("a.nc");
    write_bytes(path, with_dim_length(with_dim_length(read_bytes(path), "N_PROF", n_prof), "N_LEVELS", n_levels));
    return path;
}

// Two profiles of three levels make six values in each level variable, the number packed_with_fill
// has to supply.
ArgoContents packed_contents() { return {.n_prof = 2, .n_levels = 3, .packed = true}; }

// A packed variable whose _FillValue is of another type, in place of the short one.
std::string packed_with_fill(NcFixture& f, const std::string& name, nc_type type, NcValues fill) {
    // The variable named again replaces the one add_argo defined. With scale 0.5 and offset 1 the
    // stored 1 unpacks to 1 * 0.5 + 1 = 1.5, while the first value, -32768, is the one that fill
    // values of that number mark as missing.
    add_argo(f, packed_contents());
    f.var(name, NC_SHORT, {"N_PROF", "N_LEVELS"}, std::vector<short>{-32768, 1, 2, 3, 4, 5})
        .att(name, "scale_factor", NC_FLOAT, std::vector<float>{0.5f})
        .att(name, "add_offset", NC_FLOAT, std::vector<float>{1.0f})
        .att(name, "_FillValuX", type, std::move(fill));
    // The rename works on the finished file, so it has to come after the write.
    return with_fill_value_renamed(f.write("a.nc"));
}

// One row of the table: how to make the file, what loading must give and, for a file that loads,
// what selecting the first profile must give. Rows are filled in by position, so a new field
// belongs at the end; hooks left empty are skipped.
struct BadInput {
    const char* name;
    std::function<std::string(NcFixture&)> make;  // the file's path
    LoadResult load;
    // A row that loads has to set this: the test compares the selection's result with it, and an
    // empty optional equals no result.
    std::optional<BrowseResult> first_selection = std::nullopt;  // for Loaded
    // Runs after loading, before the first selection.
    std::function<void(NcFixture&, const std::string&)> between = {};
    // More about the loaded data.
    std::function<void(const ProfileDataset&)> check = {};
    bool needs_permissions = false;  // root reads any file: run as uid 65534 instead
    // More about the level data, after a selection that read them.
    std::function<void(const ProfileDataset&)> check_levels = {};
};

// gtest finds this by overload and prints the row's name in a failure instead of the bytes of the
// struct.
void PrintTo(const BadInput& row, std::ostream* os) { *os << row.name; }

// Year, month and day all 0 is how the header table shows a JULD that gives no date, such as NaN
// or 1e300. The profile itself stays in the table.
void date_is_zero(const ProfileDataset& d, size_t p) {
    EXPECT_EQ(d.profiles.year[p], 0);
    EXPECT_EQ(d.profiles.month[p], 0);
    EXPECT_EQ(d.profiles.day[p], 0);
}

const std::vector<BadInput> ROWS = {
    // Cut short.
    {"empty_file", [](NcFixture& f) { return cut(f, [](auto&, size_t) { return 0; }); },
     LoadResult::OpenFailed},
    {"cut_after_magic", [](NcFixture& f) { return cut(f, [](auto&, size_t) { return 4; }); },
     LoadResult::OpenFailed},
    {"cut_in_header", [](NcFixture& f) { return cut(f, [](auto&, size_t h) { return h / 2; }); },
     LoadResult::OpenFailed},
    {"cut_before_last_header_byte",
     [](NcFixture& f) { return cut(f, [](auto&, size_t h) { return h - 1; }); },
     LoadResult::OpenFailed},
    {"cut_at_end_of_header", [](NcFixture& f) { return cut(f, [](auto&, size_t h) { return h; }); },
     LoadResult::OpenFailed},
    {"cut_inside_juld",
     [](NcFixture& f) { return cut(f, [](auto& b, size_t) { return find(b, JULD_MARKER) + 4; }); },
     LoadResult::OpenFailed},
    {"cut_inside_level_data",
     [](NcFixture& f) { return cut(f, [](auto& b, size_t) { return b.size() - 40; }); },
     LoadResult::OpenFailed},
    {"cut_by_one_byte",
     [](NcFixture& f) { return cut(f, [](auto& b, size_t) { return b.size() - 1; }); },
     LoadResult::OpenFailed},

    // Absurd sizes, patched into a file of the two dimensions alone.
    {"n_prof_2_31_minus_1", [](NcFixture& f) { return dims_patched(f, 0x7FFFFFFF, 4); },
     LoadResult::TooManyProfiles},
    {"n_prof_2_31", [](NcFixture& f) { return dims_patched(f, 0x80000000, 4); },
     LoadResult::TooManyProfiles},
    {"n_levels_2_32_minus_1", [](NcFixture& f) { return dims_patched(f, 3, 0xFFFFFFFF); },
     LoadResult::TooManyLevels},
    {"n_levels_2_31_minus_1", [](NcFixture& f) { return dims_patched(f, 3, 0x7FFFFFFF); },
     LoadResult::TooManyLevels},
    {"n_prof_times_n_levels_beyond_32_bits", [](NcFixture& f) { return dims_patched(f, 0x10000, 0x10000); },
     LoadResult::TooManyProfiles},
    {"n_prof_2_31_minus_1_over_few_levels", [](NcFixture& f) { return dims_patched(f, 0x7FFFFFFF, 1); },
     LoadResult::TooManyProfiles},
    // The same patch in a file with variables: their data no longer fit the file.
    {"n_prof_larger_than_the_data",
     [](NcFixture& f) { return patched(f, [](auto b) { return with_dim_length(b, "N_PROF", 9999); }); },
     LoadResult::OpenFailed},
    {"n_levels_larger_than_the_data",
     [](NcFixture& f) { return patched(f, [](auto b) { return with_dim_length(b, "N_LEVELS", 1999); }); },
     LoadResult::OpenFailed},

    // A damaged count the library would take gigabytes for before finding the file short.
    {"attribute_count_of_gigabytes",
     [](NcFixture& f) {
         return patched(f, [](std::string b) {
             // This is an attribute as a classic header stores it: name length 5, the name padded
             // to 8 bytes, then type 2 for text. The size 16 has to be given because the literal
             // begins with a zero byte, where the string would otherwise end.
             const std::string units = std::string("\0\0\0\x05units\0\0\0\0\0\0\x02", 16);
             // The value count follows the type. Text takes one byte a value, so 0x7FFFFFF0 claims
             // almost 2 GiB in a file that is far smaller.
             b.replace(find(b, units) + units.size(), 4, be32(0x7FFFFFF0));
             return b;
         });
     },
     LoadResult::OpenFailed},

    // Unlimited dimensions.
    {"n_prof_unlimited",
     [](NcFixture& f) {
         // Naming N_PROF again with true turns the dimension add_argo defined into the unlimited
         // one. Classic files then store the variables interleaved, record by record, and the
         // loaded count must still be 3.
         add_argo(f, {.n_prof = 3, .n_levels = 2});
         return f.dim("N_PROF", 3, true).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Changed, {},
     [](const ProfileDataset& d) { EXPECT_EQ(d.n_prof, 3u); }},
    {"n_prof_unlimited_without_records",
     [](NcFixture& f) {
         // An unlimited dimension may have no records yet. Such a file loads, and asking for row 1
         // finds no such data instead of failing to read.
         add_argo(f, {.n_prof = 0, .n_levels = 2});
         return f.dim("N_PROF", 0, true).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::NoSuchData},
    {"n_levels_unlimited_netcdf4",
     [](NcFixture& f) {
         // N_LEVELS is the second dimension of the level variables, and a classic file allows the
         // unlimited dimension in first place only, hence netCDF-4.
         add_argo(f, {.n_prof = 2, .n_levels = 3});
         return f.dim("N_LEVELS", 3, true).write("a.nc", NcFormat::Netcdf4);
     },
     LoadResult::Loaded, BrowseResult::Changed},

    // Header variables of the wrong type.
    {"juld_as_text",
     [](NcFixture& f) { add_argo(f, {}); return f.var("JULD", NC_CHAR, {"N_PROF"}, std::string("123")).write("a.nc"); },
     LoadResult::Unreadable},
    {"juld_as_int",
     [](NcFixture& f) { add_argo(f, {}); return f.var("JULD", NC_INT, {"N_PROF"}, std::vector<int>{0, 18262, -1}).write("a.nc"); },
     LoadResult::Loaded, BrowseResult::Changed, {},
     [](const ProfileDataset& d) { EXPECT_EQ(d.profiles.year[1], 2000); }},
    {"latitude_as_text",
     [](NcFixture& f) { add_argo(f, {}); return f.var("LATITUDE", NC_CHAR, {"N_PROF"}, std::string("abc")).write("a.nc"); },
     LoadResult::Unreadable},
    {"longitude_as_text",
     [](NcFixture& f) {
         add_argo(f, {});
         // This differs from a sound LONGITUDE in both type and shape: it is text with a second
         // dimension of eight characters.
         return f.var("LONGITUDE", NC_CHAR, {"N_PROF", "STRING8"}, nc_text_fields({"1", "2", "3"})).write("a.nc");
     },
     LoadResult::Unreadable},
    {"platform_as_double",
     [](NcFixture& f) {
         // Numbers in one dimension are accepted for the platform, also as doubles, and come out
         // as integers.
         add_argo(f, {});
         return f.var("PLATFORM_NUMBER", NC_DOUBLE, {"N_PROF"}, std::vector<double>{6900388, -5, 0}).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Changed, {},
     [](const ProfileDataset& d) { EXPECT_EQ(d.profiles.platform[0], 6900388); }},
    {"platform_as_numbers_of_text_shape",
     [](NcFixture& f) {
         // The 24 values are 3 profiles by 8 places. The shape is that of the text form but the
         // type is a number, so the shape alone must not decide how the variable is read.
         add_argo(f, {});
         return f.var("PLATFORM_NUMBER", NC_INT, {"N_PROF", "STRING8"}, std::vector<int>(24, 7)).write("a.nc");
     },
     LoadResult::Unreadable},
    {"platform_of_9_characters",
     [](NcFixture& f) {
         // Each field is one character longer than the eight of STRING8. Reading it into room for
         // eight would overrun or lose the last digit, so the file must be refused.
         add_argo(f, {});
         return f.dim("STRING9", 9)
             .var("PLATFORM_NUMBER", NC_CHAR, {"N_PROF", "STRING9"}, nc_text_fields({"690038801", "2", "3"}, 9))
             .write("a.nc");
     },
     LoadResult::Unreadable},
    {"platform_of_7_characters",
     [](NcFixture& f) {
         // One character short is refused too, even though 6900388 fits whole: the field length
         // must match, not merely suffice.
         add_argo(f, {});
         return f.dim("STRING7", 7)
             .var("PLATFORM_NUMBER", NC_CHAR, {"N_PROF", "STRING7"}, nc_text_fields({"6900388", "2", "3"}, 7))
             .write("a.nc");
     },
     LoadResult::Unreadable},

    // Level variables of the wrong type or shape.
    {"pres_as_text",
     [](NcFixture& f) {
         // Loading takes the header table and leaves the levels, so a fault in PRES, TEMP or PSAL
         // shows at the first selection. That is why these rows load and then fail.
         add_argo(f, {.n_prof = 2, .n_levels = 2});
         return f.var("PRES", NC_CHAR, {"N_PROF", "N_LEVELS"}, std::string("1234")).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},
    {"temp_as_double",
     [](NcFixture& f) {
         // The library could convert doubles to floats, yet the level read must refuse the type.
         add_argo(f, {.n_prof = 2, .n_levels = 2});
         return f.var("TEMP", NC_DOUBLE, {"N_PROF", "N_LEVELS"}, std::vector<double>{1, 2, 3, 4}).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},
    {"psal_as_int",
     [](NcFixture& f) {
         add_argo(f, {.n_prof = 2, .n_levels = 2});
         return f.var("PSAL", NC_INT, {"N_PROF", "N_LEVELS"}, std::vector<int>{1, 2, 3, 4}).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},
    {"pres_as_byte",
     [](NcFixture& f) {
         // A byte is an integer type like the packed short, but it is not taken for a packed
         // variable.
         add_argo(f, {.n_prof = 2, .n_levels = 2});
         return f.var("PRES", NC_BYTE, {"N_PROF", "N_LEVELS"}, std::vector<signed char>{1, 2, 3, 4}).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},
    {"temp_transposed",
     [](NcFixture& f) {
         // The value count is 6 either way, so it cannot reveal the swap. Sizes 2 and 3 differ,
         // and the order of the dimensions has to be checked.
         add_argo(f, {.n_prof = 2, .n_levels = 3});
         return f.var("TEMP", NC_FLOAT, {"N_LEVELS", "N_PROF"}, std::vector<float>(6, 1)).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},
    {"psal_with_one_dimension",
     [](NcFixture& f) {
         add_argo(f, {.n_prof = 2, .n_levels = 3});
         return f.var("PSAL", NC_FLOAT, {"N_PROF"}, std::vector<float>(2, 1)).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},

    // Attributes of packed variables.
    {"scale_factor_as_text",
     [](NcFixture& f) { add_argo(f, packed_contents()); return f.att("TEMP", "scale_factor", "0.001").write("a.nc"); },
     LoadResult::Loaded, BrowseResult::Failed},
    {"add_offset_as_text",
     [](NcFixture& f) { add_argo(f, packed_contents()); return f.att("PSAL", "add_offset", "30").write("a.nc"); },
     LoadResult::Loaded, BrowseResult::Failed},
    {"scale_factor_without_values",
     [](NcFixture& f) {
         // The attribute exists but holds no value, so finding it is not enough: a reader that
         // skipped the count would unpack with a number it never got.
         add_argo(f, packed_contents());
         return f.att("PRES", "scale_factor", NC_FLOAT, std::vector<float>{}).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Failed},
    {"scale_factor_as_double_and_offset_as_int",
     [](NcFixture& f) {
         // Numeric attributes need not be floats: a double scale and an integer offset must both
         // be converted and accepted, in contrast to the text ones above.
         add_argo(f, packed_contents());
         return f.att("TEMP", "scale_factor", NC_DOUBLE, std::vector<double>{0.001})
             .att("TEMP", "add_offset", NC_INT, std::vector<int>{20})
             .write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Changed},
    {"scale_factor_of_two_values",
     [](NcFixture& f) {
         // More than one value is tolerated, unlike none at all.
         add_argo(f, packed_contents());
         return f.att("TEMP", "scale_factor", NC_FLOAT, std::vector<float>{0.001f, 5.0f}).write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Changed},
    {"fill_value_as_int",
     [](NcFixture& f) { return packed_with_fill(f, "TEMP", NC_INT, std::vector<int>{-32768}); },
     LoadResult::Loaded, BrowseResult::Changed, {}, {}, false,
     [](const ProfileDataset& d) {
         EXPECT_EQ(d.levels[TEMP][0], 99999.0f);
         EXPECT_EQ(d.levels[TEMP][1], 1.5f);
     }},
    {"fill_value_as_double",
     [](NcFixture& f) { return packed_with_fill(f, "PSAL", NC_DOUBLE, std::vector<double>{-32768}); },
     LoadResult::Loaded, BrowseResult::Changed, {}, {}, false,
     [](const ProfileDataset& d) { EXPECT_EQ(d.levels[PSAL][0], 99999.0f); }},
    {"fill_value_as_int_beyond_16_bits",
     [](NcFixture& f) { return packed_with_fill(f, "TEMP", NC_INT, std::vector<int>{100000}); },
     LoadResult::Loaded, BrowseResult::Failed},
    {"fill_value_as_text",
     [](NcFixture& f) { return packed_with_fill(f, "PRES", NC_CHAR, std::string("-32768")); },
     LoadResult::Loaded, BrowseResult::Failed},
    {"fill_value_as_text_of_a_float_variable",
     [](NcFixture& f) {
         // PRES is a plain float here, so the same kind of text fill value that makes a packed
         // PRES fail must leave it readable.
         add_argo(f, {.n_prof = 2, .n_levels = 2});
         f.var("PRES", NC_FLOAT, {"N_PROF", "N_LEVELS"}, std::vector<float>{1, 2, 3, 4})
             .att("PRES", "_FillValuX", "none");
         return with_fill_value_renamed(f.write("a.nc"));
     },
     LoadResult::Loaded, BrowseResult::Changed},

    // Numbers that are not finite.
    {"juld_nan_and_infinite",
     [](NcFixture& f) { return argo(f, {.n_prof = 3, .n_levels = 2, .juld = {NaN, INF, -INF}}); },
     LoadResult::Loaded, BrowseResult::Changed, {},
     [](const ProfileDataset& d) {
         // None of the three values can become a day number, so each date must be zero while the
         // file still loads.
         for (size_t p = 0; p < 3; ++p) date_is_zero(d, p);
     }},
    {"juld_beyond_32_bit_days",
     [](NcFixture& f) { return argo(f, {.n_prof = 2, .n_levels = 2, .juld = {1e300, -3e9}}); },
     LoadResult::Loaded, BrowseResult::Changed, {},
     [](const ProfileDataset& d) {
         // Both values lie outside 32 bits, -3e9 being below -2147483648. Converting such a double
         // to an integer directly is undefined in C++, so the range has to be tested before the
         // cast.
         date_is_zero(d, 0);
         date_is_zero(d, 1);
     }},
    {"positions_nan_and_infinite_as_floats",
     [](NcFixture& f) {
         // Stored as floats these need no conversion, so the library hands them over as they are.
         // The infinite positions stored as doubles further down are refused instead.
         const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
         add_argo(f, {.n_prof = 2, .n_levels = 2});
         return f.var("LATITUDE", NC_FLOAT, {"N_PROF"}, std::vector<float>{nan, inf})
             .var("LONGITUDE", NC_FLOAT, {"N_PROF"}, std::vector<float>{-inf, -nan})
             .write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Changed, {},
     [](const ProfileDataset& d) {
         // NaN compares unequal even to itself, so it needs isnan where the infinity can be
         // compared directly.
         EXPECT_TRUE(std::isnan(d.profiles.latitude[0]));
         EXPECT_EQ(d.profiles.longitude[0], -std::numeric_limits<float>::infinity());
     }},
    {"position_nan_as_double",
     [](NcFixture& f) { return argo(f, {.n_prof = 2, .n_levels = 2, .latitude = {NaN, -NaN}, .longitude = {1, NaN}}); },
     LoadResult::Loaded, BrowseResult::Changed},
    // The library cannot give these as floats (NC_ERANGE), like any value it cannot convert.
    {"position_infinite_as_double",
     [](NcFixture& f) { return argo(f, {.n_prof = 2, .n_levels = 2, .latitude = {INF, 1}}); },
     LoadResult::Unreadable},
    {"position_beyond_float_range_as_double",
     [](NcFixture& f) { return argo(f, {.n_prof = 2, .n_levels = 2, .longitude = {1, 1e300}}); },
     LoadResult::Unreadable},
    {"levels_nan_and_infinite",
     [](NcFixture& f) {
         // The values are placed so that no level is finite in all three variables. Pressure and
         // temperature are both finite in the last level alone, 3e38 and 15, so no two
         // neighbouring levels can be joined by a line in either plot.
         const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
         return argo(f, {.n_prof = 1,
                         .n_levels = 4,
                         .pres = {nan, inf, -inf, 3e38f},
                         .temp = {inf, nan, -3e38f, 15},
                         .psal = {-inf, 35, nan, inf}});
     },
     LoadResult::Loaded, BrowseResult::Changed, {}, {}, false,
     [](const ProfileDataset& d) {
         // Kept as they are, written as glibc writes them, and no curve segment touches them.
         EXPECT_TRUE(std::isnan(d.levels[PRES][0]));
         EXPECT_EQ(d.levels[PRES][1], std::numeric_limits<float>::infinity());
         EXPECT_EQ(d.levels[TEMP][2], -3e38f);
         EXPECT_EQ(d.levels[PSAL][1], 35.0f);
         const std::vector<std::string> lines = lines_of(profile_levels_csv(d, 1));
         ASSERT_EQ(lines.size(), 4u);
         EXPECT_EQ(lines[0], "   nan,   inf,  -inf");
         EXPECT_EQ(lines[1], "   inf,   nan,35.000");
         for (PlotMode mode : {PlotMode::Profiles, PlotMode::TsDiagram}) {
             const PlotPicture picture = build_plot(mode, 1, d, d.axes);
             EXPECT_EQ(std::count_if(picture.begin(), picture.end(),
                                     [](const PlotItem& item) {
                                         const auto* line = std::get_if<PlotLine>(&item);
                                         return line && line->colour != FRAME_GREY &&
                                                line->colour != BLACK;
                                     }),
                       0);
         }
     }},
    {"packed_unpacking_beyond_float_range",
     [](NcFixture& f) {
         // Floats end near 3.4e38, so a scale of 3e38 overflows for any stored value of 2 or more.
         // The NaN offset spoils PSAL in the same file while PRES keeps its own attributes.
         add_argo(f, packed_contents());
         return f.att("TEMP", "scale_factor", NC_FLOAT, std::vector<float>{3e38f})
             .att("PSAL", "add_offset", NC_FLOAT, std::vector<float>{std::numeric_limits<float>::quiet_NaN()})
             .write("a.nc");
     },
     LoadResult::Loaded, BrowseResult::Changed, {}, {}, false,
     [](const ProfileDataset& d) {
         // Beyond the float range the unpacked value is infinite; a NaN offset gives NaN.
         for (size_t i = 0; i < 6; ++i) {
             EXPECT_EQ(d.levels[TEMP][i], std::numeric_limits<float>::infinity()) << i;
             EXPECT_TRUE(std::isnan(d.levels[PSAL][i])) << i;
             EXPECT_NEAR(d.levels[PRES][i], 5.0f + 10.0f * (i % 3), 1e-3f) << i;
         }
         EXPECT_EQ(lines_of(profile_levels_csv(d, 1)).front(), "   5.0,   inf,   nan");
     }},

    // Other formats and things that are not files.
    {"netcdf4_with_the_variables",
     [](NcFixture& f) { return write_argo(f, "a.nc", {.n_prof = 3, .n_levels = 4}, NcFormat::Netcdf4); },
     LoadResult::Loaded, BrowseResult::Changed},
    {"netcdf4_cut_in_half",
     [](NcFixture& f) {
         // Half of an HDF5 file still begins with a valid signature, so recognising the format is
         // not enough to accept it.
         const std::string path = write_argo(f, "a.nc", {}, NcFormat::Netcdf4);
         const std::string bytes = read_bytes(path);
         write_bytes(path, bytes.substr(0, bytes.size() / 2));
         return path;
     },
     LoadResult::OpenFailed},
    {"netcdf4_cut_by_one_byte",
     [](NcFixture& f) {
         // HDF5 records where the file ends in its superblock, so a single missing byte is noticed
         // on opening, before data are read.
         const std::string path = write_argo(f, "a.nc", {}, NcFormat::Netcdf4);
         const std::string bytes = read_bytes(path);
         write_bytes(path, bytes.substr(0, bytes.size() - 1));
         return path;
     },
     LoadResult::OpenFailed},
    {"netcdf4_packed_without_levels",
     [](NcFixture& f) {
         // Without levels the selection still counts as a change: the level text must not be
         // empty, while the profile's CSV has 0 lines.
         return write_argo(f, "a.nc", {.n_prof = 2, .n_levels = 0, .packed = true}, NcFormat::Netcdf4);
     },
     LoadResult::Loaded, BrowseResult::Changed},
    {"folder_given_as_the_file",
     [](NcFixture& f) {
         // A folder can exist under a name ending in .nc, and opening it must be refused like any
         // unusable file.
         std::filesystem::create_directory(f.path("folder.nc"));
         return f.path("folder.nc");
     },
     LoadResult::OpenFailed},
    {"file_without_read_permission",
     [](NcFixture& f) {
         const std::string path = argo(f);
         ::chmod(path.c_str(), 0);
         return path;
     },
     LoadResult::OpenFailed, std::nullopt, {}, {}, true},

    // The file changed between loading and the first selection.
    {"replaced_by_more_profiles",
     [](NcFixture& f) { return argo(f, {.n_prof = 3, .n_levels = 4}); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture& f, const std::string&) { write_argo(f, "a.nc", {.n_prof = 40, .n_levels = 4}); }},
    {"replaced_by_fewer_profiles",
     [](NcFixture& f) { return argo(f, {.n_prof = 3, .n_levels = 4}); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture& f, const std::string&) { write_argo(f, "a.nc", {.n_prof = 1, .n_levels = 4}); }},
    {"replaced_by_more_levels",
     [](NcFixture& f) { return argo(f, {.n_prof = 3, .n_levels = 4}); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture& f, const std::string&) { write_argo(f, "a.nc", {.n_prof = 3, .n_levels = 1999}); }},
    {"replaced_by_the_same_sizes",
     [](NcFixture& f) { return argo(f, {.n_prof = 3, .n_levels = 4}); },
     LoadResult::Loaded, BrowseResult::Changed,
     [](NcFixture& f, const std::string&) {
         // The sizes agree with those loaded, so the selection accepts the new file even though
         // its variables are packed where the first were not. The 12 temperatures are 3 profiles
         // by 4 levels.
         ArgoContents other{.n_prof = 3, .n_levels = 4, .packed = true};
         other.temp.assign(12, 1.5f);
         write_argo(f, "a.nc", other);
     },
     {}, false,
     [](const ProfileDataset& d) {
         // The levels are the new file's; the header table stays as it was loaded.
         for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(d.levels[TEMP][i], 1.5f, 1e-4f) << i;
         EXPECT_EQ(d.profiles.platform[0], 6900001);
     }},
    {"replaced_by_a_cut_file_of_the_same_sizes",
     [](NcFixture& f) { return argo(f, {.n_prof = 3, .n_levels = 4}); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture&, const std::string& path) {
         // The header survives and still says 3 by 4, so comparing the sizes finds nothing wrong.
         // The missing 8 bytes of data have to be noticed separately.
         const std::string bytes = read_bytes(path);
         write_bytes(path, bytes.substr(0, bytes.size() - 8));
     }},
    {"replaced_by_a_text_file",
     [](NcFixture& f) { return argo(f); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture& f, const std::string&) { f.plain_file("a.nc", "not netCDF\n"); }},
    {"made_unreadable",
     [](NcFixture& f) { return argo(f); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture&, const std::string& path) { ::chmod(path.c_str(), 0); }, {}, true},
    {"removed",
     [](NcFixture& f) { return argo(f); },
     LoadResult::Loaded, BrowseResult::Failed,
     [](NcFixture&, const std::string& path) { std::filesystem::remove(path); }},
};

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, GivesItsResultAndNothingWorse) {
    const BadInput& row = GetParam();
    // Root reads any file: such a row runs as an ordinary user.
    if (row.needs_permissions && ::geteuid() == 0) return rerun_test_as_nobody();
    NcFixture f;
    const std::string path = row.make(f);
    ASSERT_FALSE(path.empty());

    Viewer viewer;
    ProfileDataset& d = viewer.dataset;
    std::string summary;
    ReadFailure failure;
    const LoadResult loaded = load_dataset(d, path, summary, &failure);
    ASSERT_EQ(loaded, row.load);
    if (loaded != LoadResult::Loaded && row.needs_permissions) {
        EXPECT_EQ(failure.cause, FailureCause::NoPermission) << describe_failure(failure);
    }
    if (loaded != LoadResult::Loaded) {
        EXPECT_FALSE(d.profiles.year || d.profiles.platform || d.profiles.longitude || d.levels[PRES] ||
                     d.levels[PSAL])
            << "a refused file leaves nothing taken";
        return;
    }
    if (row.check) row.check(d);

    start_browsing(viewer);
    if (row.between) row.between(f, path);
    const PaneTexts before = viewer.texts;
    const BrowseResult selected = select_row(viewer, 1);
    ASSERT_EQ(selected, row.first_selection);
    if (selected == BrowseResult::Changed) {
        EXPECT_EQ(viewer.state.selected, 1);
        EXPECT_FALSE(viewer.texts.level_text.empty());
        const std::string csv = profile_levels_csv(d, 1);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(d.n_levels));
        EXPECT_EQ(level_page_forward(viewer), BrowseResult::Changed);
        if (row.check_levels) row.check_levels(d);
    } else {
        EXPECT_EQ(viewer.state.selected, 0);
        EXPECT_EQ(viewer.texts, before) << "a failed selection changes no pane";
        EXPECT_EQ(level_step_forward(viewer), BrowseResult::Ignored);
    }
    const std::string list = profile_list_csv(d);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<long>(d.n_prof));
    for (int mode = 0; mode < 2; ++mode) {
        EXPECT_FALSE(build_plot(viewer.state.plot_mode, viewer.state.selected, d, d.axes).empty());
        toggle_plot_mode(viewer);
    }
    EXPECT_EQ(toggle_list_mode(viewer), BrowseResult::Changed);
    release_dataset(d);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores, which gtest requires. The rerun as uid 65534 also finds its row by that name.
INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, testing::ValuesIn(ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
