#include "views/InfoForm.h"

#include <QLabel>

#include "app/Forms.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

TInfoF::TInfoF(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(u"InfoF"_s);
    setWindowTitle(u"Информация о радиостанции"_s);
    setFixedSize(209, 56);

    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(0, 0, 209, 56);
    Image1->setAutoFillBackground(true);

    lStationName = new QLabel(this);
    lStationName->setObjectName(u"lStationName"_s);
    lStationName->setGeometry(8, 4, 193, 14);
    lStationName->setTextFormat(Qt::PlainText);
    QFont bold = lStationName->font();
    bold.setBold(true);
    lStationName->setFont(bold);

    lStationDiscreption = new QLabel(this);
    lStationDiscreption->setObjectName(u"lStationDiscreption"_s);
    lStationDiscreption->setGeometry(8, 22, 193, 28);
    lStationDiscreption->setTextFormat(Qt::PlainText);
    lStationDiscreption->setWordWrap(true);

    InfoF = this;
    FormCreate();
}

TInfoF::~TInfoF() {
    InfoF = nullptr;
}

void TInfoF::FormCreate() {
    lStationName->setText(ProductName);
    lStationDiscreption->setText(ProductVersion + u" Build "_s + QString::number(BuildNumber));
}
