#pragma once
// The figure window on Qt: a window of its own, owned by the main window, that shows the
// pixels the window logic drew for it and reports its size, scale, keys and closing.

#include <QWidget>

#include "ui/services.h"

class FigureWidget : public QWidget {
public:
    FigureWidget(QWidget* owner, FigureWindowEvents& events);
    // Shown from the next paint; painted now when asked outside a paint.
    void show_pixels(FigurePixels pixels);
    const FigurePixels& pixels() const { return pixels_; }
    int paint_count() const { return paint_count_; }  // paints that showed pixels
    // Closed by the program: no report from here on.
    void forget_events() { events_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FigureWindowEvents* events_;
    FigurePixels pixels_;
    QSize reported_size_;
    double reported_scale_ = 0;
    bool painting_ = false;
    int paint_count_ = 0;
};
