#include "catalogue/Pictures.h"

#include "catalogue/RawPictures.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QLatin1StringView>
#include <QPainter>
#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStationImageCount = 40;
constexpr int kGroupImageCount = 23;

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
    // Each made at its first use from the pixels compiled in: nothing to decode.
    static QHash<QString, QPixmap> pictures;
    const auto found = pictures.constFind(name);
    if (found != pictures.constEnd()) {
        return *found;
    }
    QPixmap picture;
    const TRawPicture* end = kRawUiPictures + kRawUiPictureCount;
    const TRawPicture* raw = std::find_if(kRawUiPictures, end, [&name](const TRawPicture& p) {
        return QLatin1StringView(p.Name) == name;
    });
    if (raw != end) {
        // The image only points at the pixels, which live as long as the program.
        const QImage image(reinterpret_cast<const uchar*>(raw->Pixels), raw->Width, raw->Height,
                           raw->Width * static_cast<int>(sizeof(std::uint32_t)),
                           QImage::Format_ARGB32_Premultiplied);
        picture = QPixmap::fromImage(image);
    }
    pictures.insert(name, picture);
    return picture;
}
