#pragma once
// Writes a text to disk with CR LF line ends, never leaving a half-written file.

#include <string>
#include <string_view>

// Every "\n" becomes "\r\n"; nothing else changes. Writes a temporary file in the same
// folder and renames it over `path`, keeping an existing file's permission bits.
// 0 when the whole file is on disk, 1 on any failure (the target is then unchanged).
int write_text_file(const std::string& path, std::string_view text);

// The same bytes, for a stream such as standard output: 0 or 1.
int write_crlf(int fd, std::string_view text);
