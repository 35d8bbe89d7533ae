// The main window's side of the other parts' interfaces: the options the settings move
// (ISettingsView), the tray balloons of the notifications (INotificationTarget), the catalogue of
// the list commands (ICatalogueView) and what the compact view asks of the window it stands in for
// (ICompactHost). Each is a thin forward to the control or handler that holds the value.
#include <QAction>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/Player.h"
#include "views/CompactForm.h"

TSliderPosition TForm1::VolumePosition() const {
    return {TrackBar1->value(), TrackBar1->minimum(), TrackBar1->maximum()};
}

void TForm1::SetVolumePosition(int position) {
    TrackBar1->setValue(position);
    // The compact slider's thumb follows while it shows; its hint and picture follow the user's
    // own moves only.
    if (CompactF != nullptr && CompactF->isVisible()) {
        CompactF->sTrackBar1->setValue(TrackBar1->value());
    }
}

int TForm1::ConnectTimeout() const {
    return TimerAutoDelete->Interval();
}

void TForm1::SetConnectTimeout(int milliseconds) {
    TimerAutoDelete->SetInterval(milliseconds);
}

int TForm1::ReconnectAttempts() const {
    return Player_->ReconnectAttempts();
}

void TForm1::SetReconnectAttempts(int attempts) {
    Player().SetReconnectAttempts(attempts);
}

void TForm1::SetStationGroupView(bool on) {
    sListView1->SetGroupView(on);
}

// The client area's place, read and written alike: pos() and move() mean the frame's, which the
// window manager only knows once the window is shown, so a saved frame place restored as the
// client's would creep by the frame's size at every start.
QPoint TForm1::WindowPosition() const {
    return geometry().topLeft();
}

QSize TForm1::WindowSize() const {
    return size();
}

void TForm1::MoveWindow(QPoint position) {
    setGeometry(QRect(position, size()));
}

void TForm1::ResizeWindow(QSize size) {
    resize(size);
}

void TForm1::ShowBalloon(const QString& title, const QString& text,
                         QSystemTrayIcon::MessageIcon icon, int milliseconds) {
    JvTrayIcon1->showMessage(title, text, icon, milliseconds);
}

bool TForm1::HasTray() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::ShowStatusNotice(const QString& text, int milliseconds) {
    Panel1->ShowNotice(text, milliseconds);
}

QWidget* TForm1::MessageOwner() {
    return this;
}

TStationCatalogue& TForm1::StationCatalogue() {
    return *Catalogue;
}

void TForm1::CompactVolumeChanged(QSlider* sender) {
    TrackBar1Change(sender);
}

void TForm1::ToggleMute() {
    Mute->setChecked(!Mute->isChecked());
    MuteClick();
}

void TForm1::ShowMainWindow() {
    ShowProgram();
}

void TForm1::FinishHideToTray() {
    if (isHideToTray) {
        hide();
        isHideToTray = false;
    }
}
