#pragma once
// The exit statuses of the batch forms, the same for velmo-csv and velmo --export-png.

inline constexpr int EXIT_LOAD_FAILED = 2;
inline constexpr int EXIT_READ_FAILED = 3;
inline constexpr int EXIT_WRITE_FAILED = 4;
inline constexpr int EXIT_SOME_FAILED = 5;
inline constexpr int EXIT_USAGE = 64;  // EX_USAGE
