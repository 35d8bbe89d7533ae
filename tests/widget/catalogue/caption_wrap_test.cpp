// The captions under the station pictures: broken between words, never inside one, the end
// elided with "…" when the caption does not fit.
#include "catalogue/CaptionWrap.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "support/QtPrinters.h"
#include "support/TestApplication.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kLines = 2;

// A width that holds the widest of the words but not two of them side by side.
int OneWordWidth(const QFont& font, const QStringList& words) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& word : words) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest + 2;
}

TEST(CaptionWrap, BreaksBetweenWordsAndElidesAtTheEnd) {
    TestApplication();
    const QFont font;
    const QFontMetrics metrics(font);
    const QString ellipsis = u"…"_s;

    // Two words, each on its own line, whole.
    const QStringList two{u"Романтический"_s, u"Шансон"_s};
    EXPECT_EQ(WrapCaption(two.join(u' '), font, OneWordWidth(font, two), kLines), two);

    // Three words in two lines: the second line holds the rest, elided at its end.
    const QStringList three{u"Восстановить"_s, u"удаленные"_s, u"радиостанции"_s};
    const QStringList lines =
        WrapCaption(three.join(u' '), font, OneWordWidth(font, three), kLines);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], three[0]);
    EXPECT_TRUE(lines[1].startsWith(three[1].left(3)) && lines[1].endsWith(ellipsis))
        << lines[1].toStdString();

    // A word wider than the line ends the caption there, elided, instead of being cut at the edge.
    const QString longWord = u"Радиостанциянеразрывная"_s;
    const int narrow = metrics.horizontalAdvance(longWord) / 2;
    const QStringList cut = WrapCaption(longWord + u" FM"_s, font, narrow, kLines);
    ASSERT_EQ(cut.size(), 1) << cut.join(u'|').toStdString();
    EXPECT_TRUE(cut[0].endsWith(ellipsis)) << cut[0].toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut[0]), narrow);

    // Every line of every caption fits its width.
    for (const QString& caption : {two.join(u' '), three.join(u' '), longWord}) {
        for (const QString& line : WrapCaption(caption, font, 60, kLines)) {
            EXPECT_LE(metrics.horizontalAdvance(line), 60) << line.toStdString();
        }
    }
}

}  // namespace
