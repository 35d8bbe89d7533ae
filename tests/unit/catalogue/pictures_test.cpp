// The program's pictures: every one is in the program, loads, has its size and alpha.
#include "catalogue/Pictures.h"
#include "catalogue/BuiltinCatalogue.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class PicturesTest : public ::testing::Test {
protected:
    // A QGuiApplication is made only when none exists, since pixmaps need one; the static argc and
    // argv outlive it as Qt requires.
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "pictures_test";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { app_.reset(); }

    // The one picture behind an icon, as it was loaded.
    static QImage Only(const QIcon& icon) {
        const QList<QSize> sizes = icon.availableSizes();
        if (sizes.size() != 1) {
            return {};
        }
        return icon.pixmap(sizes.front()).toImage();
    }

    static void ExpectPicture(const QImage& image, QSize size) {
        // ASSERT inside a helper only ends this helper; the caller's loop goes on to the next
        // picture.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
        EXPECT_TRUE(image.hasAlphaChannel());
    }

private:
    static inline std::unique_ptr<QGuiApplication> app_;
};

TEST_F(PicturesTest, StationPicturesAre32) {
    const auto& images = StationImages();
    // 40 station pictures, each 32x32 with alpha.
    ASSERT_EQ(images.size(), 40u);
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectPicture(Only(images[i]), QSize(32, 32));
    }
}

TEST_F(PicturesTest, GroupPicturesAre16) {
    const auto& images = GroupImages();
    // 23 group pictures, each 16x16 with alpha.
    ASSERT_EQ(images.size(), 23u);
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectPicture(Only(images[i]), QSize(16, 16));
    }
}

TEST_F(PicturesTest, EveryCountryHasItsOwnFlag) {
    QSet<qint64> seen;
    QList<QImage> flags;
    for (const TCountryGroup& group : CountryGroups()) {
        SCOPED_TRACE(group.Header.toStdString());
        // Index 0 is the command group's gear, so a country's title picture must be 1 or more and
        // inside GroupImages.
        ASSERT_GE(group.TitleImage, 1);
        ASSERT_LT(group.TitleImage, static_cast<int>(GroupImages().size()));
        const QImage flag = Only(GroupImages()[group.TitleImage]);
        // Each flag is compared with every earlier one, so any two countries sharing a picture
        // fail.
        for (const QImage& other : flags) {
            EXPECT_NE(flag, other);
        }
        flags.append(flag);
    }
    // The gear of the command group is no flag.
    for (const QImage& flag : flags) {
        EXPECT_NE(flag, Only(GroupImages()[0]));
    }
}

TEST_F(PicturesTest, UiPicturesHaveTheirSizes) {
    struct Expected {
        QString name;
        QSize size;
    };
    const Expected expected[] = {
        {u"play"_s, {24, 24}},      {u"pause"_s, {24, 24}},    {u"compact"_s, {24, 24}},
        {u"idle"_s, {32, 32}},      {u"wait"_s, {32, 32}},     {u"star"_s, {16, 16}},
        {u"starblack"_s, {16, 16}}, {u"addtofav"_s, {16, 16}}, {u"delfromfav"_s, {16, 16}},
        {u"mute"_s, {16, 16}},      {u"unmute"_s, {16, 16}},   {u"search"_s, {16, 16}},
        {u"random"_s, {16, 16}},    {u"close"_s, {16, 16}},    {u"volume100"_s, {16, 16}},
        {u"volume70"_s, {16, 16}},  {u"volume35"_s, {16, 16}}, {u"volume0"_s, {16, 16}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        ExpectPicture(UiPicture(e.name).toImage(), e.size);
        // Loaded once: later calls hand out the same pixmap, not a new decode.
        EXPECT_EQ(UiPicture(e.name).cacheKey(), UiPicture(e.name).cacheKey());
    }
    const QImage app = UiPicture(u"app"_s).toImage();
    ASSERT_FALSE(app.isNull());
    // The app picture has no fixed size: it must be square and at least 64 pixels wide.
    EXPECT_GE(app.width(), 64);
    EXPECT_EQ(app.width(), app.height());
    EXPECT_TRUE(app.hasAlphaChannel());

    // An unknown name and a name in another letter case both give a null pixmap, so lookups are
    // case-sensitive.
    EXPECT_TRUE(UiPicture(u"no such picture"_s).isNull());
    EXPECT_TRUE(UiPicture(u"Play"_s).isNull());
}

TEST_F(PicturesTest, PlayAndPauseDiffer) {
    EXPECT_NE(UiPicture(u"play"_s).toImage(), UiPicture(u"pause"_s).toImage());
    EXPECT_NE(UiPicture(u"star"_s).toImage(), UiPicture(u"starblack"_s).toImage());
    EXPECT_NE(UiPicture(u"mute"_s).toImage(), UiPicture(u"unmute"_s).toImage());
}

TEST_F(PicturesTest, EveryPictureFileIsInTheProgram) {
    // A list picture left out of volnar.qrc would silently show nothing; a window's picture is
    // compiled in as pixels, which must be the file's, colours and transparency alike.
    const QString root = QStringLiteral(VOLNAR_SOURCE_DIR "/resources/");
    QDirIterator files(root + u"pictures"_s, {u"*.png"_s}, QDir::Files,
                       QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = path.mid(root.size());
        SCOPED_TRACE(relative.toStdString());
        // Both UI images are converted to premultiplied ARGB32 so that only pixels, not storage
        // formats, are compared; the other pictures only need to exist under ":/" at the same
        // relative path.
        if (relative.startsWith(u"pictures/ui/"_s)) {
            const QImage file = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QString name = QFileInfo(path).completeBaseName();
            EXPECT_EQ(
                UiPicture(name).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                file);
        } else {
            EXPECT_TRUE(QFile::exists(u":/"_s + relative));
        }
        ++count;
    }
    // 23 group pictures, 40 station pictures and 19 UI pictures (the 18 listed above plus "app").
    EXPECT_EQ(count, 23 + 40 + 19);
}

TEST_F(PicturesTest, EveryBuiltinStationHasAPicture) {
    const auto& images = StationImages();
    // Each built-in station's picture index must name a loaded station picture.
    for (const TListItem& station : BuiltinStations()) {
        SCOPED_TRACE(station.Caption.toStdString());
        ASSERT_GE(station.ImageIndex, 0);
        ASSERT_LT(station.ImageIndex, static_cast<int>(images.size()));
        EXPECT_FALSE(images[station.ImageIndex].isNull());
    }
}

}  // namespace
