#include "render/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <new>

#include "files/text_file.h"

namespace {

struct PngSink {
    std::string* out;
    bool failed = false;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->failed) return;
    try {
        sink->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
    }
}

void flush_nothing(png_structp) {}
[[noreturn]] void fail_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// Holds nothing with a destructor: libpng leaves it by longjmp on any failure.
bool write_png(png_structp png, png_infop info, const RgbImage& image, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Flat colours and thin lines compress well without filters: the fastest level costs
    // a few kilobytes a file and saves most of the time, which counts when every profile
    // of a file is written (bench/README.md).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::string encode_png(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
        return {};
    std::string out;
    std::vector<png_bytep> rows;
    try {
        out.reserve(static_cast<size_t>(image.width) * image.height / 4 + 1024);
        rows.resize(static_cast<size_t>(image.height));
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.rgb.data() + static_cast<size_t>(y) * image.width * 3);

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_quietly, ignore_warning);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    PngSink sink{&out};
    bool written = false;
    if (info) {
        png_set_write_fn(png, &sink, append_bytes, flush_nothing);
        written = write_png(png, info, image, rows.data());
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written || sink.failed) return {};
    return out;
}

int write_whole_file(const std::string& path, std::string_view bytes, bool synced) {
    if (path.empty()) return ENOENT;
    // The text writer's rules, with the bytes as they are.
    TextFileWriter writer;
    writer.set_synced(synced);
    if (writer.begin(path) && writer.write_as_is(bytes) && writer.finish()) return 0;
    const int err = writer.error();
    writer.abandon();
    return err != 0 ? err : EIO;
}
