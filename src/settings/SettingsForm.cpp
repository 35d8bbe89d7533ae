/*
 * Builds the modal settings dialog. Its first tab holds the check boxes, two captioned spin edits,
 * a help link and the OK and Cancel buttons; TExtraSettingsPage is the second tab. The constructor
 * publishes the dialog through SettingsF, which the settings and notification code read, and the
 * destructor saves the settings before clearing it. Each show made by the program runs FormShow,
 * which copies the view's connect timeout into the spin edit in seconds and centres the dialog.
 * sButton2 writes the timeout back in milliseconds and saves, while sButton1 only closes, and
 * toggling chGroupStations switches the view's group view at once.
 */
#include "settings/SettingsForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Forms.h"
#include "settings/ExtraSettingsPage.h"
#include "settings/Settings.h"
#include "settings/SettingsView.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

// The text shown by sWebLabel1Click, its lines joined with CRLF; each empty QString gives a blank
// line between two entries.
const QString CommandLineHelpText =
    QStringList{
        u"Параметры командной строки:"_s,
        QString(),
        u"-dx"_s,
        u"  В качестве плеера для воспроизведения радио будет использоватся DXAudio"_s,
        QString(),
        u"-wmp"_s,
        u"  В качестве плеера для воспроизведения радио будет использоватся Windows Media Player, "
        u"используется по умолчанию (рекомендуется)"_s,
        QString(),
        u"-play"_s,
        u"  При запуске воспроизводится выбранная радиостанция из списка, пример: -play \"Europa Plus\""_s,
        QString(),
        u"-tray"_s,
        u"  При запуске программа сворачивается в трей"_s,
        QString(),
        u"-noicons"_s,
        u"  Радиостанции будет отображаться обычным списком, без группировки и иконок"_s,
        QString(),
        u"-fav"_s,
        u"  При запуске отображать список \"Избранное\""_s,
    }
        .join(u"\r\n"_s);

namespace {

// The designed size is the least the dialog takes; the layout grows it until every caption is
// whole in the desktop's font.
constexpr QSize kDesignedSize(387, 274);

// Each control is at least its designed size, and as large as its caption needs.
void KeepDesignedSize(QWidget* control, QSize designed) {
    // The larger of the two sizes in each dimension is kept: a caption that needs 280 pixels in a
    // designed 253 by 20 place gets a minimum of 280 by 20, while a short caption keeps the
    // designed size.
    control->setMinimumSize(control->minimumSizeHint().expandedTo(designed));
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    // Every check box starts ticked; LoadSettings overwrites them from settings.ini, and without
    // that file they stay ticked, which matches what Show in the notification code assumes before
    // the dialog exists.
    box->setChecked(true);
    // Only the designed place's size is used; the layout decides where the control goes.
    KeepDesignedSize(box, place.size());
    return box;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    KeepDesignedSize(label, place.size());
    return label;
}

}  // namespace

// view_ is a reference, so the view must still exist whenever FormShow or a button slot of this
// dialog runs.
TSettingsF::TSettingsF(ISettingsView& view, QWidget* parent) : QDialog(parent), view_(view) {
    setObjectName(u"SettingsF"_s);
    setWindowTitle(u"Настройки"_s);
    setModal(true);

    chFBHotKeys = MakeCheckBox(this, "chFBHotKeys", u"Принудительное назначение горячих клавиш"_s,
                               QRect(24, 40, 253, 20));
    chShowBalloons =
        MakeCheckBox(this, "chShowBalloons", u"Отображать уведомления возле системного трея"_s,
                     QRect(24, 14, 273, 20));
    chCheckUpdates = MakeCheckBox(this, "chCheckUpdates",
                                  u"Проверять обновления программы при первом воспроизведении"_s,
                                  QRect(24, 66, 348, 20));
    chDownloadStations =
        MakeCheckBox(this, "chDownloadStations",
                     u"Загружать список радиостанций при каждом запуске"_s, QRect(24, 92, 293, 20));

    sButton1 = new QPushButton(u"Отмена"_s, this);
    sButton1->setObjectName(u"sButton1"_s);
    KeepDesignedSize(sButton1, QSize(75, 25));
    // Only sButton2 is the default button, so Enter presses it even while sButton1 has the focus.
    sButton1->setAutoDefault(false);

    // The auto-removal interval is edited in seconds; FormShow and sButton2Click convert it to and
    // from the view's milliseconds.
    eAutoHideInterval = new TsSpinEdit(this, 0, 1000, 10);
    eAutoHideInterval->setObjectName(u"eAutoHideInterval"_s);
    eAutoHideInterval->setMinimumSize(49, 21);

    sButton2 = new QPushButton(u"OK"_s, this);
    sButton2->setObjectName(u"sButton2"_s);
    KeepDesignedSize(sButton2, QSize(75, 25));
    sButton2->setDefault(true);

    chSaveVolume =
        MakeCheckBox(this, "chSaveVolume", u"Запоминать уровень громкости воспроизведения"_s,
                     QRect(24, 143, 272, 20));

    eChangeVolumeValue = new TsSpinEdit(this, 1, 100, 10);
    eChangeVolumeValue->setObjectName(u"eChangeVolumeValue"_s);
    eChangeVolumeValue->setMinimumSize(49, 21);

    chGroupStations =
        MakeCheckBox(this, "chGroupStations", u"Группировать радиостанции по странам"_s,
                     QRect(24, 208, 233, 17));

    sLabel4 =
        MakeLabel(this, "sLabel4", u"Автоудаление радиостанции после:"_s, QRect(24, 120, 216, 17));
    sLabel4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sLabel4->setBuddy(eAutoHideInterval);
    sLabel1 = MakeLabel(this, "sLabel1", u"секунд простоя"_s, QRect(299, 120, 84, 17));
    sLabel2 = MakeLabel(this, "sLabel2",
                        u"Изменение громкости с помощью горячих клавиш (Ctrl+Shift+Num+/-) на:"_s,
                        QRect(34, 167, 206, 26));
    // A caption in lines of at least the designed width, high enough for all of them.
    sLabel2->setWordWrap(true);
    // The height the caption needs when wrapped at 206 pixels; the 100000-pixel-tall rectangle
    // leaves the height unbounded, and the minimum below is that height or the designed 26,
    // whichever is larger.
    const int wrapped = sLabel2->fontMetrics()
                            .boundingRect(QRect(0, 0, 206, 100000), Qt::TextWordWrap,
                                          sLabel2->text())
                            .height();
    sLabel2->setMinimumSize(206, std::max(26, wrapped));
    sLabel2->setBuddy(eChangeVolumeValue);
    sLabel3 = MakeLabel(this, "sLabel3", u"делений"_s, QRect(299, 170, 84, 17));

    // Screen readers announce a spin edit by the caption beside it.
    eAutoHideInterval->setAccessibleName(sLabel4->text() + u' ' + sLabel1->text());
    eChangeVolumeValue->setAccessibleName(sLabel2->text() + u' ' + sLabel3->text());

    sBevel1 = new QFrame(this);
    sBevel1->setObjectName(u"sBevel1"_s);
    sBevel1->setFrameShape(QFrame::HLine);
    sBevel1->setFrameShadow(QFrame::Sunken);


    // A label made to look like a link: underlined, blue, with a hand cursor, and reachable by Tab
    // through StrongFocus; its clicked signal opens the help box.
    sWebLabel1 = new TClickLabel(this);
    sWebLabel1->setObjectName(u"sWebLabel1"_s);
    sWebLabel1->setText(u"Параметры командной строки"_s);
    sWebLabel1->setTextFormat(Qt::PlainText);
    QFont linkFont = sWebLabel1->font();
    linkFont.setUnderline(true);
    sWebLabel1->setFont(linkFont);
    QPalette linkPalette = sWebLabel1->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    sWebLabel1->setPalette(linkPalette);
    sWebLabel1->setCursor(Qt::PointingHandCursor);
    sWebLabel1->setFocusPolicy(Qt::StrongFocus);

    // The designed places, top to bottom: the check boxes at 24 pixels from the left, the two
    // captioned spin edits, the bevel across the dialog, the link and the buttons under it.
    auto* grid = new QGridLayout;
    // The left margin of 24 and top margin of 14 put the first row at chShowBalloons's designed
    // place (24, 14).
    grid->setContentsMargins(24, 14, 14, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Rows follow the designed vertical places, so chShowBalloons at y 14 comes before chFBHotKeys
    // at y 40 although chFBHotKeys is created first; each check box spans all three columns.
    grid->addWidget(chShowBalloons, 0, 0, 1, 3);
    grid->addWidget(chFBHotKeys, 1, 0, 1, 3);
    grid->addWidget(chCheckUpdates, 2, 0, 1, 3);
    grid->addWidget(chDownloadStations, 3, 0, 1, 3);
    grid->addWidget(sLabel4, 4, 0);
    grid->addWidget(eAutoHideInterval, 4, 1);
    grid->addWidget(sLabel1, 4, 2);
    grid->addWidget(chSaveVolume, 5, 0, 1, 3);
    grid->addWidget(sLabel2, 6, 0);
    grid->addWidget(eChangeVolumeValue, 6, 1);
    grid->addWidget(sLabel3, 6, 2);
    grid->addWidget(chGroupStations, 7, 0, 1, 3);
    // Only the third column, with the unit captions, takes spare width, so the captions and spin
    // edits stay packed at the left.
    grid->setColumnStretch(2, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(24, 0, 15, 8);
    bottom->addWidget(sWebLabel1);
    bottom->addStretch(1);
    bottom->addWidget(sButton2);
    bottom->addWidget(sButton1);

    // The designed controls are the first page; the second holds the extras.
    auto* general = new QWidget;
    general->setObjectName(u"GeneralSettingsPage"_s);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->setContentsMargins(0, 0, 0, 0);
    generalLayout->addLayout(grid);
    generalLayout->addStretch(1);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(u"SettingsPages"_s);
    pages->addTab(general, u"Основные"_s);
    // Created without a parent; addTab reparents the page to the tab widget, which owns it from
    // then on.
    auto* extra = new TExtraSettingsPage;
    pages->addTab(extra, u"Дополнительно"_s);

    auto* dialog = new QVBoxLayout(this);
    dialog->setContentsMargins(0, 0, 0, 0);
    dialog->addWidget(pages, 1);
    auto* bevel = new QHBoxLayout;
    bevel->setContentsMargins(8, 0, 8, 0);
    bevel->addWidget(sBevel1);
    dialog->addLayout(bevel);
    dialog->addLayout(bottom);
    // The minimum is the layout's minimum or the designed 387 by 274, whichever is larger in each
    // dimension, and the dialog opens at exactly that size.
    setMinimumSize(dialog->minimumSize().expandedTo(kDesignedSize));
    resize(minimumSize());

    // The Tab order is the order the controls were created, not their rows: chFBHotKeys before
    // chShowBalloons, and the two buttons interleaved between the spin edits. It ends by passing
    // focus on to the extra page's first control.
    QWidget::setTabOrder(chFBHotKeys, chShowBalloons);
    QWidget::setTabOrder(chShowBalloons, chCheckUpdates);
    QWidget::setTabOrder(chCheckUpdates, chDownloadStations);
    QWidget::setTabOrder(chDownloadStations, sButton1);
    QWidget::setTabOrder(sButton1, eAutoHideInterval);
    QWidget::setTabOrder(eAutoHideInterval, sButton2);
    QWidget::setTabOrder(sButton2, chSaveVolume);
    QWidget::setTabOrder(chSaveVolume, eChangeVolumeValue);
    QWidget::setTabOrder(eChangeVolumeValue, chGroupStations);
    QWidget::setTabOrder(chGroupStations, sWebLabel1);
    QWidget::setTabOrder(sWebLabel1, extra->chNotifyTitles);

    connect(sButton1, &QPushButton::clicked, this, &TSettingsF::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TSettingsF::sButton2Click);
    // A change made by the program (loading the settings) acts like a click as well.
    connect(chGroupStations, &QCheckBox::toggled, this, &TSettingsF::chGroupStationsClick);
    connect(sWebLabel1, &TClickLabel::clicked, this, &TSettingsF::sWebLabel1Click);

    // Set only after every control exists, because the settings and notification code reach the
    // controls through SettingsF.
    SettingsF = this;
}

TSettingsF::~TSettingsF() {
    // Saving comes before SettingsF is cleared, because SaveSettings returns at once while
    // SettingsF is null.
    SaveSettings();
    SettingsF = nullptr;
}

void TSettingsF::showEvent(QShowEvent* event) {
    // Only shows made by the program refresh and centre the dialog; a spontaneous show from the
    // window system leaves the current values and place as they are.
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

void TSettingsF::FormShow() {
    // Integer division: a timeout of 10500 ms shows as 10 seconds, and pressing sButton2 then
    // stores 10000.
    eAutoHideInterval->setValue(view_.ConnectTimeout() / 1000);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame geometry includes the window decoration, so the whole frame is centred on the
        // primary screen's full geometry.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

void TSettingsF::sButton1Click() {
    reject();
}

void TSettingsF::sButton2Click() {
    // The view gets the new timeout before saving, because SaveSettings reads the timeout from the
    // active settings view and not from this spin edit.
    view_.SetConnectTimeout(eAutoHideInterval->value() * 1000);
    SaveSettings();
    accept();
}

void TSettingsF::chGroupStationsClick() {
    view_.SetStationGroupView(chGroupStations->isChecked());
}

void TSettingsF::sWebLabel1Click() {
    // Owned by the dialog and shown as plain text; exec returns only once the box is closed.
    QMessageBox box(QMessageBox::NoIcon, ProductName, CommandLineHelpText, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
