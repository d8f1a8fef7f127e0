/*
 * Decodes a PNG through libpng and packs an 8-bit RGB image into one colour word per pixel. The
 * outer function owns the FILE and the libpng structs; the inner one makes the calls that read the
 * image, so a jump out of libpng lands there and returns as a plain false. The outer function then
 * frees everything on success and failure alike.
 */
#include "tests/png_reading.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

// libpng requires an error handler that does not return, so this jumps back to the setjmp in
// read_all.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore(png_structp, png_const_charp) {}

// Holds nothing with a destructor: libpng leaves it by longjmp.
bool read_all(png_structp png, png_infop info, std::FILE* file, DecodedPng& out) {
    // The first pass yields 0 and goes on; coming back here with 1 means that libpng gave up
    // below.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bit_depth = depth;
    out.colour_type = colour;
    out.interlace = interlace;
    // Other forms still count as read, with the header fields set and pixels empty, so check them
    // before calling at().
    if (depth != 8 || colour != PNG_COLOR_TYPE_RGB) return true;  // pixels only for the expected form
    png_bytepp rows = png_get_rows(png, info);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (png_uint_32 y = 0; y < height; ++y)
        for (png_uint_32 x = 0; x < width; ++x) {
            const png_bytep p = rows[y] + x * 3;
            // Red lands in the low byte: the bytes 0x10, 0x20, 0x30 give 0x302010.
            out.pixels[static_cast<size_t>(y) * width + x] = p[0] | p[1] << 8 | p[2] << 16;
        }
    return true;
}

}  // namespace

std::optional<DecodedPng> read_png(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    DecodedPng out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool read = info && read_all(png, info, file, out);
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(file);
    if (!read) return std::nullopt;
    return out;
}
