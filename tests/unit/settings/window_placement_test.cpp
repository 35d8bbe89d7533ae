// Where the main window goes at start, on one and on two screens.
#include <gtest/gtest.h>

#include "settings/WindowPlacement.h"

#include <ostream>

// Lets gtest print a failing QRect as "x,y widthxheight", for example "551,232 264x304".
void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

namespace {

struct TPlacementCase {
    const char* what;
    QRect wanted;
    QList<QRect> screens;
    bool saved;
    QRect expected;
};

// The two screens sit side by side: the second starts at x = 1366, where the first ends.
const QRect kLaptop(0, 0, 1366, 768);
const QRect kRight(1366, 0, 1280, 1024);

TEST(WindowPlacement, KeepsAVisiblePlaceAndCentresAHiddenOne) {
    // Centred on the laptop: x = (1366 − 264) / 2 = 551 and y = (768 − 304) / 2 = 232.
    const QRect centredOnLaptop(551, 232, 264, 304);
    // An unsaved, designed place stays only when it lies wholly on one screen. A saved place stays
    // while more than half of it is on a screen: at x 1200 the window keeps 166 of its 264 columns
    // on the laptop, at x 1300 only 66. Below a panel, y = 30 + (738 − 304) / 2 = 247. A window
    // larger than the screen has its corner pulled to 0,0.
    const TPlacementCase cases[] = {
        {"a designed place below a 768-pixel screen is centred", {246, 682, 264, 304}, {kLaptop},
         false, centredOnLaptop},
        {"a designed place wholly on the screen stays", {246, 400, 264, 304}, {kLaptop}, false,
         {246, 400, 264, 304}},
        {"a designed place split between two screens is centred on the primary",
         {1300, 100, 264, 304}, {kLaptop, kRight}, false, centredOnLaptop},
        {"a saved place on the second screen stays", {1500, 600, 264, 304}, {kLaptop, kRight},
         true, {1500, 600, 264, 304}},
        {"a saved place on a screen that is gone is centred on the primary",
         {1500, 600, 264, 304}, {kLaptop}, true, centredOnLaptop},
        {"a saved place more than half on the screen stays", {1200, 100, 264, 304}, {kLaptop},
         true, {1200, 100, 264, 304}},
        {"a saved place less than half on the screen is centred", {1300, 100, 264, 304},
         {kLaptop}, true, centredOnLaptop},
        {"a saved place far off every screen is centred", {-30000, -30000, 264, 304}, {kLaptop},
         true, centredOnLaptop},
        {"a window larger than the screen keeps its corner on it", {-500, -500, 2000, 1000},
         {kLaptop}, true, {0, 0, 2000, 1000}},
        {"an available area that starts below a panel", {246, 682, 264, 304},
         {QRect(0, 30, 1366, 738)}, false, {551, 247, 264, 304}},
        {"no screen known: the place stays", {246, 682, 264, 304}, {}, false,
         {246, 682, 264, 304}},
    };
    for (const TPlacementCase& c : cases) {
        // With no screens known, nothing is moved.
        EXPECT_EQ(PlaceOnScreens(c.wanted, c.screens, c.saved), c.expected) << c.what;
    }
}

}  // namespace
