/*
 * Packs a colour into one word with red in the low byte, and splits it back into its channels.
 */
#pragma once
// Colours as the 0x00BBGGRR colour word the drawing calls take.

#include <cstdint>

using Colour = uint32_t;
inline constexpr Colour LIGHT_GREY = 0xC0C0C0;
inline constexpr Colour WHITE = 0xFFFFFF;
inline constexpr Colour FRAME_GREY = 0x7F7F7F;
inline constexpr Colour BLACK = 0x000000;
inline constexpr Colour RED = 0x0000FF;
// Blue fills bits 16 to 23, so rgb_of gives 0, 0, 255.
inline constexpr Colour BLUE = 0xFF0000;

struct Rgb {
    uint8_t red, green, blue;
};

constexpr Rgb rgb_of(Colour colour) {
    return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
            static_cast<uint8_t>((colour >> 16) & 0xFF)};
}
