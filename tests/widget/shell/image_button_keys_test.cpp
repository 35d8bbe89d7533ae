// The picture buttons with the keyboard: Tab reaches them, a click does not take the focus from
// the list, and Space and Enter act like a click.
#include "app/ImageButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "support/TestApplication.h"

using namespace Qt::StringLiterals;

namespace {

// Sends the press and its release straight to the target, so the button need not hold focus; Space
// carries the text " " as a real keystroke would, the other keys carry none.
void Press(QWidget* target, Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? u" "_s : QString());
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? u" "_s : QString());
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

TEST(ImageButtonKeys, TabReachesItAndSpaceAndEnterClickIt) {
    TestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* button = new TImageButton(&window);
    button->SetHint(u"Воспроизвести"_s);
    layout->addWidget(before);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &TImageButton::clicked, [&clicks] { ++clicks; });

    // Qt::TabFocus takes focus from Tab alone, never from a mouse click.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(button->accessibleName(), u"Воспроизвести"_s);
    // The line edit was added first, so Tab moves from it to the button.
    EXPECT_EQ(before->nextInFocusChain(), button);

    // Each key must add exactly one click; Return is the main key and Enter the keypad one.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        const int was = clicks;
        Press(button, key);
        EXPECT_EQ(clicks, was + 1) << "key " << key;
    }
    // An unhandled key adds no click, so the count stays at the three from the loop.
    Press(button, Qt::Key_A);
    EXPECT_EQ(clicks, 3);
}

}  // namespace
