#include "views/CompactForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "app/Forms.h"
#include "catalogue/Pictures.h"

using namespace Qt::StringLiterals;

namespace {

TImageButton* MakeButton(QWidget* parent, const char* name, const QString& hint,
                         const QString& picture, QRect place) {
    auto* button = new TImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetHint(hint);
    button->SetPicture(UiPicture(picture));
    button->setGeometry(place);
    return button;
}

}  // namespace

TCompactF::TCompactF(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(u"CompactF"_s);
    setWindowTitle(u"CompactF"_s);
    setFixedSize(220, 63);
    setCursor(Qt::SizeAllCursor);

    Image2 = new QLabel(this);
    Image2->setObjectName(u"Image2"_s);
    Image2->setGeometry(1, 15, 209, 27);
    Image2->setAutoFillBackground(true);

    ImagePlayAndPause =
        MakeButton(this, "ImagePlayAndPause", u"Воспроизвести"_s, u"play"_s, QRect(8, 20, 16, 16));
    Image7 =
        MakeButton(this, "Image7", u"Сменить радиостанцию"_s, u"random"_s, QRect(30, 20, 16, 16));
    imVolume =
        MakeButton(this, "imVolume", u"Отключить звук"_s, u"volume100"_s, QRect(54, 20, 16, 16));

    sTrackBar1 = new QSlider(Qt::Horizontal, this);
    sTrackBar1->setObjectName(u"sTrackBar1"_s);
    sTrackBar1->setGeometry(75, 21, 104, 15);
    sTrackBar1->setRange(0, 100);
    sTrackBar1->setValue(100);
    sTrackBar1->setAccessibleName(u"Громкость"_s);

    Image6 = MakeButton(this, "Image6", u"Показать список радиостанций"_s, u"close"_s,
                        QRect(186, 20, 16, 16));

    CompactF = this;
    FormCreate();
}

TCompactF::~TCompactF() {
    CompactF = nullptr;
}

void TCompactF::FormCreate() {
    // The bottom right corner of the primary screen, 26 pixels above its bottom edge.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.right() + 1 - width(), area.bottom() + 1 - height() - 26);
    }
    ImagePlayAndPause->SetPicture(UiPicture(u"play"_s));
}
