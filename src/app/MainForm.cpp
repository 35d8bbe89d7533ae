#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/CommandLine.h"
#include "app/ErrorReport.h"
#include "app/Forms.h"
#include "app/PlayIndicators.h"
#include "app/ProgramState.h"
#include "app/StartupTimes.h"
#include "app/TitleFeatures.h"
#include "app/TrayClicks.h"
#include "catalogue/Favorites.h"
#include "catalogue/Pictures.h"
#include "catalogue/StationListUpdate.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationSearch.h"
#include "catalogue/StationWork.h"
#include "platform/net/Download.h"
#include "platform/net/LiveWait.h"
#include "platform/os/ProgramFolder.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/PipelineModule.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "settings/HotKeys.h"
#include "settings/Notifications.h"
#include "settings/Settings.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateState.h"
#include "settings/Vars.h"
#include "views/CompactForm.h"

using namespace Qt::StringLiterals;

namespace {

const QString kHideCaption = u"Скрыть Volnar"_s;
const QString kShowCaption = u"Показать Volnar"_s;
const QString kAddToFavoritesHint = u"Добавить радиостанцию в избранное"_s;
const QString kRemoveFromFavoritesHint = u"Удалить радиостанцию из избранного"_s;

// The status line's request: a metadata endpoint of a streaming server.
const QString kMetadataPathAndQuery =
    u"/admin/metadata?mode=updinfo&mount=THE_MOUNTPOINT&song=THE_SONG"_s;
// A reply larger than this is shown cut; a message box is no place for megabytes.
constexpr qsizetype kShownReplyLimit = 4096;
// What is read of that reply: four bytes a character at most, so it always holds what is shown
// and tells whether there was more. A larger reply is not read further.
constexpr qint64 kReplyReadLimit = 64 * 1024;
// However fast or slow the server, the request ends within this.
constexpr std::chrono::milliseconds kRequestDeadline{15'000};

TImageButton* MakeImageButton(QWidget* parent, const char* name, const QString& hint, QSize size) {
    auto* button = new TImageButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetHint(hint);
    button->resize(size);
    return button;
}

QAction* MakeAction(QMenu* menu, const char* name, const QString& caption,
                    const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
        // The global hot keys do the work; the menu only names them. Bound to the menu alone,
        // the sequence never fires anywhere else.
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }
    return action;
}

QString WithoutTrailingSlashes(QString host) {
    while (host.endsWith(u'/')) {
        host.chop(1);
    }
    return host;
}

}  // namespace

TForm1::TForm1(QStringList arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      arguments_(std::move(arguments)) {
    setObjectName(u"Form1"_s);
    setWindowTitle(ProductName);
    setWindowIconText(ProductName);
    // The design's frame minimum of 280 x 108 on the Windows frame (8-pixel borders, 30-pixel
    // title bar) is this client area; the window manager adds its own frame.
    setMinimumSize(264, 70);
    resize(264, 304);
    move(246, 682);

    CreateControls();
    CreateTrayMenu();
    StartupStamp("controls-created");
    CreatePlayback();
    StartupStamp("playback-created");
    CreateUpdate();
    Catalogue = std::make_unique<TStationCatalogue>(*sListView1);
    FillDesignedCatalogue(*sListView1);
    StartupStamp("catalogue-filled");
    CreateFavorites();
    CreateSearch();
    CreateLinks();

    Form1 = this;
    ActiveSettingsView = this;
    ActiveNotificationTarget = this;
    ActiveCatalogueView = this;
    ActiveUpdateView = this;
    FormCreate();
}

TForm1::~TForm1() {
    // The end of the program: the hot keys are released first, then the favourites are
    // written.
    UnregisterHotKeys();
    InstallHotKeyHandler({});
    SaveFavorites();
    // The player goes first: the engines stop while every window they report to still exists.
    delete Player_;
    Player_ = nullptr;
    JvTrayIcon1->hide();
    ActiveUpdateView = nullptr;
    ActiveCatalogueView = nullptr;
    ActiveNotificationTarget = nullptr;
    ActiveSettingsView = nullptr;
    Form1 = nullptr;
}

void TForm1::CreateControls() {
    Image1 = MakeImageButton(this, "Image1", u"Воспроизвести"_s, QSize(24, 24));
    Image1->SetPicture(UiPicture(u"play"_s));
    Image6 = MakeImageButton(this, "Image6", u"Отключить звук"_s, QSize(16, 16));
    Image6->SetPicture(UiPicture(u"unmute"_s));

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(u"TrackBar1"_s);
    TrackBar1->setRange(0, 100);
    TrackBar1->setValue(100);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    TrackBar1->setToolTip(u"Громкость"_s);
    TrackBar1->setAccessibleName(u"Громкость"_s);
    TrackBar1->setAccessibleDescription(u"Громкость"_s);

    imFav = MakeImageButton(this, "imFav", u"Избранное"_s, QSize(16, 16));
    imSearch = MakeImageButton(this, "imSearch", u"Поиск радиостанций"_s, QSize(16, 16));
    Image3 = MakeImageButton(this, "Image3", u"Переключиться на компактный вид"_s, QSize(24, 24));
    Image3->SetPicture(UiPicture(u"compact"_s));

    sListView1 = new TsListView(this);
    sListView1->setObjectName(u"sListView1"_s);
    sListView1->SetLargeImages(&StationImages());
    sListView1->SetGroupImages(&GroupImages());

    lvFavorites = new TsListView(this);
    lvFavorites->setObjectName(u"lvFavorites"_s);
    lvFavorites->SetLargeImages(&StationImages());
    lvFavorites->SetGroupImages(&GroupImages());
    lvFavorites->AddGroup(u"Избранное"_s, -1);
    lvFavorites->SetGroupView(true);
    lvFavorites->hide();

    eFind = new QLineEdit(this);
    eFind->setObjectName(u"eFind"_s);
    eFind->hide();

    pbUpdate = new QProgressBar(this);
    pbUpdate->setObjectName(u"pbUpdate"_s);
    pbUpdate->hide();

    Panel1 = new TStatusPanel(this);
    Panel1->setObjectName(u"Panel1"_s);
    // The designed 22 pixels, or what a larger font needs.
    Panel1->setMinimumHeight(22);
    Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Panel1->setText(ProductName + u' ' + ProductVersion);
    imFavControl = MakeImageButton(Panel1, "imFavControl", kAddToFavoritesHint, QSize(16, 16));
    Panel1->SetRightWidget(imFavControl);
    connect(Panel1, &TStatusPanel::clicked, this, &TForm1::Panel1Click);

    // Below the top row: the lists take the room the controls at the bottom leave them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 38, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(sListView1, 1);
    layout->addWidget(lvFavorites, 1);
    layout->addWidget(eFind);
    layout->addWidget(pbUpdate);
    layout->addWidget(Panel1);

    // Keyboard: the top row from left to right, the list shown, the search box, the status line's
    // button.
    sListView1->setAccessibleName(u"Радиостанции"_s);
    lvFavorites->setAccessibleName(u"Избранное"_s);
    const QList<QWidget*> tabOrder{Image1, Image6,     TrackBar1,   imFav, imSearch,
                                   Image3, sListView1, lvFavorites, eFind, imFavControl};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    Timer1 = new TTimer(this, 200, false);
    Timer1->setObjectName(u"Timer1"_s);
    TimerAutoDelete = new TTimer(this, 12000, false);
    TimerAutoDelete->setObjectName(u"TimerAutoDelete"_s);
    connect(TimerAutoDelete, &TTimer::OnTimer, this, &TForm1::TimerAutoDeleteTimer);
    // The favourites button follows what it would act on as that changes; the play icon follows
    // the player's state. Neither is polled: a playing program leaves the UI thread asleep.
    connect(sListView1, &TsListView::SelectionChanged, this, &TForm1::ShowFavControl);
    connect(lvFavorites, &TsListView::SelectionChanged, this, &TForm1::ShowFavControl);
    connect(imFavControl, &TImageButton::HintChanged, this, &TForm1::ShowFavControl);

    connect(Image3, &TImageButton::clicked, this, &TForm1::Image3Click);
    connect(imFav, &TImageButton::clicked, this, &TForm1::imFavClick);

    PlaceTopRow();
}

void TForm1::CreateTrayMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);

    N1 = MakeAction(PopupMenu1, "N1", kHideCaption, QKeySequence(Qt::CTRL | Qt::Key_F10));
    PopupMenu1->setDefaultAction(N1);
    N6 = MakeAction(PopupMenu1, "N6", u"Воспроизвести"_s, QKeySequence(Qt::CTRL | Qt::Key_F12));
    N10 = MakeAction(PopupMenu1, "N10", u"Случайная радиостанция"_s,
                     QKeySequence(Qt::CTRL | Qt::Key_F9));
    Mute =
        MakeAction(PopupMenu1, "Mute", u"Отключить звук"_s, QKeySequence(Qt::CTRL | Qt::Key_F11));
    Mute->setCheckable(true);
    N11 = MakeAction(PopupMenu1, "N11", u"Горячие клавиши..."_s);
    N11->setVisible(false);
    PopupMenu1->addSeparator();
    N13 = MakeAction(PopupMenu1, "N13", u"Настройки..."_s);
    UpdateStationList =
        MakeAction(PopupMenu1, "UpdateStationList", u"Обновить список радиостанций"_s);
    N7 = MakeAction(PopupMenu1, "N7", u"Проверить обновления"_s);

    N14 = PopupMenu1->addMenu(u"Помощь"_s);
    N14->setObjectName(u"N14"_s);
    N14->menuAction()->setObjectName(u"N14"_s);
    AddStation = MakeAction(N14, "AddStation", u"Добавить радиостанцию"_s);
    N14->addSeparator();
    N5 = MakeAction(N14, "N5", u"Сайт разработчика"_s);
    N12 = MakeAction(N14, "N12", u"Обсуждение программы"_s);
    N8 = MakeAction(N14, "N8", u"Рингтоны, реалтоны"_s);
    N14->addSeparator();
    N4 = MakeAction(N14, "N4", u"О программе"_s);

    N3 = MakeAction(PopupMenu1, "N3", u"Выйти"_s);

    connect(N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(N13, &QAction::triggered, this, &TForm1::N13Click);
    connect(UpdateStationList, &QAction::triggered, this, [this] {
        // While a station plays the tooltip names its title; the list's age waits for the stop.
        if (UpdateStationListClick() && !IsPlaying()) {
            Panel1->setToolTip(StationListNote());
        }
    });
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);

    JvTrayIcon1 = new QSystemTrayIcon(this);
    JvTrayIcon1->setObjectName(u"JvTrayIcon1"_s);
    SetTrayHint(ProductName);
    JvTrayIcon1->setContextMenu(PopupMenu1);
    auto* trayClicks = new TTrayClicks(*JvTrayIcon1);
    connect(trayClicks, &TTrayClicks::Clicked, this, [this] { JvTrayIcon1Click(); });
    connect(trayClicks, &TTrayClicks::DoubleClicked, this, [this] { JvTrayIcon1DblClick(); });
}

void TForm1::FormCreate() {
    PlayerBackend = TPlayerBackend::WMP;
    VolumeChangeUnmutes = true;
    isHideToTray = false;
    CurrentStationList = sListView1;

    // Shown once the main window is up (FormShow): asking the desktop for its tray is no work
    // for the first paint.
    JvTrayIcon1->setIcon(QIcon(UiPicture(u"idle"_s)));

    imFav->SetPicture(UiPicture(u"starblack"_s));
    imFavControl->SetPicture(UiPicture(u"addtofav"_s));
    ShowFavControl();
    imSearch->SetPicture(UiPicture(u"search"_s));

    Player().Engine().SetVolume(TrackBar1->value());

    UpdateCheckPending = true;
    UpdateOffered = false;

    // Left over from an update or a restart; gone whether or not they are there.
    for (const QString& name : {u"update.bat"_s, u"repair.bat"_s, u"start.bat"_s}) {
        QFile::remove(ProgramFile(name));
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // From the event loop, once the window is on screen: while the sequence waits for the
    // station list the window is there and answers.
    if (!startupDone_) {
        StartupStamp("main-window-shown");
        QTimer::singleShot(0, this, &TForm1::FormShow);
    }
}

void TForm1::FormShow() {
    // Later showings (from the tray, from the compact view) run nothing.
    if (startupDone_) {
        return;
    }
    startupDone_ = true;

    JvTrayIcon1->show();
    LoadSettings();
    InstallHotKeyHandler([this](int id) { WMHotKey(id); });
    RegisterHotKeys();
    UpdateLinkItems();
    Panel1->SetStatus(u"Загрузка списка радиостанций..."_s);

    bool loaded = false;
    ForgetStationListSource();
    if (SettingsF != nullptr && SettingsF->chDownloadStations->isChecked()) {
        if (StationListFromDirectory()) {
            loaded = UpdateStationListFromDirectory(true);
        } else if (DownloadStationList(StationListUrl(), false)) {
            Panel1->SetStatus(u"Обновление списка радиостанций..."_s);
            loaded = UpdateStationListClick();
        }
    }
    // The program was asked to end while the list was on its way: the end comes first.
    if (TransfersCancelled()) {
        return;
    }
    if (loaded) {
        LoadedStationCount = sListView1->ItemCount() - ToolsItemCount;
    }
    if (!loaded) {
        // The built-in catalogue, also when the downloaded list could not be used: the list
        // then still gets its command items, its counts and leaves out the hidden stations.
        LoadedStationCount = sListView1->ItemCount();
        Catalogue->CountGroupsAndAddTools();
        Catalogue->RemoveHiddenStations();
        Catalogue->WriteGroupHeaders();
    }

    LoadFavorites();
    Panel1->SetStatus(ProductName + u' ' + ProductVersion);
    Panel1->setToolTip(StationListNote());
    ProcessCommandLine(*this, arguments_);
    TitleFeatures_->StartUp(*sListView1, *lvFavorites, arguments_.contains(u"-play"_s));
    StartupStamp("startup-done");
    // The media framework was left out of the start; it loads while the listener looks at the
    // list, so that the first station does not wait for it.
    if (PlayerBackend == TPlayerBackend::WMP) {
        QTimer::singleShot(0, WMP, [this] { WMP->Prepare(); });
    } else {
        PreloadPipelineModule();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormCloseQuery(event);
}

void TForm1::FormCloseQuery(QCloseEvent* event) {
    N6->setText(Image1->Hint());
    event->ignore();
    HideProgram();
    N1->setText(kShowCaption);
    // A click on a balloon that may follow must not start an update download.
    UpdateOffered = false;
    if (IsPlaying()) {
        QString name;
        StationNameByUrl(*sListView1, CurrentStreamUrl, name);
        ShowNotification(ProductName, u"Сейчас играет: "_s + name,
                         static_cast<int>(NotifyKind::Information), 3000);
    }
}

void TForm1::HideProgram() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void TForm1::ShowProgram() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void TForm1::N1Click() {
    if (CompactF != nullptr && CompactF->isVisible()) {
        return;
    }
    if (N1->text() == kHideCaption) {
        HideProgram();
        N1->setText(kShowCaption);
    } else {
        ShowProgram();
        N1->setText(kHideCaption);
    }
}

void TForm1::JvTrayIcon1DblClick() {
    if (CompactF != nullptr && CompactF->isVisible()) {
        return;
    }
    ShowProgram();
}

void TForm1::N3Click() {
    // A transfer under way gives up rather than delay the end (the tray menu works meanwhile).
    CancelTransfers();
    // Ends every event loop of the UI thread; the windows are then destroyed in reverse order.
    QCoreApplication::exit(0);
}

void TForm1::N13Click() {
    if (SettingsF != nullptr) {
        SettingsF->exec();
    }
}

void TForm1::ShowFavControl() {
    const QString& hint = imFavControl->Hint();
    if (hint == kAddToFavoritesHint) {
        const int selected = sListView1->Selected();
        imFavControl->setVisible(selected >= 0 && selected < sListView1->ItemCount() &&
                                 sListView1->Item(selected).IsStation());
    } else if (hint == kRemoveFromFavoritesHint) {
        imFavControl->setVisible(lvFavorites->Selected() >= 0);
    }
}

void TForm1::Panel1Click() {
    const QString host = WithoutTrailingSlashes(
        SettingsF != nullptr ? SettingsF->MetadataHost.trimmed() : QString());
    if (host.isEmpty()) {
        ShowErrorReport(
            u"Не задан адрес сервера метаданных (settings.ini, раздел [Server], ключ MetadataHost)."_s);
        return;
    }
    HttpReply reply;
    RunKeepingWindowLive([&reply, url = host + kMetadataPathAndQuery] {
        reply = HttpGet(url, HttpLimits{0, kRequestDeadline, kReplyReadLimit});
    });
    if (TransfersCancelled()) {
        return;
    }
    if (!reply.ok) {
        ShowErrorReport(reply.error);
        return;
    }
    QString text = QString::fromUtf8(reply.body);
    if (text.size() > kShownReplyLimit || reply.truncated) {
        text = CutForTray(text, kShownReplyLimit) + u'…';
    }
    // The body is the server's, shown as text: markup in it is not interpreted.
    QMessageBox box(QMessageBox::NoIcon, ProductName, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceTopRow();
}

void TForm1::PlaceTopRow() {
    // Designed for a client width of 264: the slider grows with the window, the three buttons
    // on the right keep their distance from the right edge.
    const int w = width();
    Image1->setGeometry(10, 7, 24, 24);
    Image6->setGeometry(40, 10, 16, 16);
    TrackBar1->setGeometry(62, 8, std::max(w - 148, 20), 20);
    imFav->setGeometry(w - 80, 10, 16, 16);
    imSearch->setGeometry(w - 56, 10, 16, 16);
    Image3->setGeometry(w - 36, 4, 24, 24);
}
