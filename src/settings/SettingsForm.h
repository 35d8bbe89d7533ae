// The settings dialog. Its controls are where the options live while the program runs: other
// windows read them at the moment they need a value, and a change acts at once, whether the
// dialog is then left with OK or with Cancel.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "app/ClickLabel.h"
#include "settings/SpinEdit.h"
#include "settings/WebLinks.h"

class ISettingsView;

// The command-line help of the dialog's link, lines joined by CR LF.
extern const QString CommandLineHelpText;

class TSettingsF : public QDialog {
    Q_OBJECT
public:
    // view: the main window, which outlives the dialog.
    explicit TSettingsF(ISettingsView& view, QWidget* parent = nullptr);
    // Saves the settings: at program end this runs while the main window still exists.
    ~TSettingsF() override;

    // In tab order.
    QCheckBox* chFBHotKeys;
    QCheckBox* chShowBalloons;
    QCheckBox* chCheckUpdates;
    QCheckBox* chDownloadStations;
    QPushButton* sButton1;  // Cancel
    TsSpinEdit* eAutoHideInterval;
    QPushButton* sButton2;  // OK
    QCheckBox* chSaveVolume;
    TsSpinEdit* eChangeVolumeValue;
    QCheckBox* chGroupStations;

    QLabel* sLabel4;  // the caption left of eAutoHideInterval
    QLabel* sLabel1;
    QLabel* sLabel2;
    QLabel* sLabel3;
    QFrame* sBevel1;
    TClickLabel* sWebLabel1;

    // Base addresses of the update server and of the status line's metadata endpoint
    // (for example http://127.0.0.1:8080). No control edits them; they live here beside the
    // other options and go to the file with them.
    QString UpdateHost;
    QString MetadataHost;
    // The update server's public key (base64 Ed25519); without it no update file is run.
    QString UpdatePublicKey;
    // The open station directory that fills the station list when no update server is set: its
    // base address (empty: not used), the stations taken per country group, and whether a
    // started station is reported to it.
    QString DirectoryHost;
    int DirectoryPerCountry = 40;
    bool DirectoryClicks = true;
    // The help menu's addresses and the About box's contact lines, kept the same way.
    TWebLinks Links;

    void sButton1Click();
    void sButton2Click();
    void chGroupStationsClick();
    void sWebLabel1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    ISettingsView& view_;
};
