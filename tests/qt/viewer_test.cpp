// The real viewer in the real Qt window: the open dialog and the confirmation answered
// through their widgets, then the window, its menu, its buttons and its pixels.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "tests/qt/qt_driver.h"
#include "ui/app.h"
#include "ui/qt/qt_surface.h"

namespace {

// One row of the button table. The position is relative to the client widget, because
// QWidget::geometry() counts from the parent and check_buttons requires that parent. The caption
// is UTF-16 and goes through QString::fromUtf16 before it is compared.
struct ExpectedButton {
    int id;
    const char16_t* caption;
    int x, y, width, height;
    bool level_control;  // disabled while nothing is selected
};

// Both files have more than 30 profiles and levels: both sides get their paging buttons.
std::vector<ExpectedButton> expected_buttons() {
    // Thirteen fixed buttons. Those with ids 1028 to 1031 and 1033 act on the level side and wait
    // for a selection; 1035 stands beside them but works without one, so its last field is false.
    std::vector<ExpectedButton> buttons = {
        {0, u"終了", 720, 530, 60, 30, false},   {1024, u"<<", 10, 530, 30, 30, false},
        {1025, u"<", 40, 530, 40, 30, false},    {1026, u">", 90, 530, 40, 30, false},
        {1027, u">>", 130, 530, 30, 30, false},  {1032, u"保存", 170, 530, 50, 30, false},
        {1034, u"表示", 230, 530, 50, 30, false}, {1028, u"<<", 330, 530, 30, 30, true},
        {1029, u"<", 360, 530, 40, 30, true},    {1030, u">", 410, 530, 40, 30, true},
        {1031, u">>", 450, 530, 30, 30, true},   {1033, u"保存", 490, 530, 50, 30, true},
        {1035, u"表示", 550, 530, 50, 30, false},
    };
    // The list's row buttons: the id is the row number, and rows are 16 pixels apart. Row 1 gets y
    // = 43 and row 30 gets y = 507, so button 1 lies inside the text row that check_first_paint
    // looks for at y 42 to 58. The caption is one space, not an empty string.
    for (int k = 1; k <= 30; ++k) buttons.push_back({k, u" ", 10, 16 * k + 27, 12, 12, false});
    return buttons;
}

// Drop-down titles with their entries, in the order shown. The table is built on the first call
// and returned by reference, so check_window can call this inside its loop. The empty string
// stands for the separator, which is an action without text in QMenu::actions().
const std::vector<std::pair<QString, QStringList>>& expected_menu() {
    static const std::vector<std::pair<QString, QStringList>> menu = {
        {QStringLiteral(u"ファイル(&F)"),
         {QStringLiteral(u"プロファイル一覧を保存(&S)"), QStringLiteral(u"プロファイルを保存(&P)"),
          QStringLiteral(u"終了(&X)")}},
        {QStringLiteral(u"表示(&V)"),
         {QStringLiteral(u"WMO番号/年月日(&L)"), QStringLiteral(u"鉛直分布/T-Sダイヤグラム(&G)"),
          // The figure window's kinds, after a separator.
          QString(), QStringLiteral(u"プロファイル図(&P)"), QStringLiteral(u"T-S図(&T)"),
          QStringLiteral(u"断面図(&S)"), QStringLiteral(u"地図(&M)")}},
        {QStringLiteral(u"ヘルプ(&H)"), {QStringLiteral(u"ヴァージョン情報(&V)")}},
    };
    return menu;
}

// Judges by the sum of the three channels, so soft glyph edges count as text when they are dark
// enough: grey 66 gives 198 and counts, grey 67 gives 201 and does not. Pure red or blue gives 255
// and is never dark.
bool is_dark(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() + c.green() + c.blue() < 200;
}

// The right and bottom edges are exclusive, as in the count_colour calls below. The rectangle must
// lie inside the image, since nothing is clipped here.
int count_dark(const QImage& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) count += is_dark(image, x, y);
    return count;
}

// Goes into the names of the saved pictures, so that runs on different Qt platforms do not
// overwrite each other: under the offscreen platform the first one is viewer-offscreen.png.
QString platform_suffix() { return QGuiApplication::platformName(); }

// A generated file; the real 6900388_prof.nc (223 profiles, 56 levels) is an extra row.
class ViewerWindow : public ::testing::Test {
protected:
    // The application must exist before a test creates widgets. A fatal failure here keeps the
    // test body from running, so no test starts with an empty path.
    void SetUp() override {
        ensure_application();
        file = QString::fromStdString(write_argo(files, "ocean.nc", ocean_profiles()));
        ASSERT_FALSE(file.isEmpty());
    }
    NcFixture files;
    QString file;
};

// Only queues the answer; the handler runs later, when the dialog is up during run(). It therefore
// holds its own copy of the path. A failed ASSERT leaves the handler alone, not the test.
void expect_open_dialog(ViewerRun& viewer, const QString& file) {
    viewer.modals.expect(QStringLiteral("open dialog"), [file](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral(u"Velmo: 開くファイルを選んでください"));
        EXPECT_EQ(file_type_texts(dialog),
                  (QStringList{QStringLiteral("NetCDF (*.nc)"), QStringLiteral("All files (*.*)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("NetCDF (*.nc)"));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("nc"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // Typing comes last because it answers the dialog, which may be gone afterwards.
        type_into_file_dialog(modal, file);
    });
}

// Queued after the open dialog, the order in which the two appear. The handler keeps a pointer to
// the services and asks for the main window only when the box is up, so the owner is compared with
// the window of that moment. The viewer must outlive the run for that pointer to hold.
void expect_confirmation(ViewerRun& viewer, const QString& file) {
    QtServices* services = &viewer.services;
    viewer.modals.expect(QStringLiteral("confirmation"), [file, services](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), services->main_window()) << "owned by the main window";
        EXPECT_EQ(box->windowTitle(), QStringLiteral(u"Velmo: ファイルを調べました"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        // The middle of the text depends on the file, so only the path and the closing question
        // are fixed.
        EXPECT_TRUE(box->text().contains(file)) << box->text().toStdString();
        EXPECT_TRUE(box->text().endsWith(QStringLiteral(u"\n\nこのファイルを開きますか?\n")))
            << box->text().toStdString();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        // Return must accept and Escape must cancel. The Return pressed at the end of this handler
        // relies on OK being the default.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
        press_return_in_box(modal);
    });
}

// Checks what stays the same whatever file is open. A failed ASSERT returns from this function
// only, and the calling script goes on.
void check_window(QtServices& services) {
    MainWindow* window = services.main_window();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral(u"Velmo: メインウィンドウ: プロファイル一覧と水温・塩分データ"));
    EXPECT_EQ(window->frameGeometry().size(), QSize(800, 635));
    // The program's own icon, not Qt's logo: the installed one, or the copy it carries.
    const QIcon icon = window->windowIcon();
    EXPECT_TRUE(icon.name() == QStringLiteral("velmo") ||
                icon.availableSizes().contains(QSize(256, 256)));
    // Centring uses a height of 610, not the frame's 635: on a 1920 by 1080 screen the corner
    // belongs at (560, 235).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->frameGeometry().topLeft(),
              QPoint((screen.width() - 800) / 2, (screen.height() - 610) / 2));
    // The client begins directly under the menu bar. Button positions and framebuffer pixels count
    // from there, not from the window's top.
    EXPECT_EQ(services.client()->mapTo(window, QPoint(0, 0)).y(), window->menuBar()->height());

    const QList<QAction*> drop_downs = window->menuBar()->actions();
    // Fatal, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(drop_downs.size(), static_cast<qsizetype>(expected_menu().size()));
    for (size_t i = 0; i < expected_menu().size(); ++i) {
        EXPECT_EQ(drop_downs[i]->text(), expected_menu()[i].first);
        QStringList items;
        for (QAction* item : drop_downs[i]->menu()->actions()) items << item->text();
        EXPECT_EQ(items, expected_menu()[i].second);
    }
}

// Called before and after the selection with the same table, so it also shows that selecting a row
// moves, hides or renames no button.
void check_buttons(QtServices& services, bool selected) {
    const std::vector<ExpectedButton> expected = expected_buttons();
    // The total, 13 fixed and 30 row buttons, catches a surplus button that the lookups by id
    // below would not notice.
    EXPECT_EQ(services.client()->findChildren<QPushButton*>().size(),
              static_cast<qsizetype>(expected.size()));
    for (const ExpectedButton& e : expected) {
        QPushButton* button = services.button(e.id);
        ASSERT_NE(button, nullptr) << "button " << e.id;
        EXPECT_EQ(button->parentWidget(), services.client());
        EXPECT_EQ(button->text(), QString::fromUtf16(e.caption)) << e.id;
        EXPECT_EQ(button->geometry(), QRect(e.x, e.y, e.width, e.height)) << e.id;
        EXPECT_TRUE(button->isVisible()) << e.id;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << e.id;
        // A level control follows the selection; the others stay enabled throughout. Without a
        // selection 1028 is disabled and 1035 is enabled.
        EXPECT_EQ(button->isEnabled(), !e.level_control || selected) << e.id;
    }
    // The menu entry 103 must follow the selection just as the level buttons do.
    QAction* save_profile = services.menu_action(103);
    ASSERT_NE(save_profile, nullptr);
    EXPECT_EQ(save_profile->isEnabled(), selected);
}

// Pixel loops use ASSERT so that a misplaced line reports its first wrong pixel instead of
// hundreds. The two outer lines stop at the image's edge if the framebuffer is smaller than 800 by
// 610.
void check_first_paint(const QImage& frame) {
    for (int x = 0; x < std::min(800, frame.width()); ++x)
        ASSERT_EQ(colour_at(frame, x, 0), BLACK) << "top line at x " << x;
    for (int y = 0; y < std::min(610, frame.height()); ++y)
        ASSERT_EQ(colour_at(frame, 0, y), BLACK) << "left line at y " << y;

    // The box: frame grey over the white ring on its left and top, white right and bottom.
    for (int y = 10; y < 520; ++y) ASSERT_EQ(colour_at(frame, 540, y), FRAME_GREY) << y;
    for (int x = 540; x < 780; ++x) ASSERT_EQ(colour_at(frame, x, 10), FRAME_GREY) << x;
    // Starts at 11 because the corner pixel (779, 10) belongs to the grey top line. The white
    // bottom line starts at 541 for the same reason: (540, 519) is grey.
    for (int y = 11; y < 520; ++y) ASSERT_EQ(colour_at(frame, 779, y), WHITE) << y;
    for (int x = 541; x < 779; ++x) ASSERT_EQ(colour_at(frame, x, 519), WHITE) << x;
    // Black axes: x = 565 from y = 50 to 510, y = 50 from x = 565 to 770, end points left out.
    for (int y = 50; y < 510; ++y) ASSERT_EQ(colour_at(frame, 565, y), BLACK) << y;
    for (int x = 565; x < 770; ++x) ASSERT_EQ(colour_at(frame, x, 50), BLACK) << x;
    EXPECT_EQ(colour_at(frame, 565, 510), LIGHT_GREY);
    EXPECT_EQ(colour_at(frame, 770, 50), LIGHT_GREY);
    // Inside the axes nothing is drawn before a selection.
    EXPECT_EQ(count_colour(frame, 566, 51, 770, 510, LIGHT_GREY), (770 - 566) * (510 - 51));
    // A point between the box's edge at 540 and the axis at 565: the grey ground reaches left of
    // the axis too.
    EXPECT_EQ(colour_at(frame, 550, 400), LIGHT_GREY);

    // The heading lines and the first rows of the list carry text; the level pane nothing.
    EXPECT_GT(count_dark(frame, 30, 10, 300, 26), 50) << "the prompt line";
    // Text row k of the list covers y from 16k + 26 to 16k + 42. Counting from x = 30 leaves out
    // the column of the row buttons, which ends at 22.
    EXPECT_GT(count_dark(frame, 30, 42, 300, 58), 50) << "list row 1";
    EXPECT_GT(count_dark(frame, 30, 58, 300, 74), 50) << "list row 2";
    EXPECT_EQ(count_colour(frame, 330, 10, 530, 520, BUTTON_FACE), 200 * 510) << "level pane";
}

// The T-S diagram's range labels show both characters whole: each label's ink is that of
// its text drawn with no rectangle to cut it, starting at the label's left edge. None
// touches the frame or the axes.
void check_ts_range_labels(const QImage& ts) {
    // The text, where its first cell starts, and the one colour its ink may have.
    struct RangeLabel {
        const char* text;
        int left, top;
        Colour colour;
    };
    GlyphRenderer glyphs;
    for (const RangeLabel& l : {RangeLabel{"32", 557, 14, BLUE}, RangeLabel{"38", 752, 14, BLUE},
                                RangeLabel{"30", 540, 23, RED}, RangeLabel{" 0", 540, 229, RED}}) {
        SCOPED_TRACE(l.text);
        // The same size as the real picture, so that both can be compared at the same coordinates.
        QImage whole = blank_framebuffer(ts.width(), ts.height());
        FramebufferSurface surface(whole, glyphs);
        // The right limit is the image's edge, so nothing cuts the second character. Two cells of
        // 13 pixels make 26; the comparison below covers these and 6 more on each side.
        surface.text(l.text, l.left, l.top, ts.width(), l.top + 18, {"Courier", 16, 13},
                     l.colour, std::nullopt);
        int ink = 0;
        for (int y = l.top; y < l.top + 18; ++y)
            for (int x = l.left - 6; x < l.left + 32; ++x) {
                // Compares only whether a pixel has the label's colour. Missing ink and stray ink
                // both fail, while the frame, the axes and the ground may differ from the blank
                // image.
                const bool expected = colour_at(whole, x, y) == l.colour;
                ink += expected;
                ASSERT_EQ(colour_at(ts, x, y) == l.colour, expected) << x << "," << y;
            }
        // Without this, two pictures with no label at all would agree and pass.
        EXPECT_GT(ink, 40);
    }
    // The red labels start at x = 540, on the frame line itself, so the lines are read again in
    // full to show that no label painted over them.
    for (int y = 10; y < 250; ++y) ASSERT_EQ(colour_at(ts, 540, y), FRAME_GREY) << y;
    for (int y = 32; y < 240; ++y) ASSERT_EQ(colour_at(ts, 565, y), BLACK) << y;
    for (int x = 565; x < 770; ++x) ASSERT_EQ(colour_at(ts, x, 32), BLACK) << x;
}

// The whole session for one file. The answers are queued first because the dialogs come before the
// window; run() then carries out the script once the window is there. The file needs more than 30
// profiles and levels, and its third profile needs temperature and salinity to draw.
void open_and_draw(const QString& file) {
    ViewerRun viewer;
    expect_open_dialog(viewer, file);
    expect_confirmation(viewer, file);
    QtServices& services = viewer.services;

    const int exit_code = viewer.run([&] {
        ClientWidget* client = services.client();
        ASSERT_TRUE(wait_for_paint(client, 0)) << "the first paint";
        check_window(services);
        check_buttons(services, false);
        check_first_paint(client->framebuffer());

        // A selection through the row button, and the paint it asks for.
        int paints = client->paint_count();
        // The paint count was taken before the click, so a paint that follows at once is not
        // missed by the wait.
        QTest::mouseClick(services.button(3), Qt::LeftButton);
        ASSERT_TRUE(wait_for_paint(client, paints));
        EXPECT_EQ(viewer.app.viewer.state.selected, 3);
        check_buttons(services, true);
        const QImage selected = client->framebuffer();
        // Before the selection this area was light grey in every pixel, so coloured pixels can
        // only come from the new curves.
        EXPECT_GT(count_colour(selected, 566, 51, 770, 510, RED), 30) << "temperature curve";
        EXPECT_GT(count_colour(selected, 566, 51, 770, 510, BLUE), 30) << "salinity curve";
        // The level pane was blank until now. Its heading is at y 26 and its first row at 58, one
        // text row lower than in the list.
        EXPECT_GT(count_dark(selected, 330, 26, 530, 42), 50) << "the level heading";
        EXPECT_GT(count_dark(selected, 330, 58, 530, 74), 50) << "level row 1";
        EXPECT_TRUE(selected.save(test_output_path("viewer-" + platform_suffix() + ".png")));
        // The whole window as shown, menu bar and buttons included, for a person to look at.
        services.main_window()->grab().save(
            test_output_path("viewer-window-" + platform_suffix() + ".png"));

        // The T-S diagram's box is smaller; nothing of the profile plot may stay below it.
        paints = client->paint_count();
        QTest::mouseClick(services.button(1035), Qt::LeftButton);
        ASSERT_TRUE(wait_for_paint(client, paints));
        EXPECT_EQ(viewer.app.viewer.state.plot_mode, PlotMode::TsDiagram);
        const QImage ts = client->framebuffer();
        // The profile plot's box ended at y = 520 and the new one ends at 250. The area is
        // slightly wider than the old box, by one pixel on the left and two on the right and
        // below, so remains of its edge are found as well.
        for (int y = 250; y < 522; ++y)
            for (int x = 539; x < 782; ++x)
                ASSERT_EQ(colour_at(ts, x, y), BUTTON_FACE)
                    << "left below the box at " << x << "," << y;
        check_ts_range_labels(ts);
        // Starts one pixel inside the axes at x = 565 and y = 32, so their black is not counted as
        // curve.
        EXPECT_GT(count_colour(ts, 566, 33, 770, 230, BLACK), 30) << "the T-S curve";
        // The red labels fill x 540 to 565 and the blue ones end above y = 33, so none of their
        // ink falls into this area and zero is exact.
        EXPECT_EQ(count_colour(ts, 566, 33, 770, 240, RED), 0) << "no temperature curve left";
        EXPECT_EQ(count_colour(ts, 566, 33, 770, 240, BLUE), 0) << "no salinity curve left";
        EXPECT_TRUE(ts.save(test_output_path("viewer-ts-" + platform_suffix() + ".png")));

        // The title bar's close box: no confirmation, the program ends with 0.
        services.main_window()->close();
        // The window is gone as soon as close() returns, so closing has to be the script's last
        // step.
        EXPECT_EQ(services.main_window(), nullptr);
    }, 90000);

    EXPECT_EQ(exit_code, 0);
    expect_run_went_as_scripted(viewer);
}

TEST_F(ViewerWindow, OpensTheFileAndDrawsPanesPlotAndControls) { open_and_draw(file); }

TEST_F(ViewerWindow, OpensARealFileAndDrawsPanesPlotAndControls) {
    const QString real = shared_data_file("6900388_prof.nc");
    // The real file is optional: where it is not installed the test is skipped, not failed.
    if (!QFileInfo::exists(real)) GTEST_SKIP() << "no real file at " << real.toStdString();
    open_and_draw(real);
}

// A name that does not exist is refused by the dialog itself, which stays open.
TEST_F(ViewerWindow, OpenDialogTakesOnlyExistingFiles) {
    ViewerRun viewer;
    bool dialog_stayed = false;
    viewer.modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
        // Becomes null if typing the name destroys the dialog, so the lines after it can test for
        // that instead of using a dead widget.
        QPointer<QWidget> dialog(modal);
        type_into_file_dialog(modal, file + QStringLiteral(".missing"));
        dialog_stayed = dialog && dialog->isVisible();
        // The dialog is still waiting after the refusal; cancelling it is what ends the run, with
        // exit code 1.
        if (dialog) QTest::keyClick(dialog, Qt::Key_Escape);
    });
    viewer.modals.expect(QStringLiteral("no such file"), [](QWidget* modal) {
        ASSERT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
        press_return_in_box(modal);
    });
    const int exit_code = viewer.run([] {}, 30000);
    EXPECT_TRUE(dialog_stayed);
    EXPECT_EQ(exit_code, 1);
    EXPECT_TRUE(viewer.modals.all_answered()) << viewer.modals.pending().join(", ").toStdString();
    EXPECT_TRUE(viewer.modals.problems().isEmpty())
        << viewer.modals.problems().join(", ").toStdString();
}

// Boxes of the open sequence have no owner; this one ends the program without a window.
TEST_F(ViewerWindow, UnreadableFileShowsAnUnownedErrorBox) {
    // A readable netCDF file whose only content is one dimension, so it is refused for what it
    // holds and not as a broken file.
    NcFixture other;
    other.dim("N_DEPTH", 2);
    const QString other_format = QString::fromStdString(other.write("not_argo.nc"));
    ViewerRun viewer;
    viewer.modals.expect(QStringLiteral("open dialog"), [&](QWidget* modal) {
        type_into_file_dialog(modal, other_format);
    });
    viewer.modals.expect(QStringLiteral("error box"), [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // No main window exists yet that could own the box.
        EXPECT_EQ(box->parentWidget(), nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral(u"Velmo: エラー"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QStringLiteral(u"そのファイルは, このアプリケーションでは読めません"));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        QTest::keyClick(modal, Qt::Key_Escape);  // Escape closes an OK box too
    });
    const int exit_code = viewer.run([] {}, 30000);
    EXPECT_EQ(exit_code, 1);
    EXPECT_FALSE(viewer.script_ran) << "the window was never shown";
    EXPECT_TRUE(viewer.modals.all_answered()) << viewer.modals.pending().join(", ").toStdString();
    EXPECT_TRUE(viewer.modals.problems().isEmpty())
        << viewer.modals.problems().join(", ").toStdString();
}

// The cause of a refused load waits, in Japanese, behind Qt's own details button; the
// box itself shows the failure's text alone.
TEST_F(ViewerWindow, ARefusedLoadShowsItsCauseOnlyInTheDetails) {
    NcFixture other;
    const std::string text_file = other.plain_file("text.nc", "just some text\n");
    ViewerRun viewer;
    // Filled in by the handler and checked after the run. They stay empty if the box never appears
    // or the handler stops early, and the comparisons then fail.
    QString details_caption, details_shown;
    viewer.modals.expect(QStringLiteral("error box"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral(u"Velmo: エラー"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QStringLiteral(u"ファイルを開けませんでした"));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Ok));
        EXPECT_EQ(box->detailedText(), QStringLiteral(u"netCDF ファイルではありません"));
        // The details button is not among the standard buttons, so it is found by its role.
        QAbstractButton* details = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole) details = button;
        ASSERT_NE(details, nullptr) << "no details button";
        // Read before the click, because Qt changes this caption once the details are open.
        details_caption = details->text();
        QTest::mouseClick(details, Qt::LeftButton);
        // The text field exists while hidden, so only a visible one proves that the click opened
        // the details.
        for (const QTextEdit* edit : box->findChildren<QTextEdit*>())
            if (edit->isVisible()) details_shown = edit->toPlainText();
        // The details button now has the focus, and with it Return; OK still answers.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // The path is passed to run() directly, so no open dialog is expected and the error box comes
    // first.
    EXPECT_EQ(viewer.run([] {}, 30000, text_file), 1);
    EXPECT_EQ(details_caption, QStringLiteral(u"詳細を表示..."));
    EXPECT_EQ(details_shown, QStringLiteral(u"netCDF ファイルではありません"));
    EXPECT_TRUE(viewer.modals.all_answered()) << viewer.modals.pending().join(", ").toStdString();
    EXPECT_TRUE(viewer.modals.problems().isEmpty())
        << viewer.modals.problems().join(", ").toStdString();
}

// Calls message_box directly, without running the viewer. The call returns only after the queued
// handler has answered the box. The count starts at -1, so a handler that never ran cannot pass as
// a box with one button.
TEST_F(ViewerWindow, ABoxWithoutACauseHasNoDetailsButton) {
    QtServices services;
    ModalDriver modals;
    int buttons = -1;
    modals.expect(QStringLiteral("box without a cause"), [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        buttons = static_cast<int>(box->buttons().size());
        EXPECT_TRUE(box->detailedText().isEmpty());
        press_return_in_box(modal);
    });
    EXPECT_EQ(services.message_box(false, "x", "Velmo: ", BoxIcon::Error, BoxButtons::Ok), ANSWER_OK);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modals.all_answered());
}

// Escape in the first dialog ends the program with 1, the same code as a refused file, but with no
// further box.
TEST_F(ViewerWindow, CancelledOpenDialogEndsWithoutAWindow) {
    ViewerRun viewer;
    viewer.modals.expect(QStringLiteral("open dialog"), [](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    const int exit_code = viewer.run([] {}, 30000);
    EXPECT_EQ(exit_code, 1);
    EXPECT_FALSE(viewer.script_ran) << "the window was never shown";
    EXPECT_TRUE(viewer.modals.all_answered());
    EXPECT_TRUE(viewer.modals.problems().isEmpty())
        << viewer.modals.problems().join(", ").toStdString();
}

}  // namespace
