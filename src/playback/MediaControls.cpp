/*
 * Publishes the active player on the session D-Bus as an MPRIS media player and carries out the
 * commands that arrive there. The two adaptors forward D-Bus calls to the public methods, which
 * mostly hand the work to Later; Later runs it on the UI thread after the reply and then calls
 * Refresh. Refresh runs on the one-second poll and after each command. It compares the engine's
 * status, address, title and the volume slider with the values it last recorded, and emits
 * PropertiesChanged for those that differ. Refresh also keeps the history of addresses that
 * Previous steps back through. Nothing is sent until Publish has succeeded.
 */
#include "playback/MediaControls.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>

#include "catalogue/Pictures.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/MprisAdaptors.h"
#include "playback/PlaybackView.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "settings/SettingsView.h"
#include "settings/Vars.h"
#include "views/CompactHost.h"

using namespace Qt::StringLiterals;

// Registered in Publish and released in the destructor only when published_ says registration
// succeeded.
const QString TMediaControls::ServiceName = u"org.mpris.MediaPlayer2.volnar"_s;
const QString TMediaControls::ObjectPath = u"/org/mpris/MediaPlayer2"_s;

namespace {

// Once a second, on whole seconds (a very coarse timer), in the same wake-up of the UI thread as
// the song-title poll.
constexpr int kPollMilliseconds = 1000;
// Enough to step back through an evening's stations; older ones are forgotten.
constexpr qsizetype kHistoryLimit = 100;

const QString kPlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;

// Maps the engine's states onto the three MPRIS status strings; connecting, waiting and buffering
// already count as Playing.
QString StatusOf(const TPlayer& player, TPlayerState state) {
    switch (state) {
        case TPlayerState::Connecting:
        case TPlayerState::Waiting:
        case TPlayerState::Buffering:
        case TPlayerState::Playing:
            return u"Playing"_s;
        case TPlayerState::Paused:
            return u"Paused"_s;
        case TPlayerState::Idle:
        case TPlayerState::Ended:
        case TPlayerState::Failed:
            break;
    }
    // A dropped stream that is being tried again still plays as far as the listener knows.
    return player.Reconnecting() ? u"Playing"_s : u"Stopped"_s;
}

}  // namespace

TMediaControls::TMediaControls(IPlaybackView& playback, ISettingsView& settings, ICompactHost& host,
                               QObject* parent)
    : QObject(parent), playback_(playback), settings_(settings), host_(host) {
    // The adaptors are created here and kept in no field; registerObject in Publish exports what
    // they declare on this object.
    new TMprisRootAdaptor(*this);
    new TMprisPlayerAdaptor(*this);
    // The poll is only configured here; Publish starts it, so before a successful Publish no
    // timer-driven Refresh runs.
    poll_.setInterval(kPollMilliseconds);
    poll_.setTimerType(Qt::VeryCoarseTimer);
    connect(&poll_, &QTimer::timeout, this, &TMediaControls::Refresh);
}

TMediaControls::~TMediaControls() {
    if (published_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(ObjectPath);
        bus.unregisterService(ServiceName);
    }
}

bool TMediaControls::Publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qWarning("Media controls (MPRIS) are unavailable: no session bus.");
        return false;
    }
    if (!bus.registerObject(ObjectPath, this) || !bus.registerService(ServiceName)) {
        qWarning("Media controls (MPRIS) are unavailable: %s",
                 qUtf8Printable(bus.lastError().message()));
        // The object may have registered before the service failed; it is removed so that a later
        // Publish can register it again.
        bus.unregisterObject(ObjectPath);
        return false;
    }
    // What is there now is what a client reads first; only later changes are announced.
    Refresh();
    // Set only after the first Refresh, so that call records status_, metadata_ and volume_ as a
    // baseline and returns before sending a signal.
    published_ = true;
    poll_.start();
    return true;
}

void TMediaControls::Raise() {
    host_.ShowMainWindow();
}

void TMediaControls::Quit() {
    // The orderly end of the tray's exit command.
    Later([] { QCoreApplication::exit(0); });
}

void TMediaControls::SetVolume(double volume) {
    const TSliderPosition slider = settings_.VolumePosition();
    // Maps 0..1 onto the slider's range. With minimum 0 and maximum 100, 0.37 gives 37, 1.5 is
    // clamped to 100, and NaN or infinity gives 0.
    const double share = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    host_.SetVolumePosition(
        slider.minimum + static_cast<int>(std::lround(share * (slider.maximum - slider.minimum))));
    Refresh();
}

void TMediaControls::PlayPause() {
    // Runs only when there is an active player; otherwise the command is dropped.
    Later([] {
        if (ActivePlayer != nullptr) {
            ActivePlayer->PlayOrPause();
        }
    });
}

void TMediaControls::Play() {
    Later([] {
        // IsPlaying is read when the deferred command runs, not when the call arrived, so it sees
        // any change made in between.
        if (!IsPlaying()) {
            ResumePlayback();
        }
    });
}

void TMediaControls::Pause() {
    Later([] {
        if (IsPlaying()) {
            PausePlayback();
        }
    });
}

void TMediaControls::Stop() {
    Later([] { StopPlayback(); });
}

void TMediaControls::Next() {
    Later([] { PlayRandomStation(true); });
}

void TMediaControls::Previous() {
    Later([this] {
        // The last history entry is what is on now, so going back needs an earlier one. With [A,
        // B, C], C is removed and B plays. B stays last, so the following Refresh does not append
        // it again.
        if (history_.size() < 2) {
            return;
        }
        history_.removeLast();
        const QString address = history_.last();
        PlayStream(address);
        const QString name = StationName(address);
        playback_.SetTrayHint(name.isEmpty() ? ProductName : ProductName + u" - "_s + name);
    });
}

void TMediaControls::OpenUri(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != u"http"_s && scheme != u"https"_s && scheme != u"mms"_s)) {
        // A direct C++ call is simply ignored; only a D-Bus caller gets an error reply.
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs,
                           u"Only http, https and mms addresses can be played: "_s + uri);
        }
        return;
    }
    Later([uri] { PlayStream(uri); });
}

void TMediaControls::Later(std::function<void()> command) {
    // After the reply has gone: a command may open a modal notice, and the caller is not to wait
    // for the user to close it.
    QTimer::singleShot(0, this, [this, command = std::move(command)] {
        command();
        Refresh();
    });
}

QString TMediaControls::StationName(const QString& address) const {
    QString name;
    // When the list has no entry for the address, the current station's name is used, but only for
    // the current address; otherwise the result is empty.
    StationNameByUrl(playback_.StationList(), address, name);
    if (name.isEmpty() && address == CurrentStationAddress) {
        name = CurrentStationName;
    }
    return name;
}

int TMediaControls::StationImage(const QString& name) const {
    const TsListView& list = playback_.StationList();
    // Returns the first station item whose caption matches. It falls back to index 0, which
    // StationPictureUrl also uses for an index out of range.
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && item.Caption == name) {
            return item.ImageIndex;
        }
    }
    return 0;
}

QString TMediaControls::StationPictureUrl(int imageIndex) {
    const std::vector<QIcon>& images = StationImages();
    if (imageIndex < 0 || static_cast<std::size_t>(imageIndex) >= images.size()) {
        imageIndex = 0;
    }
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/volnar"_s;
    const QString path = folder + u"/station-"_s + QString::number(imageIndex) + u".png"_s;
    // Written once: the pictures are part of the program and never change while it runs.
    if (!writtenPictures_.contains(imageIndex)) {
        // A file left from an earlier run is kept, not rewritten. The index is marked even if the
        // save failed, so a failed write is not tried again during this run.
        if (!QFileInfo::exists(path) && images.size() > static_cast<std::size_t>(imageIndex)) {
            QDir().mkpath(folder);
            images[static_cast<std::size_t>(imageIndex)].pixmap(32, 32).save(path, "PNG");
        }
        writtenPictures_.insert(imageIndex);
    }
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path).toString() : QString();
}

QVariantMap TMediaControls::MetadataFor(const QString& address, const QString& title,
                                        quint64 track) {
    QVariantMap metadata;
    // With no address, only the MPRIS "no track" id is given.
    if (address.isEmpty()) {
        metadata.insert(
            u"mpris:trackid"_s,
            QVariant::fromValue(QDBusObjectPath(u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s)));
        return metadata;
    }
    const QString station = StationName(address);
    metadata.insert(
        u"mpris:trackid"_s,
        QVariant::fromValue(QDBusObjectPath(u"/org/volnar/track/"_s + QString::number(track))));
    metadata.insert(u"xesam:url"_s, address);
    // "Artist - Title", as stations announce their songs.
    const qsizetype dash = title.indexOf(u" - "_s);
    // "Artist - Song" gives dash 6, and 6 + 3 < 13, so artist ["Artist"] and title "Song". " -
    // Song" (dash 0) and "Artist - " (nothing after the dash) keep the whole title.
    if (dash > 0 && dash + 3 < title.size()) {
        metadata.insert(u"xesam:artist"_s, QStringList{title.left(dash).trimmed()});
        metadata.insert(u"xesam:title"_s, title.mid(dash + 3).trimmed());
    } else if (!title.isEmpty()) {
        metadata.insert(u"xesam:title"_s, title);
    } else if (!station.isEmpty()) {
        metadata.insert(u"xesam:title"_s, station);
    }
    if (!station.isEmpty()) {
        // The station stands where a player of files shows the album.
        metadata.insert(u"xesam:album"_s, station);
        if (const QString picture = StationPictureUrl(StationImage(station)); !picture.isEmpty()) {
            metadata.insert(u"mpris:artUrl"_s, picture);
        }
    }
    return metadata;
}

void TMediaControls::Refresh() {
    // With no active player nothing is recorded, so the baseline waits for one.
    if (ActivePlayer == nullptr) {
        return;
    }
    TPlayer& player = *ActivePlayer;
    const TPlayerState state = player.Engine().State();
    const QString status = StatusOf(player, state);
    const TNowPlaying now = player.Engine().NowPlaying();
    const QString address = player.Engine().Address();
    // The title of what played stays while it pauses; another address starts without one.
    QString title = address == address_ ? title_ : QString();
    // Only while playing does the engine's current title replace the one kept.
    if (state == TPlayerState::Playing) {
        title = now.Title;
    }

    // Every address started counts, also one that has not begun to sound yet: Previous then
    // goes back to what was on before it.
    if (!address.isEmpty() && (history_.isEmpty() || history_.last() != address)) {
        history_.append(address);
        if (history_.size() > kHistoryLimit) {
            history_.removeFirst();
        }
    }

    const TSliderPosition slider = settings_.VolumePosition();
    const double volume =
        slider.maximum > slider.minimum
            ? static_cast<double>(slider.value - slider.minimum) / (slider.maximum - slider.minimum)
            : 0.0;

    QVariantMap changed;
    if (status != status_) {
        status_ = status;
        changed.insert(u"PlaybackStatus"_s, status_);
    }
    // An empty metadata_ forces the first build. track_ grows on each rebuild, so every change
    // carries a new mpris:trackid.
    if (address != address_ || title != title_ || metadata_.isEmpty()) {
        address_ = address;
        title_ = title;
        ++track_;
        metadata_ = MetadataFor(address_, title_, track_);
        changed.insert(u"Metadata"_s, metadata_);
    }
    if (volume != volume_) {
        volume_ = volume;
        changed.insert(u"Volume"_s, volume_);
    }
    // The values are recorded even when unpublished, so those changes are never announced later.
    if (changed.isEmpty() || !published_) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The PropertiesChanged arguments: the interface, the changed properties, and an empty list of
    // invalidated ones.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}
