#include "views/InfoForm.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "app/Forms.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

// The panel's background: a light card with a thin frame, in the compact view's colours.
QPixmap PanelPicture(QSize size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0.0, QColor(0xfb, 0xfc, 0xfd));
    fill.setColorAt(1.0, QColor(0xe4, 0xe8, 0xed));
    painter.fillRect(picture.rect(), fill);
    painter.setPen(QColor(0x3a, 0x40, 0x49));
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect place) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    // Station names and titles come from the streams: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    // A text taller than the label keeps its beginning and loses what falls below the bottom.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette dark = label->palette();
    dark.setColor(QPalette::WindowText, QColor(0x1d, 0x21, 0x26));
    label->setPalette(dark);
    return label;
}

}  // namespace

TInfoF::TInfoF(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(u"InfoF"_s);
    setWindowTitle(u"Информация о радиостанции"_s);
    setFixedSize(209, 56);
    // A popup under the pointer's way must not take the focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Two lines of the title must fit the 28 pixels of their label.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(0, 0, 209, 56);
    Image1->setPixmap(PanelPicture(Image1->size()));

    lStationName = MakeLabel(this, "lStationName", QRect(8, 4, 193, 14));
    QFont bold = lStationName->font();
    bold.setPixelSize(12);
    bold.setBold(true);
    lStationName->setFont(bold);

    lStationDiscreption = MakeLabel(this, "lStationDiscreption", QRect(8, 22, 193, 28));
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
