/*
 * Checks the text-file module. DecodeText chooses an encoding by byte-order mark, then strict
 * UTF-8, then Windows-1251, and its 1251 table is compared byte by byte with the system's iconv.
 * IsValidUtf8 is probed at every range edge, and SplitLines at each kind of line end. The on-disk
 * tests write raw bytes with QFile and read results back the same way. That way each check of
 * ReadTextLines, WriteTextLines or WriteFileAtomic goes through one function of the module only,
 * each in its own temporary folder.
 */
#include "platform/os/TextFile.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

namespace {

// Taking unsigned char lets bytes above 0x7F be listed without casts, which a braced char list
// would reject as narrowing.
QByteArray Bytes(std::initializer_list<unsigned char> list) {
    QByteArray bytes;
    for (const unsigned char c : list) {
        bytes += static_cast<char>(c);
    }
    return bytes;
}

// A file that cannot be opened reads as empty, the same as a zero-byte file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT in a helper returns only from the helper; the test goes on after a failure here.
void WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Worked cases: nothing, or a mark alone, gives an empty string. In "UTF-16 LE odd tail" the pair
// 41 00 gives A and the leftover 42 gives U+FFFD. In "mostly UTF-8 with a stray byte" the lone A6
// makes the bytes invalid UTF-8, so all three go through 1251: D0 as Р, 90 as ђ, A6 as ¦.
TEST(TextFile, DecodesByMarkThenUtf8ThenWindows1251) {
    const QString radio = QStringLiteral(u"Радио¦");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"empty", QByteArray(), QString()},
        {"UTF-8 mark only", Bytes({0xEF, 0xBB, 0xBF}), QString()},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + radio.toUtf8(), radio},
        {"UTF-8 without mark", radio.toUtf8(), radio},
        {"UTF-16 LE", Bytes({0xFF, 0xFE, 0x20, 0x04, 0x30, 0x04, 0xA6, 0x00}),
         QStringLiteral(u"Ра¦")},
        {"UTF-16 BE", Bytes({0xFE, 0xFF, 0x04, 0x20, 0x04, 0x30, 0x00, 0xA6}),
         QStringLiteral(u"Ра¦")},
        // A mark written twice: the second one is no part of the text either.
        {"UTF-16 LE mark twice", Bytes({0xFF, 0xFE, 0xFF, 0xFE, 0x5B, 0x00, 0x5D, 0x00}),
         QStringLiteral(u"[]")},
        {"UTF-8 mark twice", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + radio.toUtf8(), radio},
        {"UTF-16 LE odd tail", Bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), QStringLiteral(u"A\uFFFD")},
        {"UTF-16 BE mark and one byte", Bytes({0xFE, 0xFF, 0x41}), QStringLiteral(u"\uFFFD")},
        {"UTF-16 LE surrogate pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0xB5, 0xDE}),
         QStringLiteral(u"\U0001F6B5")},
        {"Windows-1251", Bytes({0xD0, 0xE0, 0xE4, 0xE8, 0xEE, 0xA6}), radio},
        {"Windows-1251 station line",
         QByteArray("\xC5\xE2\xF0\xEE\xEF\xE0 Plus=http://h/a?x=1\xA6"
                    "0\xA6"
                    "12\xA6"),
         QStringLiteral(u"Европа Plus=http://h/a?x=1¦0¦12¦")},
        // One byte that cannot be UTF-8 decides for the whole file.
        {"mostly UTF-8 with a stray byte", QByteArray("\xD0\x90") + '\xA6', QStringLiteral(u"Рђ¦")},
        {"overlong UTF-8 is not UTF-8", Bytes({0xC0, 0xAF}), QStringLiteral(u"АЇ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes), c.expected);
    }
}

// The system's iconv is an independent reference for the whole upper half of the code page.
TEST(TextFile, Windows1251TableMatchesIconv) {
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        const QString ours = DecodeWindows1251(QByteArray(1, in));
        ASSERT_EQ(ours.size(), 1);
        // iconv may fail only at 0x98, and the decoder must then give U+0098 rather than drop the
        // byte, keeping one character per byte.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            EXPECT_EQ(byte, 0x98) << "iconv has no mapping for 0x" << std::hex << byte;
            EXPECT_EQ(ours[0].unicode(), 0x0098);
            continue;
        }
        // UTF-16LE puts the low byte first, so out[0] | out[1] << 8 rebuilds the code unit.
        const char16_t expected = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                                        (static_cast<unsigned char>(out[1]) << 8));
        EXPECT_EQ(ours[0].unicode(), expected) << "byte 0x" << std::hex << byte;
    }
    iconv_close(cd);
    // 0xA6 is the ¦ that separates fields in station lines; bytes below 0x80, 0x7F included, pass
    // through unchanged.
    EXPECT_EQ(DecodeWindows1251(QByteArray("\xA6")), QStringLiteral(u"\u00A6"));
    EXPECT_EQ(DecodeWindows1251(QByteArray("a\x7F")), QStringLiteral(u"a\x7F"));
}

// The cases demand these edges: leads C0, C1 and F5 upward never start a character. After E0 the
// next byte must be at least A0, after F0 at least 90, after F4 at most 8F, and after ED at most
// 9F, which keeps out the surrogates. NUL counts as valid ASCII.
TEST(TextFile, Utf8CheckIsStrict) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ASCII with NUL", QByteArray("a\0b", 3), true},
        {"two bytes", Bytes({0xC2, 0x80}), true},
        {"U+07FF", Bytes({0xDF, 0xBF}), true},
        {"U+0800", Bytes({0xE0, 0xA0, 0x80}), true},
        {"U+D7FF", Bytes({0xED, 0x9F, 0xBF}), true},
        {"U+E000", Bytes({0xEE, 0x80, 0x80}), true},
        {"U+FFFF", Bytes({0xEF, 0xBF, 0xBF}), true},
        {"U+10000", Bytes({0xF0, 0x90, 0x80, 0x80}), true},
        {"U+10FFFF", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
        {"overlong two bytes C0", Bytes({0xC0, 0x80}), false},
        {"overlong two bytes C1", Bytes({0xC1, 0xBF}), false},
        {"overlong three bytes", Bytes({0xE0, 0x9F, 0xBF}), false},
        {"overlong four bytes", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
        {"surrogate D800", Bytes({0xED, 0xA0, 0x80}), false},
        {"surrogate DFFF", Bytes({0xED, 0xBF, 0xBF}), false},
        {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), false},
        {"F5 lead", Bytes({0xF5, 0x80, 0x80, 0x80}), false},
        {"FF", Bytes({0xFF}), false},
        {"lone continuation", Bytes({0x41, 0x80}), false},
        {"truncated at end", Bytes({0x41, 0xE2, 0x82}), false},
        {"truncated four bytes", Bytes({0xF0, 0x9F, 0x98}), false},
        {"lead then ASCII", Bytes({0xD0, 0x41}), false},
        {"three bytes with bad third", Bytes({0xE2, 0x82, 0x41}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

// CR, LF and CR LF each end one line, and a break at the very end adds no empty line. "a\r\r\nb"
// is a CR then a CR LF, so it gives a, an empty line, then b; "\r\n" alone is one empty line.
TEST(TextFile, SplitsAtEveryLineEnd) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty", QString(), {}},
        {"no final break", QStringLiteral("a"), {QStringLiteral("a")}},
        {"CR LF", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"mixed",
         QStringLiteral("a\rb\nc\r\nd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"blank lines kept", QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
        {"only a break", QStringLiteral("\r\n"), {QString()}},
        {"CR before CR LF",
         QStringLiteral("a\r\r\nb"),
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"LF CR is two breaks",
         QStringLiteral("a\n\rb"),
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

class TextFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Hidden names are listed too, so a leftover temporary file shows up whatever its name.
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir_;
};

// A missing path and a folder both give nullopt rather than an empty list. The file below is
// Windows-1251 without a mark, split at its CR LF.
TEST_F(TextFileOnDisk, ReadsFilesOrReportsThemMissing) {
    EXPECT_EQ(ReadTextLines(Path(QStringLiteral("absent"))), std::nullopt);
    EXPECT_EQ(ReadTextLines(dir_.path()), std::nullopt);

    const QString path = Path(QStringLiteral("Stations.dat"));
    WriteRaw(path, QByteArray("\xD0\xE0\xE4\xE8\xEE=a\xA6"
                              "1\xA6"
                              "0\xA6\r\nB=b\xA6"
                              "2\xA6"
                              "0\xA6"));
    EXPECT_EQ(ReadTextLines(path),
              (QStringList{QStringLiteral(u"Радио=a¦1¦0¦"), QStringLiteral(u"B=b¦2¦0¦")}));
}

// Lines are written as UTF-8 with no mark and CR LF after every line, the last included. So the
// empty middle line gives \r\n\r\n, and ¦ becomes C2 A6.
TEST_F(TextFileOnDisk, WritesUtf8WithCrLfAndReadsItBack) {
    const QString path = Path(QStringLiteral("Favorites.dat"));
    ASSERT_TRUE(
        WriteTextLines(path, {QStringLiteral(u"Радио=a¦1¦0¦"), QString(), QStringLiteral("x")}));
    EXPECT_EQ(ReadAll(path), QByteArray("\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE=a\xC2\xA6"
                                        "1\xC2\xA6"
                                        "0\xC2\xA6\r\n\r\nx\r\n"));

    // An empty list writes a zero-byte file, which reads back as an empty list, not nullopt.
    ASSERT_TRUE(WriteTextLines(path, {}));
    EXPECT_EQ(ReadAll(path), QByteArray());
    EXPECT_EQ(ReadTextLines(path), QStringList());

    QStringList many;
    many.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        many.append(QStringLiteral(u"Станция %1=http://127.0.0.1/%1¦%2¦0¦").arg(i).arg(i % 20));
    }
    // 100000 lines round-trip unchanged, and only the target remains in the folder afterwards.
    ASSERT_TRUE(WriteTextLines(path, many));
    EXPECT_EQ(ReadTextLines(path), many);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Favorites.dat")});
}

TEST_F(TextFileOnDisk, ReplacingKeepsThePermissions) {
    const QString path = Path(QStringLiteral("settings.ini"));
    WriteRaw(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // The replacement must carry the old file's 0640 mode, not the default mode of a new file.
    ASSERT_TRUE(WriteFileAtomic(path, "new"));
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TextFileOnDisk, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    // Missing folder: nothing can be created.
    EXPECT_FALSE(WriteFileAtomic(Path(QStringLiteral("no/such/file")), "x"));
    EXPECT_FALSE(WriteFileAtomic(QString(), "x"));
    EXPECT_EQ(Entries(), QStringList());

    // The rename fails: the target is a folder.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    EXPECT_FALSE(WriteFileAtomic(Path(QStringLiteral("sub")), "x"));
    // Only sub may be listed, so nothing the failed call created is left behind.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("sub")});
    ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("sub")));

    // The write itself fails half way: a file size limit stands in for a full disk, which root
    // cannot be kept from writing otherwise.
    const QString path = Path(QStringLiteral("Stations.dat"));
    WriteRaw(path, "old content");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default, going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process; with it ignored,
    // the write fails with an error instead.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 4096-byte limit against a 64 KiB write makes the write break off part way.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteFileAtomic(path, QByteArray(64 * 1024, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), QByteArray("old content"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Stations.dat")});
}

}  // namespace
