// The windows lay out by their content: at the desktop's font and at a font twice as large every
// caption is whole inside its control, no control overlaps another or leaves the window, and the
// settings dialog is never smaller than designed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <string>

#include "app/LayoutCheck.h"
#include "app/MainForm.h"
#include "catalogue/FindedStationsForm.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsView.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"
#include "views/InfoForm.h"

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

// Every caption showing in the window is whole, inside the window and clear of the others;
// returns how many were looked at.
qsizetype ExpectControlsFit(QWidget& window, const std::string& what) {
    qsizetype checked = 0;
    EXPECT_EQ(LayoutFaults(window, &checked), QStringList()) << what;
    return checked;
}

QFont TwiceAsLarge(const QFont& font) {
    QFont twice = font;
    if (font.pixelSize() > 0) {
        twice.setPixelSize(font.pixelSize() * 2);
    } else {
        twice.setPointSizeF(font.pointSizeF() * 2);
    }
    return twice;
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
        EXPECT_GE(ExpectControlsFit(dialog, std::string(what) + ", page " + std::to_string(page)),
                  leastControls[page]);
    }
    dialog.close();
}

TEST(SettingsDialogFit, EveryCaptionIsWholeAtTheDesktopFontAndAtTwiceItsSize) {
    ShellApplication();
    const QFont desktop = QApplication::font();
    ExpectEveryCaptionWhole(desktop, "desktop font");
    ExpectEveryCaptionWhole(TwiceAsLarge(desktop), "font twice as large");
    QApplication::setFont(desktop);
}

// The other windows with texts, each opened as the user opens it, with the program's own texts in
// it. (The compact view has picture buttons only.)
class WindowFitTest : public ShellTest {
protected:
    // Opens the window and checks it while it shows; a modal one is checked from inside its loop
    // and closed, as the user would.
    void ExpectWindowFits(const char* what, const std::function<void()>& open,
                          const std::function<QWidget*()>& window, qsizetype leastControls) {
        bool checked = false;
        const auto check = [&] {
            checked = true;
            QWidget* shown = window();
            if (shown == nullptr || !shown->isVisible()) {
                ADD_FAILURE() << what << " did not open";
                return;
            }
            if (shown->layout() != nullptr) {
                shown->layout()->activate();
            }
            QApplication::processEvents();
            EXPECT_GE(ExpectControlsFit(*shown, what), leastControls) << what;
            shown->close();
        };
        QTimer::singleShot(0, windows_->Form1.get(), check);
        open();
        ASSERT_TRUE(SpinUntil([&] { return checked; })) << what;
    }

    void ExpectEveryWindowFits(const QFont& font, const char* fontName) {
        QApplication::setFont(font);
        WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=0\r\n");
        WriteHomeFile(u"History.dat"_s,
                      u"2026-01-02 10:00:00\tРусское Радио\tИсполнитель - Очень длинное название "
                      u"песни, которое не помещается в строку\r\n"_s.toUtf8());
        CreateWindows();
        ShowMainWindow();
        TForm1& form = *windows_->Form1;
        const auto modal = [] { return QApplication::activeModalWidget(); };
        const auto name = [fontName](const char* window) {
            return std::string(window) + " (" + fontName + ")";
        };
        struct Window {
            std::string what;
            std::function<void()> open;
            std::function<QWidget*()> window;
            qsizetype leastControls;
        };
        const Window table[] = {
            // The message box's text and its button.
            {name("About"), [&] { form.N4->trigger(); }, modal, 2},
            // Two captions, two entries, two buttons.
            {name("own station"), [&] { form.AddOwnStation->trigger(); }, modal, 6},
            // The status line and the search box under the list.
            {name("search box"), [&] { form.imSearchClick(); }, [&] { return &form; }, 2},
            {name("search results"),
             [&] {
                 form.eFind->setText(u"Радио"_s);
                 form.eFindButtonClick();
             },
             [&] { return static_cast<QWidget*>(windows_->FindedStationsF.get()); }, 2},
            // Its two labels hold the program's name and version until a station plays.
            {name("station info"), [&] { windows_->InfoF->show(); },
             [&] { return static_cast<QWidget*>(windows_->InfoF.get()); }, 2},
            {name("history"),
             [&] { form.PopupMenu1->findChild<QAction*>(u"HistoryItem"_s)->trigger(); },
             [] {
                 for (QWidget* top : QApplication::topLevelWidgets()) {
                     if (top->objectName() == u"HistoryF"_s && top->isVisible()) {
                         return top;
                     }
                 }
                 return static_cast<QWidget*>(nullptr);
             },
             2},
        };
        for (const Window& row : table) {
            ExpectWindowFits(row.what.c_str(), row.open, row.window, row.leastControls);
        }
        DestroyWindows();
    }
};

TEST_F(WindowFitTest, EveryWindowFitsItsTextsAtTheDesktopFontAndAtTwiceItsSize) {
    const QFont desktop = QApplication::font();
    ExpectEveryWindowFits(desktop, "desktop font");
    ExpectEveryWindowFits(TwiceAsLarge(desktop), "font twice as large");
    QApplication::setFont(desktop);
}

}  // namespace
