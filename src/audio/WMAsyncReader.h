// wma_async_reader: the streamed input's record of one reader (its settings, the queue of
// delivered blocks, the open's outcome and the PCM format), and the routines that drive it.
//
// Threads: the opening thread runs ReaderInit/ReaderOpen/ReaderClose; the reader's own threads
// call the callback (WMReaderCallback.h), which appends to BlockList and signals Event; the
// output's worker runs ReaderRead under the input's data lock.
// Locks: CriticalSection guards BlockList only and is never held across a wait; it is a leaf lock
// (taken under the input's DataCS by ReaderRead). Event is auto-reset and only ever signalled.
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

struct wma_async_reader {
    std::atomic<std::uint8_t> status{0};  // the last WMT_STATUS reported
    std::unique_ptr<wmf::IWMReader> reader;
    std::uint32_t MaxWaitMilliseconds = 0;
    std::uint32_t BufferingTime = 0;  // 100 ns; 0 leaves the reader's default
    float StretchFactor = 0.0F;
    bool EnableTCP = false;
    bool EnableHTTP = false;
    bool EnableUDP = false;
    std::deque<ReaderBlock> BlockList;  // guarded by CriticalSection; oldest first
    std::shared_ptr<TWMReaderCallback> WMReaderCallback;
    std::unique_ptr<TSyncEvent> Event;  // auto-reset: the open completed, a block arrived, the end
    std::unique_ptr<std::mutex> CriticalSection;
    wmf::IWMHeaderInfo* HeaderInfo = nullptr;  // a face of reader
    std::atomic<bool> TimedOut{false};
    std::atomic<bool> Paused{false};
    std::atomic<std::uint32_t> output{0};
    bool has_audio = false;
    std::int32_t channels = 0;
    std::int32_t SampleRate = 0;
    std::int32_t BitsPerSample = 0;
    std::uint32_t Bitrate = 0;
    std::int64_t duration = 0;  // whole seconds; 0 for a live stream
};

// Resets the record and creates a reader (none when that fails).
void ReaderInit(wma_async_reader& Reader);
void ReaderSetProxy(wma_async_reader& Reader, const std::u16string& Protocol,
                    const std::u16string& Host, std::uint32_t Port);
// Opens Url and starts it. Throws EAuException when the open is refused, buffering cannot be
// set or Start is refused; returns with no reader in the record for every other failure.
void ReaderOpen(wma_async_reader& Reader, const std::u16string& Url);
// The contract of ReadSource: a pointer into the head block and its length, or 0 bytes at the end.
void ReaderRead(wma_async_reader& Reader, void*& Buffer, std::uint32_t& Bytes);
void ReaderPause(wma_async_reader& Reader);
void ReaderResume(wma_async_reader& Reader);
void ReaderSetRate(wma_async_reader& Reader, float Rate);
void ReaderClose(wma_async_reader& Reader);
// A header text (stream 0), empty when the header has none.
std::u16string ReaderReadText(wma_async_reader& Reader, const std::u16string& Name);
