// The tray menu's check item "Записывать" (off at each start): while it is on, what the playing
// station sends is written to ~/Music/Volnar/<station>/ (the desktop's music folder) by the
// program's stream recorder, a new file at each title. A recording that fails unticks the item
// and says why in one notification; playback goes on. UI thread only.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;

class TRecordingMenu : public QObject {
    Q_OBJECT
public:
    // Adds the item to trayMenu before `before`.
    TRecordingMenu(QMenu& trayMenu, QAction* before, QObject* parent);
    ~TRecordingMenu() override;

    // The folder the station folders go into.
    static QString RecordingFolder();

private:
    void Toggled(bool on);
    void Failed(const QString& message);

    QAction* item_;
};
