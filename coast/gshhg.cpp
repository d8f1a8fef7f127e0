/*
 * Turns a netCDF file of binned shorelines into the coastlines and land rings of one box.
 * read_coast loads the arrays through FileReader into a BinnedFile, closes the file, then works
 * bin by bin: decode_bin unpacks and checks a bin's segments, and add_bin converts them to degrees
 * and has bin_land close them into rings. A failing step returns false and leaves its cause in the
 * Coast's own failure, which FileReader refers to; read_coast then returns no geometry, and
 * coast_warning puts the cause into words.
 */
#include "coast/gshhg.h"

#include <netcdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "text/encoding.h"
#include "text/texts.h"

// A box of 30 degrees of longitude by 10 of latitude centred on 60N is 30 * 0.5 = 15 across, so
// Intermediate; centred on the equator it is 30, so Low.
CoastResolution coast_resolution_for(const GeoBox& box) {
    const double middle = (box.south + box.north) / 2.0;
    const double across = std::max((box.east - box.west) * std::cos(middle * std::numbers::pi / 180.0), box.north - box.south);
    if (across <= 20.0) return CoastResolution::Intermediate;
    if (across <= 120.0) return CoastResolution::Low;
    return CoastResolution::Crude;
}

std::string coast_file(CoastResolution resolution, const std::string& folder) {
    return folder + "/binned_GSHHS_" + static_cast<char>(resolution) + ".nc";
}

namespace {

// The full-resolution file has some 11 million points; anything far beyond is damage.
constexpr size_t MOST_ELEMENTS = size_t{1} << 26;
// Grounding-line segments of Antarctica, drawn only in place of its ice front.
constexpr int GROUNDING_LINE_LEVEL = 6;

// Overloads on the element type, so that FileReader::read picks the library call from the vector
// it fills.
int nc_read(int ncid, int varid, int* out) { return nc_get_var_int(ncid, varid, out); }
int nc_read(int ncid, int varid, short* out) { return nc_get_var_short(ncid, varid, out); }
int nc_read(int ncid, int varid, signed char* out) { return nc_get_var_schar(ncid, varid, out); }

// Reads whole one-dimensional variables, keeping the first failure.
struct FileReader {
    int ncid;
    CoastFailure& failure;

    // Returns false so that a check can record its cause and leave in one statement. A status of 0
    // means the library reported no error itself.
    bool damaged(std::string what, int status = 0) {
        failure.fault = CoastFault::Damaged;
        failure.what = std::move(what);
        failure.nc_status = status;
        return false;
    }
    bool length(const char* name, int& varid, size_t& n) {
        int dims = 0, dim = 0;
        if (int status = nc_inq_varid(ncid, name, &varid); status != NC_NOERR) return damaged(name, status);
        if (nc_inq_varndims(ncid, varid, &dims) != NC_NOERR || dims != 1 || nc_inq_vardimid(ncid, varid, &dim) != NC_NOERR ||
            nc_inq_dimlen(ncid, dim, &n) != NC_NOERR)
            return damaged(name);
        if (n > MOST_ELEMENTS) return damaged(std::string(name) + " [" + std::to_string(n) + "]");
        return true;
    }
    // An `expected` of SIZE_MAX accepts any length up to MOST_ELEMENTS. The size is checked before
    // the resize, so a damaged dimension cannot ask for a huge allocation.
    template <class T>
    bool read(const char* name, std::vector<T>& out, size_t expected = SIZE_MAX) {
        int varid = 0;
        size_t n = 0;
        if (!length(name, varid, n)) return false;
        if (expected != SIZE_MAX && n != expected) return damaged(std::string(name) + " [" + std::to_string(n) + "]");
        try {
            out.resize(n);
        } catch (const std::bad_alloc&) {
            return damaged(std::string(name) + " [" + std::to_string(n) + "]");
        }
        if (n == 0) return true;
        if (int status = nc_read(ncid, varid, out.data()); status != NC_NOERR) return damaged(name, status);
        return true;
    }
    bool scalar(const char* name, int& value) {
        std::vector<int> one;
        if (!read(name, one, 1)) return false;
        value = one[0];
        return true;
    }
};

// The arrays as stored. After read_binned the three per-bin arrays hold nx * ny entries, the three
// per-segment arrays share one length, and dx and dy share another; decode_bin indexes them on
// that basis.
struct BinnedFile {
    int bin_minutes = 0, nx = 0, ny = 0;
    std::vector<int> first_segment;
    std::vector<short> segment_count, corner_levels;
    std::vector<int> segment_info, first_point;
    std::vector<signed char> antarctic;  // absent before GSHHG 2.3: all zero
    std::vector<short> dx, dy;
};

bool read_binned(FileReader& in, BinnedFile& f) {
    if (!in.scalar("Bin_size_in_minutes", f.bin_minutes) || !in.scalar("N_bins_in_360_longitude_range", f.nx) ||
        !in.scalar("N_bins_in_180_degree_latitude_range", f.ny))
        return false;
    // The bin counts must follow from the bin size: 600 minutes needs 36 x 18. This also keeps nx
    // above zero, which decode_bin divides by.
    if (f.bin_minutes <= 0 || f.bin_minutes > 180 * 60 || 360 * 60 % f.bin_minutes != 0 ||
        f.nx != 360 * 60 / f.bin_minutes || f.ny != 180 * 60 / f.bin_minutes)
        return in.damaged("Bin_size_in_minutes " + std::to_string(f.bin_minutes) + ", " + std::to_string(f.nx) + " x " +
                          std::to_string(f.ny) + " bins");
    const size_t bins = static_cast<size_t>(f.nx) * static_cast<size_t>(f.ny);
    if (!in.read("Id_of_first_segment_in_a_bin", f.first_segment, bins) ||
        !in.read("N_segments_in_a_bin", f.segment_count, bins) ||
        !in.read("Embedded_node_levels_in_a_bin", f.corner_levels, bins) ||
        !in.read("Embedded_npts_levels_exit_entry_for_a_segment", f.segment_info) ||
        !in.read("Id_of_first_point_in_a_segment", f.first_point, f.segment_info.size()) ||
        !in.read("Relative_longitude_from_SW_corner_of_bin", f.dx) ||
        !in.read("Relative_latitude_from_SW_corner_of_bin", f.dy, f.dx.size()))
        return false;
    int varid = 0;
    if (nc_inq_varid(in.ncid, "Embedded_ANT_flag", &varid) == NC_NOERR)
        return in.read("Embedded_ANT_flag", f.antarctic, f.segment_info.size());
    f.antarctic.assign(f.segment_info.size(), 0);
    return true;
}

// Tests the one coordinate that is fixed along the side; INSIDE puts no condition on the point.
bool on_side(BinSide side, BinPoint p) {
    switch (side) {
    case SOUTH: return p.y == 0;
    case EAST: return p.x == BIN_UNITS;
    case NORTH: return p.y == BIN_UNITS;
    case WEST: return p.x == 0;
    case INSIDE: return true;
    }
    return false;
}

// Bin b's segments, each checked against the arrays; false (with the cause) on damage.
bool decode_bin(FileReader& in, const BinnedFile& f, size_t b, CoastBin& bin) {
    const double size = f.bin_minutes / 60.0;
    bin.west = static_cast<double>(b % f.nx) * size;
    // Bins run eastward from 0 degrees, in rows from the north pole down. With 10-degree bins, b =
    // 37 is column 1 of row 1: west 10, south 90 - 2 * 10 = 70.
    bin.south = 90.0 - static_cast<double>(b / f.nx + 1) * size;
    bin.size = size;
    // Made unsigned first, so a negative short does not spread its sign into the shifts. Three
    // bits a corner, the south-west one highest.
    const unsigned corners = static_cast<unsigned short>(f.corner_levels[b]);
    bin.corner_levels = {int(corners >> 9 & 7), int(corners >> 6 & 7), int(corners >> 3 & 7), int(corners & 7)};
    bin.segments.clear();
    // 64-bit, so that the sums in the bounds checks cannot overflow.
    const int64_t first = f.first_segment[b], count = f.segment_count[b];
    const std::string at = "bin " + std::to_string(b);
    if (first < 0 || count < 0 || first + count > static_cast<int64_t>(f.segment_info.size()))
        return in.damaged(at + ": segments " + std::to_string(first) + " + " + std::to_string(count));
    for (int64_t s = first; s < first + count; ++s) {
        const int64_t info = f.segment_info[s], start = f.first_point[s];
        // Packed as points, level, entry and exit from the high bits down, the last three in three
        // bits each: 2649 = 5 * 512 + 1 * 64 + 3 * 8 + 1 is five points of level 1 from WEST to
        // EAST.
        const int64_t points = info >> 9;
        const std::string segment = at + ", segment " + std::to_string(s);
        if (info < 0 || points < 2 || start < 0 || start + points > static_cast<int64_t>(f.dx.size()))
            return in.damaged(segment + ": points " + std::to_string(start) + " + " + std::to_string(points));
        const int exit = static_cast<int>(info & 7), entry = static_cast<int>(info >> 3 & 7);
        int level = static_cast<int>(info >> 6 & 7);
        if (exit > INSIDE || entry > INSIDE || (exit == INSIDE) != (entry == INSIDE))
            return in.damaged(segment + ": sides " + std::to_string(entry) + " to " + std::to_string(exit));
        // Must come before the range check below, which would take this level for damage.
        if (level == GROUNDING_LINE_LEVEL) continue;
        // The ice front has level 5, beyond COAST_MOST_LEVEL; as level 1 it is closed and painted
        // like other land.
        if (f.antarctic[s] != 0) level = 1;
        if (level < 1 || level > COAST_MOST_LEVEL) return in.damaged(segment + ": level " + std::to_string(level));
        BinSegment piece{level, static_cast<BinSide>(entry), static_cast<BinSide>(exit), {}};
        piece.points.reserve(static_cast<size_t>(points));
        // The offsets are unsigned 16-bit values held in shorts: a stored -1 is 65535, the bin's
        // far edge. Without the cast it would fall west or south of the bin.
        for (int64_t p = start; p < start + points; ++p)
            piece.points.push_back({static_cast<unsigned short>(f.dx[p]), static_cast<unsigned short>(f.dy[p])});
        // bin_land places an end on the perimeter by its coordinate along the named side alone, so
        // an end off that side would be joined at the wrong place.
        if (!on_side(piece.entry, piece.points.front()) || !on_side(piece.exit, piece.points.back()))
            return in.damaged(segment + ": ends off its sides " + std::to_string(entry) + " and " + std::to_string(exit));
        bin.segments.push_back(std::move(piece));
    }
    return true;
}

// With a bin at west 350, size 10 and shift -360, x = 13107 lands at -10 + 13107 * 10 / 65535 =
// -8. bin_land gets the same shift, so shores and land coincide.
void add_bin(const CoastBin& bin, double shift, Coast& coast) {
    for (const BinSegment& s : bin.segments) {
        std::vector<LonLat> line;
        line.reserve(s.points.size());
        for (const BinPoint& p : s.points)
            line.push_back({bin.west + shift + p.x * bin.size / BIN_UNITS, bin.south + p.y * bin.size / BIN_UNITS});
        coast.lines.push_back(std::move(line));
    }
    std::vector<LandPolygon> land = bin_land(bin, shift);
    std::move(land.begin(), land.end(), std::back_inserter(coast.land));
}

}  // namespace

Coast read_coast(const std::string& path, const GeoBox& box) {
    Coast coast;
    coast.failure.path = path;
    struct stat info {};
    // Other stat failures, such as a denied folder, go on to nc_open, whose status then explains
    // them.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        coast.failure.fault = CoastFault::Missing;
        return coast;
    }
    int ncid = -1;
    if (int status = nc_open(path.c_str(), NC_NOWRITE, &ncid); status != NC_NOERR) {
        coast.failure.fault = CoastFault::Unreadable;
        coast.failure.nc_status = status;
        return coast;
    }
    FileReader in{ncid, coast.failure};
    BinnedFile f;
    bool ok = read_binned(in, f);
    // Everything needed is in memory by now; `in` serves from here on just to record damage.
    nc_close(ncid);
    CoastBin bin;
    for (size_t b = 0; ok && b < f.first_segment.size(); ++b) {
        const double size = f.bin_minutes / 60.0;
        const double west = static_cast<double>(b % f.nx) * size, south = 90.0 - static_cast<double>(b / f.nx + 1) * size;
        // Bins that merely touch the box are left out: a row from 60 to 70 adds nothing to a box
        // whose north is 60.
        if (south >= box.north || south + size <= box.south) continue;
        bool decoded = false;
        // Bins start from 0 to below 360, while a box may begin below zero or end beyond 360. A
        // box 360 wide that starts inside a bin meets that bin on two turns, once at each end.
        for (int turn = -2; ok && turn <= 2; ++turn) {
            const double shift = 360.0 * turn;
            if (west + shift >= box.east || west + shift + size <= box.west) continue;
            // Decoded at the first turn that meets the box and reused for later ones, as add_bin
            // leaves the bin unchanged.
            if (!decoded) ok = decoded = decode_bin(in, f, b, bin);
            if (ok) add_bin(bin, shift, coast);
        }
    }
    if (!ok) {
        coast.lines.clear();
        coast.land.clear();
        return coast;
    }
    // Bins add their rings one after another, so levels are mixed until this sort; painting needs
    // lakes after the land around them.
    std::stable_sort(coast.land.begin(), coast.land.end(),
                     [](const LandPolygon& a, const LandPolygon& b) { return a.level < b.level; });
    return coast;
}

std::string coast_warning(const CoastFailure& failure) {
    // Left empty for status 0, for which the library would say there was no error.
    const std::string library = failure.nc_status == 0 ? std::string() : nc_strerror(failure.nc_status);
    switch (failure.fault) {
    case CoastFault::None: return {};
    case CoastFault::Missing: return with_fields(COAST_MISSING_TEXT, {failure.path});
    case CoastFault::Unreadable: return with_fields(COAST_UNREADABLE_TEXT, {failure.path, library});
    case CoastFault::Damaged:
        return with_fields(COAST_DAMAGED_TEXT,
                           {failure.path, library.empty() ? failure.what : failure.what + ": " + library});
    }
    return {};
}
