#include "catalogue/FindedStationsForm.h"

#include "app/Forms.h"
#include "catalogue/Pictures.h"
#include "catalogue/StationListView.h"

using namespace Qt::StringLiterals;

TFindedStationsF::TFindedStationsF(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(u"FindedStationsF"_s);
    setWindowTitle(u"Найденые радиостанции"_s);
    resize(503, 340);

    sListView1 = new TsListView(this);
    sListView1->setObjectName(u"sListView1"_s);
    sListView1->SetLargeImages(&StationImages());
    sListView1->SetGroupView(false);

    Button1 = new QPushButton(u"Закрыть"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button2 = new QPushButton(u"Добавить в \"Избранное\""_s, this);
    Button2->setObjectName(u"Button2"_s);

    FindedStationsF = this;
}

TFindedStationsF::~TFindedStationsF() {
    FindedStationsF = nullptr;
}

void TFindedStationsF::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list fills the window above a 38-pixel strip that holds the two buttons.
    const int strip = 38;
    const int margin = 8;
    sListView1->setGeometry(margin, margin, width() - 2 * margin, height() - strip - margin);
    const int buttonTop = height() - strip + (strip - 25) / 2;
    Button1->setGeometry(width() - margin - 75, buttonTop, 75, 25);
    Button2->setGeometry(margin, buttonTop, 145, 25);
}
