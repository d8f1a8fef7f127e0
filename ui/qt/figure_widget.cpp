#include "ui/qt/figure_widget.h"

#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <utility>

#include "ui/qt/qt_services.h"

FigureWidget::FigureWidget(QWidget* owner, FigureWindowEvents& events)
    : QWidget(owner, Qt::Window), events_(&events) {
    // The main window keeps the keys; every paint covers the whole window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Closed by the user, it is gone: the next menu item makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(velmo_icon());
    setMinimumSize(FIGURE_SIZE_LEAST, FIGURE_SIZE_LEAST);
}

void FigureWidget::show_pixels(FigurePixels pixels) {
    pixels_ = std::move(pixels);
    if (!painting_) update();
}

// A size or scale not yet reported is reported before painting: the logic draws for it
// at once, through show_pixels, and this paint shows that drawing.
void FigureWidget::paintEvent(QPaintEvent*) {
    const double scale = devicePixelRatioF();
    if (events_ != nullptr && (size() != reported_size_ || scale != reported_scale_)) {
        reported_size_ = size();
        reported_scale_ = scale;
        painting_ = true;
        events_->on_figure_resize(width(), height(), scale);
        painting_ = false;
    }
    QPainter painter(this);
    if (pixels_.width <= 0) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    // The words themselves, not a copy: they live in pixels_ for the whole paint.
    QImage image(reinterpret_cast<const uchar*>(pixels_.words.data()), pixels_.width, pixels_.height,
                 pixels_.width * 4, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixels_.scale);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(QPointF(0, 0), image);
    ++paint_count_;
}

void FigureWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    FigureWindowEvents* events = std::exchange(events_, nullptr);
    if (events != nullptr) events->on_figure_closed();
}

void FigureWidget::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const std::optional<Key> key = viewer_key(event->key());
    if (key && events_ != nullptr)
        events_->on_figure_key(*key, {event->modifiers().testFlag(Qt::ControlModifier),
                                      event->modifiers().testFlag(Qt::AltModifier)});
}
