// The window "История": the songs heard, newest first, each with its time and station. A
// double-click copies the song ("artist - title", as the station announced it) to the clipboard;
// "Очистить" empties the history.
#pragma once

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TSongHistory;

class THistoryF : public QDialog {
    Q_OBJECT
public:
    // history outlives the window.
    explicit THistoryF(TSongHistory& history, QWidget* parent = nullptr);

    QListWidget* lvHistory;
    QPushButton* bClear;  // "Очистить"
    QPushButton* bClose;  // "Закрыть"

    // Shows the history as it is now.
    void Refresh();

private:
    void ItemDoubleClicked(QListWidgetItem* item);
    void ClearClick();

    TSongHistory& history_;
};
