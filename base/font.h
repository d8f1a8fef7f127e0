#pragma once
// The fonts the viewer draws with.

#include <string>

// Fixed pitch, default weight and charset; only face and cell size vary.
struct FontRequest {
    std::string face;  // CP932
    int height = 0;
    int width = 0;
    bool operator==(const FontRequest&) const = default;
};

// The face names, CP932 like every text the window services take; written out as bytes,
// since literals outside text/texts.cpp are UTF-8.
inline constexpr char ROW_FACE_NAME[] = "Courier";
inline constexpr char HEADING_FACE_NAME[] = "\x82\x6C\x82\x72\x81\x40\x96\xBE\x92\xA9";  // ＭＳ　明朝
