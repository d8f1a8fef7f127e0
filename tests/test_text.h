#pragma once
// Reading and writing whole files, and splitting texts into lines, for the tests.

#include <string>
#include <string_view>
#include <vector>

// The whole file; empty when it cannot be read.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// The CP932 bytes of a UTF-8 text: the form the viewer holds its texts in, for the
// texts a test expects (its own literals are UTF-8).
std::string as_cp932(std::string_view utf8);

// The bytes as upper-case hex pairs, "41 0A", for messages that show bytes.
std::string hex(std::string_view bytes);

// The lines of a text, each of which must end in "\n"; a text that does not is
// reported with one extra line "<no LF>".
std::vector<std::string> lines_of(const std::string& text);
