#include "app/ImageButton.h"

#include <QPainter>

TImageButton::TImageButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Picture buttons take no keyboard focus, so the list keeps it while the user clicks around.
    setFocusPolicy(Qt::NoFocus);
}

void TImageButton::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void TImageButton::SetHoverPicture(const QPixmap& picture) {
    hoverPicture_ = picture;
    update();
}

void TImageButton::SetHint(const QString& hint) {
    hint_ = hint;
    setToolTip(hint);
    setAccessibleName(hint);
    setAccessibleDescription(hint);
}

QSize TImageButton::sizeHint() const {
    return picture_.isNull() ? QSize(16, 16) : picture_.deviceIndependentSize().toSize();
}

void TImageButton::paintEvent(QPaintEvent* /*event*/) {
    const QPixmap& shown = hovered_ && !hoverPicture_.isNull() ? hoverPicture_ : picture_;
    if (shown.isNull()) {
        return;
    }
    QPainter painter(this);
    const QSize size =
        shown.deviceIndependentSize().toSize().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, shown);
}

void TImageButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
