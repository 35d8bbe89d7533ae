// The search results window: the stations whose names match the search, to play them or to add
// them to the favourites. Shown without blocking the main window.
#pragma once

#include <QPushButton>
#include <QWidget>

class TsListView;

class TFindedStationsF : public QWidget {
    Q_OBJECT
public:
    explicit TFindedStationsF(QWidget* parent = nullptr);
    ~TFindedStationsF() override;

    TsListView* sListView1;  // the results
    QPushButton* Button1;    // close
    QPushButton* Button2;    // add to the favourites

protected:
    void resizeEvent(QResizeEvent* event) override;
};
