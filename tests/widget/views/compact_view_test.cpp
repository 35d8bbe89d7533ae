// The compact view and the station info popup: the switch there and back, the "-tray" start, the
// volume slider's level picture and hint, the rounded region, dragging, and the popup's texts and
// place.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <ostream>

#include "app/MainForm.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"
#include "views/CompactForm.h"
#include "views/InfoForm.h"
#include "views/WindowRegion.h"

using namespace Qt::StringLiterals;

inline void PrintTo(const QPoint& point, std::ostream* os) {
    *os << '(' << point.x() << ", " << point.y() << ')';
}

namespace {

class CompactViewTest : public ShellTest {
protected:
    void Start(const QStringList& arguments = {}) {
        WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=0\r\n");
        CreateWindows(arguments);
        ShowMainWindow();
    }
    TForm1& Form() { return *windows_->Form1; }
    TCompactF& Compact() { return *windows_->CompactF; }
    TInfoF& Info() { return *windows_->InfoF; }

    // The user moves the compact slider by one step from the neighbouring position, as the arrow
    // keys do.
    void UserMovesSliderTo(int position) {
        QSlider& slider = *Compact().sTrackBar1;
        const bool fromBelow = position > slider.minimum();
        slider.setValue(fromBelow ? position - 1 : position + 1);
        QKeyEvent press(QEvent::KeyPress, fromBelow ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(&slider, &press);
        ASSERT_EQ(slider.value(), position);
    }

    // A mouse event on a widget of the compact view at a point of that widget.
    static void Mouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    void HoverChangeStation() {
        Mouse(*Compact().Image7, QEvent::MouseMove, QPoint(8, 8), Qt::NoButton, Qt::NoButton);
    }
    void LeaveChangeStation() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(Compact().Image7, &leave);
    }
};

TEST_F(CompactViewTest, SwitchesThereAndBackCarryingTheVolume) {
    Start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Compact().pos(), QPoint(screen.width() - 220, screen.height() - 63 - 26));
    EXPECT_EQ(Compact().size(), QSize(220, 63));
    EXPECT_EQ(Compact().windowTitle(), u"Volnar"_s);
    EXPECT_FALSE(Compact().isVisible());
    EXPECT_EQ(Compact().ImagePlayAndPause->Picture().cacheKey(), Compact().iPlay.cacheKey());

    Form().TrackBar1->setValue(60);
    Form().Image3->click();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_TRUE(Compact().isVisible());
    EXPECT_TRUE(Compact().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Compact().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Compact().sTrackBar1->value(), 60);

    // The main window's hide-or-show command and the tray double click leave it hidden.
    Form().N1->trigger();
    Form().JvTrayIcon1DblClick();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Form().N1->text(), u"Скрыть Volnar"_s);

    // The volume set in the compact view survives a second switch (a second tray click) and goes
    // back to the main slider.
    UserMovesSliderTo(40);
    Form().Image3Click();
    EXPECT_EQ(Compact().sTrackBar1->value(), 40);
    EXPECT_EQ(Form().TrackBar1->value(), 60);

    Compact().Image6->click();
    EXPECT_TRUE(Form().isVisible());
    EXPECT_FALSE(Compact().isVisible());
    EXPECT_EQ(Form().TrackBar1->value(), 40);

    // The window keeps the place it had.
    Compact().move(100, 200);
    Form().Image3Click();
    EXPECT_EQ(Compact().pos(), QPoint(100, 200));
}

TEST_F(CompactViewTest, TrayStartOpensTheCompactViewInsteadOfTheMainWindow) {
    Start({u"-tray"_s});
    EXPECT_TRUE(Compact().isVisible());
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(Form().isHideToTray);
    EXPECT_EQ(Compact().sTrackBar1->value(), Form().TrackBar1->value());

    // Should the main window still be up with the flag set, the first movement over the strip's
    // background hides it.
    Form().show();
    Form().isHideToTray = true;
    Mouse(*Compact().Image2, QEvent::MouseMove, QPoint(100, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(Form().isHideToTray);
    EXPECT_TRUE(Compact().isVisible());
}

TEST_F(CompactViewTest, UserMovesShowTheLevelInBothSliderRanges) {
    struct Case {
        int position;
        const QPixmap TCompactF::*picture;
        const char* percent;
    };
    struct Range {
        QStringList arguments;
        std::vector<Case> cases;
    };
    const Range ranges[] = {
        {{},
         {{100, &TCompactF::iv100, "100"},
          {71, &TCompactF::iv100, "71"},
          {70, &TCompactF::iv70, "70"},
          {53, &TCompactF::iv70, "53"},
          {36, &TCompactF::iv70, "36"},
          {35, &TCompactF::iv35, "35"},
          {1, &TCompactF::iv35, "1"},
          {0, &TCompactF::iv0, "0"}}},
        // The pipeline's attenuation scale, -5000..0, in percent of its range.
        {{u"-dx"_s},
         {{0, &TCompactF::iv100, "100"},
          {-1450, &TCompactF::iv100, "71"},
          {-1500, &TCompactF::iv70, "70"},
          {-2500, &TCompactF::iv70, "50"},
          {-3250, &TCompactF::iv35, "35"},
          {-4950, &TCompactF::iv35, "1"},
          {-4999, &TCompactF::iv0, "0"},
          {-5000, &TCompactF::iv0, "0"}}},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.arguments.join(u' ').toStdString());
        Start(range.arguments);
        Form().Image3Click();
        EXPECT_EQ(Compact().sTrackBar1->minimum(), Form().TrackBar1->minimum());
        EXPECT_EQ(Compact().sTrackBar1->maximum(), Form().TrackBar1->maximum());
        // No hint until the user moves the slider.
        EXPECT_TRUE(Compact().sTrackBar1->toolTip().isEmpty());
        for (const Case& c : range.cases) {
            UserMovesSliderTo(c.position);
            EXPECT_EQ(Compact().sTrackBar1->toolTip(),
                      u"Гроскость "_s + QString::fromLatin1(c.percent) + u'%')
                << c.position;
            EXPECT_EQ(Compact().imVolume->Picture().cacheKey(), (Compact().*c.picture).cacheKey())
                << c.position;
        }
        DestroyWindows();
    }
}

TEST_F(CompactViewTest, ProgramMovesAndMuteLeaveHintAndPictureAlone) {
    Start();
    Form().Image3Click();
    UserMovesSliderTo(53);
    const qint64 shown = Compact().imVolume->Picture().cacheKey();
    ASSERT_EQ(shown, Compact().iv70.cacheKey());

    QSlider& slider = *Compact().sTrackBar1;
    slider.setValue(10);
    // A key that cannot move the thumb any further is no move either, nor does it make the next
    // position the program sets count as the user's.
    slider.setValue(100);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&slider, &end);
    slider.setValue(0);
    Compact().TakeVolumeFrom(*Form().TrackBar1);

    ASSERT_FALSE(Form().Mute->isChecked());
    Compact().imVolume->click();
    EXPECT_TRUE(Form().Mute->isChecked());
    Compact().imVolume->click();
    EXPECT_FALSE(Form().Mute->isChecked());

    EXPECT_EQ(slider.toolTip(), u"Гроскость 53%"_s);
    EXPECT_EQ(Compact().imVolume->Picture().cacheKey(), shown);
}

TEST_F(CompactViewTest, RegionIsTheRoundedStrip) {
    Start();
    Form().Image3Click();
    const QRegion region = Compact().mask();
    EXPECT_EQ(region.boundingRect(), QRect(1, 15, 210, 28));
    for (const QPoint outside :
         {QPoint(1, 15), QPoint(210, 15), QPoint(1, 42), QPoint(210, 42), QPoint(1, 16),
          QPoint(2, 15), QPoint(210, 41), QPoint(209, 42), QPoint(0, 28), QPoint(211, 28),
          QPoint(105, 14), QPoint(105, 43), QPoint(0, 0)}) {
        EXPECT_FALSE(region.contains(outside)) << outside.x() << ',' << outside.y();
    }
    for (const QPoint inside : {QPoint(105, 15), QPoint(105, 42), QPoint(5, 15), QPoint(206, 42),
                                QPoint(2, 28), QPoint(209, 28), QPoint(16, 28)}) {
        EXPECT_TRUE(region.contains(inside)) << inside.x() << ',' << inside.y();
    }
    // Every control of the strip lies inside it, so none is cut.
    for (const QWidget* control :
         {static_cast<QWidget*>(Compact().ImagePlayAndPause),
          static_cast<QWidget*>(Compact().Image7), static_cast<QWidget*>(Compact().imVolume),
          static_cast<QWidget*>(Compact().sTrackBar1), static_cast<QWidget*>(Compact().Image6)}) {
        EXPECT_EQ(region.intersected(control->geometry()), QRegion(control->geometry()))
            << control->objectName().toStdString();
    }
}

TEST_F(CompactViewTest, DraggingTheBackgroundWithAnyButtonMovesTheWindow) {
    Start();
    Form().Image3Click();
    QLabel& strip = *Compact().Image2;
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        const QPoint start = Compact().pos();
        Mouse(strip, QEvent::MouseButtonPress, QPoint(60, 10), button, button);
        EXPECT_TRUE(Compact().Dragging());
        Mouse(strip, QEvent::MouseMove, QPoint(60 - 30, 10 - 50), Qt::NoButton, button);
        EXPECT_EQ(Compact().pos(), start + QPoint(-30, -50));
        // The pointer sits at the same place of the strip again, which has come along.
        Mouse(strip, QEvent::MouseMove, QPoint(60 - 70, 10 - 90), Qt::NoButton, button);
        EXPECT_EQ(Compact().pos(), start + QPoint(-100, -140));
        Mouse(strip, QEvent::MouseButtonRelease, QPoint(-10, -80), button, Qt::NoButton);
        EXPECT_FALSE(Compact().Dragging());
        Mouse(strip, QEvent::MouseMove, QPoint(80, 20), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(Compact().pos(), start + QPoint(-100, -140));
    }

    // A press on a button of the strip is the button's, not a drag.
    Mouse(*Compact().Image6, QEvent::MouseButtonPress, QPoint(8, 8), Qt::RightButton,
          Qt::RightButton);
    EXPECT_FALSE(Compact().Dragging());
}

TEST_F(CompactViewTest, InfoPopupShowsWhatPlayedAboveTheStrip) {
    Start();
    Form().Image3Click();
    EXPECT_FALSE(Info().isVisible());
    EXPECT_EQ(Info().size(), QSize(209, 56));

    // Before anything has played: the program's name and version.
    HoverChangeStation();
    ASSERT_TRUE(Info().isVisible());
    EXPECT_TRUE(Info().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Info().pos(), Compact().pos() + QPoint(0, -56 + 12));
    EXPECT_EQ(Info().lStationName->text(), u"Volnar"_s);
    EXPECT_EQ(Info().lStationDiscreption->text(), u"1.5.3 Build 91"_s);
    LeaveChangeStation();
    EXPECT_FALSE(Info().isVisible());

    // Nothing plays now: the texts of the station that played last stay; the popup follows the
    // dragged window.
    Info().lStationName->setText(u"Русское Радио"_s);
    Info().lStationDiscreption->setText(u"Исполнитель - Песня"_s);
    Compact().move(300, 400);
    HoverChangeStation();
    EXPECT_EQ(Info().pos(), QPoint(300, 400 - 56 + 12));
    EXPECT_EQ(Info().lStationName->text(), u"Русское Радио"_s);
    EXPECT_EQ(Info().lStationDiscreption->text(), u"Исполнитель - Песня"_s);
    LeaveChangeStation();
}

TEST_F(CompactViewTest, LongTitleKeepsItsFirstTwoLinesAndLosesTheRest) {
    Start();
    QLabel& title = *Info().lStationDiscreption;
    const auto render = [&title](const QString& text) {
        title.setText(text);
        return title.grab().toImage();
    };
    const QString longTitle = u"Очень длинное название передачи, "_s.repeated(6);
    const QImage cut = render(longTitle);
    // The label shows the title's beginning at its top, where a short title stands too.
    const QRect firstLetters(0, 0, 28, title.height() / 2);
    EXPECT_EQ(cut.copy(firstLetters), render(u"Очень"_s).copy(firstLetters));

    // Both lines carry text: the second half of the label has ink.
    const QImage blank = render(QString());
    bool secondLineInked = false;
    for (int y = title.height() / 2; y < cut.height() && !secondLineInked; ++y) {
        for (int x = 0; x < cut.width() && !secondLineInked; ++x) {
            secondLineInked = cut.pixel(x, y) != blank.pixel(x, y);
        }
    }
    EXPECT_TRUE(secondLineInked);
}

TEST(WindowRegion, RoundRectRegionKeepsToItsRectangle) {
    struct Case {
        QRect rect;
        int w, h;
    };
    for (const Case& c : {Case{QRect(1, 15, 210, 28), 8, 28}, Case{QRect(0, 0, 10, 10), 0, 0},
                          Case{QRect(5, 5, 20, 6), 40, 40}, Case{QRect(0, 0, 30, 20), 7, 5}}) {
        const QRegion region = RoundRectRegion(c.rect, c.w, c.h);
        EXPECT_EQ(region.boundingRect(), c.rect);
        // The centre is always in; a corner only when nothing rounds it.
        EXPECT_TRUE(region.contains(c.rect.center()));
        EXPECT_EQ(region.contains(c.rect.topLeft()), c.w == 0 || c.h == 0);
    }
    EXPECT_TRUE(RoundRectRegion(QRect(), 8, 28).isEmpty());
}

}  // namespace
