// A picture that acts as a button: hand cursor, a click signal, an optional hover picture, and a
// hint shown as its tooltip and read by screen readers as its name. Tab reaches it; Space and
// Enter click it.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

class TImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TImageButton(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);
    // Shown instead of the picture while the mouse is over the button; none by default.
    void SetHoverPicture(const QPixmap& picture);

    const QString& Hint() const { return hint_; }
    void SetHint(const QString& hint);

    QSize sizeHint() const override;

Q_SIGNALS:
    void HintChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap picture_;
    QPixmap hoverPicture_;
    QString hint_;
    bool hovered_ = false;
};
