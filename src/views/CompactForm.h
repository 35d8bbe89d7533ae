// The compact view: a small always-on-top strip with the basic player controls that replaces the
// main window while the user wants only those.
#pragma once

#include <QSlider>
#include <QWidget>

#include "app/ImageButton.h"

class QLabel;

class TCompactF : public QWidget {
    Q_OBJECT
public:
    explicit TCompactF(QWidget* parent = nullptr);
    ~TCompactF() override;

    QLabel* Image2;                   // the strip's background
    TImageButton* ImagePlayAndPause;  // play or pause
    TImageButton* Image7;             // random station
    TImageButton* imVolume;           // mute; its picture shows the volume level
    QSlider* sTrackBar1;              // volume, 0..maximum
    TImageButton* Image6;             // back to the main window

    void FormCreate();
};
