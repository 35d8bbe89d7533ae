// The compact view: a small always-on-top strip with the basic player controls that replaces the
// main window while the user wants only those. Its change-station button shows the station info
// popup while the mouse rests on it. UI thread only.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSlider>
#include <QWidget>

#include "app/ImageButton.h"
#include "views/CompactHost.h"

class QLabel;

class TCompactF : public QWidget {
    Q_OBJECT
public:
    // host: the main window, which outlives this one.
    explicit TCompactF(ICompactHost& host, QWidget* parent = nullptr);
    ~TCompactF() override;

    QLabel* Image2;                   // the strip's background; dragging it moves the window
    TImageButton* ImagePlayAndPause;  // play or pause
    TImageButton* Image7;             // random station; hovering shows the station info popup
    TImageButton* imVolume;           // mute; its picture shows the volume level
    QSlider* sTrackBar1;              // volume; its change handler runs for the user's moves only
    TImageButton* Image6;             // back to the main window

    // The faces of ImagePlayAndPause, which the playback operations switch between.
    QPixmap iPlay;
    QPixmap iPause;
    // The volume levels imVolume shows: above 70 %, above 35 %, above 0 % and 0 %.
    QPixmap iv100;
    QPixmap iv70;
    QPixmap iv35;
    QPixmap iv0;

    void FormCreate();
    void FormShow();
    void FormMouseDown(Qt::MouseButton button, QPoint globalPosition);
    void FormMouseMove(QPoint globalPosition);
    void FormMouseUp();
    void ImagePlayAndPauseClick();
    void Image7Click();
    void Image7MouseMove();
    void Image7MouseLeave();
    void imVolumeClick();
    void sTrackBar1Changed();
    void Image6Click();

    // Takes the range and the position of the main volume slider. In the pipeline mode its range
    // is -5000..0 (attenuation), and the compact slider must hand the engine values of that scale.
    void TakeVolumeFrom(const QSlider& mainSlider);

    bool Dragging() const { return dragging_; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ICompactHost& host_;
    bool dragging_ = false;
    // Where the pointer held the window when the drag began, from the window's top left corner.
    QPoint dragGrip_;
    // Set by a user's action on the slider that is about to change its value: the value change
    // that follows is the user's, every other one the program's.
    bool userMovesSlider_ = false;
};

// The volume level in percent of a slider's range, truncated toward zero and computed exactly:
// position 53 of 0..100 gives 53, 1 of 0..3 gives 33, -2500 of -5000..0 gives 50.
int VolumePercent(int position, int minimum, int maximum);
