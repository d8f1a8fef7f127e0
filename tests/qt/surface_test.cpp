// The framebuffer surface with real fonts: the pane faces resolve to the installed fonts,
// and every glyph stays inside its cell.
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/qt/qt_driver.h"
#include "ui/qt/qt_surface.h"
#include "ui/qt/qt_text.h"

namespace {

constexpr Colour PAPER = 0x00FF00;

class QtSurface : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        register_font_substitutions();
        image = QImage(200, 60, QImage::Format_RGB32);
        image.fill(pixel_of(PAPER));
    }
    // Pixels that are not paper, counted inside and outside a rectangle.
    std::pair<int, int> inked(int left, int top, int right, int bottom) const {
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (colour_at(image, x, y) != PAPER)
                    (x >= left && x < right && y >= top && y < bottom ? inside : outside)++;
        return {inside, outside};
    }
    QImage image;
    GlyphRenderer glyphs;
};

TEST_F(QtSurface, PaneFacesAreServedByTheInstalledFonts) {
    EXPECT_EQ(QFontInfo(glyphs.font_of({ROW_FACE_NAME, 16, 9})).family(),
              QStringLiteral("Liberation Mono"));
    EXPECT_EQ(QFontInfo(glyphs.font_of({HEADING_FACE_NAME, 16, 9})).family(),
              QStringLiteral("IPAMincho"));
    EXPECT_EQ(qt_text(HEADING_FACE_NAME), QStringLiteral(u"ＭＳ　明朝"));
}

TEST_F(QtSurface, GlyphsStayInTheirCellsInTheirColour) {
    FramebufferSurface surface(image, glyphs);
    surface.text("WM", 20, 10, 200, 60, {ROW_FACE_NAME, 16, 9}, BLACK, std::nullopt);
    const auto [inside, outside] = inked(20, 10, 38, 26);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(count_colour(image, 20, 10, 38, 26, BLACK), inside);  // no antialiased edges
}

TEST_F(QtSurface, DoubleByteGlyphFillsItsWideCell) {
    FramebufferSurface surface(image, glyphs);
    const std::string wide = cp932_text(QStringLiteral(u"圧"));
    ASSERT_EQ(wide.size(), 2u);
    surface.text(wide, 20, 10, 200, 60, {HEADING_FACE_NAME, 16, 9}, BLACK, std::nullopt);
    const auto [inside, outside] = inked(20, 10, 38, 26);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inked(29, 10, 38, 26).first, 5) << "the right half of the 18-pixel cell is used";
}

TEST_F(QtSurface, ClippedGlyphsAndOpaqueLines) {
    FramebufferSurface surface(image, glyphs);
    // Opaque: the line's two cells are filled, then the glyph of the first cell is cut
    // at the rectangle's right edge, four pixels into it.
    surface.text("MM", 20, 10, 24, 60, {ROW_FACE_NAME, 16, 9}, BLACK, WHITE);
    const auto [inside, outside] = inked(20, 10, 24, 26);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(count_colour(image, 20, 10, 24, 26, WHITE), 0);
}

}  // namespace
