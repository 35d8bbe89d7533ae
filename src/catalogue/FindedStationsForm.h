// The search results window: the stations whose names match the search, to play them or to add
// them to the favourites. Shown without blocking the main window; a snapshot that each search
// refills.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <vector>

class TsListView;
struct TListItem;

class TFindedStationsF : public QWidget {
    Q_OBJECT
public:
    explicit TFindedStationsF(QWidget* parent = nullptr);
    ~TFindedStationsF() override;

    TsListView* sListView1;  // the results
    QPushButton* Button1;    // close
    QPushButton* Button2;    // add to the favourites

    // Replaces the results.
    void SetResults(std::vector<TListItem> results);
    // Shows the window (centred on the screen the first time) and brings it forward.
    void ShowResults();

    void Button1Click();
    void Button2Click();
    void sListView1DblClick();

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool placed_ = false;
};
