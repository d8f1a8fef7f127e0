#pragma once
// Conversion between CP932 (every text the viewer shows) and UTF-8 (paths, terminals, and
// the two places that set text from UTF-8: Qt, and Pango for the figures).

#include <initializer_list>
#include <string>
#include <string_view>

std::string cp932_to_utf8(std::string_view cp932);
// Characters CP932 cannot hold become "?".
std::string utf8_to_cp932(std::string_view utf8);

// A text of the texts (CP932) in UTF-8 with its fields put in for %1, %2, %3, in one
// pass, so that a field holding "%2" stays as it is.
std::string with_fields(const char* cp932_text, std::initializer_list<std::string> fields);

// The byte ranges of a double-byte CP932 character.
constexpr bool is_cp932_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool is_cp932_trail_byte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}
