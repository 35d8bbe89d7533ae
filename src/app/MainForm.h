// The main window: the station lists, the play and volume controls, the status line, the tray
// icon with its menu, and the one-time start-up sequence of its first showing.
#pragma once

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/ImageButton.h"
#include "app/StatusPanel.h"
#include "app/Timer.h"
#include "catalogue/CatalogueView.h"
#include "playback/PlaybackView.h"
#include "settings/NotificationTarget.h"
#include "settings/SettingsView.h"
#include "settings/UpdateView.h"
#include "views/CompactHost.h"

class TsListView;
class TStationCatalogue;
class TFavorites;
class TSearchIndex;
class WindowsMediaPlayer;
class TPlayer;
class TPlayerEngine;
class TUpdateCheck;
class TWebCopy;
class TTitleFeatures;

// The status line's text when the connect timeout finds the machine offline.
extern const QString kOfflineStatus;

class TForm1 : public QWidget,
               public IPlaybackView,
               public ISettingsView,
               public INotificationTarget,
               public ICatalogueView,
               public ICompactHost,
               public IUpdateView {
    Q_OBJECT
public:
    // arguments: the command line without the program's own name, applied at the first showing.
    explicit TForm1(QStringList arguments = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Top row.
    TImageButton* Image1;    // play / pause
    TImageButton* Image6;    // mute
    QSlider* TrackBar1;      // volume
    TImageButton* imFav;     // station list / favourites toggle
    TImageButton* imSearch;  // search box
    TImageButton* Image3;    // compact view

    // The station list and the favourites share one place; one of them is visible at a time.
    TsListView* sListView1;
    TsListView* lvFavorites;

    QLineEdit* eFind;
    QProgressBar* pbUpdate;
    TStatusPanel* Panel1;
    TImageButton* imFavControl;  // on the status line's right end

    TTimer* Timer1;           // buffering progress
    TTimer* TimerAutoDelete;  // connect timeout

    QSystemTrayIcon* JvTrayIcon1;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N6;
    QAction* N10;
    QAction* Mute;
    QAction* N11;
    QAction* N13;
    QAction* UpdateStationList;
    QAction* N7;
    QMenu* N14;
    QAction* AddStation;
    QAction* N5;
    QAction* N12;
    QAction* N8;
    QAction* N4;
    QAction* N3;

    // The catalogue operations on sListView1; one object for the whole run, since it keeps the
    // designed country names captured at the first count.
    std::unique_ptr<TStationCatalogue> Catalogue;
    // The favourites over lvFavorites and "Favorites.dat" (MainFormFavorites.cpp).
    std::unique_ptr<TFavorites> Favorites;

    // Hidden stations and automatic removal (MainFormAutoDelete.cpp).
    // The connect timeout ran out: the started station is stopped, reported, hidden and removed.
    // Offline (no route leaves the machine), the station is neither hidden nor removed: the
    // status line and a notification say so.
    void TimerAutoDeleteTimer();

    // The main window must still be hidden once the compact view is used ("-tray").
    bool isHideToTray = false;

    // The command line, applied by the start-up sequence.
    const QStringList& Arguments() const { return arguments_; }
    // Whether the start-up sequence has run.
    bool StartupDone() const { return startupDone_; }

    // Handlers.
    void FormCreate();
    void FormShow();
    void N1Click();
    void N3Click();
    void N13Click();
    void JvTrayIcon1DblClick();
    // The favourites button under the list: shown while it has something to act on (a station
    // selected in the list, or a favourite in the favourites). Follows the selections and the
    // button's hint as they change.
    void ShowFavControl();
    void Panel1Click();
    // A global hot key was pressed (MainFormHotKeys.cpp); id as in settings/HotKeys.h.
    void WMHotKey(int id);
    // Compact view.
    void Image3Click();

    // Favourites (MainFormFavorites.cpp): the view toggle, the add/remove button, and the file.
    void imFavClick();
    void imFavControlClick();
    void AddToFavorites(const QString& address) override;
    // False when the file could not be written.
    bool SaveFavorites();
    void LoadFavorites();
    // "Добавить свою радиостанцию..." in the tray menu and the favourites' context menu: a
    // station of the user's own, saved at once.
    QAction* AddOwnStation;
    void AddOwnStationClick();

    // Search (MainFormSearch.cpp): the search box under the list and the results window.
    QAction* eFindButton;  // the box's button, "Поиск станции"
    void imSearchClick();
    void eFindClick();
    void eFindChange();
    void eFindButtonClick();
    // The list the search goes through: the favourites when they are shown, else the stations.
    TsListView* SearchedList() const;
    // The folded captions of the searched list, kept between keystrokes.
    std::unique_ptr<TSearchIndex> SearchIndex;

    // About box and web links (MainFormAbout.cpp).
    void N4Click();
    void AddStationClick();
    void N5Click();
    void N12Click();
    void N8Click();
    // Greys the help menu's items, and the station list's command, whose address is not set.
    void UpdateLinkItems();

    // Playback: the engines, the play path, volume and mute (MainFormPlayback.cpp,
    // MainFormVolume.cpp). The compact view calls TrackBar1Change with its own slider and
    // MuteClick after toggling the check mark of Mute.
    WindowsMediaPlayer* WMP;  // the media player control under engine 0
    // The player over the engine PlayerBackend names.
    TPlayer& Player();
    void sListView1DblClick(TsListView* sender) override;
    void Image1Click();
    void N10Click();
    void JvTrayIcon1Click();
    void TrackBar1Change(QSlider* sender);
    void TrackBar1UserChange();
    void TrackBar1MouseUp();
    void MuteClick();
    void Image6Click();
    // Creates the media player control and the player, and connects the play path's controls
    // (construction).
    void CreatePlayback();
    // The tray icon shows what the application icon shows.
    void TrayIconFromApplication();

    // IPlaybackView.
    void SetStatusText(const QString& text) override;
    QString StatusText() const override;
    void SetStatusHint(const QString& hint) override;
    QString StatusHint() const override;
    void ShowPlayIcon(TPlayIcon icon) override;
    void ShowCompactPlayButton(bool playing) override;
    void SetPlayButtonHint(const QString& hint) override;
    QString PlayButtonHint() const override;
    void SetTrayHint(const QString& hint) override;
    void SetTrayTitle(const QString& line) override;
    void SetApplicationTitle(const QString& title) override;
    void ShowStationInfo(const QString& name, const QString& description) override;
    void SetBufferingTimer(bool on) override;
    const TsListView& StationList() const override;
    void StationAnswered() override;
    void StartedStationFailed() override;
    void Notify(const QString& title, const QString& text, int kind, int milliseconds) override;

    // The other parts' interfaces to this window (MainFormInterfaces.cpp).
    // ISettingsView (SetVolumePosition serves ICompactHost as well).
    TSliderPosition VolumePosition() const override;
    void SetVolumePosition(int position) override;
    int ConnectTimeout() const override;
    void SetConnectTimeout(int milliseconds) override;
    int ReconnectAttempts() const override;
    void SetReconnectAttempts(int attempts) override;
    void SetStationGroupView(bool on) override;
    QPoint WindowPosition() const override;
    QSize WindowSize() const override;
    void MoveWindow(QPoint position) override;
    void ResizeWindow(QSize size) override;
    // INotificationTarget (MessageOwner serves ICatalogueView as well).
    bool HasTray() const override;
    void ShowBalloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                     int milliseconds) override;
    void ShowStatusNotice(const QString& text, int milliseconds) override;
    QWidget* MessageOwner() override;
    // ICatalogueView.
    TStationCatalogue& StationCatalogue() override;
    // ICompactHost.
    void CompactVolumeChanged(QSlider* sender) override;
    void ToggleMute() override;
    void ShowMainWindow() override;
    void FinishHideToTray() override;

    // The program update (MainFormUpdate.cpp): the download component, its events, the tray
    // balloon's click and the tray item "Проверить обновления".
    TWebCopy* WebCopy1;
    void CreateUpdate();
    void WebCopy1CopyProgress(int fileidx, qint64 size, qint64 totsize);
    void WebCopy1Error(int ErrorCode);
    void WebCopy1FileDone(int fileidx);
    void WebCopy1CopyDone();
    void JvTrayIcon1BalloonClick();
    void N7Click();
    // IUpdateView.
    void SetCaption(const QString& caption) override;
    TWebCopy& UpdateDownloader() override;
    TUpdateCheck& UpdateChecks() override;
    void ShowUpdateProgress() override;

    // Hides the program to the tray (the window and its taskbar button), or minimises it where
    // the desktop has no tray, so that it never becomes unreachable.
    void HideProgram();
    // Restores, shows and raises the main window.
    void ShowProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void CreateFavorites();
    void CreateSearch();
    void CreateLinks();
    void CreateTrayMenu();
    void PlaceTopRow();
    void FormCloseQuery(QCloseEvent* event);

    QStringList arguments_;
    TPlayerEngine* MediaEngine_ = nullptr;  // child
    TPlayer* Player_ = nullptr;             // child
    TUpdateCheck* UpdateChecks_ = nullptr;  // child
    TTitleFeatures* TitleFeatures_ = nullptr;  // child: song notices, history, last station
    // The tray tooltip's two lines: what the program shows, and the song that plays.
    QString trayHint_;
    QString trayTitle_;
    bool startupDone_ = false;
};
