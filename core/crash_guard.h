#pragma once
// The HDF5 library beneath netCDF-4 files crashes on some damaged files, which no check
// in this process can catch. Such a file is read once in a child process first.

#include <functional>

// Runs `work` in a child process: true when the child ran it to the end, false when it
// died, or did not finish within the time limit (it is then killed).
bool survives_in_child(const std::function<void()>& work, int time_limit_seconds);

// True when `path` is a classic netCDF file (checked in-process instead), or when a
// child process read its dimensions, header and level variables without dying.
// False when the child crashed or did not finish in time.
bool library_survives_file(const char* path);
