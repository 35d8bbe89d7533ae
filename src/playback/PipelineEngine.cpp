// Threads: see PipelineEngine.h. The notifications are set anew before each run, while no run uses
// the components, each bound to that run's number.
#include "playback/PipelineEngine.h"

#include <algorithm>

#include "audio/DXAudioOut.h"
#include "audio/WMStreamedIn.h"
#include "platform/net/StreamAddress.h"
#include "playback/UiThread.h"

namespace {

QString FromUtf16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct TPipelineEngine::Impl {
    // Declared in this order so that the output, which reads the input, goes first.
    TWMStreamedIn WMStreamedIn1;
    TDXAudioOut DXAudioOut1;

    Impl() {
        WMStreamedIn1.SetLoop(false);
        WMStreamedIn1.SetBufferingTime(2);
        WMStreamedIn1.SetEnableHTTP(true);
        WMStreamedIn1.SetEnableTCP(false);
        WMStreamedIn1.SetEnableUDP(false);
        WMStreamedIn1.SetMaxWaitMilliseconds(10000);
        WMStreamedIn1.SetProxyPort(0);
        WMStreamedIn1.SetStretchFactor(1.0F);
        DXAudioOut1.SetInput(&WMStreamedIn1);
        DXAudioOut1.SetDeviceNumber(0);
        DXAudioOut1.SetLatency(170);
        DXAudioOut1.SetPrefetchData(true);
        DXAudioOut1.SetPollingInterval(170);
        DXAudioOut1.SetFramesInBuffer(44100);
        DXAudioOut1.SetSpeedFactor(1.0F);
    }

    ~Impl() { DXAudioOut1.Stop(false); }
};

TPipelineEngine::TPipelineEngine(QObject* parent)
    : TPlayerEngine(parent), d_(std::make_unique<Impl>()) {}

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
    d_->WMStreamedIn1.SetFileName(address_.toStdString());
    d_->WMStreamedIn1.SetOnStreamOpened([this, run](TComponent*) { OnOpened(run); });
    d_->WMStreamedIn1.SetOnStartedPlaying([this, run](TComponent*) { OnStartedPlaying(run); });
    d_->DXAudioOut1.SetOnDone([this, run](TComponent*) { OnRunEnded(run); });
    d_->DXAudioOut1.SetOnBuffering(
        [this, run](TComponent*, bool stalled) { OnStall(run, stalled); });
    SetState(TPlayerState::Connecting);
    // A station is a network stream: a local path, or a FIFO that would block the reader's open
    // for good, fails here, before anything opens it.
    if (!IsStationAddress(address_.toStdString())) {
        FailLater(run, QStringLiteral("not an http, https or mms address: ") + address_);
        return;
    }
    try {
        d_->DXAudioOut1.Run();
    } catch (const std::exception& error) {
        FailLater(run, QString::fromUtf8(error.what()));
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
    d_->DXAudioOut1.Stop(false);
}

void TPipelineEngine::Pause() {
    VOLNAR_ASSERT_UI_THREAD();
    if (state_ != TPlayerState::Playing && state_ != TPlayerState::Buffering) {
        return;
    }
    d_->DXAudioOut1.Pause();
    SetState(TPlayerState::Paused);
}

void TPipelineEngine::Resume() {
    VOLNAR_ASSERT_UI_THREAD();
    if (state_ == TPlayerState::Paused) {
        d_->DXAudioOut1.Resume();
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
    return d_->DXAudioOut1.BufferingProgress();
}

std::uint32_t TPipelineEngine::Channels() const {
    // Asking a closed input for its format would open the stream here, on the UI thread; an
    // input that no run reads has no channels to tell.
    if (TAuInput* input = d_->DXAudioOut1.Input(); input != nullptr && input->IsBusy()) {
        return input->Channels();
    }
    return 0;
}

TNowPlaying TPipelineEngine::NowPlaying() const {
    TNowPlaying now;
    now.Address = QString::fromStdString(d_->WMStreamedIn1.FileName());
    now.BitRate = static_cast<int>(d_->WMStreamedIn1.Bitrate());
    now.Channels = static_cast<int>(Channels());
    const QString artist = FromUtf16(d_->WMStreamedIn1.Id3v2Tags().Artist());
    const QString title = FromUtf16(d_->WMStreamedIn1.Id3v2Tags().Title());
    now.Title = artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
    now.StationName = FromUtf16(d_->WMStreamedIn1.Id3v2Tags().Station());
    return now;
}

void TPipelineEngine::SetVolume(int value) {
    VOLNAR_ASSERT_UI_THREAD();
    d_->DXAudioOut1.SetVolume(value);
}

int TPipelineEngine::Volume() const {
    return d_->DXAudioOut1.Volume();
}

void TPipelineEngine::SetConnectTimeout(int milliseconds) {
    VOLNAR_ASSERT_UI_THREAD();
    // Read by the next run's open.
    d_->WMStreamedIn1.SetConnectTimeout(static_cast<std::uint32_t>(std::max(0, milliseconds)));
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
    const TRunEnd reason = d_->DXAudioOut1.EndReason();
    if (reason == TRunEnd::reStopped) {
        return;
    }
    // A stream that played and then ended or broke off is an end, whatever broke it; anything
    // that never reached the device is a failure.
    if (hasPlayed_ && (reason == TRunEnd::reEnded || reason == TRunEnd::reDropped)) {
        SetState(TPlayerState::Ended);
        return;
    }
    error_ = QString::fromStdString(d_->DXAudioOut1.ExceptionMessage());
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
