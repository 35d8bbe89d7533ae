/*
 * Keeps the program's status text apart from short notices. ShowNotice saves the shown text and
 * starts a single-shot timer, and EndNotice puts the text back when it fires. SetStatus during a
 * notice only updates the saved text. The right widget is moved on every resize, and painting
 * draws the elided text over the frame itself.
 */
#include "app/StatusPanel.h"

#include <QPainter>
#include <QResizeEvent>

TStatusPanel::TStatusPanel(QWidget* parent) : TClickLabel(parent) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, &TStatusPanel::EndNotice);
}

void TStatusPanel::SetRightWidget(QWidget* widget) {
    right_ = widget;
    // The text stays clear of the button at the right end.
    if (right_ != nullptr) {
        // The margin comes from the widget's width at this call; a later resize of the widget does
        // not update it.
        setContentsMargins(0, 0, right_->width() + 4, 0);
    }
    PlaceRightWidget();
}

void TStatusPanel::SetStatus(const QString& status) {
    status_ = status;
    // While a notice shows, the new status waits in status_ until EndNotice puts it on screen.
    if (!noticeTimer_.isActive()) {
        setText(status);
    }
}

QString TStatusPanel::Status() const {
    return noticeTimer_.isActive() ? status_ : text();
}

void TStatusPanel::ShowNotice(const QString& notice, int milliseconds) {
    // A second notice during a notice keeps the status saved by the first, not the first notice's
    // text.
    if (!noticeTimer_.isActive()) {
        status_ = text();
    }
    setText(notice);
    noticeTimer_.start(milliseconds);
}

void TStatusPanel::EndNotice() {
    setText(status_);
}

QSize TStatusPanel::minimumSizeHint() const {
    const QSize hint = TClickLabel::minimumSizeHint();
    // The width is only the frame and margins. For example, a 1-pixel frame and a right widget 20
    // wide give 2 + 0 + 24 = 26.
    return {frameWidth() * 2 + contentsMargins().left() + contentsMargins().right(),
            hint.height()};
}

void TStatusPanel::resizeEvent(QResizeEvent* event) {
    TClickLabel::resizeEvent(event);
    PlaceRightWidget();
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
    // The frame as a frame draws it; the text elided at its end instead of cut on both sides.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()), shown);
}

void TStatusPanel::PlaceRightWidget() {
    if (right_ == nullptr) {
        return;
    }
    const int margin = 3;
    right_->move(width() - right_->width() - margin, (height() - right_->height()) / 2);
}
