#pragma once
// Reads back a PNG file the way any viewer of it would, through libpng, for the tests of
// the PNG export.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DecodedPng {
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // PNG_COLOR_TYPE_*
    int interlace = 0;    // PNG_INTERLACE_*
    std::vector<uint32_t> pixels;  // 0x00BBGGRR colour words, rows from the top
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Nothing when the file is missing or is no PNG libpng reads without complaint.
std::optional<DecodedPng> read_png(const std::string& path);
