#include "app/MainFormVolume.h"

#include <QEvent>
#include <QMouseEvent>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "settings/Vars.h"
#include "views/CompactForm.h"

using namespace Qt::StringLiterals;

namespace {

// Reports the release of a mouse button over the slider, wherever the press went (the thumb,
// the groove).
class TMouseUpFilter : public QObject {
public:
    explicit TMouseUpFilter(TForm1& form) : QObject(form.TrackBar1), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            form_.TrackBar1MouseUp();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1& form_;
};

}  // namespace

void ConnectVolumeControls(TForm1& form) {
    QSlider* slider = form.TrackBar1;
    QObject::connect(slider, &QSlider::valueChanged, &form,
                     [&form, slider] { form.TrackBar1Change(slider); });
    // The user's own moves (mouse, keyboard, wheel) come as actions; the program's do not.
    QObject::connect(slider, &QSlider::actionTriggered, &form,
                     [&form] { form.TrackBar1UserChange(); });
    slider->installEventFilter(new TMouseUpFilter(form));
    QObject::connect(form.Mute, &QAction::triggered, &form, [&form] { form.MuteClick(); });
    QObject::connect(form.Image6, &TImageButton::clicked, &form, [&form] { form.Image6Click(); });
}

void TForm1::TrackBar1Change(QSlider* sender) {
    const int value = sender->value();
    Player().Engine().SetVolume(value);
    if (VolumeChangeUnmutes) {
        Mute->setChecked(false);
    }
}

void TForm1::TrackBar1UserChange() {
    // An action is reported before the slider takes its new value; the position already has it.
    const qint64 position = TrackBar1->sliderPosition();
    const qint64 minimum = TrackBar1->minimum();
    const qint64 maximum = TrackBar1->maximum();
    qint64 percent = 0;
    if (maximum > 0) {
        percent = position * 100 / maximum;
    } else if (maximum > minimum) {
        // The attenuation scale ends at 0: the share of the way from the slider's minimum.
        percent = (position - minimum) * 100 / (maximum - minimum);
    }
    setWindowTitle(ProductName + u" :: Громкость "_s + QString::number(percent) + u'%');
}

void TForm1::TrackBar1MouseUp() {
    setWindowTitle(ProductName);
}

void TForm1::MuteClick() {
    VolumeChangeUnmutes = false;
    if (Mute->isChecked()) {
        VolumeBeforeMute = CompactF != nullptr && CompactF->isVisible()
                               ? CompactF->sTrackBar1->value()
                               : TrackBar1->value();
        TrackBar1->setValue(TrackBar1->minimum());
        // A slider already at its minimum reports no change, while the engine may still play at
        // the compact slider's level: the engine is told in any case.
        Player().Engine().SetVolume(TrackBar1->value());
        if (CompactF != nullptr) {
            CompactF->sTrackBar1->setValue(CompactF->sTrackBar1->minimum());
        }
    } else {
        TrackBar1->setValue(VolumeBeforeMute);
        Player().Engine().SetVolume(TrackBar1->value());
        if (CompactF != nullptr) {
            CompactF->sTrackBar1->setValue(TrackBar1->value());
        }
    }
    VolumeChangeUnmutes = true;
}

void TForm1::Image6Click() {
    Mute->setChecked(!Mute->isChecked());
    MuteClick();
}
