#include "views/CompactForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "app/Forms.h"
#include "catalogue/Pictures.h"
#include "playback/RadioWork.h"
#include "settings/Vars.h"
#include "views/InfoForm.h"
#include "views/WindowRegion.h"

using namespace Qt::StringLiterals;

namespace {

// The strip sits this far above the bottom edge of the screen, clear of a bottom panel.
constexpr int kBottomMargin = 26;
// The popup overlaps the window's transparent top by this much, so that it ends just above the
// visible strip (which begins 15 pixels below the window's top).
constexpr int kInfoOverlap = 12;

TImageButton* MakeButton(QWidget* parent, const char* name, const QString& hint, QRect place) {
    auto* button = new TImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetHint(hint);
    button->setGeometry(place);
    // A press the button does not take (the right button) must not start a drag either.
    button->setAttribute(Qt::WA_NoMousePropagation);
    return button;
}

const QColor kStripEdge(0x1d, 0x21, 0x26);

// The strip's background: a dark bar, lighter at the top, with a thin edge. The window's region
// rounds its ends.
QPixmap StripPicture(QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0.0, QColor(0x5a, 0x63, 0x70));
    fill.setColorAt(0.5, QColor(0x3a, 0x40, 0x49));
    fill.setColorAt(1.0, QColor(0x2b, 0x30, 0x37));
    painter.fillRect(picture.rect(), fill);
    painter.setPen(kStripEdge);
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

}  // namespace

int VolumePercent(int position, int minimum, int maximum) {
    const qint64 range = qint64(maximum) - minimum;
    // An empty range has only its one position, the loudest the slider offers.
    if (range <= 0) {
        return 100;
    }
    const qint64 offset = std::clamp(qint64(position) - minimum, qint64(0), range);
    return static_cast<int>(offset * 100 / range);
}

TCompactF::TCompactF(ICompactHost& host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), host_(host) {
    setObjectName(u"CompactF"_s);
    setWindowTitle(ProductName);
    setFixedSize(220, 63);
    setCursor(Qt::SizeAllCursor);
    // Inside the region the window's own background shows only along the strip's last column and
    // row; it takes the strip's edge colour.
    QPalette edge = palette();
    edge.setColor(QPalette::Window, kStripEdge);
    setPalette(edge);
    // The first movement over the strip matters even without a button held ("-tray").
    setMouseTracking(true);

    iPlay = UiPicture(u"play"_s);
    iPause = UiPicture(u"pause"_s);
    iv100 = UiPicture(u"volume100"_s);
    iv70 = UiPicture(u"volume70"_s);
    iv35 = UiPicture(u"volume35"_s);
    iv0 = UiPicture(u"volume0"_s);

    Image2 = new QLabel(this);
    Image2->setObjectName(u"Image2"_s);
    Image2->setGeometry(1, 15, 209, 27);
    Image2->setPixmap(StripPicture(Image2->size()));
    // A label passes the mouse on to the window, which drags itself.
    Image2->setMouseTracking(true);

    ImagePlayAndPause =
        MakeButton(this, "ImagePlayAndPause", u"Воспроизвести"_s, QRect(8, 20, 16, 16));
    Image7 = MakeButton(this, "Image7", u"Сменить радиостанцию"_s, QRect(30, 20, 16, 16));
    Image7->SetPicture(UiPicture(u"random"_s));
    Image7->setMouseTracking(true);
    Image7->installEventFilter(this);
    imVolume = MakeButton(this, "imVolume", u"Отключить звук"_s, QRect(54, 20, 16, 16));
    imVolume->SetPicture(iv100);
    imVolume->SetHoverPicture(UiPicture(u"mute"_s));

    sTrackBar1 = new QSlider(Qt::Horizontal, this);
    sTrackBar1->setObjectName(u"sTrackBar1"_s);
    sTrackBar1->setGeometry(75, 21, 104, 15);
    sTrackBar1->setRange(0, 100);
    sTrackBar1->setValue(100);
    sTrackBar1->setAccessibleName(u"Громкость"_s);
    sTrackBar1->setCursor(Qt::ArrowCursor);
    sTrackBar1->setAttribute(Qt::WA_NoMousePropagation);

    Image6 = MakeButton(this, "Image6", u"Показать список радиостанций"_s, QRect(186, 20, 16, 16));
    Image6->SetPicture(UiPicture(u"close"_s));

    connect(ImagePlayAndPause, &TImageButton::clicked, this, &TCompactF::ImagePlayAndPauseClick);
    connect(Image7, &TImageButton::clicked, this, &TCompactF::Image7Click);
    connect(imVolume, &TImageButton::clicked, this, &TCompactF::imVolumeClick);
    connect(Image6, &TImageButton::clicked, this, &TCompactF::Image6Click);

    // A user's move (mouse, wheel, keyboard) reaches the slider as an action first, and the value
    // follows it at once; a position the program sets comes without one.
    connect(sTrackBar1, &QAbstractSlider::actionTriggered, this, [this](int /*action*/) {
        userMovesSlider_ = sTrackBar1->sliderPosition() != sTrackBar1->value();
    });
    connect(sTrackBar1, &QAbstractSlider::valueChanged, this, [this](int /*value*/) {
        if (std::exchange(userMovesSlider_, false)) {
            sTrackBar1Changed();
        }
    });

    CompactF = this;
    FormCreate();
}

TCompactF::~TCompactF() {
    CompactF = nullptr;
}

void TCompactF::FormCreate() {
    // The bottom right corner of the primary screen; the place is not kept between runs.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.right() + 1 - width(), area.bottom() + 1 - height() - kBottomMargin);
    }
    ImagePlayAndPause->SetPicture(iPlay);
}

void TCompactF::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TCompactF::FormShow() {
    CreateWindowsRegions(1, 1, this);
}

void TCompactF::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(event->button(), event->globalPosition().toPoint());
}

void TCompactF::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->globalPosition().toPoint());
}

void TCompactF::mouseReleaseEvent(QMouseEvent* /*event*/) {
    FormMouseUp();
}

void TCompactF::FormMouseDown(Qt::MouseButton /*button*/, QPoint globalPosition) {
    // Any button drags, the right one included.
    dragging_ = true;
    dragGrip_ = globalPosition - pos();
}

void TCompactF::FormMouseMove(QPoint globalPosition) {
    host_.FinishHideToTray();
    // The window follows the pointer's screen position: a grip taken in window coordinates would
    // lag whenever the window system has not yet reported the previous move.
    if (dragging_) {
        move(globalPosition - dragGrip_);
    }
}

void TCompactF::FormMouseUp() {
    dragging_ = false;
}

void TCompactF::ImagePlayAndPauseClick() {
    if (IsPlaying()) {
        PausePlayback();
    } else {
        ResumePlayback();
    }
}

void TCompactF::Image7Click() {
    PlayRandomStation(false);
}

bool TCompactF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image7) {
        if (event->type() == QEvent::MouseMove) {
            Image7MouseMove();
        } else if (event->type() == QEvent::Leave) {
            Image7MouseLeave();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCompactF::Image7MouseMove() {
    if (InfoF == nullptr) {
        return;
    }
    // Above this window, wherever it has been dragged, ending just above the visible strip.
    InfoF->move(x(), y() - InfoF->height() + kInfoOverlap);
    if (IsPlaying()) {
        UpdateNowPlaying();
    }
    InfoF->show();
    InfoF->raise();
}

void TCompactF::Image7MouseLeave() {
    if (InfoF != nullptr) {
        InfoF->hide();
    }
}

void TCompactF::imVolumeClick() {
    host_.ToggleMute();
}

void TCompactF::sTrackBar1Changed() {
    host_.CompactVolumeChanged(sTrackBar1);
    const int p = VolumePercent(sTrackBar1->value(), sTrackBar1->minimum(), sTrackBar1->maximum());
    sTrackBar1->setToolTip(u"Гроскость "_s + QString::number(p) + u'%');
    if (p > 70) {
        imVolume->SetPicture(iv100);
    } else if (p > 35) {
        imVolume->SetPicture(iv70);
    } else if (p > 0) {
        imVolume->SetPicture(iv35);
    } else {
        imVolume->SetPicture(iv0);
    }
}

void TCompactF::Image6Click() {
    // The main slider's own change handler hands the position to the engine.
    host_.SetVolumePosition(sTrackBar1->value());
    host_.ShowMainWindow();
    hide();
}

void TCompactF::TakeVolumeFrom(const QSlider& mainSlider) {
    sTrackBar1->setRange(mainSlider.minimum(), mainSlider.maximum());
    sTrackBar1->setValue(mainSlider.value());
}
