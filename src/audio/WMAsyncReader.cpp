// Threads and lock order: see WMAsyncReader.h (CriticalSection is a leaf lock).
#include "audio/WMAsyncReader.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/AuException.h"
#include "audio/WMReaderCallback.h"

using namespace wmf;

namespace {

// Drops the reader first: its threads are joined there, and they use the callback, the event
// and the lock released after it.
void ReleaseReader(wma_async_reader& Reader) {
    Reader.reader.reset();
    Reader.HeaderInfo = nullptr;
    Reader.WMReaderCallback.reset();
    Reader.Event.reset();
    Reader.CriticalSection.reset();
}

bool HasBlocks(wma_async_reader& Reader) {
    const std::lock_guard Lock(*Reader.CriticalSection);
    return !Reader.BlockList.empty();
}

bool Ended(const wma_async_reader& Reader) {
    const std::uint8_t Status = Reader.status;
    return Status == WMT_CLOSED || Status == WMT_EOF;
}

// True when data is queued. Waits at most MaxWaitMilliseconds in all for a block; the event may
// carry a signal left over from a block already read, so one wake-up proves nothing and the wait
// goes on until the queue fills, the stream ends or the time is up.
bool ReaderWaitData(wma_async_reader& Reader) {
    if (!Reader.Event || !Reader.CriticalSection) {
        return false;
    }
    if (HasBlocks(Reader)) {
        return true;
    }
    if (Reader.Paused) {
        // The first wait after a pause ignores the end conditions.
        Reader.status = WMT_STARTED;
        Reader.Paused = false;
    } else if (Ended(Reader) || Reader.TimedOut) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto Deadline = Clock::now() + std::chrono::milliseconds(Reader.MaxWaitMilliseconds);
    for (;;) {
        const auto Left =
            std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
        if (Left <= 0) {
            break;
        }
        Reader.Event->WaitFor(static_cast<std::uint32_t>(Left));
        if (HasBlocks(Reader)) {
            return true;
        }
        if (Ended(Reader)) {
            return false;
        }
    }
    Reader.TimedOut = true;
    return false;
}

}  // namespace

void ReaderInit(wma_async_reader& Reader) {
    ReleaseReader(Reader);
    Reader.BlockList.clear();
    Reader.status = 0;
    Reader.BufferingTime = 0;
    Reader.EnableTCP = Reader.EnableHTTP = Reader.EnableUDP = false;
    Reader.TimedOut = false;
    Reader.Paused = false;
    Reader.output = 0;
    Reader.has_audio = false;
    Reader.channels = Reader.SampleRate = Reader.BitsPerSample = 0;
    Reader.Bitrate = 0;
    Reader.duration = 0;
    Reader.MaxWaitMilliseconds = 10000;
    Reader.StretchFactor = 1.0F;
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
        return;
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
    if (Reader.BufferingTime != 0 && Config->SetBufferingTime(Reader.BufferingTime) != S_OK) {
        throw EAuException("Failed seting buffering.");
    }

    Reader.Event = std::make_unique<TSyncEvent>();
    Reader.CriticalSection = std::make_unique<std::mutex>();
    Reader.WMReaderCallback = std::make_shared<TWMReaderCallback>(&Reader);

    const HRESULT Opened = Reader.reader->Open(Url, Reader.WMReaderCallback, nullptr);
    if (FAILED(Opened)) {
        ReleaseReader(Reader);
        throw EAuException("Result " + std::to_string(Opened));
    }
    Reader.Event->WaitFor(Reader.MaxWaitMilliseconds);
    if (Reader.status != WMT_OPENED) {
        ReleaseReader(Reader);
        Reader.TimedOut = true;
        return;
    }

    std::uint32_t Outputs = 0;
    if (FAILED(Reader.reader->GetOutputCount(&Outputs))) {
        ReleaseReader(Reader);
        return;
    }
    std::vector<std::uint8_t> TypeBuffer;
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
        ReleaseReader(Reader);
        return;
    }

    Reader.HeaderInfo = Reader.reader->HeaderInfo();
    std::uint16_t Stream = 0;
    WMT_ATTR_DATATYPE Kind{};
    std::uint64_t Duration = 0;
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
    if (Reader.HeaderInfo->GetAttributeByName(&Stream, u"Bitrate", &Kind,
                                              reinterpret_cast<std::uint8_t*>(&Bitrate),
                                              &Length) != S_OK) {
        Bitrate = 0;
    }
    Reader.Bitrate = Bitrate;

    {
        const std::lock_guard Lock(*Reader.CriticalSection);
        Reader.BlockList.clear();
    }
    const HRESULT Started = Reader.reader->Start(0, 0, Reader.StretchFactor, nullptr);
    if (FAILED(Started)) {
        ReleaseReader(Reader);
        char Hex[9];
        std::snprintf(Hex, sizeof Hex, "%08X", static_cast<std::uint32_t>(Started));
        throw EAuException(std::string("Result ") + Hex);
    }
}

void ReaderRead(wma_async_reader& Reader, void*& Buffer, std::uint32_t& Bytes) {
    Buffer = nullptr;
    while (Buffer == nullptr) {
        if (!ReaderWaitData(Reader)) {
            Bytes = 0;
            return;
        }
        ReaderBlock* Head = nullptr;
        {
            const std::lock_guard Lock(*Reader.CriticalSection);
            // Appending to a deque leaves references to its elements valid.
            Head = &Reader.BlockList.front();
        }
        if (Head->offset == Head->size) {
            // Handed out to its end by the previous read, whose caller is done with it now.
            const std::lock_guard Lock(*Reader.CriticalSection);
            Reader.BlockList.pop_front();
            continue;
        }
        Buffer = Head->data.data() + Head->offset;
        const auto Available = static_cast<std::uint32_t>(Head->size - Head->offset);
        if (Available < Bytes) {
            Bytes = Available;
            Head->offset = Head->size;
        } else {
            Head->offset += static_cast<std::int32_t>(Bytes);
        }
    }
}

void ReaderPause(wma_async_reader& Reader) {
    if (Reader.reader) {
        Reader.reader->Pause();
    }
    Reader.Paused = true;
}

void ReaderResume(wma_async_reader& Reader) {
    if (Reader.reader) {
        Reader.reader->Resume();
    }
}

void ReaderSetRate(wma_async_reader& Reader, float Rate) {
    Reader.StretchFactor = Rate;
    if (Reader.reader) {
        Reader.reader->Pause();
        Reader.reader->Start(WM_START_CURRENTPOSITION, 0, Rate, nullptr);
    }
}

void ReaderClose(wma_async_reader& Reader) {
    if (Reader.reader) {
        Reader.reader->Stop();
        Reader.reader->Close();
    }
    if (Reader.Event) {
        Reader.Event->SetEvent();
    }
    ReleaseReader(Reader);
    Reader.BlockList.clear();
}

std::u16string ReaderReadText(wma_async_reader& Reader, const std::u16string& Name) {
    if (Reader.HeaderInfo == nullptr) {
        return {};
    }
    std::uint16_t Stream = 0;
    WMT_ATTR_DATATYPE Kind{};
    std::uint16_t Length = 0;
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
    std::u16string Text(Length / sizeof(char16_t), u'\0');
    std::memcpy(Text.data(), Value.data(), Text.size() * sizeof(char16_t));
    if (!Text.empty() && Text.back() == u'\0') {
        Text.pop_back();
    }
    return Text;
}
