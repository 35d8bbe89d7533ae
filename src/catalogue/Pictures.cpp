#include "catalogue/Pictures.h"

#include <QHash>
#include <QIconEngine>
#include <QLatin1StringView>
#include <QPainter>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStationImageCount = 40;
constexpr int kGroupImageCount = 23;

constexpr std::array kUiPictureNames = {
    "play"_L1,      "pause"_L1,    "idle"_L1,       "wait"_L1,    "star"_L1,
    "starblack"_L1, "addtofav"_L1, "delfromfav"_L1, "mute"_L1,    "unmute"_L1,
    "search"_L1,    "compact"_L1,  "random"_L1,     "close"_L1,   "app"_L1,
    "volume100"_L1, "volume70"_L1, "volume35"_L1,   "volume0"_L1,
};

// A picture of the resources decoded at its first paint (UI thread only). The start shows a few
// of the 63 list pictures (the group headers in sight, no station of a collapsed group), and
// decoding all of them took longer than building the whole window. Copies of the icon share this
// engine, so each picture is decoded once however many items show it.
class TLazyPictureEngine final : public QIconEngine {
public:
    explicit TLazyPictureEngine(QString path) : path_(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Loaded().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Loaded().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Loaded().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Loaded().availableSizes(mode, state);
    }
    bool isNull() override { return Loaded().isNull(); }
    QString key() const override { return u"volnar-lazy-picture"_s; }
    QIconEngine* clone() const override {
        auto* copy = new TLazyPictureEngine(path_);
        copy->icon_ = icon_;
        return copy;
    }

private:
    const QIcon& Loaded() {
        if (icon_.isNull()) {
            icon_ = QIcon(QPixmap(path_));
        }
        return icon_;
    }

    QString path_;
    QIcon icon_;
};

std::vector<QIcon> LoadNumbered(QLatin1StringView folder, int count) {
    std::vector<QIcon> icons;
    icons.reserve(count);
    for (int i = 0; i < count; ++i) {
        icons.emplace_back(new TLazyPictureEngine(
            u":/pictures/%1/%2.png"_s.arg(folder).arg(i, 2, 10, QLatin1Char('0'))));
    }
    return icons;
}

}  // namespace

const std::vector<QIcon>& StationImages() {
    static const std::vector<QIcon> images = LoadNumbered("station"_L1, kStationImageCount);
    return images;
}

const std::vector<QIcon>& GroupImages() {
    static const std::vector<QIcon> images = LoadNumbered("group"_L1, kGroupImageCount);
    return images;
}

QPixmap UiPicture(const QString& name) {
    // Each decoded at its first use: the first window needs a few of them.
    static QHash<QString, QPixmap> pictures;
    const auto found = pictures.constFind(name);
    if (found != pictures.constEnd()) {
        return *found;
    }
    QPixmap picture;
    if (std::find(kUiPictureNames.begin(), kUiPictureNames.end(), name) != kUiPictureNames.end()) {
        picture = QPixmap(u":/pictures/ui/%1.png"_s.arg(name));
    }
    pictures.insert(name, picture);
    return picture;
}
