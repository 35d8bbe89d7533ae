// The settings dialog lays out by its content: at the desktop's font and at a font twice as large
// every caption is whole inside its control, no control overlaps another or leaves the dialog, and
// the dialog is never smaller than designed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>

#include "settings/SettingsForm.h"
#include "settings/SettingsView.h"
#include "support/QtPrinters.h"
#include "support/TestApplication.h"

using namespace Qt::StringLiterals;

namespace {

class TViewStub : public ISettingsView {
public:
    TSliderPosition VolumePosition() const override { return {50, 0, 100}; }
    void SetVolumePosition(int /*position*/) override {}
    int ConnectTimeout() const override { return 10000; }
    void SetConnectTimeout(int /*milliseconds*/) override {}
    int ReconnectAttempts() const override { return 5; }
    void SetReconnectAttempts(int /*attempts*/) override {}
    void SetStationGroupView(bool /*on*/) override {}
    QPoint WindowPosition() const override { return {}; }
    QSize WindowSize() const override { return {264, 304}; }
    void MoveWindow(QPoint /*position*/) override {}
    void ResizeWindow(QSize /*size*/) override {}
};

// What of the widget's caption does not show, empty when it all does.
QString CutCaption(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        // The button's own size hint holds its caption with the indicator and margins.
        const QSize needed = button->sizeHint();
        if (needed.width() > button->width() || needed.height() > button->height()) {
            return button->text();
        }
        return {};
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        const QRect needed = label->wordWrap()
                                 ? metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                                        Qt::TextWordWrap, label->text())
                                 : metrics.boundingRect(label->text());
        if (needed.width() > room.width() || needed.height() > room.height()) {
            return label->text();
        }
    }
    return {};
}

void ExpectEveryCaptionWhole(const QFont& font, const char* what) {
    QApplication::setFont(font);
    TViewStub view;
    TSettingsF dialog(view);
    dialog.show();
    dialog.layout()->activate();
    QApplication::processEvents();

    EXPECT_GE(dialog.width(), 387) << what;
    EXPECT_GE(dialog.height(), 274) << what;
    QList<QWidget*> controls;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && (qobject_cast<QAbstractButton*>(child) != nullptr ||
                                   qobject_cast<QLabel*>(child) != nullptr)) {
            controls << child;
        }
    }
    ASSERT_GE(controls.size(), 12) << what;
    for (const QWidget* control : controls) {
        const std::string name = control->objectName().toStdString();
        EXPECT_EQ(CutCaption(*control), QString()) << what << ": " << name;
        EXPECT_TRUE(dialog.rect().contains(control->geometry())) << what << ": " << name;
        for (const QWidget* other : controls) {
            if (other != control) {
                EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                    << what << ": " << name << " overlaps " << other->objectName().toStdString();
            }
        }
    }
    dialog.close();
}

TEST(SettingsDialogFit, EveryCaptionIsWholeAtTheDesktopFontAndAtTwiceItsSize) {
    TestApplication();
    const QFont desktop = QApplication::font();
    ExpectEveryCaptionWhole(desktop, "desktop font");
    QFont twice = desktop;
    if (desktop.pixelSize() > 0) {
        twice.setPixelSize(desktop.pixelSize() * 2);
    } else {
        twice.setPointSizeF(desktop.pointSizeF() * 2);
    }
    ExpectEveryCaptionWhole(twice, "font twice as large");
    QApplication::setFont(desktop);
}

}  // namespace
