// Threads and locks: see FFmpegReader.h (CallbackLock before the callback's locks; Lock and
// HeaderLock are leaves, never held together or across a callback).
#include "platform/wmf/FFmpegReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/os/ThreadName.h"
#include "platform/wmf/OggLinks.h"
#include "platform/wmf/StreamRecorder.h"
#include "platform/wmf/TextCodec.h"

extern "C" {
#include <libavutil/log.h>
}

namespace wmf {

namespace {

using Clock = std::chrono::steady_clock;

// Times are counted in 100-nanosecond units, so one second is ten million units. MaxBufferingTime,
// one minute, is the largest value SetBufferingTime accepts.
constexpr std::uint64_t UnitsPerSecond = 10'000'000;
constexpr std::uint64_t MaxBufferingTime = 60 * UnitsPerSecond;
// The demuxer stays at most this far ahead of the buffering target, so a local file is not
// decoded whole into memory while a paused reader waits.
constexpr std::uint64_t QueueHeadroom = 5 * UnitsPerSecond;
// Samples go out this much before their time, so that the consumer holds a cushion against the
// jitter of its own thread instead of running dry on every late wake-up.
constexpr std::chrono::milliseconds DeliveryLead{1000};
// Once a sample is due, everything due within this much after it goes out in the same wake-up:
// the consumer holds DeliveryLead in hand, so handing out a fifth of a second at a time instead
// of one decoded frame (26 ms of MP3) costs nothing but wakes this thread a few times a second.
constexpr std::chrono::milliseconds DeliveryBatch{200};
// The demux thread, held up by a full queue, is woken only once this much has drained, so that it
// decodes a run of packets per wake-up instead of one packet per delivered sample.
constexpr std::uint64_t RoomBatch = UnitsPerSecond;

// Lends a sample's bytes to OnSample without copying them. It holds a reference to the vector, so
// it is valid only while that sample lives, which in DeliveryBody is the length of the callback.
class TSampleBuffer final : public INSSBuffer {
public:
    explicit TSampleBuffer(std::vector<std::uint8_t>& Data) : FData(Data) {}
    HRESULT GetBufferAndLength(std::uint8_t** ppdwBuffer, std::uint32_t* pdwLength) override {
        if (ppdwBuffer == nullptr || pdwLength == nullptr) {
            return E_INVALIDARG;
        }
        *ppdwBuffer = FData.data();
        *pdwLength = static_cast<std::uint32_t>(FData.size());
        return S_OK;
    }

private:
    std::vector<std::uint8_t>& FData;
};

// Describes one output's format as a WM_MEDIA_TYPE, with an audio output's WAVEFORMATEX placed
// directly after the structure in the caller's buffer.
class TOutputProps final : public IWMOutputMediaProps {
public:
    explicit TOutputProps(const TOutputFormat& Format) : FFormat(Format) {}

    // Follows the two-call size convention: a null pType returns the size needed, and a short
    // buffer returns ASF_E_BUFFERTOOSMALL along with that size. pbFormat points into the caller's
    // own buffer, and video gets no format block (cbFormat 0). Example: 16-bit stereo at 44100 Hz
    // gives nBlockAlign 2*16/8 = 4 and nAvgBytesPerSec 176400.
    HRESULT GetMediaType(WM_MEDIA_TYPE* pType, std::uint32_t* pcbType) override {
        if (pcbType == nullptr) {
            return E_INVALIDARG;
        }
        const std::uint32_t FormatBytes = FFormat.IsAudio ? sizeof(WAVEFORMATEX) : 0;
        const std::uint32_t Needed = sizeof(WM_MEDIA_TYPE) + FormatBytes;
        if (pType == nullptr) {
            *pcbType = Needed;
            return S_OK;
        }
        if (*pcbType < Needed) {
            *pcbType = Needed;
            return ASF_E_BUFFERTOOSMALL;
        }
        WM_MEDIA_TYPE Type{};
        auto* Bytes = reinterpret_cast<std::uint8_t*>(pType);
        if (FFormat.IsAudio) {
            WAVEFORMATEX Wave{};
            Wave.wFormatTag = WAVE_FORMAT_PCM;
            Wave.nChannels = static_cast<std::uint16_t>(FFormat.Channels);
            Wave.nSamplesPerSec = FFormat.SampleRate;
            Wave.wBitsPerSample = static_cast<std::uint16_t>(FFormat.BitsPerSample);
            Wave.nBlockAlign =
                static_cast<std::uint16_t>(FFormat.Channels * FFormat.BitsPerSample / 8);
            Wave.nAvgBytesPerSec = Wave.nBlockAlign * FFormat.SampleRate;
            Type.majortype = WMMEDIATYPE_Audio;
            Type.subtype = WMMEDIASUBTYPE_PCM;
            Type.bFixedSizeSamples = true;
            Type.lSampleSize = Wave.nBlockAlign;
            Type.formattype = WMFORMAT_WaveFormatEx;
            Type.cbFormat = FormatBytes;
            Type.pbFormat = Bytes + sizeof(WM_MEDIA_TYPE);
            std::memcpy(Type.pbFormat, &Wave, sizeof Wave);
        } else {
            Type.majortype = WMMEDIATYPE_Video;
            Type.subtype = GUID_NULL;
            Type.formattype = WMFORMAT_VideoInfo;
        }
        std::memcpy(Bytes, &Type, sizeof Type);
        *pcbType = Needed;
        return S_OK;
    }

private:
    TOutputFormat FFormat;
};

// Lower-cases byte by byte. Each char goes to std::tolower as unsigned char, which keeps the call
// defined for bytes above 0x7F.
std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

// The same size-query convention for a fixed-size attribute. pType is set even on the size query,
// and pcbLength must be non-null, which GetAttributeByName checks. The value is copied as its raw
// bytes.
template <typename T>
HRESULT PutValue(const T& Value, WMT_ATTR_DATATYPE Type, WMT_ATTR_DATATYPE* pType,
                 std::uint8_t* pValue, std::uint16_t* pcbLength) {
    if (pType != nullptr) {
        *pType = Type;
    }
    if (pValue == nullptr) {
        *pcbLength = sizeof(T);
        return S_OK;
    }
    if (*pcbLength < sizeof(T)) {
        *pcbLength = sizeof(T);
        return ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(pValue, &Value, sizeof(T));
    *pcbLength = sizeof(T);
    return S_OK;
}

// Demux threads alive, left behind by a Close or not (see ReaderThreadsRunning).
std::atomic<int> gDemuxThreads{0};

}  // namespace

// A thread is counted from just before Open creates it until the end guard in DemuxBody runs, so
// threads that Halt detached are counted too.
int ReaderThreadsRunning() {
    return gDemuxThreads.load();
}

// After Close, only a demux thread that Halt detached can outlive the object; it keeps the shared
// state alive through its own shared_ptr.
TFFmpegReader::~TFFmpegReader() {
    Close();
}

HRESULT TFFmpegReader::Open(const std::u16string& pwszURL,
                            std::shared_ptr<IWMReaderCallback> pCallback, void* pvContext) {
    if (pwszURL.empty() || !pCallback) {
        return E_INVALIDARG;
    }
    TShared& S = *FShared;
    TNetworkSettings Settings;
    {
        const std::lock_guard Lock(S.Lock);
        if (S.Phase != TPhase::Idle) {
            return NS_E_INVALID_REQUEST;
        }
        Settings.EnableHTTP = S.EnableHTTP;
        Settings.EnableTCP = S.EnableTCP;
        Settings.EnableUDP = S.EnableUDP;
        Settings.OpenTimeoutMs = S.OpenTimeout;
        if (const auto Proxy = S.Proxies.find("http");
            Proxy != S.Proxies.end() && !Proxy->second.first.empty()) {
            Settings.HttpProxy = "http://" + Proxy->second.first;
            if (Proxy->second.second != 0) {
                Settings.HttpProxy += ":" + std::to_string(Proxy->second.second);
            }
        }
        S.Phase = TPhase::Opening;
    }
    {
        const std::lock_guard Lock(S.CallbackLock);
        S.Callback = std::move(pCallback);
        S.Context = pvContext;
    }
    // The count is raised before the thread exists, so ReaderThreadsRunning never misses it;
    // DemuxBody's end guard lowers it again. The thread gets its own reference to the shared
    // state.
    gDemuxThreads.fetch_add(1);
    FDemuxThread = std::thread(&TFFmpegReader::DemuxBody, FShared, Utf16ToUtf8(pwszURL), Settings);
    return S_OK;
}

// CallbackLock is held across the call, so Halt's brief take of the same lock waits for the call
// to finish. No status goes out once Abort is set.
void TFFmpegReader::Status(TShared& S, WMT_STATUS Status, HRESULT hr) {
    const std::lock_guard Lock(S.CallbackLock);
    if (S.Callback && !S.Abort) {
        S.Callback->OnStatus(Status, hr, WMT_TYPE_DWORD, nullptr, S.Context);
    }
}

void TFFmpegReader::DemuxBody(std::shared_ptr<TShared> Shared, std::string Url,
                              TNetworkSettings Settings) {
    NameThisThread("volnar-demux");
    TShared& S = *Shared;
    // Counted out and marked ended on every way out, also when a Close has left it behind.
    struct TEnd {
        TShared& S;
        // Runs on every return, the early ones included. DemuxEnded tells Halt that the thread can
        // be joined, and the notify makes any thread waiting on Changed check its condition again.
        ~TEnd() {
            {
                const std::lock_guard Lock(S.Lock);
                S.DemuxEnded = true;
            }
            S.Changed.notify_all();
            gDemuxThreads.fetch_sub(1);
        }
    } End{S};

    // The decoder is given the abort flag, so an abort can end its work, the opening included.
    TStreamDecoder Decoder(S.Abort);
    const HRESULT Opened = Decoder.Open(Url, Settings);
    if (FAILED(Opened)) {
        Status(S, WMT_OPENED, Opened);  // not after an abort: Status checks
        return;
    }
    {
        // The header is published before Phase becomes Opened, so attributes can already be read
        // from the WMT_OPENED callback.
        const std::lock_guard Lock(S.HeaderLock);
        S.Header = Decoder.Header();
    }
    // Each output's sample rate is copied once, so the timing loop below does not go back to
    // S.Outputs.
    std::vector<std::uint32_t> Rates;
    {
        const std::lock_guard Lock(S.Lock);
        if (S.Abort) {
            return;
        }
        S.Outputs = Decoder.Outputs();
        for (const TOutputFormat& Output : S.Outputs) {
            Rates.push_back(Output.SampleRate);
        }
        S.Phase = TPhase::Opened;
    }
    Status(S, WMT_OPENED, S_OK);

    {
        std::unique_lock Lock(S.Lock);
        // Waits on Room, which Start's WakeAll notifies, until Start sets Phase to Started. After
        // an abort the wait ends, the loop below never runs, and the thread returns.
        S.Room.wait(Lock, [&S] { return S.Abort || S.Phase == TPhase::Started; });
    }

    // What the station sends goes to the recorder too, which drops it while recording is off.
    // It sees the title of each packet and the stream's end (also on a Stop or a failure).
    struct TRecording {
        TStreamRecorder& Recorder = StreamRecorder();
        std::uint64_t Stream = 0;
        const AVStream* Format = nullptr;
        std::string Title;
        TOggLinks Links;
        ~TRecording() { Recorder.EndStream(Stream); }
    } Recording;
    {
        const std::lock_guard Lock(S.HeaderLock);
        if (const auto Found = S.Header.Texts.find(u"Title"); Found != S.Header.Texts.end()) {
            Recording.Title = Utf16ToUtf8(Found->second);
        }
    }
    // The tap runs on this thread for each packet Decoder.Next reads. A packet from a new
    // AVStream, or the start of a new chained Ogg link, ends the current recording stream and
    // begins another one. Ogg header packets are not recorded.
    Decoder.SetPacketTap([&Recording](const AVPacket& Packet, const AVStream& Stream) {
        switch (Recording.Links.Take(Packet, *Stream.codecpar)) {
            case TOggLinks::TPacket::Audio:
                break;
            case TOggLinks::TPacket::Header:
                return;
            case TOggLinks::TPacket::LinkStarts:
                // The next song of a chained Ogg stream: a file of its own, named after it (its
                // comments are read by now).
                if (const AVDictionaryEntry* Title =
                        av_dict_get(Stream.metadata, "title", nullptr, 0)) {
                    Recording.Title = Utf16ToUtf8(DecodeAnnouncedText(Title->value));
                }
                Recording.Recorder.EndStream(Recording.Stream);
                Recording.Stream = Recording.Recorder.BeginStream(
                    Recording.Links.Params(), Recording.Links.TimeBase(), Recording.Title);
                Recording.Format = &Stream;
                return;
        }
        // A packet from another AVStream than the recorded one restarts the recording with that
        // stream's parameters. Links is reset first, so no state from the previous stream carries
        // over.
        if (&Stream != Recording.Format) {
            Recording.Links.Reset();
            Recording.Recorder.EndStream(Recording.Stream);
            Recording.Stream =
                Recording.Recorder.BeginStream(*Stream.codecpar, Stream.time_base, Recording.Title);
            Recording.Format = &Stream;
        }
        Recording.Recorder.Packet(Recording.Stream, Recording.Links.Timed(Packet));
    });

    // Frames queued so far, per output. Times are derived from this total rather than by adding up
    // rounded durations, so they do not drift.
    std::vector<std::uint64_t> FramesSoFar(Rates.size(), 0);
    std::vector<TDecodedChunk> Chunks;
    unsigned PacketsSinceTitle = 0;
    while (!S.Abort) {
        {
            std::unique_lock Lock(S.Lock);
            // DemuxWantsRoom tells DeliveryBody that a notify on Room is awaited. The queue may
            // run up to BufferingTime plus QueueHeadroom ahead; with 3 s of buffering, decoding
            // pauses once 8 s is queued.
            S.DemuxWantsRoom = true;
            S.Room.wait(Lock,
                        [&S] { return S.Abort || S.QueuedTime < S.BufferingTime + QueueHeadroom; });
            S.DemuxWantsRoom = false;
            if (S.Abort) {
                return;
            }
        }
        Chunks.clear();
        HRESULT Failure = S_OK;
        // Reads and decodes without holding Lock, so delivery and the control calls are not held
        // up by network reads.
        const TStreamDecoder::TReadResult Result = Decoder.Next(Chunks, Failure);
        // The ICY title changes a few times an hour; a look every few dozen packets (about a
        // second) is plenty.
        if (++PacketsSinceTitle >= 32) {
            PacketsSinceTitle = 0;
            std::u16string Title;
            if (Decoder.TakeNewTitle(Title)) {
                Recording.Title = Utf16ToUtf8(Title);
                Recording.Recorder.SetTitle(Recording.Stream, Recording.Title);
                const std::lock_guard Lock(S.HeaderLock);
                S.Header.Texts[u"Title"] = std::move(Title);
            }
        }
        bool Wake = false;
        {
            const std::lock_guard Lock(S.Lock);
            for (TDecodedChunk& Chunk : Chunks) {
                const std::uint64_t Rate = Rates[Chunk.Output];
                TQueuedSample Sample;
                Sample.Output = Chunk.Output;
                // With 44100 Hz and chunks of 1152 frames, the first sample gets time 0 and
                // duration 1152*10^7/44100 = 261224 units (truncated). The next starts at 261224
                // and ends at the 2304-frame total, 522448. The durations therefore always add up
                // to the running total.
                Sample.Time = FramesSoFar[Chunk.Output] * UnitsPerSecond / Rate;
                FramesSoFar[Chunk.Output] += Chunk.Frames;
                Sample.Duration = FramesSoFar[Chunk.Output] * UnitsPerSecond / Rate - Sample.Time;
                Sample.Data = std::move(Chunk.Data);
                S.QueuedTime += Sample.Duration;
                S.Queue.push_back(std::move(Sample));
            }
            // Any result other than Data ends decoding. End of stream records S_OK and anything
            // else records the failure Next reported; delivery reports the result once the queue
            // is empty.
            if (Result != TStreamDecoder::TReadResult::Data) {
                S.DemuxDone = true;
                S.DemuxResult = Result == TStreamDecoder::TReadResult::EndOfStream ? S_OK : Failure;
            }
            // Only a delivery thread that gathers its buffer waits for data; one that waits
            // for its next sample's time has nothing to gain from a packet more.
            Wake = S.DeliveryWantsData &&
                   (S.DemuxDone || (!S.Queue.empty() && S.QueuedTime >= S.BufferingTime));
        }
        // Notified after Lock is released, so the woken delivery thread does not block on it at
        // once.
        if (Wake) {
            S.Changed.notify_all();
        }
        if (Result != TStreamDecoder::TReadResult::Data) {
            return;
        }
    }
}

// Started by Start, this thread paces the queue against the steady clock, scaled by Rate. It waits
// while paused, then gathers BufferingTime with buffering status callbacks, then hands each sample
// out DeliveryLead before its time, in batches. It reports WMT_EOF or WMT_CLOSED once decoding has
// ended and the queue is empty.
void TFFmpegReader::DeliveryBody(std::shared_ptr<TShared> Shared) {
    NameThisThread("volnar-deliver");
    TShared& S = *Shared;
    Status(S, WMT_STARTED, S_OK);
    bool BufferingAnnounced = false;
    Clock::time_point Base;
    std::uint64_t BaseTime = 0;
    Clock::time_point DeliverUntil = Clock::time_point::min();
    // The time of the last sample handed out: a batch may empty the queue before it, which is
    // being ahead of time, not running dry.
    Clock::time_point LastDue = Clock::time_point::min();
    // Lock is held at the top of every pass. Each call out releases it first, so no callback runs
    // under Lock.
    std::unique_lock Lock(S.Lock);
    for (;;) {
        if (S.Abort || S.Phase != TPhase::Started) {
            return;
        }
        if (S.Paused) {
            // Waits with no timeout; Start, Resume, Halt and SetBufferingTime all wake it through
            // WakeAll.
            S.Changed.wait(Lock);
            continue;
        }
        if (S.Buffering) {
            // Something must be queued even when no buffering is asked for, or this would spin.
            if ((S.Queue.empty() || S.QueuedTime < S.BufferingTime) && !S.DemuxDone) {
                // The first pass only announces buffering. Later passes wait on Changed with
                // DeliveryWantsData set, the flag the demux thread checks before it notifies.
                if (!BufferingAnnounced) {
                    BufferingAnnounced = true;
                    Lock.unlock();
                    Status(S, WMT_BUFFERING_START, S_OK);
                    Lock.lock();
                } else {
                    S.DeliveryWantsData = true;
                    S.Changed.wait(Lock);
                    S.DeliveryWantsData = false;
                }
                continue;
            }
            // Leaving buffering ties the clock again to the head sample, so the time spent
            // buffering does not make samples overdue.
            S.Buffering = false;
            S.Rebase = true;
            if (BufferingAnnounced) {
                BufferingAnnounced = false;
                Lock.unlock();
                Status(S, WMT_BUFFERING_STOP, S_OK);
                Lock.lock();
                continue;
            }
        }
        if (S.Queue.empty()) {
            if (S.DemuxDone) {
                const HRESULT Result = S.DemuxResult;
                Lock.unlock();
                Status(S, SUCCEEDED(Result) ? WMT_EOF : WMT_CLOSED, Result);
                return;
            }
            // The demux thread does not notify here, since DeliveryWantsData is false, so the wait
            // normally ends at LastDue and the queue is checked again.
            if (Clock::now() < LastDue) {
                S.Changed.wait_until(Lock, LastDue);
                continue;
            }
            // Ran dry: gather BufferingTime again rather than stutter sample by sample.
            S.Buffering = true;
            // Cleared so that, after buffering, the next empty queue is not mistaken for being
            // ahead.
            LastDue = Clock::time_point::min();
            continue;
        }
        const TQueuedSample& Head = S.Queue.front();
        // Rebase is set by Start, Resume and the end of buffering; it ties the head sample's
        // stream time to the present.
        if (S.Rebase) {
            S.Rebase = false;
            Base = Clock::now();
            BaseTime = Head.Time;
        }
        // Offset is the head's stream time past BaseTime divided by Rate, in 100 ns units.
        // Example: at Rate 2, a sample 40,000,000 units (4 s) past BaseTime gets offset
        // 20,000,000, which makes it due 2 s after Base minus DeliveryLead, so 1 s after Base.
        const double Offset =
            (static_cast<double>(Head.Time) - static_cast<double>(BaseTime)) / S.Rate;
        const auto Due = Base +
                         std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double, std::ratio<1, UnitsPerSecond>>(Offset)) -
                         DeliveryLead;
        // Samples due inside the current window go out without a look at the clock. The first
        // sample due after DeliverUntil waits for its time and then opens a new window running
        // DeliveryBatch from now. So if a sample leaves at t, everything due up to t+200 ms leaves
        // in the same wake-up.
        if (Due > DeliverUntil) {
            const Clock::time_point Now = Clock::now();
            if (Now < Due) {
                S.Changed.wait_until(Lock, Due);
                continue;
            }
            DeliverUntil = Now + DeliveryBatch;
        }
        LastDue = Due;
        TQueuedSample Sample = std::move(S.Queue.front());
        S.Queue.pop_front();
        // Subtracting at most QueuedTime keeps the unsigned total from wrapping below zero.
        S.QueuedTime -= std::min(S.QueuedTime, Sample.Duration);
        const std::uint64_t Limit = S.BufferingTime + QueueHeadroom;
        // Room is notified only once the queue has dropped RoomBatch below the limit. Example: 3 s
        // of buffering gives a limit of 8 s, so the demux thread that stopped at 8 s is woken once
        // 7 s or less is queued.
        const bool Wake = S.DemuxWantsRoom && S.QueuedTime + std::min(Limit, RoomBatch) <= Limit;
        Lock.unlock();
        if (Wake) {
            S.Room.notify_all();
        }
        {
            // CallbackLock is taken while Lock is released, in the required order. Checking the
            // abort under it means no sample goes out once Halt has passed its own take of
            // CallbackLock.
            const std::lock_guard Calling(S.CallbackLock);
            if (S.Callback && !S.Abort) {
                TSampleBuffer Buffer(Sample.Data);
                S.Callback->OnSample(Sample.Output, Sample.Time, Sample.Duration, 0, &Buffer,
                                     S.Context);
            }
        }
        Lock.lock();
    }
}

// The delivery thread waits on Changed and the demux thread on Room; notifying both makes each one
// check its condition again.
void TFFmpegReader::WakeAll(TShared& S) {
    S.Changed.notify_all();
    S.Room.notify_all();
}

// Close and Stop use this to refuse calls from the reader's own threads, where joining would wait
// on the calling thread itself.
bool TFFmpegReader::OnOwnThread() const {
    const auto Self = std::this_thread::get_id();
    return Self == FDemuxThread.get_id() || Self == FDeliveryThread.get_id();
}

// Sets Abort, wakes both waits, then takes CallbackLock once. The delivery thread is always
// joined; the demux thread is joined only when it has already run its end guard.
void TFFmpegReader::Halt() {
    TShared& S = *FShared;
    {
        const std::lock_guard Lock(S.Lock);
        S.Abort = true;
    }
    WakeAll(S);
    {
        // A callback that began before the abort ends before this returns; none begins after.
        const std::lock_guard Calling(S.CallbackLock);
    }
    if (FDeliveryThread.joinable()) {
        FDeliveryThread.join();  // it waits on Changed only, so it has seen the abort
    }
    if (FDemuxThread.joinable()) {
        bool Ended = false;
        {
            const std::lock_guard Lock(S.Lock);
            Ended = S.DemuxEnded;
        }
        if (Ended) {
            FDemuxThread.join();
        } else {
            // Inside a network call: it ends by itself once FFmpeg next polls the abort flag,
            // holding its own reference to the shared state.
            FDemuxThread.detach();
        }
    }
}

// After Halt the reader is Closed, and Open refuses it because Open needs Idle. The queue is
// emptied and the callback is dropped under CallbackLock, so no thread can reach it afterwards.
HRESULT TFFmpegReader::Close() {
    if (OnOwnThread()) {
        return E_UNEXPECTED;
    }
    Halt();
    TShared& S = *FShared;
    {
        const std::lock_guard Lock(S.Lock);
        S.Phase = TPhase::Closed;
        S.Queue.clear();
        S.QueuedTime = 0;
    }
    const std::lock_guard Calling(S.CallbackLock);
    S.Callback.reset();
    S.Context = nullptr;
    return S_OK;
}

// Halts the threads but keeps the callback and the outputs, and a Closed reader stays Closed.
// Start refuses a Stopped reader, since it accepts only Opened or Started, while GetOutputCount
// still answers.
HRESULT TFFmpegReader::Stop() {
    if (OnOwnThread()) {
        return E_UNEXPECTED;
    }
    Halt();
    TShared& S = *FShared;
    const std::lock_guard Lock(S.Lock);
    if (S.Phase != TPhase::Closed) {
        S.Phase = TPhase::Stopped;
    }
    return S_OK;
}

HRESULT TFFmpegReader::GetOutputCount(std::uint32_t* pcOutputs) {
    if (pcOutputs == nullptr) {
        return E_INVALIDARG;
    }
    TShared& S = *FShared;
    const std::lock_guard Lock(S.Lock);
    // Before Opened the outputs are not known, so Idle and Opening get NS_E_INVALID_REQUEST, and
    // so does Closed.
    if (S.Phase != TPhase::Opened && S.Phase != TPhase::Started && S.Phase != TPhase::Stopped) {
        return NS_E_INVALID_REQUEST;
    }
    *pcOutputs = static_cast<std::uint32_t>(S.Outputs.size());
    return S_OK;
}

HRESULT TFFmpegReader::GetOutputProps(std::uint32_t dwOutputNum,
                                      std::unique_ptr<IWMOutputMediaProps>* ppOutput) {
    if (ppOutput == nullptr) {
        return E_INVALIDARG;
    }
    TShared& S = *FShared;
    const std::lock_guard Lock(S.Lock);
    // Only the index is checked, not the phase. The returned props hold their own copy of the
    // format.
    if (dwOutputNum >= S.Outputs.size()) {
        return E_INVALIDARG;
    }
    *ppOutput = std::make_unique<TOutputProps>(S.Outputs[dwOutputNum]);
    return S_OK;
}

HRESULT TFFmpegReader::Start(std::uint64_t cnsStart, std::uint64_t /*cnsDuration*/, float fRate,
                             void* /*pvContext*/) {
    // The negated test also refuses NaN, which fails every comparison.
    if (!(fRate > 0.0F) || !std::isfinite(fRate)) {
        return E_INVALIDARG;
    }
    if (cnsStart != 0 && cnsStart != WM_START_CURRENTPOSITION) {
        return E_INVALIDARG;  // a stream is only ever played from where it is
    }
    TShared& S = *FShared;
    {
        const std::lock_guard Lock(S.Lock);
        // On a started reader, Start only sets the rate and unpauses; the rebase makes the new
        // rate count from now. The first Start from Opened also begins buffering and starts the
        // delivery thread, whose first act is the WMT_STARTED status.
        if (S.Phase == TPhase::Started) {
            S.Rate = fRate;
            S.Paused = false;
            S.Rebase = true;
        } else if (S.Phase == TPhase::Opened) {
            S.Phase = TPhase::Started;
            S.Rate = fRate;
            S.Paused = false;
            S.Rebase = true;
            S.Buffering = true;
            // Created while Lock is held. The thread takes Lock only after its WMT_STARTED status,
            // and blocks there until this call releases it.
            FDeliveryThread = std::thread(&TFFmpegReader::DeliveryBody, FShared);
        } else {
            return NS_E_INVALID_REQUEST;
        }
    }
    // Wakes the demux thread, which waits on Room for Started, and a delivery thread paused on
    // Changed.
    WakeAll(S);
    return S_OK;
}

// While paused, delivery waits on Changed, and the demux thread keeps filling the queue up to its
// limit.
HRESULT TFFmpegReader::Pause() {
    TShared& S = *FShared;
    {
        const std::lock_guard Lock(S.Lock);
        if (S.Phase != TPhase::Started) {
            return NS_E_INVALID_REQUEST;
        }
        S.Paused = true;
    }
    WakeAll(S);
    return S_OK;
}

HRESULT TFFmpegReader::Resume() {
    TShared& S = *FShared;
    {
        const std::lock_guard Lock(S.Lock);
        if (S.Phase != TPhase::Started) {
            return NS_E_INVALID_REQUEST;
        }
        // Samples are timed from the resume, not counted overdue by the time spent paused.
        S.Paused = false;
        S.Rebase = true;
    }
    WakeAll(S);
    return S_OK;
}

HRESULT TFFmpegReader::GetBufferProgress(std::uint32_t* pdwPercent, std::uint64_t* pcnsBuffering) {
    if (pdwPercent == nullptr) {
        return E_INVALIDARG;
    }
    TShared& S = *FShared;
    const std::lock_guard Lock(S.Lock);
    std::uint64_t Missing = 0;
    // Example: 5 s of buffering with 2 s queued gives 40 percent and 30,000,000 units missing. A
    // reader not started reports 0 percent with all of BufferingTime missing. One not buffering,
    // or asked for no buffering, reports 100 percent with nothing missing.
    if (S.Phase != TPhase::Started) {
        *pdwPercent = 0;
        Missing = S.BufferingTime;
    } else if (!S.Buffering || S.BufferingTime == 0) {
        *pdwPercent = 100;
    } else {
        *pdwPercent = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(100, S.QueuedTime * 100 / S.BufferingTime));
        Missing = S.BufferingTime - std::min(S.BufferingTime, S.QueuedTime);
    }
    if (pcnsBuffering != nullptr) {
        *pcnsBuffering = Missing;
    }
    return S_OK;
}

HRESULT TFFmpegReader::SetEnableTCP(bool fEnableTCP) {
    const std::lock_guard Lock(FShared->Lock);
    FShared->EnableTCP = fEnableTCP;
    return S_OK;
}

HRESULT TFFmpegReader::SetEnableHTTP(bool fEnableHTTP) {
    const std::lock_guard Lock(FShared->Lock);
    FShared->EnableHTTP = fEnableHTTP;
    return S_OK;
}

HRESULT TFFmpegReader::SetEnableUDP(bool fEnableUDP) {
    const std::lock_guard Lock(FShared->Lock);
    FShared->EnableUDP = fEnableUDP;
    return S_OK;
}

HRESULT TFFmpegReader::SetBufferingTime(std::uint64_t cnsBufferingTime) {
    if (cnsBufferingTime > MaxBufferingTime) {
        return E_INVALIDARG;
    }
    {
        const std::lock_guard Lock(FShared->Lock);
        FShared->BufferingTime = cnsBufferingTime;
    }
    WakeAll(*FShared);  // both sides wait on conditions that depend on it
    return S_OK;
}

HRESULT TFFmpegReader::SetOpenTimeout(std::uint32_t dwMilliseconds) {
    const std::lock_guard Lock(FShared->Lock);
    FShared->OpenTimeout = dwMilliseconds;
    return S_OK;
}

HRESULT TFFmpegReader::GetBufferingTime(std::uint64_t* pcnsBufferingTime) {
    if (pcnsBufferingTime == nullptr) {
        return E_INVALIDARG;
    }
    const std::lock_guard Lock(FShared->Lock);
    *pcnsBufferingTime = FShared->BufferingTime;
    return S_OK;
}

HRESULT TFFmpegReader::SetProxyHostName(const std::u16string& pszProtocol,
                                        const std::u16string& pszHostName) {
    const std::string Protocol = Lower(Utf16ToUtf8(pszProtocol));
    const std::string Host = Utf16ToUtf8(pszHostName);
    // The host goes into an address: anything that could change the address's meaning is refused.
    if (Protocol.empty() || Host.find_first_of("/@?#\\ \t\r\n") != std::string::npos) {
        return E_INVALIDARG;
    }
    const std::lock_guard Lock(FShared->Lock);
    // An empty host removes the protocol's whole entry, port included.
    if (Host.empty()) {
        FShared->Proxies.erase(Protocol);
    } else {
        // Protocol names are lower-cased, so "HTTP" and "http" share one entry. Open reads only
        // the "http" entry, and only when it has a host.
        FShared->Proxies[Protocol].first = Host;
    }
    return S_OK;
}

HRESULT TFFmpegReader::SetProxyPort(const std::u16string& pszProtocol, std::uint32_t dwPort) {
    const std::string Protocol = Lower(Utf16ToUtf8(pszProtocol));
    if (Protocol.empty() || dwPort > 65535) {
        return E_INVALIDARG;
    }
    const std::lock_guard Lock(FShared->Lock);
    // A port may be set before a host, or without one; Open ignores an entry that has no host.
    FShared->Proxies[Protocol].second = dwPort;
    return S_OK;
}

HRESULT TFFmpegReader::AddLoggingUrl(const std::u16string& pszUrl) {
    const std::string Url = Utf16ToUtf8(pszUrl);
    const std::string Scheme = Lower(Url.substr(0, Url.find("://")));
    const bool Absolute = Url.find("://") != std::string::npos && Url.size() > Scheme.size() + 3;
    if (!Absolute || (Scheme != "http" && Scheme != "https")) {
        return E_INVALIDARG;
    }
    const std::lock_guard Lock(FShared->Lock);
    // Duplicates are not filtered.
    FShared->LoggingUrls.push_back(Url);
    return S_OK;
}

HRESULT TFFmpegReader::ResetLoggingUrlList() {
    const std::lock_guard Lock(FShared->Lock);
    FShared->LoggingUrls.clear();
    return S_OK;
}

// Only stream 0 has attributes. Duration, Bitrate and Seekable come from the header fields, and
// Broadcast is true exactly when Duration is 0. Any other name is looked up among the header
// texts, such as the Title the demux thread replaces with each new ICY title. A text is returned
// as UTF-16 with its terminating zero.
HRESULT TFFmpegReader::GetAttributeByName(std::uint16_t* pwStreamNum, const std::u16string& pszName,
                                          WMT_ATTR_DATATYPE* pType, std::uint8_t* pValue,
                                          std::uint16_t* pcbLength) {
    if (pwStreamNum == nullptr || pcbLength == nullptr) {
        return E_INVALIDARG;
    }
    if (*pwStreamNum != 0) {
        return ASF_E_NOTFOUND;  // only whole-file attributes are kept
    }
    const std::lock_guard Lock(FShared->HeaderLock);
    if (pszName == u"Duration") {
        return PutValue(static_cast<std::uint64_t>(FShared->Header.Duration), WMT_TYPE_QWORD, pType,
                        pValue, pcbLength);
    }
    if (pszName == u"Bitrate") {
        return PutValue(FShared->Header.Bitrate, WMT_TYPE_DWORD, pType, pValue, pcbLength);
    }
    if (pszName == u"Seekable") {
        return PutValue(static_cast<std::int32_t>(FShared->Header.Seekable), WMT_TYPE_BOOL, pType,
                        pValue, pcbLength);
    }
    if (pszName == u"Broadcast") {
        return PutValue(static_cast<std::int32_t>(FShared->Header.Duration == 0), WMT_TYPE_BOOL,
                        pType, pValue, pcbLength);
    }
    const auto Text = FShared->Header.Texts.find(pszName);
    if (Text == FShared->Header.Texts.end()) {
        return ASF_E_NOTFOUND;
    }
    // Example: "Rock" takes (4+1)*2 = 10 bytes. The 65535-byte limit allows texts of up to 32766
    // characters.
    const std::size_t Bytes = (Text->second.size() + 1) * sizeof(char16_t);
    if (Bytes > UINT16_MAX) {
        return ASF_E_BUFFERTOOSMALL;  // no announced text is that long; refuse rather than cut
    }
    if (pType != nullptr) {
        *pType = WMT_TYPE_STRING;
    }
    if (pValue == nullptr) {
        *pcbLength = static_cast<std::uint16_t>(Bytes);
        return S_OK;
    }
    if (*pcbLength < Bytes) {
        *pcbLength = static_cast<std::uint16_t>(Bytes);
        return ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(pValue, Text->second.c_str(), Bytes);
    *pcbLength = static_cast<std::uint16_t>(Bytes);
    return S_OK;
}

// Accepts only a null certificate with rights that include playback. Network initialisation and
// the log level are set once per process, by whichever thread calls first. Setting
// VOLNAR_FFMPEG_LOG to any value keeps FFmpeg's default logging.
HRESULT WMCreateReader(void* pUnkCert, std::uint32_t dwRights,
                       std::unique_ptr<IWMReader>* ppReader) {
    if (pUnkCert != nullptr || (dwRights & WMT_RIGHT_PLAYBACK) == 0 || ppReader == nullptr) {
        return E_INVALIDARG;
    }
    static std::once_flag Once;
    std::call_once(Once, [] {
        avformat_network_init();
        // The program writes no log; FFmpeg's own chatter is available for diagnosis on demand.
        if (std::getenv("VOLNAR_FFMPEG_LOG") == nullptr) {
            av_log_set_level(AV_LOG_QUIET);
        }
    });
    *ppReader = std::make_unique<TFFmpegReader>();
    return S_OK;
}

}  // namespace wmf
