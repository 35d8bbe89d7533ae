// Threads and lock order: see WMAsyncReader.h (CriticalSection is a leaf lock).
#include "audio/WMAsyncReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/AuException.h"
#include "audio/WMReaderCallback.h"

using namespace wmf;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Drops the reader first: its threads are joined (or left to end on their own) there, and no
// callback reaches the record afterwards.
void ReleaseReader(wma_async_reader& Reader) {
    Reader.reader.reset();
    // HeaderInfo points into the reader just dropped, so it is cleared with it; ReaderReadText
    // then returns empty text until the next open sets it again.
    Reader.HeaderInfo = nullptr;
    Reader.WMReaderCallback.reset();
}

// Holds the leaf lock only for this check, so the waits below never sleep with CriticalSection
// held.
bool HasBlocks(wma_async_reader& Reader) {
    const std::lock_guard Lock(Reader.CriticalSection);
    return !Reader.BlockList.empty();
}

// The callback stores a failed report as WMT_CLOSED, so this also covers a stream that broke off,
// not only one that reached its end.
bool Ended(const wma_async_reader& Reader) {
    const std::uint8_t Status = Reader.status;
    return Status == WMT_CLOSED || Status == WMT_EOF;
}

// Data when a block is queued. Waits at most WaitMilliseconds for one, and never past
// MaxWaitMilliseconds since data last came (then the stream has dropped: TimedOut). The event may
// carry a signal left over from a block already read, so one wake-up proves nothing: the wait
// goes on until the queue fills, the stream ends, the read is interrupted or the time is up.
TReaderRead ReaderWaitData(wma_async_reader& Reader, std::uint32_t WaitMilliseconds) {
    // An interrupted record reads as ended at once, also with blocks still queued.
    if (Reader.Cancelled) {
        return TReaderRead::End;
    }
    if (HasBlocks(Reader)) {
        return TReaderRead::Data;
    }
    if (Reader.Paused) {
        // The silence of a pause does not count against the stream.
        Reader.Paused = false;
        Reader.LastData = Now();
    }
    // Checked after the queue, so blocks that came before the end are still read out. TimedOut
    // stays raised until ReaderInit, so every later read after a reported silence ends at once.
    if (Ended(Reader) || Reader.TimedOut) {
        return TReaderRead::End;
    }
    // INFINITE gives a deadline no clock reaches, so only data, the end, an interrupt or the
    // silence limit ends the wait; example: WaitMilliseconds 250 puts the deadline 250 000 000 ns
    // ahead.
    const std::int64_t Deadline =
        WaitMilliseconds == TSyncEvent::INFINITE
            ? INT64_MAX
            : Now() + static_cast<std::int64_t>(WaitMilliseconds) * 1'000'000;
    for (;;) {
        if (Reader.Cancelled) {
            return TReaderRead::End;
        }
        if (HasBlocks(Reader)) {
            return TReaderRead::Data;
        }
        if (Ended(Reader)) {
            return TReaderRead::End;
        }
        // The silence limit moves with LastData, which each delivered sample, the start and a
        // resume push forward; example: LastData at t and MaxWaitMilliseconds 10000 make t + 10 s
        // the moment the stream counts as dropped.
        const std::int64_t Silent =
            Reader.LastData + static_cast<std::int64_t>(Reader.MaxWaitMilliseconds) * 1'000'000;
        const std::int64_t Current = Now();
        // Silence is checked before the caller's deadline, so when both are due the stream is
        // reported dropped rather than merely empty.
        if (Current >= Silent) {
            Reader.TimedOut = true;
            return TReaderRead::End;
        }
        if (Current >= Deadline) {
            return TReaderRead::NoDataYet;
        }
        // Sleeps only until the nearer limit, rounded up to whole milliseconds so that a remainder
        // below one millisecond still sleeps instead of looping with WaitFor(0); example: 1.2 ms
        // left waits 2 ms.
        const std::int64_t Left = std::min(Deadline, Silent) - Current;
        Reader.Event.WaitFor(static_cast<std::uint32_t>((Left + 999'999) / 1'000'000));
    }
}

// Eight upper-case hex digits of the code's bits, the ninth char holding the terminator; example:
// 0x1234ABCD gives "1234ABCD".
std::string Hex(HRESULT Code) {
    char Text[9];
    std::snprintf(Text, sizeof Text, "%08X", static_cast<std::uint32_t>(Code));
    return Text;
}

// What the listener is told when the reader reports a failed open.
std::string OpenFailure(HRESULT Code) {
    if (Code == NS_E_FILE_NOT_FOUND) {
        return "The stream was not found";
    }
    if (Code == NS_E_UNRECOGNIZED_STREAM_TYPE) {
        return "The address does not serve an audio stream";
    }
    if (Code == HRESULT_FROM_ERRNO(ECONNREFUSED)) {
        return "The server refused the connection";
    }
    if (Code == NS_E_INVALID_REQUEST) {
        return "No enabled protocol can open the address";
    }
    if (Code == E_ABORT) {
        return "Cancelled";
    }
    return "Cannot open the stream (error " + Hex(Code) + ")";
}

}  // namespace

// The old reader and its callback are dropped before the queue is emptied, so no late sample
// refills it. Cancelled is left as it is, so an interrupt that came earlier still stops the coming
// open.
void ReaderInit(wma_async_reader& Reader) {
    ReleaseReader(Reader);
    {
        const std::lock_guard Lock(Reader.CriticalSection);
        Reader.BlockList.clear();
    }
    Reader.status = 0;
    Reader.OpenResult = S_OK;
    Reader.EndResult = S_OK;
    Reader.BufferingTime = 0;
    Reader.EnableTCP = Reader.EnableHTTP = Reader.EnableUDP = false;
    Reader.TimedOut = false;
    Reader.Paused = false;
    Reader.output = 0;
    Reader.has_audio = false;
    Reader.channels = Reader.SampleRate = Reader.BitsPerSample = 0;
    Reader.Bitrate = 0;
    Reader.duration = 0;
    // Defaults; OpenSource overwrites these with the input's settings whenever a reader was
    // created.
    Reader.MaxWaitMilliseconds = 10000;
    Reader.StretchFactor = 1.0F;
    // On failure the record has no reader: ReaderOpen then throws, and the other routines skip
    // their reader calls.
    if (FAILED(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader.reader))) {
        Reader.reader.reset();
    }
}

void ReaderSetProxy(wma_async_reader& Reader, const std::u16string& Protocol,
                    const std::u16string& Host, std::uint32_t Port) {
    if (!Reader.reader) {
        return;
    }
    IWMReaderNetworkConfig* Config = Reader.reader->NetworkConfig();
    Config->SetProxyHostName(Protocol, Host);
    Config->SetProxyPort(Protocol, Port);
}

void ReaderOpen(wma_async_reader& Reader, const std::u16string& Url) {
    if (!Reader.reader) {
        throw EAuException("Cannot create a stream reader");
    }
    IWMReaderNetworkConfig* Config = Reader.reader->NetworkConfig();
    // A switch that is off is not sent: the reader's own default stays for that protocol.
    if (Reader.EnableTCP) {
        Config->SetEnableTCP(true);
    }
    if (Reader.EnableHTTP) {
        Config->SetEnableHTTP(true);
    }
    if (Reader.EnableUDP) {
        Config->SetEnableUDP(true);
    }
    // A playlist's entries share what the open has, so that a dead or hanging first entry leaves
    // time for a working later one.
    std::uint32_t OpenTimeout = Reader.MaxWaitMilliseconds;
    // Example: MaxWaitMilliseconds 10000 and ConnectTimeoutMilliseconds 4000 give the reader an
    // open time-out of 4000; with MaxWaitMilliseconds 0 the connect time-out alone is used.
    if (Reader.ConnectTimeoutMilliseconds != 0) {
        OpenTimeout = OpenTimeout == 0 ? Reader.ConnectTimeoutMilliseconds
                                       : std::min(OpenTimeout, Reader.ConnectTimeoutMilliseconds);
    }
    Config->SetOpenTimeout(OpenTimeout);
    // 0 keeps the reader's default; a refused value drops the reader before throwing, as every
    // later failure does.
    if (Reader.BufferingTime != 0 && Config->SetBufferingTime(Reader.BufferingTime) != S_OK) {
        ReleaseReader(Reader);
        throw EAuException("Failed seting buffering.");
    }
    // Every failure after this point goes through here, so no reader, header pointer or callback
    // outlives a failed open.
    const auto Fail = [&Reader](const std::string& Message) {
        ReleaseReader(Reader);
        throw EAuException(Message);
    };
    // An interrupt raised before this call is honoured here, before any network work starts.
    if (Reader.Cancelled) {
        Fail("Cancelled");
    }

    // The callback keeps the record's address; ReleaseReader drops the reader before the callback,
    // so no call reaches a record without its callback.
    Reader.WMReaderCallback = std::make_shared<TWMReaderCallback>(&Reader);
    const HRESULT Opened = Reader.reader->Open(Url, Reader.WMReaderCallback, nullptr);
    if (FAILED(Opened)) {
        Fail("Result " + std::to_string(Opened));
    }
    // The open reports through the event; an interrupt signals it too.
    const auto Deadline = Clock::now() + std::chrono::milliseconds(Reader.MaxWaitMilliseconds);
    // The program's own deadline of MaxWaitMilliseconds covers the whole wait, whatever the
    // reader's own open time-out does; each wake-up first looks at Cancelled.
    for (;;) {
        if (Reader.Cancelled) {
            Fail("Cancelled");
        }
        // WMT_CLOSED is also how the callback stores a failed WMT_OPENED, so both outcomes leave
        // the loop; the check after it tells them apart.
        if (Reader.status == WMT_OPENED || Reader.status == WMT_CLOSED) {
            break;
        }
        const auto Left =
            std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
        if (Left <= 0) {
            Reader.TimedOut = true;
            const std::uint32_t Wait = Reader.MaxWaitMilliseconds;
            // Example: 10000 ms reads "10 s", 2500 ms reads "2500 ms".
            Fail("The stream did not open within " + (Wait % 1000 == 0
                                                          ? std::to_string(Wait / 1000) + " s"
                                                          : std::to_string(Wait) + " ms"));
        }
        Reader.Event.WaitFor(static_cast<std::uint32_t>(Left));
    }
    // The callback stores OpenResult before status, so it holds the reason by the time this status
    // is seen.
    if (Reader.status != WMT_OPENED) {
        Fail(OpenFailure(Reader.OpenResult));
    }

    std::uint32_t Outputs = 0;
    if (FAILED(Reader.reader->GetOutputCount(&Outputs))) {
        Fail("The stream has no audio");
    }
    std::vector<std::uint8_t> TypeBuffer;
    // Each output's media type takes two calls: the first asks only for its size in bytes.
    for (std::uint32_t Number = 0; Number < Outputs; ++Number) {
        std::unique_ptr<IWMOutputMediaProps> Props;
        if (FAILED(Reader.reader->GetOutputProps(Number, &Props)) || !Props) {
            continue;
        }
        std::uint32_t Size = 0;
        if (FAILED(Props->GetMediaType(nullptr, &Size)) || Size < sizeof(WM_MEDIA_TYPE)) {
            continue;
        }
        // Heap memory from operator new is aligned for any fundamental type.
        const auto Storage = std::make_unique<std::uint64_t[]>((Size + 7) / 8);
        auto* Type = reinterpret_cast<WM_MEDIA_TYPE*>(Storage.get());
        if (FAILED(Props->GetMediaType(Type, &Size))) {
            continue;
        }
        // A format two bytes shorter than WAVEFORMATEX, lacking its trailing cbSize, is still
        // accepted: the zeroed copy leaves that field 0, and a longer format is cut to the
        // struct's size.
        if (Type->majortype == WMMEDIATYPE_Audio && Type->formattype == WMFORMAT_WaveFormatEx &&
            Type->pbFormat != nullptr && Type->cbFormat >= sizeof(WAVEFORMATEX) - 2) {
            WAVEFORMATEX Wave{};
            std::memcpy(&Wave, Type->pbFormat, std::min<std::size_t>(Type->cbFormat, sizeof Wave));
            // The last audio output wins.
            Reader.has_audio = true;
            Reader.output = Number;
            Reader.channels = Wave.nChannels;
            Reader.SampleRate = static_cast<std::int32_t>(Wave.nSamplesPerSec);
            Reader.BitsPerSample = Wave.wBitsPerSample;
        }
    }
    if (!Reader.has_audio) {
        Fail("The stream has no audio");
    }

    Reader.HeaderInfo = Reader.reader->HeaderInfo();
    std::uint16_t Stream = 0;
    WMT_ATTR_DATATYPE Kind{};
    std::uint64_t Duration = 0;
    // Length tells the header how many bytes Duration can take; a missing attribute leaves 0,
    // which stays 0 seconds. Example: 25 000 000 units give 2.5, rounded half to even to 2 s.
    std::uint16_t Length = sizeof Duration;
    if (Reader.HeaderInfo->GetAttributeByName(&Stream, u"Duration", &Kind,
                                              reinterpret_cast<std::uint8_t*>(&Duration),
                                              &Length) != S_OK) {
        Duration = 0;
    }
    // 100-nanosecond units to whole seconds, half to even.
    Reader.duration =
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(Duration) / 1e7));
    std::uint32_t Bitrate = 0;
    Stream = 0;
    Length = sizeof Bitrate;
    // Bit/s from the header; 0 when the attribute is missing.
    if (Reader.HeaderInfo->GetAttributeByName(&Stream, u"Bitrate", &Kind,
                                              reinterpret_cast<std::uint8_t*>(&Bitrate),
                                              &Length) != S_OK) {
        Bitrate = 0;
    }
    Reader.Bitrate = Bitrate;

    {
        // Emptied before Start, so the first read sees only samples of this run.
        const std::lock_guard Lock(Reader.CriticalSection);
        Reader.BlockList.clear();
    }
    // The silence clock starts here, so the time to the first sample counts against
    // MaxWaitMilliseconds.
    Reader.LastData = Now();
    const HRESULT Started = Reader.reader->Start(0, 0, Reader.StretchFactor, nullptr);
    if (FAILED(Started)) {
        Fail("Result " + Hex(Started));
    }
}

TReaderRead ReaderRead(wma_async_reader& Reader, void*& Buffer, std::uint32_t& Bytes,
                       std::uint32_t WaitMilliseconds) {
    // Buffer is null for every result but Data; Bytes is the wanted length on entry and the
    // handed-out length on exit, 0 when no data.
    Buffer = nullptr;
    for (;;) {
        const TReaderRead Got = ReaderWaitData(Reader, WaitMilliseconds);
        if (Got != TReaderRead::Data) {
            Bytes = 0;
            return Got;
        }
        // The head is taken under the lock and used after it: only this thread pops blocks or
        // moves offset, and the callback only appends.
        ReaderBlock* Head = nullptr;
        {
            const std::lock_guard Lock(Reader.CriticalSection);
            // Appending to a deque leaves references to its elements valid.
            Head = &Reader.BlockList.front();
        }
        if (Head->offset == Head->size) {
            // Handed out to its end by the previous read, whose caller is done with it now.
            const std::lock_guard Lock(Reader.CriticalSection);
            Reader.BlockList.pop_front();
            continue;
        }
        Buffer = Head->data.data() + Head->offset;
        const auto Available = static_cast<std::uint32_t>(Head->size - Head->offset);
        // Example: 4096 bytes left and 8192 asked hands out 4096 and marks the block done, to be
        // popped on the next read; 1000 asked hands out 1000 and leaves the block at the head.
        if (Available < Bytes) {
            Bytes = Available;
            Head->offset = Head->size;
        } else {
            Head->offset += static_cast<std::int32_t>(Bytes);
        }
        return TReaderRead::Data;
    }
}

// EndResult holds the result of WMT_EOF or WMT_CLOSED; a failure there or a silence counts as a
// drop, a clean end does not.
bool ReaderDropped(const wma_async_reader& Reader) {
    return Reader.TimedOut || FAILED(Reader.EndResult.load());
}

// Clamped to 100; any failure, or no reader, reads as 0.
std::int32_t ReaderBufferProgress(wma_async_reader& Reader) {
    if (!Reader.reader) {
        return 0;
    }
    std::uint32_t Percent = 0;
    if (FAILED(Reader.reader->GetBufferProgress(&Percent, nullptr))) {
        return 0;
    }
    return static_cast<std::int32_t>(std::min<std::uint32_t>(Percent, 100));
}

// The flag makes the next wait restart the silence clock, so the pause itself never counts as
// silence.
void ReaderPause(wma_async_reader& Reader) {
    if (Reader.reader) {
        Reader.reader->Pause();
    }
    Reader.Paused = true;
}

// The clock restarts before the reader resumes, so a wait already running does not measure the
// pause.
void ReaderResume(wma_async_reader& Reader) {
    Reader.LastData = Now();
    if (Reader.reader) {
        Reader.reader->Resume();
    }
}

// The rate is kept for the next open; a running reader is paused and started again at its current
// position with the new rate.
void ReaderSetRate(wma_async_reader& Reader, float Rate) {
    Reader.StretchFactor = Rate;
    if (Reader.reader) {
        Reader.reader->Pause();
        Reader.reader->Start(WM_START_CURRENTPOSITION, 0, Rate, nullptr);
    }
}

// Stop and Close reach the reader before it is dropped; the queue is emptied only after the
// callback is gone, so nothing refills it.
void ReaderClose(wma_async_reader& Reader) {
    if (Reader.reader) {
        Reader.reader->Stop();
        Reader.reader->Close();
    }
    ReleaseReader(Reader);
    {
        const std::lock_guard Lock(Reader.CriticalSection);
        Reader.BlockList.clear();
    }
    // A closed record reads as ended.
    Reader.status = WMT_CLOSED;
    // Wakes any waiter so that it sees the closed status at once rather than after its time runs
    // out.
    Reader.Event.SetEvent();
}

// Only a flag and a signal, so it may come from any thread, also while no reader exists.
void ReaderInterrupt(wma_async_reader& Reader) {
    Reader.Cancelled = true;
    Reader.Event.SetEvent();
}

// The only place that lowers Cancelled; ReaderInit leaves it alone.
void ReaderRearm(wma_async_reader& Reader) {
    Reader.Cancelled = false;
}

std::u16string ReaderReadText(wma_async_reader& Reader, const std::u16string& Name) {
    if (Reader.HeaderInfo == nullptr) {
        return {};
    }
    std::uint16_t Stream = 0;
    WMT_ATTR_DATATYPE Kind{};
    std::uint16_t Length = 0;
    // The first call asks only for the size in bytes; a missing attribute or an empty value gives
    // empty text.
    if (Reader.HeaderInfo->GetAttributeByName(&Stream, Name, &Kind, nullptr, &Length) != S_OK ||
        Length == 0) {
        return {};
    }
    std::vector<std::uint8_t> Value(Length);
    Stream = 0;
    if (Reader.HeaderInfo->GetAttributeByName(&Stream, Name, &Kind, Value.data(), &Length) !=
        S_OK) {
        return {};
    }
    // Bytes are read as UTF-16; an odd last byte is dropped by the division and one trailing null
    // is removed. Example: Length 10 gives 5 chars ending in a null, so 4 remain.
    std::u16string Text(Length / sizeof(char16_t), u'\0');
    std::memcpy(Text.data(), Value.data(), Text.size() * sizeof(char16_t));
    if (!Text.empty() && Text.back() == u'\0') {
        Text.pop_back();
    }
    return Text;
}
