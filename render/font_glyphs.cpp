#include "render/font_glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "text/encoding.h"

// The window's fonts come from its toolkit's font engine, which is FreeType under fontconfig.
// The rules here are that engine's for these fonts: sizes and advances in 26.6 fixed point
// from the font's own tables, a transform that stretches the outline to the cell, and a
// one-bit rendering of the unhinted outline.

namespace {

// The installed families the window's faces stand for (the window registers the same).
const char* substitute_for(const std::string& face) {
    if (face == ROW_FACE_NAME) return "Liberation Mono";
    if (face == HEADING_FACE_NAME) return "IPAMincho";
    return nullptr;
}

// Rounds to the nearest 1/64, halves away from zero, as the engine's fixed point does.
int32_t fixed_from(double value) { return static_cast<int32_t>(std::floor(value * 64 + 0.5)); }

bool has_table(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

struct LineMetrics {
    int32_t ascent = 0, descent = 0;  // 26.6
};

// Ascent and descent at `pixel_size`: the size's own metrics for a font with bitmap
// strikes, otherwise from the hhea table, overridden by OS/2 where it has values.
LineMetrics line_metrics(FT_Face face, int pixel_size) {
    LineMetrics m;
    if (FT_Set_Char_Size(face, pixel_size * 64, pixel_size * 64, 0, 0) != 0) return m;
    m.ascent = static_cast<int32_t>(face->size->metrics.ascender);
    m.descent = static_cast<int32_t>(-face->size->metrics.descender);
    if (has_table(face, TTAG_EBLC) || has_table(face, TTAG_CBLC) ||
        has_table(face, FT_MAKE_TAG('b', 'd', 'a', 't')) || face->units_per_EM == 0)
        return m;
    const double scale = static_cast<double>(pixel_size) / face->units_per_EM;
    if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        hhea && (hhea->Ascender != 0 || hhea->Descender != 0)) {
        m.ascent = fixed_from(hhea->Ascender * scale);
        m.descent = -fixed_from(hhea->Descender * scale);
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (!os2 || os2->version == 0xFFFF) return m;
    constexpr unsigned USE_TYPO_METRICS = 0x80;
    if (os2->fsSelection & USE_TYPO_METRICS) {
        if (os2->sTypoAscender != 0 || os2->sTypoDescender != 0) {
            m.ascent = fixed_from(os2->sTypoAscender * scale);
            m.descent = -fixed_from(os2->sTypoDescender * scale);
        }
    } else if (os2->usWinAscent != 0 || os2->usWinDescent != 0) {
        m.ascent = fixed_from(os2->usWinAscent * scale);
        m.descent = fixed_from(os2->usWinDescent * scale);
    }
    return m;
}

// The first code point of a UTF-8 text; 0 for none.
uint32_t first_code_point(const std::string& utf8) {
    if (utf8.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    if (p[0] < 0x80) return p[0];
    int length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || static_cast<size_t>(length) > n) return 0;
    uint32_t code = p[0] & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) code = code << 6 | (p[i] & 0x3F);
    return code;
}

bool draws_nothing(std::string_view bytes) {
    if (bytes.size() == 1) return static_cast<unsigned char>(bytes[0]) <= 0x20;
    return bytes == "\x81\x40";  // the ideographic space
}

uint16_t glyph_key(std::string_view bytes) {
    uint16_t key = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2)
        key = static_cast<uint16_t>(key << 8 | static_cast<unsigned char>(bytes[1]));
    return key;
}

// One glyph as the one-bit rendering left it: ink where `ink` is 1, its top-left corner
// `left` right of the pen and `top` above the baseline.
struct Bitmap {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> ink;
};

}  // namespace

struct FontGlyphs::Fonts {
    FT_Library library = nullptr;
    bool library_failed = false;
    struct Face {
        std::string file;
        FT_Face face = nullptr;
    };
    std::map<std::string, Face> faces;  // by face name
    struct Fitted {
        FT_Face face = nullptr;
        int pixel_size = 0;
        int32_t ascent = 0;  // 26.6
    };
    std::map<std::tuple<std::string, int, int>, Fitted> fitted;  // by face, height, width
    std::map<std::tuple<std::string, int, int, uint16_t, int>, Bitmap> bitmaps;  // + glyph, cell width

    ~Fonts() {
        for (auto& [name, entry] : faces)
            if (entry.face) FT_Done_Face(entry.face);
        if (library) FT_Done_FreeType(library);
    }

    // The file fontconfig gives for the face's family, with the face name and any
    // fixed-pitch font after it.
    static std::string match_file(const std::string& face, int& index) {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return {};
        if (const char* family = substitute_for(face))
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        const std::string name = cp932_to_utf8(face);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
        std::string file;
        FcResult result = FcResultNoMatch;
        if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
            FcDefaultSubstitute(pattern);
            if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
                FcChar8* path = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                    file = reinterpret_cast<const char*>(path);
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                FcPatternDestroy(match);
            }
        }
        FcPatternDestroy(pattern);
        return file;
    }

    Face& face_of(const std::string& name) {
        auto found = faces.find(name);
        if (found != faces.end()) return found->second;
        Face entry;
        if (!library && !library_failed) library_failed = FT_Init_FreeType(&library) != 0;
        int index = 0;
        entry.file = match_file(name, index);
        if (library && !entry.file.empty() &&
            FT_New_Face(library, entry.file.c_str(), index, &entry.face) != 0)
            entry.face = nullptr;
        if (entry.face && !FT_IS_SCALABLE(entry.face)) {
            FT_Done_Face(entry.face);
            entry.face = nullptr;
        }
        return faces.emplace(name, std::move(entry)).first->second;
    }

    // The pixel size is chosen so that ascent and descent together fill the cell height,
    // measured at 100 pixels, as the window chooses it.
    Fitted& fitted_of(const FontRequest& request) {
        const TextCellMetrics cell = text_cell_metrics(request);
        const auto key = std::make_tuple(request.face, request.height, request.width);
        auto found = fitted.find(key);
        if (found != fitted.end()) return found->second;
        Fitted f;
        f.face = face_of(request.face).face;
        if (f.face) {
            const LineMetrics reference = line_metrics(f.face, 100);
            const double extent = (reference.ascent + reference.descent) / 64.0;
            f.pixel_size = std::max(1, static_cast<int>(cell.line_height * 100.0 / std::max(1.0, extent)));
            f.ascent = line_metrics(f.face, f.pixel_size).ascent;
        }
        return fitted.emplace(key, f).first->second;
    }

    // The character's outline at the fitted size, stretched by the cell width over its
    // advance, in one bit per pixel.
    const Bitmap& bitmap_of(const FontRequest& request, const Fitted& f, std::string_view bytes,
                            int cell_width) {
        const auto key = std::make_tuple(request.face, request.height, request.width,
                                         glyph_key(bytes), cell_width);
        auto found = bitmaps.find(key);
        if (found != bitmaps.end()) return found->second;
        Bitmap& out = bitmaps[key];
        FT_Face face = f.face;
        const FT_UInt index = FT_Get_Char_Index(face, first_code_point(cp932_to_utf8(bytes)));
        if (index == 0 || FT_Set_Char_Size(face, f.pixel_size * 64, f.pixel_size * 64, 0, 0) != 0)
            return out;
        const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING;
        FT_Set_Transform(face, nullptr, nullptr);
        if (FT_Load_Glyph(face, index, flags) != 0) return out;
        const double advance = static_cast<double>(face->glyph->linearHoriAdvance >> 10) / 64.0;
        const double stretch = advance > 0 ? std::clamp(cell_width / advance, 0.25, 4.0) : 1.0;
        FT_Matrix matrix{static_cast<FT_Fixed>(stretch * 65536), 0, 0, 0x10000};
        FT_Vector origin{0, 0};
        FT_Set_Transform(face, &matrix, &origin);
        FT_Int32 render_flags = flags;
        if (matrix.xx != 0x10000) render_flags |= FT_LOAD_NO_BITMAP;
        FT_Error error = FT_Load_Glyph(face, index, render_flags);
        if (error != 0 && (render_flags & FT_LOAD_NO_BITMAP))
            error = FT_Load_Glyph(face, index, flags);
        if (error == 0 && face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
            error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        FT_Set_Transform(face, nullptr, nullptr);
        if (error != 0) return out;

        const FT_Bitmap& b = face->glyph->bitmap;
        out.left = face->glyph->bitmap_left;
        out.top = face->glyph->bitmap_top;
        out.width = static_cast<int>(b.width);
        out.rows = static_cast<int>(b.rows);
        out.ink.assign(static_cast<size_t>(out.width) * out.rows, 0);
        for (int r = 0; r < out.rows; ++r) {
            const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
            for (int c = 0; c < out.width; ++c) {
                const bool set = b.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] & (0x80 >> (c & 7))) != 0
                                                                    : row[c] != 0;
                out.ink[static_cast<size_t>(r) * out.width + c] = set;
            }
        }
        return out;
    }
};

FontGlyphs::FontGlyphs() : fonts_(std::make_unique<Fonts>()) {}
FontGlyphs::~FontGlyphs() = default;

std::string FontGlyphs::font_file(const std::string& face) {
    const Fonts::Face& entry = fonts_->face_of(face);
    return entry.face ? entry.file : std::string();
}

void FontGlyphs::draw(PixelBuffer& buffer, const FontRequest& font, const GlyphCell& glyph,
                      Colour colour) {
    if (glyph.bytes.empty() || draws_nothing(glyph.bytes) || glyph.clip.empty()) return;
    const Fonts::Fitted& fitted = fonts_->fitted_of(font);
    if (!fitted.face) return;
    const Bitmap& bitmap =
        fonts_->bitmap_of(font, fitted, glyph.bytes, glyph.cell.right - glyph.cell.left);
    if (bitmap.ink.empty()) return;

    // The pen at the cell's left edge, the baseline the ascent below its top, rounded.
    const int64_t baseline = (int64_t{glyph.cell.top} * 64 + fitted.ascent + 32) >> 6;
    const int64_t left = int64_t{glyph.cell.left} + bitmap.left;
    const int64_t top = baseline - bitmap.top;
    const int64_t x_from = std::max<int64_t>({left, glyph.clip.left, 0});
    const int64_t x_to = std::min<int64_t>({left + bitmap.width, glyph.clip.right, buffer.width});
    const int64_t y_from = std::max<int64_t>({top, glyph.clip.top, 0});
    const int64_t y_to = std::min<int64_t>({top + bitmap.rows, glyph.clip.bottom, buffer.height});
    const uint32_t pixel = pixel_of(colour);
    for (int64_t y = y_from; y < y_to; ++y) {
        const uint8_t* ink = bitmap.ink.data() + (y - top) * bitmap.width;
        uint32_t* row = buffer.pixels + y * buffer.stride;
        for (int64_t x = x_from; x < x_to; ++x)
            if (ink[x - left]) row[x] = pixel;
    }
}
