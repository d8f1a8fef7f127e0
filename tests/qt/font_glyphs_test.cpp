// The glyphs drawn without a window system against the window's own: each glyph of the
// viewer's fonts, and the exported plot box against the running window's framebuffer.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/plot.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"
#include "tests/qt/qt_driver.h"
#include "ui/controls.h"
#include "render/font_glyphs.h"
#include "render/png_export.h"
#include "ui/qt/qt_surface.h"
#include "ui/qt/qt_text.h"

namespace {

// The ground of both pictures before a glyph is drawn; a pixel still of this colour was left
// alone.
constexpr Colour PAPER = 0x00FF00;
constexpr int SIDE = 48;

// One font with the characters to try in it. Each character is drawn alone in a fresh picture, so
// a difference can be pinned to a single glyph.
struct GlyphCase {
    const char* name;
    FontRequest font;
    // One string per character, of one or two bytes; its length also gives the width of its cell.
    std::vector<std::string> characters;  // CP932
    PixelRect clip;  // in a SIDE x SIDE picture whose cell starts at (8, 8)
};

// The 94 characters from 0x21 to 0x7E. The space is left out, as it would leave no ink to compare.
std::vector<std::string> printable_ascii() {
    std::vector<std::string> out;
    for (char c = 0x21; c < 0x7F; ++c) out.emplace_back(1, c);
    return out;
}

// Each text must be a single character, because each result is drawn as one cell.
std::vector<std::string> cp932_of(std::initializer_list<const char16_t*> texts) {
    std::vector<std::string> out;
    for (const char16_t* text : texts) out.push_back(cp932_text(QString::fromUtf16(text)));
    return out;
}

// Where two pictures of one glyph differ, for a failure message.
std::string first_difference(const QImage& window, const std::vector<uint32_t>& here) {
    // The top byte is forced to the same value on both sides, so only the colour counts. The
    // search goes row by row and stops at the first difference; an empty result means the pictures
    // agree.
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            if ((window.pixel(x, y) | 0xFF000000u) != (here[y * SIDE + x] | 0xFF000000u))
                return std::to_string(x) + "," + std::to_string(y);
    return {};
}

TEST(FontGlyphs, EachGlyphIsTheWindowsGlyph) {
    ensure_application();
    register_font_substitutions();
    const FontRequest row_narrow{ROW_FACE_NAME, 16, 9}, row_wide{ROW_FACE_NAME, 16, 13},
        heading{HEADING_FACE_NAME, 16, 9};
    // Kanji, full-width and half-width katakana, a full-width digit and a bracket. The half-width
    // one is a single byte in CP932, so it gets a cell half as wide as the others.
    const std::vector<std::string> japanese =
        cp932_of({u"圧", u"水", u"温", u"塩", u"分", u"観", u"測", u"ア", u"ｱ", u"１", u"（"});
    const PixelRect whole{0, 0, SIDE, SIDE};
    // The last clip begins 2 pixels right of the cell's left edge and 4 below its top, so both
    // drawings have to cut the glyph at the same pixels.
    const std::vector<GlyphCase> cases = {
        {"plot and list font", row_narrow, printable_ascii(), whole},
        {"wide plot font", row_wide, printable_ascii(), whole},
        {"heading font", heading, printable_ascii(), whole},
        {"heading font, double-byte", heading, japanese, whole},
        {"cut by the clip", row_wide, printable_ascii(), {10, 12, 16, 20}},
    };
    // One renderer of each kind serves all the cases, so changing fonts between glyphs is tried
    // too.
    GlyphRenderer window_glyphs;
    FontGlyphs glyphs;
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(glyphs.font_file(c.font.face).empty());
        const TextCellMetrics metrics = text_cell_metrics(c.font);
        int inked = 0;
        for (const std::string& character : c.characters) {
            // The width goes by bytes: a two-byte character takes two single widths, a one-byte
            // character one.
            const int width = metrics.single_width * static_cast<int>(character.size());
            const GlyphCell cell{character, {8, 8, 8 + width, 8 + metrics.line_height}, c.clip};
            QImage window(SIDE, SIDE, QImage::Format_RGB32);
            window.fill(pixel_of(PAPER));
            {
                // The inner block ends the painter before the picture is read.
                QPainter painter(&window);
                window_glyphs.draw(painter, c.font, cell, BLUE);
            }
            std::vector<uint32_t> pixels(SIDE * SIDE, pixel_of(PAPER));
            PixelBuffer buffer{pixels.data(), SIDE, SIDE, SIDE};
            glyphs.draw(buffer, c.font, cell, BLUE);
            EXPECT_EQ(first_difference(window, pixels), "") << "'" << cp932_to_utf8(character) << "'";
            // Two blank pictures would agree as well, so glyphs that leave at least one pixel of
            // the full ink colour are counted. More than half must do so, 48 of the 94 ASCII ones;
            // not all, since a small mark may lie outside the narrow clip.
            inked += std::count(pixels.begin(), pixels.end(), pixel_of(BLUE)) > 0;
        }
        EXPECT_GT(inked, static_cast<int>(c.characters.size()) / 2) << "the glyphs were drawn";
    }
}

// The state the window shows after the clicks, against the export of the same profile
// and plot kind: the PNG holds the window's plot box pixel for pixel.
TEST(PngExport, ThePictureIsTheWindowsPlotBox) {
    ensure_application();
    NcFixture files;
    const std::string path = write_argo(files, "ocean.nc", ocean_profiles());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());

    ViewerRun viewer;
    QtServices& services = viewer.services;
    viewer.modals.expect(QStringLiteral("confirmation"), press_return_in_box);
    // Deep copies of the framebuffer, which later paints cannot change and which are still there
    // after the run.
    std::vector<std::pair<PlotMode, QImage>> shown;
    viewer.run(
        [&] {
            ClientWidget* client = services.client();
            ASSERT_TRUE(wait_for_paint(client, 0));
            // Read before the click: a count taken afterwards could already include the paint
            // being waited for.
            int paints = client->paint_count();
            QTest::mouseClick(services.button(3), Qt::LeftButton);
            ASSERT_TRUE(wait_for_paint(client, paints));
            // The comparison below reads one framebuffer pixel for each client pixel, which holds
            // only at scale 1.
            ASSERT_EQ(client->framebuffer_scale(), 1);
            shown.emplace_back(PlotMode::Profiles, client->framebuffer().copy());
            paints = client->paint_count();
            QTest::mouseClick(services.button(ID_PLOT_MODE), Qt::LeftButton);
            ASSERT_TRUE(wait_for_paint(client, paints));
            shown.emplace_back(PlotMode::TsDiagram, client->framebuffer().copy());
        },
        60000, path);
    expect_run_went_as_scripted(viewer);
    // A failed ASSERT inside the lambda leaves only the lambda, so this stops the test when a
    // picture was not taken.
    ASSERT_EQ(shown.size(), 2u);

    for (const auto& [mode, framebuffer] : shown) {
        SCOPED_TRACE(mode == PlotMode::Profiles ? "profiles" : "T-S diagram");
        // Both plot kinds use the same file name, so the second export replaces the first after it
        // has been read.
        const std::string png = out.filePath(QStringLiteral("plot.png")).toStdString();
        const PngExportResult result = export_png(path, {png, 3, mode, 1}, {});
        ASSERT_EQ(result.exit_code, 0) << result.message;
        const std::optional<DecodedPng> picture = read_png(png);
        ASSERT_TRUE(picture);
        const PlotLayout box = plot_layout(mode);
        ASSERT_EQ(picture->width, box.box_right - box.box_left);
        ASSERT_EQ(picture->height, box.box_bottom - box.box_top);
        int differ = 0;
        // The picture's pixel (0, 0) is the box's top left corner in the window, hence the shift.
        // Differences are counted so that a mismatch gives one failure with its extent, not one
        // for each pixel.
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x)
                differ += picture->at(x, y) != colour_at(framebuffer, box.box_left + x, box.box_top + y);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
