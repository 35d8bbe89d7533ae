/*
 * Draws a pixmap, or its hover variant while the pointer is inside, scaled to fit and centred in
 * the button, with the style's focus frame when the button has focus. Setting a picture or
 * changing the hover state only schedules a repaint. The hint feeds the tooltip and the accessible
 * name and description.
 */
#include "app/ImageButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

TImageButton::TImageButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not by a click, so the list keeps the focus while the user clicks around.
    setFocusPolicy(Qt::TabFocus);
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
    // An equal hint returns early, so HintChanged is emitted only on a real change.
    if (hint == hint_) {
        return;
    }
    hint_ = hint;
    setToolTip(hint);
    setAccessibleName(hint);
    setAccessibleDescription(hint);
    Q_EMIT HintChanged();
}

QSize TImageButton::sizeHint() const {
    // Without a picture the button asks for 16 x 16. Otherwise it asks for the picture's
    // device-independent size: a 48 x 48 pixmap at ratio 2 asks for 24 x 24.
    return picture_.isNull() ? QSize(16, 16) : picture_.deviceIndependentSize().toSize();
}

void TImageButton::paintEvent(QPaintEvent* /*event*/) {
    const QPixmap& shown = hovered_ && !hoverPicture_.isNull() ? hoverPicture_ : picture_;
    QPainter painter(this);
    // With no picture nothing is drawn, not even the focus frame.
    if (shown.isNull()) {
        return;
    }
    const QSize size =
        shown.deviceIndependentSize().toSize().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, shown);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TImageButton::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own key; Enter acts the same, as on a focused push button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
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
