// The settings dialog's second page, "Дополнительно": the options beyond the original ones
// (section [Extra] of "settings.ini"). Like the first page's, its controls are where the options
// live while the program runs. The dialog adds it as its second page.
#pragma once

#include <QCheckBox>
#include <QString>
#include <QWidget>

#include "settings/SpinEdit.h"

class TExtraSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultHistorySize = 200;
    static constexpr int MaxHistorySize = 10000;

    explicit TExtraSettingsPage(QWidget* parent = nullptr);
    ~TExtraSettingsPage() override;

    QCheckBox* chNotifyTitles;       // a notification at each new song
    TsSpinEdit* eHistorySize;        // songs kept in "History.dat"; 0 keeps none
    QCheckBox* chResumeLastStation;  // the station of the last run starts at the next start

    // The station that was on when the program last ended; no control shows it.
    QString LastStation;
};

// The page while the settings dialog exists, nullptr otherwise (the defaults then hold).
inline TExtraSettingsPage* ExtraSettings = nullptr;

bool NotifyTitlesOn();
int HistorySizeSetting();
bool ResumeLastStationOn();
