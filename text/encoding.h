#pragma once
// Conversion between CP932 (every text the viewer shows) and UTF-8 (paths, terminals, Qt).

#include <string>
#include <string_view>

std::string cp932_to_utf8(std::string_view cp932);
// Characters CP932 cannot hold become "?".
std::string utf8_to_cp932(std::string_view utf8);
