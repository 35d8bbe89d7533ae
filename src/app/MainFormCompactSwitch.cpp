// The main window's switch to the compact view (its button Image3, the "-tray" start option and a
// tray click before anything has played). The way back is the compact view's Image6Click.
#include <QMetaObject>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "views/CompactForm.h"

void TForm1::Image3Click() {
    if (CompactF == nullptr) {
        return;
    }
    // Already in the compact view (a second tray click): its slider holds the volume in use,
    // which the main slider's older position must not overwrite.
    if (CompactF->isVisible()) {
        CompactF->raise();
        return;
    }
    if (isHideToTray) {
        // The "-tray" start runs inside this window's first showing, which puts the window on
        // screen after its show handler returns: a hide issued now would leave a mapped window
        // that Qt takes for hidden. Hidden right after the showing instead.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isHideToTray) {
                    hide();
                    isHideToTray = false;
                }
            },
            Qt::QueuedConnection);
    } else {
        hide();
    }
    CompactF->TakeVolumeFrom(*TrackBar1);
    CompactF->show();
    CompactF->raise();
}
