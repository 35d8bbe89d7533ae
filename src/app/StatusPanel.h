// The status line: a bold, bevelled, clickable text with a small button kept at its right end.
// A text wider than the line is cut at its end with "…"; text() keeps it whole.
#pragma once

#include <QTimer>

#include "app/ClickLabel.h"

class TStatusPanel : public TClickLabel {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    // Keeps widget (a child of the panel) vertically centred at the panel's right end.
    void SetRightWidget(QWidget* widget);

    // The program's status text. While a notice shows, a new status waits for its end.
    void SetStatus(const QString& status);
    QString Status() const;
    // Shows a notice for milliseconds, then the status.
    void ShowNotice(const QString& notice, int milliseconds);

    // Any width: a long text is elided rather than widening the window.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceRightWidget();
    void EndNotice();

    QWidget* right_ = nullptr;
    QTimer noticeTimer_;
    QString status_;  // shown when no notice is
};
