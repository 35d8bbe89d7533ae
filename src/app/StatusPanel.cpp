#include "app/StatusPanel.h"

#include <QResizeEvent>

TStatusPanel::TStatusPanel(QWidget* parent) : TClickLabel(parent) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
}

void TStatusPanel::SetRightWidget(QWidget* widget) {
    right_ = widget;
    // The text stays clear of the button at the right end.
    if (right_ != nullptr) {
        setContentsMargins(0, 0, right_->width() + 4, 0);
    }
    PlaceRightWidget();
}

void TStatusPanel::resizeEvent(QResizeEvent* event) {
    TClickLabel::resizeEvent(event);
    PlaceRightWidget();
}

void TStatusPanel::PlaceRightWidget() {
    if (right_ == nullptr) {
        return;
    }
    const int margin = 3;
    right_->move(width() - right_->width() - margin, (height() - right_->height()) / 2);
}
