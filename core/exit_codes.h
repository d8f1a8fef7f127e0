#pragma once
// The exit statuses of the batch forms, the same for velmo-csv and velmo --export-png:
// one status per cause, whichever program meets it.

inline constexpr int EXIT_LOAD_FAILED = 2;   // the file cannot be loaded: missing, not netCDF, not Argo, too large
inline constexpr int EXIT_READ_FAILED = 3;   // its levels, or a variable an option needs, cannot be read
inline constexpr int EXIT_WRITE_FAILED = 4;  // the output cannot be written
inline constexpr int EXIT_SOME_FAILED = 5;   // some of many files failed
inline constexpr int EXIT_USAGE = 64;        // EX_USAGE: wrong usage, or no such profile
