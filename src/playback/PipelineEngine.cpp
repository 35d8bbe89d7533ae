// Threads: see PipelineEngine.h. The notifications are set anew before each run, while no run uses
// the components, each bound to that run's number.
#include "playback/PipelineEngine.h"

#include <algorithm>

#include <QDebug>

#include "platform/net/StreamAddress.h"
#include "playback/PipelineModule.h"
#include "playback/UiThread.h"
#include "settings/Notifications.h"
#include "settings/Vars.h"

namespace {

QString FromUtf16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TPipelineEngine::TPipelineEngine(QObject* parent) : TPlayerEngine(parent) {}

TPipelineEngine::~TPipelineEngine() = default;

void TPipelineEngine::Play(const QString& address) {
    VOLNAR_ASSERT_UI_THREAD();
    EndRun();
    address_ = address;
    StartRun();
}

void TPipelineEngine::StartRun() {
    error_.clear();
    hasPlayed_ = false;
    const std::uint64_t run = ++run_;
    SetState(TPlayerState::Connecting);
    // A station is a network stream: a local path, or a FIFO that would block the reader's open
    // for good, fails here, before anything opens it.
    if (!IsStationAddress(address_.toStdString())) {
        FailLater(run, QStringLiteral("not an http, https or mms address: ") + address_);
        return;
    }
    if (!d_) {
        QString why;
        const pipeline::TModuleApi* module = LoadPipelineModule(&why);
        if (module == nullptr) {
            qWarning().noquote() << "volnar: engine 1 cannot start:" << why;
            FailLater(run, why);
            // After the failure has shown the stopped state, which would cover it otherwise.
            QMetaObject::invokeMethod(
                this,
                [why] {
                    ShowNotification(ProductName, why, static_cast<int>(NotifyKind::Warning),
                                     10000);
                },
                Qt::QueuedConnection);
            return;
        }
        d_ = module->CreatePlayer();
        d_->SetVolume(volume_);
        d_->SetConnectTimeout(static_cast<std::uint32_t>(connectTimeout_));
    }
    pipeline::TRunCallbacks callbacks;
    callbacks.Opened = [this, run] { OnOpened(run); };
    callbacks.StartedPlaying = [this, run] { OnStartedPlaying(run); };
    callbacks.Done = [this, run] { OnRunEnded(run); };
    callbacks.Stall = [this, run](bool stalled) { OnStall(run, stalled); };
    const std::string failure = d_->Run(address_.toStdString(), std::move(callbacks));
    if (!failure.empty()) {
        FailLater(run, QString::fromStdString(failure));
    }
}

void TPipelineEngine::FailLater(std::uint64_t run, const QString& error) {
    // Reported from the event loop, as every other outcome is: the caller of Play is still
    // showing the start (play indicators, tooltip), which a failure reported inside Play would
    // find already undone and leave standing over a station that failed.
    QMetaObject::invokeMethod(
        this,
        [this, run, error] {
            if (run != run_) {
                return;
            }
            error_ = error;
            SetState(TPlayerState::Failed);
        },
        Qt::QueuedConnection);
}

void TPipelineEngine::EndRun() {
    // Whatever the run still posts belongs to a number that is no longer current.
    ++run_;
    if (d_) {
        d_->Stop();
    }
}

void TPipelineEngine::Pause() {
    VOLNAR_ASSERT_UI_THREAD();
    if (state_ != TPlayerState::Playing && state_ != TPlayerState::Buffering) {
        return;
    }
    d_->Pause();
    SetState(TPlayerState::Paused);
}

void TPipelineEngine::Resume() {
    VOLNAR_ASSERT_UI_THREAD();
    if (state_ == TPlayerState::Paused) {
        d_->Resume();
        SetState(hasPlayed_ ? TPlayerState::Playing : TPlayerState::Buffering);
        return;
    }
    // Nothing runs (ended, failed or stopped): the address starts again.
    if (!address_.isEmpty() && (state_ == TPlayerState::Idle || state_ == TPlayerState::Ended ||
                                state_ == TPlayerState::Failed)) {
        EndRun();
        StartRun();
    }
}

void TPipelineEngine::Stop() {
    VOLNAR_ASSERT_UI_THREAD();
    EndRun();
    SetState(TPlayerState::Idle);
}

int TPipelineEngine::BufferingProgress() const {
    return d_ ? d_->BufferingProgress() : 0;
}

std::uint32_t TPipelineEngine::Channels() const {
    return d_ ? d_->Channels() : 0;
}

TNowPlaying TPipelineEngine::NowPlaying() const {
    TNowPlaying now;
    // The address the last run was given, as the input names it.
    now.Address = address_;
    if (!d_) {
        return now;
    }
    const pipeline::TNowPlaying playing = d_->NowPlaying();
    now.BitRate = playing.BitRate;
    now.Channels = playing.Channels;
    const QString artist = FromUtf16(playing.Artist);
    const QString title = FromUtf16(playing.Title);
    now.Title = artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
    now.StationName = FromUtf16(playing.Station);
    return now;
}

void TPipelineEngine::SetVolume(int value) {
    VOLNAR_ASSERT_UI_THREAD();
    volume_ = value;
    if (d_) {
        d_->SetVolume(value);
    }
}

int TPipelineEngine::Volume() const {
    return d_ ? d_->Volume() : volume_;
}

void TPipelineEngine::SetConnectTimeout(int milliseconds) {
    VOLNAR_ASSERT_UI_THREAD();
    connectTimeout_ = std::max(0, milliseconds);
    if (d_) {
        d_->SetConnectTimeout(static_cast<std::uint32_t>(connectTimeout_));
    }
}

void TPipelineEngine::OnOpened(std::uint64_t run) {
    // Only an open that found audio is reported: the station has answered and fills its buffer.
    if (run != run_ || state_ != TPlayerState::Connecting) {
        return;
    }
    SetState(TPlayerState::Buffering);
}

void TPipelineEngine::OnStartedPlaying(std::uint64_t run) {
    if (run != run_) {
        return;
    }
    hasPlayed_ = true;
    if (state_ != TPlayerState::Paused) {
        SetState(TPlayerState::Playing);
    }
}

void TPipelineEngine::OnStall(std::uint64_t run, bool stalled) {
    if (run != run_ || state_ == TPlayerState::Paused) {
        return;
    }
    // The device plays silence meanwhile; the status line shows how far the buffer has come.
    SetState(stalled ? TPlayerState::Buffering : TPlayerState::Playing);
}

void TPipelineEngine::OnRunEnded(std::uint64_t run) {
    if (run != run_) {
        return;
    }
    const pipeline::TRunEnd reason = d_->EndReason();
    if (reason == pipeline::TRunEnd::Stopped) {
        return;
    }
    // A stream that played and then ended or broke off is an end, whatever broke it; anything
    // that never reached the device is a failure.
    if (hasPlayed_ && (reason == pipeline::TRunEnd::Ended || reason == pipeline::TRunEnd::Dropped)) {
        SetState(TPlayerState::Ended);
        return;
    }
    error_ = QString::fromStdString(d_->ExceptionMessage());
    if (error_.isEmpty()) {
        error_ = QStringLiteral("no audio in ") + address_;
    }
    SetState(TPlayerState::Failed);
}

void TPipelineEngine::SetState(TPlayerState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    Q_EMIT StateChanged(state);
}
