/*
 * Tests TIniFile against files written into a per-test temporary folder: reading keys of every
 * shape, defaults when the file is absent, the exact bytes UpdateFile produces after edits, and
 * that edits read back and a failed save is reported. Write puts bytes at one fixed name and
 * returns the path. Read returns nullopt when no file can be opened, so a case can demand that no
 * file was made at all.
 */
#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <optional>

#include "support/QtPrinters.h"

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Always the same file name, so a second call in one test overwrites the first; EXPECT rather
    // than ASSERT because gtest's fatal assertions only compile in functions returning void.
    QString Write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("settings.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    std::optional<QByteArray> Read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return file.readAll();
    }

    QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsLikeTheProfileFunctions) {
    // The fixture mixes CRLF, LF and a lone CR (after Url), puts Orphan before any section,
    // repeats Volume in other case and repeats the section later as [main]; the tables expect the
    // first key and first section to win, and names to be matched without case and trimmed, as "[
    // Main ]" and "Volume = 55" show.
    const TIniFile ini(Write(
        "Orphan=1\r\n"
        "[ Main ]\n"
        "Volume = 55\r\n"
        "volume=99\r\n"
        "; Commented=5\r\n"
        "# Hashed=5\r\n"
        "Url=http://h/a?x=1&y=2\r"
        "Empty=\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Lopsided=\"x'\r\n"
        "Name=\xD0\xE0\xE4\xE8\xEE\r\n"
        "Hex=0x1F\r\nHexUpper=0XfF\r\nHexMax=0xFFFFFFFF\r\nHexBig=0x100000000\r\nHexBad=0x1G\r\n"
        "HexSigned=-0x10\r\nHexEmpty=0x\r\n"
        "Neg=-12\r\nPlus=+5\r\nZeros=007\r\nGarbage=12abc\r\nInner=1 2\r\nSignOnly=-\r\n"
        "Big=2147483648\r\nMax=2147483647\r\nMin=-2147483648\r\nBelowMin=-2147483649\r\n"
        "Off=0\r\nText=abc\r\n"
        "NoEquals\r\n"
        "\r\n"
        "[main]\r\nVolume=1\r\nLate=7\r\n"
        "[Window]\r\nHeight=300\r\n"));

    const QString main = QStringLiteral("Main");
    struct IntCase {
        const char* key;
        int expected;
    };
    // No key in the fixture holds this value, so a fallback can't pass for a parsed number.
    constexpr int kDef = -777;
    // Decimal takes an optional sign and leading zeros; 0x or 0X hex takes up to 32 bits and keeps
    // their pattern, so 0xFFFFFFFF gives -1 while 0x100000000 gives the default. A sign before
    // hex, missing or bad digits, trailing text, an inner space, a bare sign, a value outside int,
    // an empty value, Late, Orphan and comment lines all fall back to kDef.
    const IntCase ints[] = {
        {"Volume", 55},
        {"VOLUME", 55},
        {"Hex", 31},
        {"HexUpper", 255},
        {"HexMax", -1},
        {"HexBig", kDef},
        {"HexBad", kDef},
        {"HexSigned", kDef},
        {"HexEmpty", kDef},
        {"Neg", -12},
        {"Plus", 5},
        {"Zeros", 7},
        {"Garbage", kDef},
        {"Inner", kDef},
        {"SignOnly", kDef},
        {"Big", kDef},
        {"Max", std::numeric_limits<int>::max()},
        {"Min", std::numeric_limits<int>::min()},
        {"BelowMin", kDef},
        {"Empty", kDef},
        {"Text", kDef},
        {"Off", 0},
        {"Late", kDef},
        {"Orphan", kDef},
        {"Missing", kDef},
        {"; Commented", kDef},
        {"# Hashed", kDef},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger(main, S(c.key), kDef), c.expected);
    }

    struct StringCase {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Quotes around the whole value are removed and keep inner spaces, quotes that don't match
    // stay as written, '=' after the first belongs to the value, a line without '=' is no key, and
    // a key in another section is not found.
    const StringCase strings[] = {
        {"main", "url", "http://h/a?x=1&y=2"},
        {"Main", "Empty", ""},
        {"Main", "Quoted", "  spaced  "},
        {"Main", "Lopsided", "\"x'"},
        {"Main", "Name", "Радио"},
        {"Main", "NoEquals", "default"},
        {"Window", "Height", "300"},
        {"Window", "Volume", "default"},
        {"Nowhere", "Volume", "default"},
    };
    for (const StringCase& c : strings) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(S(c.section), S(c.key), QStringLiteral("default")), S(c.expected));
    }

    // ReadBool is true for a nonzero number (55), false for 0, and returns the default for text
    // that isn't a number.
    EXPECT_TRUE(ini.ReadBool(main, QStringLiteral("Volume"), false));
    EXPECT_FALSE(ini.ReadBool(main, QStringLiteral("Off"), true));
    EXPECT_TRUE(ini.ReadBool(main, QStringLiteral("Text"), true));
    EXPECT_FALSE(ini.ReadBool(main, QStringLiteral("Text"), false));
    EXPECT_TRUE(ini.ReadBool(main, QStringLiteral("Missing"), true));

    EXPECT_TRUE(ini.SectionExists(QStringLiteral("WINDOW")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Nowhere")));
    // An empty value still exists; a key found only in the later duplicate section or on a line
    // without '=' does not.
    EXPECT_TRUE(ini.ValueExists(main, QStringLiteral("Empty")));
    EXPECT_FALSE(ini.ValueExists(main, QStringLiteral("Late")));
    EXPECT_FALSE(ini.ValueExists(main, QStringLiteral("NoEquals")));
}

TEST_F(IniFileTest, MissingFileReadsDefaults) {
    const TIniFile ini(dir_.filePath(QStringLiteral("absent.ini")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Main")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Volume"), 100), 100);
}

TEST_F(IniFileTest, WritesExactBytes) {
    using Edit = std::function<void(TIniFile&)>;
    // before nullopt means no file exists before the edit; after nullopt means none may exist
    // after UpdateFile.
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        Edit edit;
        std::optional<QByteArray> after;
    };
    const QString main = QStringLiteral("Main");
    const QString window = QStringLiteral("Window");
    // A file that changes is written with CRLF throughout. New sections go at the end in order of
    // first write, new keys after the last key line of their section and before any blank line,
    // and an updated key keeps its spelling but loses its surrounding spaces. Only the first of
    // duplicate sections takes writes, CR and LF in values become spaces, text is written as
    // UTF-8, and a write that changes no value leaves the bytes untouched, LF endings included.
    const Case cases[] = {
        {"new file, sections in order of writing", std::nullopt,
         [&](TIniFile& ini) {
             ini.WriteInteger(main, QStringLiteral("AutoDeleteTime"), 12);
             ini.WriteBool(main, QStringLiteral("FBHotKeys"), true);
             ini.WriteBool(main, QStringLiteral("SaveVolume"), false);
             ini.WriteInteger(window, QStringLiteral("Left"), -8);
             ini.WriteInteger(main, QStringLiteral("Volume"), 100);
         },
         QByteArray("[Main]\r\nAutoDeleteTime=12\r\nFBHotKeys=1\r\nSaveVolume=0\r\nVolume=100\r\n"
                    "[Window]\r\nLeft=-8\r\n")},
        {"update in place, keep everything else",
         QByteArray(
             "; settings\nTop=1\n[main]\n  volume = 5 \n; note\nOther=x\n\n[Window]\nHeight=1\n"),
         [&](TIniFile& ini) {
             ini.WriteInteger(main, QStringLiteral("Volume"), 70);
             ini.WriteInteger(main, QStringLiteral("AutoDeleteTime"), 0);
             ini.WriteInteger(window, QStringLiteral("Top"), 20);
             ini.WriteString(QStringLiteral("Extra"), QStringLiteral("Key"), QStringLiteral("v"));
         },
         QByteArray(
             "; settings\r\nTop=1\r\n[main]\r\nvolume=70\r\n; note\r\nOther=x\r\n"
             "AutoDeleteTime=0\r\n\r\n[Window]\r\nHeight=1\r\nTop=20\r\n[Extra]\r\nKey=v\r\n")},
        {"only the first of duplicate sections is written",
         QByteArray("[Main]\r\nA=1\r\n[MAIN]\r\nB=2\r\n"),
         [&](TIniFile& ini) {
             ini.WriteInteger(main, QStringLiteral("B"), 3);
             ini.WriteInteger(main, QStringLiteral("A"), 4);
         },
         QByteArray("[Main]\r\nA=4\r\nB=3\r\n[MAIN]\r\nB=2\r\n")},
        {"values with '=' and line breaks stay on one line", QByteArray("[Main]"),
         [&](TIniFile& ini) {
             ini.WriteString(main, QStringLiteral("Url"), QStringLiteral("http://h/?a=b"));
             ini.WriteString(main, QStringLiteral("Evil"), QStringLiteral("x\r\n[Window]\nTop=1"));
             ini.WriteString(main, QStringLiteral("Name"), QStringLiteral(u"Радио¦"));
         },
         QByteArray("[Main]\r\nUrl=http://h/?a=b\r\nEvil=x  [Window] Top=1\r\n"
                    "Name=\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE\xC2\xA6\r\n")},
        {"section header with no keys yet", QByteArray("[Main]\r\n\r\n[Window]\r\n"),
         [&](TIniFile& ini) { ini.WriteBool(main, QStringLiteral("CheckUpdates"), true); },
         QByteArray("[Main]\r\nCheckUpdates=1\r\n\r\n[Window]\r\n")},
        {"writing the stored value changes nothing", QByteArray("[Main]\nVolume=5\n"),
         [&](TIniFile& ini) { ini.WriteInteger(main, QStringLiteral("volume"), 5); },
         QByteArray("[Main]\nVolume=5\n")},
        {"nothing written, no file made", std::nullopt, [](TIniFile&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.filePath(QStringLiteral("case.ini"));
        QFile::remove(path);
        if (c.before) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.before);
        }
        TIniFile ini(path);
        c.edit(ini);
        // UpdateFile reports success also when nothing was written and no file is made.
        EXPECT_TRUE(ini.UpdateFile());
        EXPECT_EQ(Read(path), c.after);
    }
}

TEST_F(IniFileTest, WrittenValuesReadBackAndFailedSaveIsReported) {
    const QString path = Write("[Main]\r\nVolume=1\r\n");
    {
        // This object lives only in the inner block, so the reopened file below sees just what
        // UpdateFile saved.
        TIniFile ini(path);
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Volume"), -5000);
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Min"),
                         std::numeric_limits<int>::min());
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Volume"), 0), -5000);
        ASSERT_TRUE(ini.UpdateFile());
    }
    const TIniFile again(path);
    // Saved values read back with section and key in other case, and INT_MIN survives the round
    // trip.
    EXPECT_EQ(again.ReadInteger(QStringLiteral("main"), QStringLiteral("volume"), 0), -5000);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Main"), QStringLiteral("Min"), 0),
              std::numeric_limits<int>::min());

    // The parent folders don't exist, so saving must fail and UpdateFile must say so.
    TIniFile lost(dir_.filePath(QStringLiteral("no/such/folder/settings.ini")));
    lost.WriteBool(QStringLiteral("Main"), QStringLiteral("ShowBalloons"), true);
    EXPECT_FALSE(lost.UpdateFile());
}

}  // namespace
