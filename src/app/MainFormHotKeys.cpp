// The main window's handler of the global hot keys (settings/HotKeys.h): each id runs the command
// the tray menu or the volume controls run for it.
#include <QAction>
#include <QSlider>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "playback/Player.h"
#include "playback/RadioWork.h"
#include "settings/HotKeys.h"
#include "settings/SettingsForm.h"
#include "settings/SpinEdit.h"

namespace {

// The volume step of the settings, read at every press: a change counts at once, even in a
// settings window left with Cancel.
int VolumeStep() {
    return SettingsF != nullptr ? SettingsF->eChangeVolumeValue->value() : 10;
}

}  // namespace

void TForm1::WMHotKey(int id) {
    switch (static_cast<THotKeyId>(id)) {
        case THotKeyId::PlayPause:
            Player().PlayOrPause();
            break;
        case THotKeyId::ShowHide:
            N1Click();
            break;
        case THotKeyId::Mute:
            Mute->setChecked(!Mute->isChecked());
            MuteClick();
            break;
        case THotKeyId::RandomStation:
            PlayRandomStation(true);
            break;
        case THotKeyId::VolumeDown:
        case THotKeyId::VolumeUp: {
            const int step =
                id == static_cast<int>(THotKeyId::VolumeUp) ? VolumeStep() : -VolumeStep();
            // The slider keeps the position within its range, its change handler sets the
            // volume, and the compact slider follows while it shows.
            SetVolumePosition(TrackBar1->value() + step);
            break;
        }
        default:
            break;
    }
}
