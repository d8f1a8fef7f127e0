#pragma once
// A check of a netCDF classic file (CDF-1, CDF-2, CDF-5) before the library opens it.
//
// The library reads data beyond the end of a cut file as zeros without an error, so a cut
// download would show invented values; and it sizes header buffers from the counts in the
// header before it checks them against the file, so a damaged count makes it take
// gigabytes. Files of other formats (netCDF-4) are left to the library.

#include <cstdint>

#include "argo/read_failure.h"

// False when the file is classic and its header does not fit its length, or the data its
// header declares run past the end of the file. True otherwise, also for a file that
// cannot be read here (opening it then fails in the library).
// `failure` gets the reason: cut short at byte N of M, or a damaged header.
bool classic_file_is_whole(const char* path, ReadFailure* failure = nullptr);
// The same on an open descriptor of a regular file of `size` bytes; `classic` tells
// whether it has a classic signature.
bool classic_descriptor_is_whole(int fd, uint64_t size, bool& classic, ReadFailure* failure = nullptr);
