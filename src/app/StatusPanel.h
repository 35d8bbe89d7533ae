// The status line: a bold, bevelled, clickable text with a small button kept at its right end.
#pragma once

#include "app/ClickLabel.h"

class TStatusPanel : public TClickLabel {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    // Keeps widget (a child of the panel) vertically centred at the panel's right end.
    void SetRightWidget(QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceRightWidget();

    QWidget* right_ = nullptr;
};
