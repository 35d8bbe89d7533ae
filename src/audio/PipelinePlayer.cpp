// Threads: see PipelinePlayer.h. The callbacks are set anew before each run, while no run uses
// the components.
#include "audio/PipelinePlayer.h"

#include <exception>

#include "audio/DXAudioOut.h"
#include "audio/WMStreamedIn.h"

namespace {

class TPipelinePlayer final : public pipeline::IPlayer {
public:
    TPipelinePlayer() {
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

    ~TPipelinePlayer() override { DXAudioOut1.Stop(false); }

    std::string Run(const std::string& Address, pipeline::TRunCallbacks Callbacks) override {
        WMStreamedIn1.SetFileName(Address);
        WMStreamedIn1.SetOnStreamOpened(
            [opened = std::move(Callbacks.Opened)](TComponent*) { opened(); });
        WMStreamedIn1.SetOnStartedPlaying(
            [started = std::move(Callbacks.StartedPlaying)](TComponent*) { started(); });
        DXAudioOut1.SetOnDone([done = std::move(Callbacks.Done)](TComponent*) { done(); });
        DXAudioOut1.SetOnBuffering(
            [stall = std::move(Callbacks.Stall)](TComponent*, bool stalled) { stall(stalled); });
        try {
            DXAudioOut1.Run();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    void Stop() override { DXAudioOut1.Stop(false); }
    void Pause() override { DXAudioOut1.Pause(); }
    void Resume() override { DXAudioOut1.Resume(); }

    int BufferingProgress() const override { return DXAudioOut1.BufferingProgress(); }

    std::uint32_t Channels() const override {
        // Asking a closed input for its format would open the stream here, on the UI thread; an
        // input that no run reads has no channels to tell.
        if (TAuInput* input = DXAudioOut1.Input(); input != nullptr && input->IsBusy()) {
            return input->Channels();
        }
        return 0;
    }

    pipeline::TNowPlaying NowPlaying() const override {
        pipeline::TNowPlaying now;
        now.BitRate = static_cast<int>(WMStreamedIn1.Bitrate());
        now.Channels = static_cast<int>(Channels());
        now.Artist = WMStreamedIn1.Id3v2Tags().Artist();
        now.Title = WMStreamedIn1.Id3v2Tags().Title();
        now.Station = WMStreamedIn1.Id3v2Tags().Station();
        return now;
    }

    void SetVolume(int Value) override { DXAudioOut1.SetVolume(Value); }
    int Volume() const override { return DXAudioOut1.Volume(); }
    void SetConnectTimeout(std::uint32_t Milliseconds) override {
        // Read by the next run's open.
        WMStreamedIn1.SetConnectTimeout(Milliseconds);
    }

    pipeline::TRunEnd EndReason() const override {
        switch (DXAudioOut1.EndReason()) {
            case TRunEnd::reStopped:
                return pipeline::TRunEnd::Stopped;
            case TRunEnd::reEnded:
                return pipeline::TRunEnd::Ended;
            case TRunEnd::reDropped:
                return pipeline::TRunEnd::Dropped;
            case TRunEnd::reNone:
            case TRunEnd::reOpenFailed:
            case TRunEnd::reFailed:
                break;
        }
        return pipeline::TRunEnd::Failed;
    }

    std::string ExceptionMessage() const override { return DXAudioOut1.ExceptionMessage(); }

private:
    // Declared in this order so that the output, which reads the input, goes first. Mutable: the
    // components' readers are not const, though reading changes nothing the program sees.
    mutable TWMStreamedIn WMStreamedIn1;
    mutable TDXAudioOut DXAudioOut1;
};

}  // namespace

std::unique_ptr<pipeline::IPlayer> CreatePipelinePlayer() {
    return std::make_unique<TPipelinePlayer>();
}
