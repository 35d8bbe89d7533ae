// wma_async_reader: the streamed input's record of one reader (its settings, the queue of
// delivered blocks, the open's outcome and the PCM format), and the routines that drive it.
//
// Threads: the thread that opens the stream (the output's worker; the UI thread for Valid) runs
// ReaderInit/ReaderOpen/ReaderClose and the reads; the reader's own threads call the callback
// (WMReaderCallback.h), which appends to BlockList and signals Event; ReaderInterrupt may come from
// any thread at any moment, also during an open or a read.
// Locks: CriticalSection guards BlockList only and is never held across a wait; it is a leaf lock
// (taken under the input's DataCS by ReaderRead). Event is auto-reset and only ever signalled.
// Event and CriticalSection live as long as the record, so that an interrupt never meets them
// half-made; the reader itself is replaced only by the opening thread.
//
// Cancellation: ReaderInterrupt is the one way to cut an open or a wait short. It raises Cancelled
// and signals Event; every wait here looks at Cancelled after each wake-up, gives up and lets its
// caller close the reader, whose Close aborts FFmpeg's network calls (FFmpegReader.h). Cancelled
// stays raised until ReaderRearm, so that an interrupt that comes just before an open still
// cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/SyncEvent.h"
#include "platform/wmf/WMReader.h"

class TWMReaderCallback;

struct ReaderBlock {
    std::vector<std::uint8_t> data;  // a private copy of one delivered sample
    std::int32_t size = 0;
    std::int32_t offset = 0;  // bytes already handed out; touched by the reading thread only
};

// What a read found.
enum class TReaderRead {
    Data,       // a piece of PCM
    NoDataYet,  // nothing arrived within the wait; the stream goes on
    End,        // no more data: the stream ended, broke off, fell silent for MaxWaitMilliseconds,
                // or the read was interrupted
};

struct wma_async_reader {
    std::atomic<std::uint8_t> status{0};              // the last WMT_STATUS reported
    std::atomic<wmf::HRESULT> OpenResult{wmf::S_OK};  // the result WMT_OPENED came with
    std::atomic<wmf::HRESULT> EndResult{wmf::S_OK};   // a failure: the stream broke off
    std::unique_ptr<wmf::IWMReader> reader;
    std::uint32_t MaxWaitMilliseconds = 0;
    // The program's own limit for a station to start (0: none); within the open's, it is the time
    // a playlist's entries share.
    std::uint32_t ConnectTimeoutMilliseconds = 0;
    std::uint32_t BufferingTime = 0;  // 100 ns; 0 leaves the reader's default
    float StretchFactor = 0.0F;
    bool EnableTCP = false;
    bool EnableHTTP = false;
    bool EnableUDP = false;
    std::deque<ReaderBlock> BlockList;  // guarded by CriticalSection; oldest first
    std::shared_ptr<TWMReaderCallback> WMReaderCallback;
    TSyncEvent Event;  // auto-reset: the open completed, a block arrived, the end, an interrupt
    std::mutex CriticalSection;
    wmf::IWMHeaderInfo* HeaderInfo = nullptr;  // a face of reader
    std::atomic<bool> TimedOut{false};         // the open, or the data, took MaxWaitMilliseconds
    std::atomic<bool> Paused{false};
    std::atomic<bool> Cancelled{false};  // see the note at the top
    // When data last came (a block, the start, a resume), steady-clock nanoseconds: a stream
    // without data for MaxWaitMilliseconds since then has dropped.
    std::atomic<std::int64_t> LastData{0};
    std::atomic<std::uint32_t> output{0};
    bool has_audio = false;
    std::int32_t channels = 0;
    std::int32_t SampleRate = 0;
    std::int32_t BitsPerSample = 0;
    std::uint32_t Bitrate = 0;
    std::int64_t duration = 0;  // whole seconds; 0 for a live stream
};

// Resets the record (not Cancelled) and creates a reader (none when that fails).
void ReaderInit(wma_async_reader& Reader);
void ReaderSetProxy(wma_async_reader& Reader, const std::u16string& Protocol,
                    const std::u16string& Host, std::uint32_t Port);
// Opens Url, finds its audio output and starts it. Every failure throws EAuException with a text
// for the listener and leaves no reader in the record: refused, not found, not a stream, no audio,
// no answer within MaxWaitMilliseconds (TimedOut is set then), interrupted ("Cancelled").
void ReaderOpen(wma_async_reader& Reader, const std::u16string& Url);
// The contract of ReadSource: a pointer into the head block and its length (Data), or 0 bytes.
// Waits at most WaitMilliseconds for a block to come (TSyncEvent::INFINITE: until one comes or
// the stream ends); NoDataYet when none came in that time.
TReaderRead ReaderRead(wma_async_reader& Reader, void*& Buffer, std::uint32_t& Bytes,
                       std::uint32_t WaitMilliseconds);
// Whether the stream ended by breaking off or by falling silent, rather than at its end.
bool ReaderDropped(const wma_async_reader& Reader);
// How much of the reader's buffering time is queued, 0..100 (see IWMReader::GetBufferProgress);
// 0 without a reader. On the opening thread.
std::int32_t ReaderBufferProgress(wma_async_reader& Reader);
void ReaderPause(wma_async_reader& Reader);
void ReaderResume(wma_async_reader& Reader);
void ReaderSetRate(wma_async_reader& Reader, float Rate);
void ReaderClose(wma_async_reader& Reader);
// Any thread; see the note at the top.
void ReaderInterrupt(wma_async_reader& Reader);
void ReaderRearm(wma_async_reader& Reader);
// A header text (stream 0), empty when the header has none.
std::u16string ReaderReadText(wma_async_reader& Reader, const std::u16string& Name);
