// The station info popup: what plays now, shown above the compact view while the mouse rests on
// its change-station button. The playback side writes its two labels; they keep the last texts.
#pragma once

#include <QWidget>

class QLabel;

class TInfoF : public QWidget {
    Q_OBJECT
public:
    explicit TInfoF(QWidget* parent = nullptr);
    ~TInfoF() override;

    QLabel* Image1;               // the panel's background
    QLabel* lStationName;         // the station's name
    QLabel* lStationDiscreption;  // the title of what plays, up to two lines; the rest is cut off

    void FormCreate();
};
