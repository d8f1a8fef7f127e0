/*
 * Draws lines, rectangles and text cells into small in-memory canvases and compares the resulting
 * pixels or cells with expected ones. Each canvas starts filled with one paper colour, so whatever
 * differs from it counts as painted. Lines are checked against hand-written point sets, against
 * the same line on a larger canvas, or against the unscaled line enlarged; rectangles are checked
 * pixel by pixel. Text is checked through the callback that receives each glyph cell, because the
 * text call itself only fills backgrounds.
 */
#include "render/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_text.h"

namespace {

// None of the colours drawn here may equal this one, or painted() would take their pixels for
// untouched. Its three bytes differ, so it also survives the colour-to-pixel conversion only if
// the channels come back in place.
constexpr Colour PAPER = 0x123456;

// `buffer` points into `pixels`, so a copied Canvas would still draw into the original's memory.
// The tests build each one in place and pass it by reference.
struct Canvas {
    // The cast comes before the multiplication, so the pixel count is computed in size_t and not
    // in int.
    Canvas(int width, int height) : pixels(static_cast<size_t>(width) * height, pixel_of(PAPER)) {
        buffer = {pixels.data(), width, height, width};
    }
    // No range check is made here: x and y must lie inside the buffer.
    Colour at(int x, int y) const { return colour_of(*pixel_at(buffer, x, y)); }
    // A set forgets the drawing order and repeated writes, so two drawings compare equal when they
    // cover the same pixels, whatever their colours.
    std::set<std::pair<int, int>> painted() const {
        std::set<std::pair<int, int>> points;
        for (int y = 0; y < buffer.height; ++y)
            for (int x = 0; x < buffer.width; ++x)
                if (at(x, y) != PAPER) points.insert({x, y});
        return points;
    }
    std::vector<uint32_t> pixels;
    PixelBuffer buffer;
};

using Points = std::set<std::pair<int, int>>;

// The colour word holds red in its low byte, the pixel holds it in bits 16 to 23 under an opaque
// alpha. 0x00336699 has red 0x99, green 0x66 and blue 0x33, which gives 0xFF996633; the way back
// drops the alpha.
TEST(RasterColour, ColourWordBecomesRgbPixel) {
    EXPECT_EQ(pixel_of(RED), 0xFFFF0000u);
    EXPECT_EQ(pixel_of(BLUE), 0xFF0000FFu);
    EXPECT_EQ(pixel_of(0x00336699), 0xFF996633u);
    EXPECT_EQ(colour_of(pixel_of(0x00336699)), 0x00336699u);
}

// `expected` holds the start point but not the end point, so a reversed line is not the same set:
// 1 to 5 covers x = 1..4, while 5 to 1 covers x = 5..2.
struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    Points expected;
};

TEST(RasterLine, EndPointIsLeftOut) {
    // The slopes round to the nearest pixel: from (0,0) to (7,1), x = 3 gives 3/7, still row 0,
    // and x = 4 gives 4/7, row 1. The steep case is the same with the axes exchanged. Equal end
    // points paint nothing.
    const std::vector<LineCase> cases = {
        {"right", 1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"left", 5, 2, 1, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"down", 3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
        {"up", 3, 3, 3, 0, {{3, 3}, {3, 2}, {3, 1}}},
        {"diagonal down-right", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"diagonal up-left", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        {"diagonal down-left", 4, 0, 1, 3, {{4, 0}, {3, 1}, {2, 2}}},
        {"shallow", 0, 0, 7, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}}},
        {"steep", 0, 0, 1, 7, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {1, 6}}},
        {"one step", 2, 2, 3, 2, {{2, 2}}},
        {"no length", 2, 2, 2, 2, {}},
    };
    for (const LineCase& c : cases) {
        // A new canvas for each case, since painted() would otherwise include the earlier lines.
        Canvas canvas(8, 8);
        draw_line(canvas.buffer, c.x1, c.y1, c.x2, c.y2, RED);
        EXPECT_EQ(canvas.painted(), c.expected) << c.name;
    }
}

TEST(RasterLine, LineColourIsTheColourWord) {
    Canvas canvas(4, 1);
    draw_line(canvas.buffer, 0, 0, 4, 0, RED);
    // Reads the stored pixel directly, without the conversion back in at(). Column 3 is the last
    // one painted, as the end point 4 is left out.
    EXPECT_EQ(*pixel_at(canvas.buffer, 3, 0), 0xFFFF0000u);
}

// A clipped line must hit exactly the pixels the unclipped line has inside the buffer:
// the same line drawn into a larger canvas, shifted, is the reference.
TEST(RasterLine, ClippingKeepsTheVisiblePixelsOfTheWholeLine) {
    const int width = 20, height = 15, margin = 40;
    // The lines enter and leave through different sides. Two of them never touch the 20 x 15 area:
    // 10,20 -> 30,40 starts below it and -1,-1 -> -20,30 stays left of it, so their expected set
    // is empty.
    const int lines[][4] = {
        {-10, -10, 30, 25}, {25, -3, -7, 18}, {-30, 7, 50, 7},  {5, -30, 5, 60},
        {-5, 3, 12, 40},    {19, 14, 0, 0},   {-40, -1, 70, 9}, {10, 20, 30, 40},
        {-1, -1, -20, 30},  {3, 3, 3, -50},
    };
    for (const auto& l : lines) {
        Canvas small(width, height), big(width + 2 * margin, height + 2 * margin);
        draw_line(small.buffer, l[0], l[1], l[2], l[3], BLUE);
        draw_line(big.buffer, l[0] + margin, l[1] + margin, l[2] + margin, l[3] + margin, BLUE);
        // Shifted back by the margin: (40,40) on the big canvas is (0,0) on the small one.
        // Clipping must keep the steps of the whole line; a slope taken anew from the clipped end
        // points could move them.
        Points expected;
        for (auto [x, y] : big.painted())
            if (x >= margin && x < margin + width && y >= margin && y < margin + height)
                expected.insert({x - margin, y - margin});
        EXPECT_EQ(small.painted(), expected)
            << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
}

TEST(RasterLine, FarOffEndPointsDrawOnlyTheVisiblePart) {
    Canvas canvas(10, 10);
    // The x distance is 4000000000, more than a signed 32-bit int holds, so the line arithmetic
    // needs a wider type.
    draw_line(canvas.buffer, -2000000000, 4, 2000000000, 4, RED);
    // An exact diagonal across almost the whole 32-bit plane, on x + y = 9.
    draw_line(canvas.buffer, 2147483647, -2147483638, -2147483638, 2147483647, BLUE);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Blue is asked for first because it was drawn last: at (5,4) the two lines cross and
            // blue covers red.
            const Colour expected = x + y == 9 ? BLUE : y == 4 ? RED : PAPER;
            EXPECT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
}

// At scale s a logical pixel is an s x s block: an axis-aligned line covers exactly the
// blocks of its logical pixels, whichever way it runs.
TEST(RasterScaledLine, AxisAlignedLinesCoverTheirLogicalBlocks) {
    const int lines[][4] = {{1, 2, 5, 2}, {5, 2, 1, 2}, {3, 0, 3, 3}, {3, 3, 3, 0}, {0, 6, 7, 6}};
    for (const int scale : {2, 3}) {
        for (const auto& l : lines) {
            Canvas logical(8, 8), device(8 * scale, 8 * scale);
            draw_line(logical.buffer, l[0], l[1], l[2], l[3], RED);
            draw_line(device.buffer, l[0], l[1], l[2], l[3], RED, scale);
            Points expected;
            for (auto [x, y] : logical.painted())
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) expected.insert({x * scale + dx, y * scale + dy});
            EXPECT_EQ(device.painted(), expected)
                << "scale " << scale << ": " << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
        }
    }
}

// A slope steps at device resolution: `scale` pixels thick across its axis, one device
// pixel per step along it, never further than one logical pixel from the plain line,
// and clipped exactly as the whole line.
TEST(RasterScaledLine, SlopesAreThickSmoothAndStayOnTheLine) {
    const int scale = 2, width = 20, height = 15, margin = 40;
    const int lines[][4] = {{0, 0, 7, 1}, {0, 0, 1, 7},   {4, 0, 1, 3},    {-10, -10, 30, 25},
                            {25, -3, -7, 18}, {19, 14, 0, 0}, {-5, 3, 12, 40}, {10, 20, 30, 40}};
    for (const auto& l : lines) {
        SCOPED_TRACE(std::to_string(l[0]) + "," + std::to_string(l[1]) + " -> " +
                     std::to_string(l[2]) + "," + std::to_string(l[3]));
        Canvas logical(width + 2 * margin, height + 2 * margin);
        Canvas small(width * scale, height * scale);
        // Large enough for each of these lines in full, which the pixel counts below rely on.
        Canvas big((width + 2 * margin) * scale, (height + 2 * margin) * scale);
        draw_line(logical.buffer, l[0] + margin, l[1] + margin, l[2] + margin, l[3] + margin, RED);
        draw_line(small.buffer, l[0], l[1], l[2], l[3], RED, scale);
        draw_line(big.buffer, l[0] + margin, l[1] + margin, l[2] + margin, l[3] + margin, RED, scale);

        const Points plain = logical.painted();
        Points expected;
        std::set<int> majors;
        // A tie counts as x: 4,0 -> 1,3 must cover 3 * 2 = 6 different device columns.
        const bool x_major = std::abs(l[2] - l[0]) >= std::abs(l[3] - l[1]);
        for (auto [x, y] : big.painted()) {
            bool near = false;
            // Dividing by the scale gives the logical pixel; it or one of its eight neighbours
            // must be on the plain line.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || plain.contains({x / scale + dx, y / scale + dy});
            EXPECT_TRUE(near) << x << "," << y;
            majors.insert(x_major ? x : y);
            const int sx = x - margin * scale, sy = y - margin * scale;
            if (sx >= 0 && sx < width * scale && sy >= 0 && sy < height * scale)
                expected.insert({sx, sy});
        }
        const int steps = std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1]));
        // For 0,0 -> 7,1 at scale 2 there are 7 * 2 = 14 device steps, each 2 pixels thick, so 28
        // pixels in 14 columns.
        EXPECT_EQ(big.painted().size(), static_cast<size_t>(steps * scale * scale));
        EXPECT_EQ(majors.size(), static_cast<size_t>(steps * scale)) << "one pixel per step";
        EXPECT_EQ(small.painted(), expected) << "clipped as the whole line";
    }
}

TEST(RasterScaledRectangle, RingAndInsideScaleByTheRatio) {
    Canvas canvas(20, 16);
    draw_rectangle(canvas.buffer, 2, 1, 7, 6, BLACK, WHITE, 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            // Two device pixels share a logical one, so the 20 x 16 canvas is 10 x 8 logical
            // pixels and the ring is two device pixels thick.
            const int lx = x / 2, ly = y / 2;
            const bool inside = lx >= 2 && lx < 7 && ly >= 1 && ly < 6;
            const bool ring = inside && (lx == 2 || lx == 6 || ly == 1 || ly == 5);
            const Colour expected = !inside ? PAPER : ring ? BLACK : WHITE;
            EXPECT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
}

TEST(RasterRectangle, RingInOutlineInsideInFill) {
    Canvas canvas(10, 8);
    draw_rectangle(canvas.buffer, 2, 1, 7, 6, BLACK, WHITE);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // Right and bottom are exclusive: 2 to 7 covers columns 2..6, and the ring lies within
            // them, on 2 and 6.
            const bool inside = x >= 2 && x < 7 && y >= 1 && y < 6;
            const bool ring = inside && (x == 2 || x == 6 || y == 1 || y == 5);
            const Colour expected = !inside ? PAPER : ring ? BLACK : WHITE;
            EXPECT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
}

TEST(RasterRectangle, ThinAndClippedRectangles) {
    Canvas canvas(6, 6);
    draw_rectangle(canvas.buffer, 1, 1, 2, 2, BLACK, WHITE);  // a single pixel: ring only
    EXPECT_EQ(canvas.painted(), (Points{{1, 1}}));
    EXPECT_EQ(canvas.at(1, 1), BLACK);

    Canvas clipped(6, 6);
    // Covers -3..2 both ways. The left and top sides of the ring fall outside the canvas, so (0,0)
    // is fill and not outline; clipping must not draw a new ring along the canvas edge.
    draw_rectangle(clipped.buffer, -3, -3, 3, 3, BLACK, WHITE);
    EXPECT_EQ(clipped.at(0, 0), WHITE);
    EXPECT_EQ(clipped.at(2, 0), BLACK);
    EXPECT_EQ(clipped.at(0, 2), BLACK);
    EXPECT_EQ(clipped.at(3, 0), PAPER);

    Canvas empty(6, 6);
    // Left equals right, so there is no column to paint although the height is 2.
    draw_rectangle(empty.buffer, 3, 3, 3, 5, BLACK, WHITE);
    EXPECT_TRUE(empty.painted().empty());
}

// Keeps its own copy of the glyph's bytes, so the records can be compared after the drawing call
// has returned.
struct Recorded {
    std::string bytes;
    PixelRect cell, clip;
    bool operator==(const Recorded&) const = default;
};

// Records the cells in the order the callback gets them, and the tests compare that order too. The
// default metrics give cells 9 wide and 16 high, 18 wide for a double-byte character.
std::vector<Recorded> layout(Canvas& canvas, std::string_view text, PixelRect rect,
                             TextCellMetrics metrics = {},
                             std::optional<Colour> background = std::nullopt) {
    std::vector<Recorded> cells;
    draw_text(canvas.buffer, text, rect, metrics, background, [&](const GlyphCell& glyph) {
        cells.push_back({std::string(glyph.bytes), glyph.cell, glyph.clip});
    });
    return cells;
}

TEST(RasterText, SingleAndDoubleByteCellsOnLinesSixteenApart) {
    Canvas canvas(200, 100);
    const std::vector<Recorded> cells = layout(canvas, as_cp932("Ab\n緯1"), {30, 10, 200, 100});
    const std::vector<Recorded> expected = {
        {"A", {30, 10, 39, 26}, {30, 10, 39, 26}},
        {"b", {39, 10, 48, 26}, {39, 10, 48, 26}},
        {as_cp932("緯"), {30, 26, 48, 42}, {30, 26, 48, 42}},
        {"1", {48, 26, 57, 42}, {48, 26, 57, 42}},
    };
    EXPECT_EQ(cells, expected);
}

TEST(RasterText, HeadingFaceNameHasFiveDoubleByteCells) {
    Canvas canvas(200, 20);
    const std::string face = as_cp932("ＭＳ　明朝");
    // Checks the encoding first: five characters of two bytes each, the wide space among them. The
    // fifth cell then starts at 4 * 18 = 72.
    ASSERT_EQ(face.size(), 10u);
    const std::vector<Recorded> cells = layout(canvas, face, {0, 0, 200, 20});
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[4].cell, (PixelRect{72, 0, 90, 16}));
}

TEST(RasterText, ClippedToTheRectangleAndTheBuffer) {
    Canvas canvas(100, 40);
    // The third cell straddles the right edge; the second line straddles the bottom,
    // the third lies below it.
    const std::vector<Recorded> cells = layout(canvas, "abc\nd\ne", {0, 0, 22, 30});
    // `cell` keeps its full size and only `clip` shrinks: the third cell is 18..27 but is cut at
    // 22. The line of "e" would start at y = 32, below 30, so it gives no cell.
    const std::vector<Recorded> expected = {
        {"a", {0, 0, 9, 16}, {0, 0, 9, 16}},
        {"b", {9, 0, 18, 16}, {9, 0, 18, 16}},
        {"c", {18, 0, 27, 16}, {18, 0, 22, 16}},
        {"d", {0, 16, 9, 32}, {0, 16, 9, 30}},
    };
    EXPECT_EQ(cells, expected);

    Canvas small(20, 20);
    const std::vector<Recorded> off = layout(small, "xyz", {10, 12, 100, 100});
    // The cells start at x = 10, 19 and 28; the last is beyond the 20-pixel buffer and is dropped,
    // though the rectangle reaches to 100.
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[1].clip, (PixelRect{19, 12, 20, 20}));
    EXPECT_TRUE(layout(small, "xyz", {-50, 0, -1, 20}).empty());
}

TEST(RasterText, OpaqueModeFillsEachLineExtentOnly) {
    Canvas canvas(60, 60);
    layout(canvas, as_cp932("ab\n\n緯"), {5, 5, 60, 60}, {}, WHITE);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // Both filled lines are 18 wide, one from two single cells and one from a double cell.
            // The empty line between them, y = 21..36, has no extent and stays paper.
            const bool first = y >= 5 && y < 21 && x >= 5 && x < 23;
            const bool third = y >= 37 && y < 53 && x >= 5 && x < 23;
            EXPECT_EQ(canvas.at(x, y), first || third ? WHITE : PAPER) << x << "," << y;
        }

    Canvas transparent(60, 60);
    layout(transparent, "ab", {5, 5, 60, 60});
    // Without a background the canvas is untouched, as the recording callback paints no glyphs.
    EXPECT_TRUE(transparent.painted().empty());
}

TEST(RasterText, FontCellSizeAndStrayLeadBytes) {
    Canvas canvas(200, 100);
    const FontRequest wide{"Courier", 16, 13};
    const std::vector<Recorded> cells =
        layout(canvas, "1k", {0, 0, 200, 100}, text_cell_metrics(wide));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].cell, (PixelRect{13, 0, 26, 16}));

    // A lead byte without a valid trail byte takes a single cell of its own.
    const std::vector<Recorded> stray = layout(canvas, "\x82\n\x82\x0A" "a\x88", {0, 0, 200, 100});
    ASSERT_EQ(stray.size(), 4u);
    EXPECT_EQ(stray[0].cell, (PixelRect{0, 0, 9, 16}));
    EXPECT_EQ(stray[2].bytes, "a");
    EXPECT_EQ(stray[3].cell, (PixelRect{9, 32, 18, 48}));
}

}  // namespace
