// The settings dialog lays out by its content: at the desktop's font and at a font twice as large
// every caption is whole inside its control, no control overlaps another or leaves the dialog, and
// the dialog is never smaller than designed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>
#include <utility>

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

// The captioned controls showing on the dialog's current page and under it, each with its place
// in the dialog's coordinates.
QList<std::pair<QWidget*, QRect>> ShowingControls(QDialog& dialog) {
    QList<std::pair<QWidget*, QRect>> controls;
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        const bool captioned = qobject_cast<QAbstractButton*>(child) != nullptr ||
                               qobject_cast<QLabel*>(child) != nullptr;
        // The tab bar's own scroll buttons are not the dialog's controls.
        if (captioned && child->isVisibleTo(&dialog) &&
            qobject_cast<QTabBar*>(child->parentWidget()) == nullptr) {
            controls.append({child, QRect(child->mapTo(&dialog, QPoint(0, 0)), child->size())});
        }
    }
    return controls;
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
    auto* pages = dialog.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    // The first page holds the designed controls, the second the extras; the link and the buttons
    // under the pages show with both.
    const int leastControls[] = {12, 6};
    ASSERT_EQ(pages->count(), 2);
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        const auto controls = ShowingControls(dialog);
        ASSERT_GE(controls.size(), leastControls[page]) << what << ", page " << page;
        for (const auto& [control, place] : controls) {
            const std::string name = control->objectName().toStdString();
            EXPECT_EQ(CutCaption(*control), QString()) << what << ": " << name;
            EXPECT_TRUE(dialog.rect().contains(place)) << what << ": " << name;
            for (const auto& [other, otherPlace] : controls) {
                if (other != control) {
                    EXPECT_FALSE(place.intersects(otherPlace))
                        << what << ": " << name << " overlaps "
                        << other->objectName().toStdString();
                }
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
