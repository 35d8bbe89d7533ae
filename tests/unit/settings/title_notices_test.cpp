/*
 * Drives the title notification rules through a table of listening sessions on a clock the test
 * sets. Each step moves the clock, then either reports a station start or asks whether a title on
 * the station "Radio One" is to be notified. The rows pin down the rules: a two-second quiet after
 * each start, no empty or blank titles and none equal to the station name apart from case and
 * surrounding spaces, at most one notice per ten seconds, and no repeat of the previous title. A
 * new rules object per session keeps timers and the last title from carrying over.
 */
#include "settings/TitleNotices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One step of a listening session: at a time (ms), either a start of the station or a title.
struct Step {
    std::int64_t at;
    // A null title stands for a station start, so one Step type can hold both kinds of event.
    const char16_t* title;  // nullptr: the station starts
    bool notified;
};

struct Session {
    const char* name;
    std::vector<Step> steps;
};

TEST(TitleNoticeRules, FollowsTheSessionTable) {
    const Session sessions[] = {
        {"a song after the start's quiet is notified",
         {{0, nullptr, false}, {2500, u"A - One", true}}},
        {"the burst of the first two seconds is not",
         {{0, nullptr, false},
          {100, u"A - One", false},
          {1999, u"A - Two", false},
          {2000, u"A - Three", true}}},
        {"empty, blank and the station's own name are no songs",
         {{0, nullptr, false},
          {3000, u"", false},
          {3001, u"   ", false},
          {3002, u"Radio One", false},
          {3003, u"radio one ", false},
          {3004, u"A - One", true}}},
        {"at most one every ten seconds",
         {{0, nullptr, false},
          {3000, u"A - One", true},
          {12999, u"A - Two", false},
          {13000, u"A - Three", true}}},
        {"never the same title twice in a row, also with spaces around it",
         {{0, nullptr, false},
          {3000, u"A - One", true},
          {20000, u" A - One ", false},
          {30000, u"A - Two", true},
          {40000, u"A - One", true}}},
        {"a new start brings its quiet again, the ten seconds still count",
         {{0, nullptr, false},
          {3000, u"A - One", true},
          {14000, nullptr, false},
          {15000, u"B - One", false},
          {16500, u"B - Two", true}}},
        {"before any start only the ten seconds hold",
         {{0, u"A - One", true}, {5000, u"A - Two", false}}},
    };
    for (const Session& session : sessions) {
        std::int64_t now = 0;
        // The clock lambda captures now by reference, so the value set at each step is the time
        // that Started and Accept see.
        TTitleNoticeRules rules([&now] { return now; });
        for (const Step& step : session.steps) {
            now = step.at;
            if (step.title == nullptr) {
                rules.Started();
                continue;
            }
            const QString title = QString::fromUtf16(step.title);
            EXPECT_EQ(rules.Accept(QStringLiteral("Radio One"), title), step.notified)
                << session.name << ": \"" << title.toStdString() << "\" at " << step.at;
        }
    }
}

}  // namespace
