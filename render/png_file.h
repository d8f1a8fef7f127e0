#pragma once
// A picture as PNG bytes, and a file that is written whole or not at all.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Rows from the top, three bytes (red, green, blue) per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The PNG of `image`: 8-bit RGB, not interlaced. Empty when it cannot be made (no
// memory, or an image whose size and pixels disagree).
std::string encode_png(const RgbImage& image);

// Puts `bytes` at `path` as write_text_file does a text, without changing a byte: a new
// file appears under its name only once whole; an existing one is opened as any program
// opens it, and a regular file of the user's own with one name, in a folder the user may
// write, is replaced by the rename of a temporary beside it (keeping its permission bits),
// any other file is written in place, its space reserved first; a device or pipe is
// written straight. Without `synced` neither the file nor its folder is synced: for a
// caller that syncs the whole file system once for many files.
// 0, or the errno of the failure; then no temporary is left, a file this call created is
// removed, and a replaced file is unchanged.
int write_whole_file(const std::string& path, std::string_view bytes, bool synced = true);
