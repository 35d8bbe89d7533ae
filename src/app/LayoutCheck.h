// The windows' own check that every caption they show is whole: what the dialog-fit tests assert,
// and what the program reports of each window it shows when VOLNAR_CHECK_LAYOUT is set (a run at
// another scale factor or font can then be judged from outside).
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Whether some of the control's caption does not show at the control's size. Buttons, check
// boxes, labels and line edits are looked at; other controls have no caption to cut.
bool CaptionCut(const QWidget& control);

// The captioned controls showing in the window (on a dialog's current page only), each judged: a
// caption cut, a control outside the window, two controls overlapping. Empty when all is well;
// checked (when given) receives how many controls were looked at.
QStringList LayoutFaults(QWidget& window, qsizetype* checked = nullptr);

// With VOLNAR_CHECK_LAYOUT set, every top-level window is checked once it has been laid out
// after each showing, and a line goes to the standard error:
//   layout-check: <object name>: <n> captions whole
//   layout-check: <object name>: FAULT <what>
// Without it, nothing is installed. Call once, after the application object exists.
void InstallLayoutCheckReport();
