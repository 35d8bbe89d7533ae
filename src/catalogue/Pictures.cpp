#include "catalogue/Pictures.h"

#include <QHash>
#include <QLatin1StringView>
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

// The pictures are decoded here, once, rather than lazily by QIcon's file engine: the list views
// paint hundreds of items and should find the pixmaps ready.
std::vector<QIcon> LoadNumbered(QLatin1StringView folder, int count) {
    std::vector<QIcon> icons;
    icons.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = u":/pictures/%1/%2.png"_s.arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        icons.emplace_back(QPixmap(path));
    }
    return icons;
}

const QHash<QString, QPixmap>& UiPictures() {
    static const QHash<QString, QPixmap> pictures = [] {
        QHash<QString, QPixmap> loaded;
        for (const QLatin1StringView name : kUiPictureNames) {
            loaded.insert(name, QPixmap(u":/pictures/ui/%1.png"_s.arg(name)));
        }
        return loaded;
    }();
    return pictures;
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
    return UiPictures().value(name);
}
