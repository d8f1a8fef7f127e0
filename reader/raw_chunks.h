#pragma once
// The level read of a deflated netCDF-4 variable, chunk by chunk: each chunk is read raw
// through HDF5 (H5Dread_chunk) and inflated with libdeflate, which is several times
// faster than the zlib inside libnetcdf's read. Shuffle is undone and fletcher32 checked
// here. Whatever this does not know (another filter or byte order, a chunk never
// written, a partial edge chunk stored unfiltered), and any chunk that fails to inflate
// or to match its checksum, is read by libnetcdf instead: the values and the failures
// are always the library's.
//
// Only the reader process links this (and with it HDF5 and libdeflate); it installs
// read_rows_raw as the level reads' row read (use_level_rows_read, argo/level_reader.h).

#include <netcdf.h>

#include <cstddef>

// Rows [first, last) of the N_PROF x N_LEVELS variable `varid` of the open netCDF-4 file
// `ncid`, n_levels values each, into `out` (row `first` at out[0]), as nc_get_vara_float
// (NC_FLOAT) or nc_get_vara_short (NC_SHORT) writes them. Only the chunks the range
// covers are read. Returns the library's status: NC_NOERR, or the error of its own read
// of the part that failed here.
int read_rows_raw(int ncid, int varid, nc_type type, size_t first, size_t last, size_t n_levels, void* out);

// How the reads of this process went so far, so that tests and the benchmark can tell
// the fast path from the library's.
struct RawChunkCounts {
    size_t inflated = 0;     // chunks read raw and inflated here
    size_t by_library = 0;   // chunks, or whole ranges, left to libnetcdf
};
RawChunkCounts raw_chunk_counts();
