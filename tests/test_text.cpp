/*
 * Small helpers that the tests share, for moving whole files as raw bytes and for turning bytes
 * into forms that a failed check can show.
 */
#include "tests/test_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "text/encoding.h"

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string as_cp932(std::string_view utf8) { return utf8_to_cp932(utf8); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The unfinished tail is dropped: "a\nb" gives "a" and "<no LF>".
        if (end == std::string::npos) {
            lines.push_back("<no LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string hex(std::string_view bytes) {
    std::string out;
    // A space, two digits and the terminator fill it exactly.
    char byte[4];
    // Unsigned, so that byte 0x96 prints as 96, not sign-extended.
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", c);
        out += byte;
    }
    return out;
}
