#pragma once
// Reading and writing whole files, and splitting texts into lines, for the tests.

#include <string>
#include <vector>

// The whole file; empty when it cannot be read.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// The lines of a text, each of which must end in "\n"; a text that does not is
// reported with one extra line "<no LF>".
std::vector<std::string> lines_of(const std::string& text);
