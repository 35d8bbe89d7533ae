// Recording of what a station sends, without decoding: the packets the reader demuxes are
// remuxed with their own codec into the container that suits them (MP3 -> .mp3, AAC -> .aac,
// Vorbis -> .ogg, Opus -> .opus, anything else -> .mka), one file per title, in
// <folder>/<station>/<date time> <title>.<ext>. The program has one recorder (StreamRecorder()).
//
// Threads: the UI thread switches recording on and off and names the station; the reader's
// demux thread hands over packets and titles (the recorder copies each packet while recording
// is on; the caller's packet is only read during the call); the recorder's own writer thread,
// alive while recording is on, does every file operation, so neither playback nor the UI waits
// on the disk. A write that fails (full disk,
// unwritable folder, size limit) ends the recording and is reported once, on the writer thread,
// through the failure callback; playback never notices.
// Locks: FLock guards the queue, the stream record and the settings; a leaf, never held across a
// file operation or a callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wmf/FFmpegHandles.h"

namespace wmf {

class TStreamRecorder {
public:
    // Called on the writer thread with a sentence for the listener, after recording has ended.
    using TFailure = std::function<void(const std::string& Message)>;

    TStreamRecorder() = default;
    ~TStreamRecorder();
    TStreamRecorder(const TStreamRecorder&) = delete;
    TStreamRecorder& operator=(const TStreamRecorder&) = delete;

    // UI thread. Folder: where the station folders go. Starting while recording does nothing.
    void Start(std::string Folder, TFailure OnFailure);
    // Ends the current file properly and waits for the writer.
    void Stop();
    bool Recording() const { return FRecording.load(std::memory_order_relaxed); }
    // The station whose stream starts next (names its folder).
    void SetStation(std::string Name);

    // Demux thread. A stream began (or changed its format); Params and TimeBase describe its
    // packets. Returns the stream's number for the calls below.
    std::uint64_t BeginStream(const AVCodecParameters& Params, AVRational TimeBase,
                              std::string Title);
    void SetTitle(std::uint64_t StreamId, std::string Title);
    void Packet(std::uint64_t StreamId, const AVPacket& Packet);
    void EndStream(std::uint64_t StreamId);

    // Packets waiting for the writer: beyond this the disk does not keep up, and recording ends.
    static constexpr std::size_t MaxQueued = 4096;

private:
    struct TStreamInfo;
    struct TItem {
        std::shared_ptr<const TStreamInfo> Info;
        AVPacketPtr Packet;  // null: the stream ended
    };
    class TFile;

    void WriterBody();
    void Fail(const std::string& Message);

    std::atomic<bool> FRecording{false};
    std::mutex FLock;
    std::condition_variable FChanged;
    // Guarded by FLock:
    std::deque<TItem> FQueue;
    bool FQuit = false;
    std::string FFolder;
    std::string FStation;
    TFailure FOnFailure;
    std::shared_ptr<const TStreamInfo> FCurrent;  // the stream the demux thread feeds
    std::uint64_t FNextStream = 1;

    std::thread FWriter;  // started and joined by the UI thread
};

// The program's recorder.
TStreamRecorder& StreamRecorder();

}  // namespace wmf
