// The pipeline module's one entry: the table of audio/PipelineModuleApi.h over the engine, the
// program's stream recorder and the synchronize facility that this module holds.
//
// Threads: as each entry of the table states. The packet handed over for engine 0's tap is the
// streaming thread's own (thread_local), filled for the one call in which the recorder copies it.
#include <gst/gst.h>

#include "audio/PipelineModuleApi.h"
#include "audio/PipelinePlayer.h"
#include "audio/Synchronize.h"
#include "platform/wmf/StreamRecorder.h"
#include "platform/wmf/WMReader.h"
#include "platform/wmp/RecordingParams.h"

namespace {

void Bind(std::thread::id UiThread, void (*Wakeup)(), pipeline::TPlaylistResolver Resolver) {
    SetMainThreadId(UiThread);
    SetSynchronizeWakeup(Wakeup != nullptr ? std::function<void()>(Wakeup)
                                           : std::function<void()>());
    wmf::SetPlaylistResolver(Resolver != nullptr ? wmf::TPlaylistResolver(Resolver)
                                                 : wmf::TPlaylistResolver());
}

bool DrainSynchronize() {
    return CheckSynchronize();
}

void StartRecording(const std::string& Folder, pipeline::TRecordingFailure OnFailure) {
    wmf::StreamRecorder().Start(Folder, std::move(OnFailure));
}

void StopRecording() {
    wmf::StreamRecorder().Stop();
}

void SetRecordingStation(const std::string& Name) {
    wmf::StreamRecorder().SetStation(Name);
}

bool Recording() {
    return wmf::StreamRecorder().Recording();
}

std::uint64_t BeginCapsStream(const GstCaps* Caps, const std::string& Title) {
    struct TParamsFreer {
        void operator()(AVCodecParameters* Params) const { avcodec_parameters_free(&Params); }
    };
    const std::unique_ptr<AVCodecParameters, TParamsFreer> Params(avcodec_parameters_alloc());
    if (!Params || !RecordingParamsFromCaps(Caps, *Params)) {
        return 0;
    }
    // An Ogg link names its song in its comment header, which the decoder reads after the tap.
    const std::string Named = Title.empty() ? RecordingTitleFromCaps(Caps) : Title;
    return wmf::StreamRecorder().BeginStream(*Params, AVRational{1, static_cast<int>(GST_SECOND)},
                                             Named);
}

void SetStreamTitle(std::uint64_t Stream, const std::string& Title) {
    wmf::StreamRecorder().SetTitle(Stream, Title);
}

void StreamPacket(std::uint64_t Stream, const std::uint8_t* Data, std::size_t Size,
                  std::int64_t Pts, std::int64_t Dts, std::int64_t Duration) {
    thread_local const wmf::AVPacketPtr Packet{av_packet_alloc()};
    if (!Packet) {
        return;
    }
    // Lent, never owned: the recorder copies what it keeps during the call.
    Packet->data = const_cast<std::uint8_t*>(Data);
    Packet->size = static_cast<int>(Size);
    Packet->pts = Pts >= 0 ? Pts : AV_NOPTS_VALUE;
    Packet->dts = Dts >= 0 ? Dts : AV_NOPTS_VALUE;
    Packet->duration = Duration >= 0 ? Duration : 0;
    wmf::StreamRecorder().Packet(Stream, *Packet);
    Packet->data = nullptr;
    Packet->size = 0;
}

void EndStream(std::uint64_t Stream) {
    wmf::StreamRecorder().EndStream(Stream);
}

const pipeline::TModuleApi Api{
    pipeline::kModuleVersion,
    VOLNAR_BUILD_TAG,
    &Bind,
    &DrainSynchronize,
    &CreatePipelinePlayer,
    &StartRecording,
    &StopRecording,
    &SetRecordingStation,
    &Recording,
    &BeginCapsStream,
    &SetStreamTitle,
    &StreamPacket,
    &EndStream,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const pipeline::TModuleApi*
VolnarPipelineModule() {
    return &Api;
}
