// Threads and lock order: see WMStreamedIn.h (DataCS, then OpenCS, then NameCS, then the queue's
// lock).
#include "audio/WMStreamedIn.h"

#include "audio/AuException.h"
#include "audio/EventHandler.h"
#include "platform/wmf/TextCodec.h"

TWMStreamedIn::TWMStreamedIn(TComponent* AOwner) : TAuTaggedFileIn(AOwner) {}

TWMStreamedIn::~TWMStreamedIn() {
    // An output that reads this input ends its run now, while the record is still here.
    ReleaseFreeNotifications();
    // Interrupt first, so an open or a wait on another thread gives up and lets go of DataCS and
    // OpenCS, which CloseSource takes next.
    TWMStreamedIn::Interrupt();
    try {
        TWMStreamedIn::CloseSource();
    } catch (...) {
        // Destruction must not throw; the reader's resources are released by their owners anyway.
    }
}

// Example: 0 or 61 leave the old value; 5 sets five seconds, which OpenSource turns into 50 000
// 000 units of 100 ns.
void TWMStreamedIn::SetBufferingTime(std::uint16_t Value) {
    if (Value >= 1 && Value <= 60) {
        FBufferingTime = Value;
    }
}

std::string TWMStreamedIn::LoggingURL() const {
    // NameCS lets the UI thread change these strings while the opening thread copies them.
    const std::lock_guard Lock(NameCS);
    return FLoggingURL;
}

void TWMStreamedIn::SetLoggingURL(const std::string& Value) {
    const std::lock_guard Lock(NameCS);
    FLoggingURL = Value;
}

std::string TWMStreamedIn::ProxyProtocol() const {
    const std::lock_guard Lock(NameCS);
    return FProxyProtocol;
}

void TWMStreamedIn::SetProxyProtocol(const std::string& Value) {
    const std::lock_guard Lock(NameCS);
    FProxyProtocol = Value;
}

std::string TWMStreamedIn::ProxyHost() const {
    const std::lock_guard Lock(NameCS);
    return FProxyHost;
}

void TWMStreamedIn::SetProxyHost(const std::string& Value) {
    const std::lock_guard Lock(NameCS);
    FProxyHost = Value;
}

bool TWMStreamedIn::HasAudio() {
    // When not Busy, the calling thread opens the stream itself, blocking for the whole open and
    // throwing on failure.
    if (!Busy) {
        OpenForCaller();
    }
    return reader.has_audio;
}

void TWMStreamedIn::ResetStretch(float NewStretch) {
    // Kept for later opens and also sent to the running reader at once.
    FStretchFactor = NewStretch;
    ReaderSetRate(reader, NewStretch);
}

std::uint32_t TWMStreamedIn::GetTotalTime() {
    return static_cast<std::uint32_t>(reader.duration);
}

void TWMStreamedIn::ReadSource(void*& Buffer, std::uint32_t& Bytes) {
    // Even an infinite wait ends when the stream falls silent for MaxWaitMilliseconds, ends or is
    // interrupted; Bytes is then 0.
    if (ReaderRead(reader, Buffer, Bytes, TSyncEvent::INFINITE) == TReaderRead::Data) {
        RefreshTitle();
    }
}

TDataResult TWMStreamedIn::ReadSourceFor(void*& Buffer, std::uint32_t& Bytes,
                                         std::uint32_t WaitMilliseconds) {
    // NoDataYet passes through so the caller may come back; every kind of end maps to drEnd.
    switch (ReaderRead(reader, Buffer, Bytes, WaitMilliseconds)) {
        case TReaderRead::Data:
            RefreshTitle();
            return TDataResult::drData;
        case TReaderRead::NoDataYet:
            return TDataResult::drNoDataYet;
        case TReaderRead::End:
            break;
    }
    return TDataResult::drEnd;
}

void TWMStreamedIn::RefreshTitle() {
    // A live stream announces each new song in its header's title; the tags the UI thread reads
    // follow it. A look every few dozen reads (well under a second of audio) is plenty.
    if (++FReadsSinceTitle < 64) {
        return;
    }
    // Example: reads 1 to 63 return at once; the 64th looks up the title and starts the count
    // again.
    FReadsSinceTitle = 0;
    std::u16string Title = ReaderReadText(reader, u"Title");
    // Written only on change, so the tags are not touched on every look.
    if (Title != FId3v2Tags.Title()) {
        FId3v2Tags.SetTitle(std::move(Title));
    }
}

void TWMStreamedIn::_Started() {
    PostEvent(FOnStartedPlaying);
}

void TWMStreamedIn::Interrupt() {
    // The base first, then the record, whose Cancelled flag and Event cut the reader's waits
    // short.
    TAuTaggedFileIn::Interrupt();
    ReaderInterrupt(reader);
}

void TWMStreamedIn::ClearInterrupt() {
    // Cancelled stays raised until here, so an interrupt that came before a new run still stops
    // its open.
    TAuTaggedFileIn::ClearInterrupt();
    ReaderRearm(reader);
}

bool TWMStreamedIn::Dropped() {
    return ReaderDropped(reader);
}

std::int32_t TWMStreamedIn::BufferingProgress() {
    // OpenCS keeps the reader from being replaced or closed during the query.
    const std::lock_guard Lock(OpenCS);
    return ReaderBufferProgress(reader);
}

void TWMStreamedIn::_Pause() {
    // DataCS puts the pause between two reads, never inside one.
    const std::lock_guard Lock(DataCS);
    ReaderPause(reader);
}

void TWMStreamedIn::_Resume() {
    ReaderResume(reader);
}

// A streamed source cannot seek; OpenSource sets FSeekable false too.
bool TWMStreamedIn::SeekSource(std::int64_t /*SampleNum*/) {
    return false;
}

void TWMStreamedIn::OpenSource() {
    const std::lock_guard Lock(OpenCS);
    // An open stream is not opened again; CloseSource sets FOpened back to 0.
    if (FOpened > 0) {
        return;
    }
    const std::u16string Url = WideFileName();
    if (Url.empty()) {
        throw EAuException("File name or URL is not assigned");
    }
    // FValid stays false if the open below throws.
    FValid = false;
    FOpening = true;
    // Lowers FOpening on every way out of this method, a throw included.
    struct TOpening {
        std::atomic<bool>& Flag;
        ~TOpening() { Flag = false; }
    } Opening{FOpening};
    ReaderInit(reader);
    if (reader.reader) {
        std::string Protocol, Host, Logging;
        {
            // Copied under NameCS and used after it, so the network calls never hold the lock.
            const std::lock_guard Names(NameCS);
            Protocol = FProxyProtocol;
            Host = FProxyHost;
            Logging = FLoggingURL;
        }
        if (!Host.empty()) {
            ReaderSetProxy(reader, wmf::Utf8ToUtf16(Protocol), wmf::Utf8ToUtf16(Host), FProxyPort);
        }
        if (!Logging.empty() &&
            reader.reader->NetworkConfig()->AddLoggingUrl(wmf::Utf8ToUtf16(Logging)) != wmf::S_OK) {
            throw EAuException("Canoot add a logging URL");
        }
        reader.StretchFactor = FStretchFactor;
        reader.MaxWaitMilliseconds = FMaxWait;
        reader.ConnectTimeoutMilliseconds = FConnectTimeout;
        reader.TimedOut = false;
        reader.EnableTCP = FEnableTCP;
        reader.EnableHTTP = FEnableHTTP;
        reader.EnableUDP = FEnableUDP;
        // Seconds to 100-ns units; example: 2 s gives 20 000 000.
        reader.BufferingTime = static_cast<std::uint32_t>(FBufferingTime) * 10'000'000U;
    }
    // Every failure, a stream without audio among them, throws with the listener's text.
    ReaderOpen(reader, Url);
    FValid = true;
    FChan = static_cast<std::uint32_t>(reader.channels);
    FBPS = static_cast<std::uint32_t>(reader.BitsPerSample);
    FSR = static_cast<std::uint32_t>(reader.SampleRate);
    FBitrate = reader.Bitrate;
    // Example: 180 s at 44100 Hz gives 7 938 000 samples; 2 channels of 16 bits make FSize 31 752
    // 000 bytes. A duration of 0 sets both to -1.
    FTotalSamples = reader.duration * static_cast<std::int64_t>(FSR);
    if (FTotalSamples == 0) {
        FSize = -1;
        FTotalSamples = -1;
    } else {
        FSize = FTotalSamples * FChan * (FBPS / 8);
    }
    FSeekable = false;
    // Each tag reads a header attribute of stream 0; a missing one gives empty text.
    FId3v2Tags.SetArtist(ReaderReadText(reader, u"Author"));
    FId3v2Tags.SetTitle(ReaderReadText(reader, u"Title"));
    FId3v2Tags.SetAlbum(ReaderReadText(reader, u"WM/AlbumTitle"));
    FId3v2Tags.SetGenre(ReaderReadText(reader, u"WM/Genre"));
    FId3v2Tags.SetTrack(wmf::Utf16ToUtf8(ReaderReadText(reader, u"WM/Track")));
    FId3v2Tags.SetYear(wmf::Utf16ToUtf8(ReaderReadText(reader, u"WM/Year")));
    FId3v2Tags.SetComment(ReaderReadText(reader, u"Copyright"));
    FId3v2Tags.SetStation(ReaderReadText(reader, u"WM/StationName"));
    // FOpened rises only after success, so a failed open leaves the input closed for the next try.
    FOpened += 1;
    PostEvent(FOnStreamOpened);
}

void TWMStreamedIn::CloseSource() {
    // A run's reader holds a pointer into the queue until its next read (AuInput.h, GetData).
    const std::lock_guard Data(DataCS);
    const std::lock_guard Lock(OpenCS);
    if (FOpened <= 0) {
        return;
    }
    // The closing record gets a short 2000 ms limit; OpenSource sets the input's own value again
    // before the next open.
    reader.MaxWaitMilliseconds = 2000;
    if (reader.reader) {
        reader.reader->NetworkConfig()->ResetLoggingUrlList();
    }
    ReaderClose(reader);
    // Back to closed, so the next OpenSource opens again.
    FOpened = 0;
}
