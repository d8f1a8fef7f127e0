// The figure window on the real Qt services: it opens from its menu item beside the main
// window, shows the pixels drawn for its size at the screen's scale (twice the client
// size at QT_SCALE_FACTOR=2, its text set at that resolution), follows a resize, and
// closing it leaves the main window's pixels as they were.
#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "figure/figure_drawing.h"
#include "tests/nc_fixture.h"
#include "tests/qt/qt_driver.h"
#include "ui/app.h"
#include "ui/figure_window.h"
#include "ui/menu.h"

namespace {

int device(int size, double scale) { return static_cast<int>(std::lround(size * scale)); }

bool pixels_match_size(const FigureWidget* figure) {
    const FigurePixels& p = figure->pixels();
    const double scale = figure->devicePixelRatioF();
    return p.width == device(figure->width(), scale) && p.height == device(figure->height(), scale) && p.scale == scale;
}

// What reached the screen: the widget rendered at its own ratio.
QImage shown_image(FigureWidget* figure) {
    const double ratio = figure->devicePixelRatioF();
    QPixmap pixmap(QSize(device(figure->width(), ratio), device(figure->height(), ratio)));
    pixmap.setDevicePixelRatio(ratio);
    figure->render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

int differing(const QImage& image, const FigurePixels& pixels) {
    int count = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) != (pixels.words[size_t(y) * pixels.width + x] & 0xFFFFFF);
    return count;
}

class FigureWindowQt : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        path = write_argo(files, "ocean.nc", ocean_profiles());
    }
    NcFixture files;
    std::string path;
};

TEST_F(FigureWindowQt, OpensResizesAndPaintsAtTheScreensScale) {
    ViewerRun viewer;
    QtServices& services = viewer.services;
    viewer.modals.expect(QStringLiteral("confirmation"), press_return_in_box);
    const int exit_code = viewer.run([&] {
        ClientWidget* client = services.client();
        ASSERT_TRUE(wait_for_paint(client, 0));
        const int paints = client->paint_count();
        QTest::mouseClick(services.button(3), Qt::LeftButton);
        ASSERT_TRUE(wait_for_paint(client, paints));
        const QImage main_before = client->framebuffer().copy();
        const int main_paints = client->paint_count();

        QAction* item = services.menu_action(ID_MENU_PROFILE_FIGURE);
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(wait_for([&] { return services.figure_window() && services.figure_window()->paint_count() > 0; }));
        FigureWidget* figure = services.figure_window();
        EXPECT_EQ(figure->windowTitle(), QStringLiteral(u"Velmo: プロファイル図: プロファイル 3"));
        EXPECT_TRUE(figure->isWindow());
        EXPECT_TRUE(pixels_match_size(figure));

        figure->resize(430, 520);
        ASSERT_TRUE(wait_for([&] { return figure->width() == 430 && pixels_match_size(figure); }));
        const double scale = figure->devicePixelRatioF();
        const FigurePixels& pixels = figure->pixels();
        EXPECT_EQ(pixels.width, device(430, scale));
        EXPECT_EQ(pixels.height, device(520, scale));
        QImage(reinterpret_cast<const uchar*>(pixels.words.data()), pixels.width, pixels.height, pixels.width * 4,
               QImage::Format_RGB32)
            .save(test_output_path(QStringLiteral("figure-window-%1.png").arg(scale)));  // to look at

        // What it shows is the figure of the selection at its size, drawn at its scale.
        const FigureWindowKind& kind = figure_window_kinds()[0];
        const Figure expected =
            figure_window_figure(viewer.app.viewer, kind, 430, 520, *new_figure_window_cache());
        const FigurePixels redrawn = draw_figure_scaled(expected, scale);
        ASSERT_EQ(redrawn.words.size(), pixels.words.size());
        EXPECT_TRUE(redrawn.words == pixels.words);
        if (scale == std::round(scale)) {
            // Shown pixel for pixel at a whole ratio.
            const QImage shown = shown_image(figure);
            ASSERT_EQ(shown.width(), pixels.width);
            EXPECT_EQ(differing(shown, pixels), 0) << "pixels changed on the way to the screen";
        }
        if (scale >= 2) {
            // Set at the screen's resolution, not the one-to-one drawing doubled.
            const FigurePixels one = draw_figure_scaled(expected, 1);
            int unlike = 0;
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    unlike += pixels.words[size_t(y) * pixels.width + x] !=
                              one.words[size_t(y / 2) * one.width + x / 2];
            EXPECT_GT(unlike, 2000) << "the figure looks pixel-doubled";
        }

        // The next profile, by the main window's key pressed in either window, is the
        // figure's too.
        const int figure_paints = figure->paint_count();
        QTest::keyClick(figure, Qt::Key_Right);
        ASSERT_TRUE(wait_for([&] { return figure->paint_count() > figure_paints; }));
        EXPECT_EQ(figure->windowTitle(), QStringLiteral(u"Velmo: プロファイル図: プロファイル 4"));
        ASSERT_TRUE(wait_for_paint(client, main_paints));
        QTest::keyClick(client, Qt::Key_Left);
        ASSERT_TRUE(wait_for_paint(client, client->paint_count()));

        // Closed by the user: the main window is as it was before it opened.
        figure->close();
        ASSERT_TRUE(wait_for([&] { return viewer.app.figure_window.kind == nullptr; }));
        client->request_paint();
        const int now = client->paint_count();
        ASSERT_TRUE(wait_for_paint(client, now));
        EXPECT_TRUE(client->framebuffer() == main_before) << "the main window's pixels changed";
        EXPECT_EQ(services.main_window()->frameGeometry().size(), QSize(800, 635));
    }, 90000, path);
    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

}  // namespace
