// At a device pixel ratio above 1 (QT_SCALE_FACTOR) the client is drawn at the screen's
// resolution: the same layout in client pixels, lines and cells scaled, text from the
// font at its scaled size rather than doubled pixels.
#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "tests/nc_fixture.h"
#include "tests/qt/qt_driver.h"
#include "ui/app.h"
#include "ui/qt/qt_surface.h"

namespace {

// 40 profiles of 50 levels: warm fresh water above, cold salty water below.
ArgoSpec ocean_profiles() {
    ArgoSpec spec;
    spec.n_prof = 40;
    spec.n_levels = 50;
    for (size_t p = 0; p < spec.n_prof; ++p)
        for (size_t l = 0; l < spec.n_levels; ++l) {
            const float depth = 20.0f * static_cast<float>(l);
            spec.pres.push_back(depth);
            spec.temp.push_back(24.0f * std::exp(-depth / 250.0f) + 2.0f + 0.05f * p);
            spec.psal.push_back(34.0f + 1.5f * (1.0f - std::exp(-depth / 300.0f)));
        }
    return spec;
}

bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

class HiDpi : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        path = write_argo(files, "ocean.nc", ocean_profiles());
    }
    NcFixture files;
    std::string path;
};

TEST_F(HiDpi, TheClientIsDrawnAtDeviceResolutionWithTheSameLayout) {
    ViewerRun viewer;
    QtServices& services = viewer.services;
    viewer.modals.expect(QStringLiteral("confirmation"), press_return_in_box);
    const int exit_code = viewer.run([&] {
        ClientWidget* client = services.client();
        ASSERT_TRUE(wait_for_paint(client, 0));
        const int paints = client->paint_count();
        QTest::mouseClick(services.button(3), Qt::LeftButton);
        ASSERT_TRUE(wait_for_paint(client, paints));

        const double ratio = client->devicePixelRatioF();
        const int scale = static_cast<int>(std::ceil(ratio - 1e-6));
        ASSERT_GE(scale, 2) << "run with QT_SCALE_FACTOR of 2 or 1.5";
        EXPECT_EQ(client->framebuffer_scale(), scale);
        const QImage big = client->framebuffer();
        ASSERT_EQ(big.size(), client->size() * scale);
        big.save(test_output_path(QStringLiteral("hidpi-%1.png").arg(ratio)));  // to look at
        if (scale == ratio) {
            // Shown as it is: the screen's pixels are the framebuffer's.
            // The client's own paint, without its buttons.
            QPixmap pixmap(big.size());
            pixmap.setDevicePixelRatio(ratio);
            client->render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
            const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), big.size());
            int changed = 0;
            for (int y = 0; y < big.height(); ++y)
                for (int x = 0; x < big.width(); ++x) changed += shown.pixel(x, y) != big.pixel(x, y);
            EXPECT_EQ(changed, 0) << "pixels changed on the way to the screen";
        }

        // The same state drawn at ratio 1, to compare with.
        QImage one = blank_framebuffer(client->width(), client->height(), 1);
        GlyphRenderer glyphs;
        FramebufferSurface surface(one, glyphs, 1);
        running_app()->on_paint(surface);
        const auto big_at = [&](int x, int y) { return colour_at(big, x, y); };

        // Lines and rectangles: each client pixel becomes a block of scale x scale, away
        // from the texts (panes) and the plot's inside (labels and curves).
        int blocks = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) {
                if (inside(x, y, 30, 10, 540, 590) || inside(x, y, 541, 11, 779, 519)) continue;
                const Colour expected = colour_at(one, x, y);
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        ASSERT_EQ(big_at(x * scale + dx, y * scale + dy), expected)
                            << "client pixel " << x << "," << y;
                ++blocks;
            }
        EXPECT_GT(blocks, 40000);

        // Curves: drawn at full resolution, scale pixels thick, where they were.
        for (const Colour curve : {RED, BLUE}) {
            int small_count = 0, big_count = 0;
            for (int y = 51; y < 510; ++y)
                for (int x = 566; x < 770; ++x) small_count += colour_at(one, x, y) == curve;
            for (int y = 51 * scale; y < 510 * scale; ++y)
                for (int x = 566 * scale; x < 770 * scale; ++x) {
                    if (big_at(x, y) != curve) continue;
                    ++big_count;
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = colour_at(one, x / scale + dx, y / scale + dy) == curve;
                    ASSERT_TRUE(near) << "curve pixel " << x << "," << y << " strayed";
                }
            ASSERT_GT(small_count, 100);
            EXPECT_GT(big_count, small_count * scale * scale * 6 / 10);
            EXPECT_LT(big_count, small_count * scale * scale * 12 / 10);
        }

        // Text: the same lines carry ink, with about scale^2 as much of it, and its edges
        // follow the glyphs' outlines instead of doubling each pixel.
        int small_ink = 0, big_ink = 0, mixed_blocks = 0;
        for (int line = 0; line < 36; ++line) {
            int small_line = 0, big_line = 0;
            for (int y = 10 + 16 * line; y < 26 + 16 * line; ++y)
                for (int x = 30; x < 530; ++x) {
                    small_line += colour_at(one, x, y) == BLACK;
                    int block_ink = 0;
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            block_ink += big_at(x * scale + dx, y * scale + dy) == BLACK;
                    big_line += block_ink;
                    mixed_blocks += block_ink > 0 && block_ink < scale * scale;
                }
            EXPECT_EQ(small_line > 0, big_line > 0) << "text line " << line;
            small_ink += small_line;
            big_ink += big_line;
        }
        ASSERT_GT(small_ink, 1000);
        EXPECT_GT(big_ink, small_ink * scale * scale / 2);
        EXPECT_LT(big_ink, small_ink * scale * scale * 2);
        EXPECT_GT(mixed_blocks, small_ink / 10) << "the text looks pixel-doubled";
    }, 90000, path);
    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

}  // namespace
