// Threads: everything here runs on the UI thread. The output's worker reads the input and plays;
// the only calls that wait for it are Stop (until the run has ended) and Play (while the input
// opens the stream). The engine's own locks are taken inside its calls (audio/AuOutput.h,
// audio/WMStreamedIn.h); nothing here holds a lock across them.
#include "playback/PipelineEngine.h"

#include "audio/DXAudioOut.h"
#include "audio/WMStreamedIn.h"

namespace {

QString FromUtf16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct TPipelineEngine::Impl {
    // Declared in this order so that the output, which reads the input, goes first.
    TWMStreamedIn WMStreamedIn1;
    TDXAudioOut DXAudioOut1;

    // The engine's calls to the UI thread reach the Qt loop through the bindings made at start
    // (app/EngineBindings.h).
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

TPipelineEngine::TPipelineEngine() : d_(std::make_unique<Impl>()) {}

TPipelineEngine::~TPipelineEngine() = default;

void TPipelineEngine::Play(const QString& address) {
    d_->WMStreamedIn1.SetFileName(address.toStdString());
    if (d_->WMStreamedIn1.IsBusy()) {
        d_->DXAudioOut1.Stop(false);
    }
    if (d_->WMStreamedIn1.Valid()) {
        d_->DXAudioOut1.Run();
    }
}

void TPipelineEngine::Stop() {
    d_->DXAudioOut1.Stop(false);
}

void TPipelineEngine::Pause() {
    d_->DXAudioOut1.Pause();
}

void TPipelineEngine::Resume() {
    d_->DXAudioOut1.Resume();
}

bool TPipelineEngine::IsPlaying() const {
    return d_->DXAudioOut1.Status() == TOutputStatus::tosPlaying;
}

void TPipelineEngine::SetVolume(int value) {
    d_->DXAudioOut1.SetVolume(value);
}

int TPipelineEngine::Volume() {
    return d_->DXAudioOut1.Volume();
}

TPipelineEngine::NowPlaying TPipelineEngine::Info() const {
    NowPlaying info;
    info.FileName = QString::fromStdString(d_->WMStreamedIn1.FileName());
    info.Bitrate = d_->WMStreamedIn1.Bitrate();
    // Asking a closed input for its format would open the stream here, on the UI thread; an
    // input that no run reads has no channels to tell.
    if (TAuInput* input = d_->DXAudioOut1.Input(); input != nullptr && input->IsBusy()) {
        info.Channels = input->Channels();
    }
    info.Artist = FromUtf16(d_->WMStreamedIn1.Id3v2Tags().Artist());
    info.Title = FromUtf16(d_->WMStreamedIn1.Id3v2Tags().Title());
    return info;
}
