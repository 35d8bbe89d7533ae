// Threads: one reader thread uses a decoder; only the abort flag is shared (see StreamDecoder.h).
#include "platform/wmf/StreamDecoder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/wmf/IcyMetadata.h"
#include "platform/wmf/TextCodec.h"
#include "platform/wmf/WMReader.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace wmf {

namespace {

std::mutex ResolverCS;
TPlaylistResolver Resolver;  // guarded by ResolverCS

// Probing the format over the default 1 MiB stalls for seconds on a stream that starts in the
// middle of a frame; 32 KiB (two seconds of a 128 kbit/s stream) is enough to recognise MP3, AAC
// and Ogg and keeps the open quick.
constexpr const char* ProbeBytes = "32768";
constexpr const char* AnalyzeMicroseconds = "500000";
// The largest metadata interval in common use is 32 KiB; its first title lies just past it.
constexpr std::int64_t IcyTitleSearchBytes = 32768 + 4096;
constexpr const char* UserAgent = "Volnar/1.5.3";

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

std::string SchemeOf(const std::string& Url) {
    const auto Colon = Url.find("://");
    if (Colon == std::string::npos) {
        return {};
    }
    return Lower(Url.substr(0, Colon));
}

// The transports to try for one address, in order, honouring the protocol switches.
std::vector<std::string> Transports(const std::string& Url, const TNetworkSettings& Settings) {
    const std::string Scheme = SchemeOf(Url);
    const std::string Rest = Scheme.empty() ? Url : Url.substr(Scheme.size());
    std::vector<std::string> Result;
    if (Scheme == "mms") {
        if (Settings.EnableHTTP) {
            Result.push_back("mmsh" + Rest);
        }
        if (Settings.EnableTCP) {
            Result.push_back("mmst" + Rest);
        }
    } else if (Scheme == "icy") {
        if (Settings.EnableHTTP) {
            Result.push_back("http" + Rest);
        }
    } else if (Scheme == "http" || Scheme == "https" || Scheme == "mmsh") {
        if (Settings.EnableHTTP) {
            Result.push_back(Url);
        }
    } else if (Scheme == "mmst") {
        if (Settings.EnableTCP) {
            Result.push_back(Url);
        }
    } else if (Scheme == "udp" || Scheme == "rtp") {
        if (Settings.EnableUDP) {
            Result.push_back(Url);
        }
    } else {
        Result.push_back(Url);
    }
    return Result;
}

// The protocols FFmpeg may use for one transport, nested ones (tcp, tls) and redirects included:
// a server's redirect or an HLS list then never reaches a local file or another protocol.
const char* ProtocolWhitelist(const std::string& Url) {
    const std::string Scheme = SchemeOf(Url);
    if (Scheme == "http" || Scheme == "https") {
        return "http,https,tcp,tls,httpproxy";
    }
    if (Scheme == "mmsh") {
        return "mmsh,http,tcp,httpproxy";
    }
    if (Scheme == "mmst") {
        return "mmst,tcp";
    }
    if (Scheme == "udp" || Scheme == "rtp") {
        return "udp,rtp";
    }
    return "file";  // a local file opened by the reader itself
}

std::vector<std::string> Resolve(const std::string& Url, const std::atomic<bool>& Abort) {
    TPlaylistResolver Current;
    {
        const std::lock_guard Lock(ResolverCS);
        Current = Resolver;
    }
    if (!Current) {
        return {Url};
    }
    try {
        std::vector<std::string> Urls = Current(Url, &Abort);
        return Urls.empty() ? std::vector<std::string>{Url} : Urls;
    } catch (const std::exception&) {
        // A resolver that fails leaves the address to the demuxer, which reports what it meets.
        return {Url};
    }
}

std::string HeaderLine(const std::string& Headers, const std::string& Name) {
    const std::string LowerHeaders = Lower(Headers);
    const std::string Key = Lower(Name) + ":";
    std::size_t Pos = 0;
    while (Pos < LowerHeaders.size()) {
        const auto End = std::min(LowerHeaders.find('\n', Pos), LowerHeaders.size());
        if (LowerHeaders.compare(Pos, Key.size(), Key) == 0) {
            std::string Value = Headers.substr(Pos + Key.size(), End - Pos - Key.size());
            const auto First = Value.find_first_not_of(" \t");
            const auto Last = Value.find_last_not_of(" \t\r");
            return First == std::string::npos ? std::string{}
                                              : Value.substr(First, Last - First + 1);
        }
        Pos = End + 1;
    }
    return {};
}

const char* Tag(const AVDictionary* Dict, const char* Key) {
    const AVDictionaryEntry* Entry = av_dict_get(Dict, Key, nullptr, 0);
    return Entry != nullptr && Entry->value != nullptr && Entry->value[0] != '\0' ? Entry->value
                                                                                  : nullptr;
}

}  // namespace

void SetPlaylistResolver(TPlaylistResolver NewResolver) {
    const std::lock_guard Lock(ResolverCS);
    Resolver = std::move(NewResolver);
}

HRESULT HResultFromAVError(int Error) {
    if (Error >= 0) {
        return S_OK;
    }
    if (Error == AVERROR_EXIT) {
        return E_ABORT;
    }
    if (Error == AVERROR_HTTP_NOT_FOUND || Error == AVERROR(ENOENT)) {
        return NS_E_FILE_NOT_FOUND;
    }
    if (Error == AVERROR(ENOMEM)) {
        return E_OUTOFMEMORY;
    }
    if (Error == AVERROR_INVALIDDATA) {
        return NS_E_UNRECOGNIZED_STREAM_TYPE;
    }
    if (-Error < 4096) {
        return HRESULT_FROM_ERRNO(-Error);
    }
    return E_FAIL;
}

TStreamDecoder::TAudioStream::~TAudioStream() {
    av_channel_layout_uninit(&InLayout);
    av_channel_layout_uninit(&OutLayout);
}

int TStreamDecoder::Interrupt(void* Self) {
    const auto* Decoder = static_cast<const TStreamDecoder*>(Self);
    if (Decoder->FAbort.load()) {
        return 1;
    }
    return Decoder->FEntryDeadline != 0 && SteadyNanoseconds() > Decoder->FEntryDeadline ? 1 : 0;
}

HRESULT TStreamDecoder::Open(const std::string& Url, const TNetworkSettings& Settings) {
    const std::int64_t Started = SteadyNanoseconds();
    HRESULT Last = NS_E_FILE_NOT_FOUND;
    const std::vector<std::string> Candidates = Resolve(Url, FAbort);
    for (std::size_t Index = 0; Index < Candidates.size(); ++Index) {
        const std::vector<std::string> Tries = Transports(Candidates[Index], Settings);
        if (Tries.empty()) {
            Last = NS_E_INVALID_REQUEST;  // every transport of it is switched off
        }
        const std::size_t EntriesLeft = Candidates.size() - Index;
        FEntryDeadline = 0;  // the last entry has whatever the open has left
        if (Settings.OpenTimeoutMs != 0 && EntriesLeft > 1) {
            const std::int64_t Left =
                std::int64_t{Settings.OpenTimeoutMs} * 1'000'000 - (SteadyNanoseconds() - Started);
            const std::int64_t Share =
                std::max<std::int64_t>(std::int64_t{MinEntryOpenMs} * 1'000'000,
                                       Left / static_cast<std::int64_t>(EntriesLeft));
            FEntryDeadline = SteadyNanoseconds() + Share;
        }
        for (const std::string& Try : Tries) {
            if (FAbort) {
                FEntryDeadline = 0;
                return E_ABORT;
            }
            Last = OpenOne(Try, Settings);
            if (SUCCEEDED(Last)) {
                // From here on only Abort ends a read: a quiet stream is the reader's business.
                FEntryDeadline = 0;
                return Last;
            }
        }
    }
    FEntryDeadline = 0;
    return FAbort ? E_ABORT : Last;
}

HRESULT TStreamDecoder::OpenOne(const std::string& Url, const TNetworkSettings& Settings) {
    FStreams.clear();
    FOutputs.clear();
    FHeader = {};
    FLastIcyPacket.clear();
    FPending.clear();
    FFormat.reset();

    AVFormatContext* Raw = avformat_alloc_context();
    if (Raw == nullptr) {
        return E_OUTOFMEMORY;
    }
    Raw->interrupt_callback.callback = &Interrupt;
    Raw->interrupt_callback.opaque = this;

    AVDictionary* RawOptions = nullptr;
    av_dict_set(&RawOptions, "formatprobesize", ProbeBytes, 0);
    av_dict_set(&RawOptions, "probesize", ProbeBytes, 0);
    av_dict_set(&RawOptions, "analyzeduration", AnalyzeMicroseconds, 0);
    av_dict_set(&RawOptions, "protocol_whitelist", ProtocolWhitelist(Url), 0);
    av_dict_set(&RawOptions, "icy", "1", 0);
    av_dict_set(&RawOptions, "user_agent", UserAgent, 0);
    if (!Settings.HttpProxy.empty()) {
        av_dict_set(&RawOptions, "http_proxy", Settings.HttpProxy.c_str(), 0);
    }
    FSegmentTitles.Install(*Raw, RawOptions);
    const std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> Options(&RawOptions,
                                                                           &av_dict_free);
    // avformat_open_input frees the context itself when it fails.
    const int Opened = avformat_open_input(&Raw, Url.c_str(), nullptr, &RawOptions);
    if (Opened < 0) {
        return HResultFromAVError(Opened);
    }
    FFormat.reset(Raw);

    // A server that answers with a web page has no stream there, whatever a probe makes of it.
    const std::string Mime = Lower(IcyOption("mime_type"));
    if (Mime.rfind("text/html", 0) == 0) {
        FFormat.reset();
        return NS_E_UNRECOGNIZED_STREAM_TYPE;
    }

    const int Found = avformat_find_stream_info(FFormat.get(), nullptr);
    if (Found < 0) {
        const HRESULT Failure = HResultFromAVError(Found);
        FFormat.reset();
        return Failure;
    }

    for (unsigned I = 0; I < FFormat->nb_streams; ++I) {
        AVStream* St = FFormat->streams[I];
        TOutputFormat Format;
        const AVCodecParameters* Par = St->codecpar;
        const AVCodec* Decoder =
            Par->codec_type == AVMEDIA_TYPE_AUDIO ? avcodec_find_decoder(Par->codec_id) : nullptr;
        if (Decoder != nullptr && Par->sample_rate > 0 && Par->ch_layout.nb_channels > 0) {
            auto Stream = std::make_unique<TAudioStream>();
            Stream->StreamIndex = static_cast<int>(I);
            Stream->Output = I;
            Stream->Codec.reset(avcodec_alloc_context3(Decoder));
            if (Stream->Codec && avcodec_parameters_to_context(Stream->Codec.get(), Par) >= 0 &&
                avcodec_open2(Stream->Codec.get(), Decoder, nullptr) >= 0) {
                Format.IsAudio = true;
                Format.Channels = static_cast<std::uint32_t>(Par->ch_layout.nb_channels);
                Format.SampleRate = static_cast<std::uint32_t>(Par->sample_rate);
                Format.BitsPerSample = 16;
                av_channel_layout_default(&Stream->OutLayout, Par->ch_layout.nb_channels);
                FStreams.push_back(std::move(Stream));
            }
        }
        if (!Format.IsAudio) {
            St->discard = AVDISCARD_ALL;
        }
        FOutputs.push_back(Format);
    }
    // A server with in-band titles sends the first one after its metadata interval (8 to 32 KiB),
    // usually further than the probe reads. Read on to that point, keeping what decodes for
    // playback, so that the open announces the title that is playing. Ogg streams announce
    // theirs in the stream headers instead.
    const bool Live = FFormat->pb != nullptr && !(FFormat->pb->seekable & AVIO_SEEKABLE_NORMAL);
    const bool Ogg = FFormat->iformat != nullptr && std::strcmp(FFormat->iformat->name, "ogg") == 0;
    if (Live && !Ogg && !IcyOption("icy_metadata_headers").empty()) {
        HRESULT Ignored = S_OK;
        while (!FAbort && IcyOption("icy_metadata_packet").empty() &&
               avio_tell(FFormat->pb) < IcyTitleSearchBytes &&
               Next(FPending, Ignored) == TReadResult::Data) {
        }
    }
    ReadHeader();
    // What the header gave is known; a later change of a stream's tags is a new link's.
    for (unsigned I = 0; I < FFormat->nb_streams; ++I) {
        FFormat->streams[I]->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
    }
    return S_OK;
}

std::string TStreamDecoder::IcyOption(const char* Name) const {
    if (!FFormat || FFormat->pb == nullptr) {
        return {};
    }
    std::uint8_t* Value = nullptr;
    if ((av_opt_get(FFormat->pb, Name, AV_OPT_SEARCH_CHILDREN, &Value) < 0 || Value == nullptr) &&
        (av_opt_get(FFormat.get(), Name, AV_OPT_SEARCH_CHILDREN, &Value) < 0 || Value == nullptr)) {
        return {};
    }
    std::string Result(reinterpret_cast<const char*>(Value));
    av_free(Value);
    return Result;
}

void TStreamDecoder::ReadHeader() {
    const bool Seekable = FFormat->pb == nullptr || (FFormat->pb->seekable & AVIO_SEEKABLE_NORMAL);
    FHeader.Seekable = Seekable;
    // A stream that cannot be repositioned is a broadcast: whatever length a demuxer estimates
    // for it from a bit rate is not a length.
    FHeader.Duration = Seekable && FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0
                           ? FFormat->duration * 10
                           : 0;

    const std::string IcyHeaders = IcyOption("icy_metadata_headers");
    const std::string IcyBitrate = HeaderLine(IcyHeaders, "icy-br");
    std::int64_t Bitrate = 0;
    if (!IcyBitrate.empty()) {
        // "128" or, from some servers, "128,128": the first figure, in kbit/s.
        Bitrate = std::strtoll(IcyBitrate.c_str(), nullptr, 10) * 1000;
    }
    if (Bitrate <= 0) {
        Bitrate = FFormat->bit_rate;
    }
    if (Bitrate <= 0) {
        for (const auto& Stream : FStreams) {
            Bitrate += FFormat->streams[Stream->StreamIndex]->codecpar->bit_rate;
        }
    }
    FHeader.Bitrate = static_cast<std::uint32_t>(std::clamp<std::int64_t>(Bitrate, 0, UINT32_MAX));

    // Ogg keeps its comments with the stream, ID3 and the rest with the container.
    const AVDictionary* StreamTags =
        FStreams.empty() ? nullptr : FFormat->streams[FStreams.front()->StreamIndex]->metadata;
    const auto Find = [&](std::initializer_list<const char*> Keys) -> const char* {
        for (const char* Key : Keys) {
            if (const char* Value = Tag(FFormat->metadata, Key)) {
                return Value;
            }
            if (const char* Value = Tag(StreamTags, Key)) {
                return Value;
            }
        }
        return nullptr;
    };
    const auto Put = [&](const char16_t* Name, const char* Value) {
        if (Value != nullptr) {
            FHeader.Texts[Name] = DecodeAnnouncedText(Value);
        }
    };
    Put(u"Author", Find({"artist", "author", "album_artist"}));
    Put(u"Title", Find({"title"}));
    Put(u"WM/AlbumTitle", Find({"album"}));
    Put(u"WM/Genre", Find({"genre"}));
    Put(u"WM/Track", Find({"track"}));
    Put(u"WM/Year", Find({"date", "year"}));
    Put(u"Copyright", Find({"copyright"}));
    if (FHeader.Texts.count(u"WM/Genre") == 0) {
        const std::string Genre = HeaderLine(IcyHeaders, "icy-genre");
        if (!Genre.empty()) {
            FHeader.Texts[u"WM/Genre"] = DecodeAnnouncedText(Genre);
        }
    }
    // The station's own name, in whatever encoding its server sends it.
    const std::string StationName = HeaderLine(IcyHeaders, "icy-name");
    if (!StationName.empty()) {
        FHeader.Texts[u"WM/StationName"] = DecodeAnnouncedText(StationName);
    }
    std::u16string Title;
    if (TakeNewTitle(Title)) {
        FHeader.Texts[u"Title"] = Title;
    }
}

bool TStreamDecoder::TakeNewTitle(std::u16string& Title) {
    std::string Packet = IcyOption("icy_metadata_packet");
    if (Packet.empty() && FFormat) {
        // The demuxer also copies the in-band title into the container's tags.
        if (const char* Current = Tag(FFormat->metadata, "StreamTitle")) {
            Packet = std::string("StreamTitle='") + Current + "';";
        }
    }
    if (Packet.empty() || Packet == FLastIcyPacket) {
        std::string Other;
        if (!FLinkTitle.empty()) {
            Other.swap(FLinkTitle);
        } else if (!FSegmentTitles.TakeNewTitle(Other)) {
            return false;
        }
        Title = DecodeAnnouncedText(Other);
        return true;
    }
    FLastIcyPacket = Packet;
    const std::string Raw = IcyStreamTitle(Packet);
    if (Raw.empty()) {
        return false;
    }
    Title = DecodeAnnouncedText(Raw);
    return true;
}

TStreamDecoder::TReadResult TStreamDecoder::Next(std::vector<TDecodedChunk>& Chunks,
                                                 HRESULT& Failure) {
    Failure = S_OK;
    if (!FPending.empty()) {
        for (TDecodedChunk& Chunk : FPending) {
            Chunks.push_back(std::move(Chunk));
        }
        FPending.clear();
        return TReadResult::Data;
    }
    if (!FFormat) {
        Failure = E_UNEXPECTED;
        return TReadResult::Failed;
    }
    if (!FPacket) {
        FPacket.reset(av_packet_alloc());
        FFrame.reset(av_frame_alloc());
        if (!FPacket || !FFrame) {
            Failure = E_OUTOFMEMORY;
            return TReadResult::Failed;
        }
    }
    const int Read = av_read_frame(FFormat.get(), FPacket.get());
    if (Read < 0) {
        if (Read == AVERROR_EOF && !FAbort) {
            for (auto& Stream : FStreams) {
                Decode(*Stream, nullptr, Chunks);
            }
            return TReadResult::EndOfStream;
        }
        Failure = HResultFromAVError(FAbort ? AVERROR_EXIT : Read);
        return TReadResult::Failed;
    }
    if (static_cast<unsigned>(FPacket->stream_index) < FFormat->nb_streams) {
        AVStream& St = *FFormat->streams[FPacket->stream_index];
        // The Ogg demuxer read a new link's comments (the next song of a chained stream).
        if ((St.event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) != 0) {
            St.event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
            if (const char* LinkTitle = Tag(St.metadata, "title")) {
                FLinkTitle = LinkTitle;
            }
        }
    }
    for (auto& Stream : FStreams) {
        if (Stream->StreamIndex == FPacket->stream_index) {
            if (FPacketTap && Stream->Output == 0) {
                FPacketTap(*FPacket, *FFormat->streams[FPacket->stream_index]);
            }
            Decode(*Stream, FPacket.get(), Chunks);
            break;
        }
    }
    av_packet_unref(FPacket.get());
    return TReadResult::Data;
}

HRESULT TStreamDecoder::Decode(TAudioStream& Stream, const AVPacket* Packet,
                               std::vector<TDecodedChunk>& Chunks) {
    // A damaged packet costs its own sound only: live streams carry the odd broken frame, and
    // dropping the connection for it would be worse than a click.
    if (avcodec_send_packet(Stream.Codec.get(), Packet) < 0) {
        return S_OK;
    }
    while (avcodec_receive_frame(Stream.Codec.get(), FFrame.get()) >= 0) {
        const HRESULT Converted = Convert(Stream, *FFrame, Chunks);
        av_frame_unref(FFrame.get());
        if (FAILED(Converted)) {
            return Converted;
        }
    }
    return S_OK;
}

HRESULT TStreamDecoder::Convert(TAudioStream& Stream, const AVFrame& Frame,
                                std::vector<TDecodedChunk>& Chunks) {
    if (Frame.nb_samples <= 0) {
        return S_OK;
    }
    AVChannelLayout FrameLayout{};
    if (Frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || Frame.ch_layout.nb_channels == 0) {
        av_channel_layout_default(&FrameLayout, Frame.ch_layout.nb_channels > 0
                                                    ? Frame.ch_layout.nb_channels
                                                    : Stream.OutLayout.nb_channels);
    } else {
        av_channel_layout_copy(&FrameLayout, &Frame.ch_layout);
    }
    const TOutputFormat& Out = FOutputs[Stream.Output];
    if (!Stream.Resampler || Frame.sample_rate != Stream.InRate ||
        Frame.format != Stream.InFormat ||
        av_channel_layout_compare(&FrameLayout, &Stream.InLayout) != 0) {
        // The stream changed format (or this is its first frame): the output keeps the format
        // announced at open, so only the conversion changes.
        SwrContext* Raw = nullptr;
        if (swr_alloc_set_opts2(&Raw, &Stream.OutLayout, AV_SAMPLE_FMT_S16,
                                static_cast<int>(Out.SampleRate), &FrameLayout,
                                static_cast<AVSampleFormat>(Frame.format), Frame.sample_rate, 0,
                                nullptr) < 0) {
            av_channel_layout_uninit(&FrameLayout);
            return E_FAIL;
        }
        SwrContextPtr Resampler(Raw);
        if (swr_init(Resampler.get()) < 0) {
            av_channel_layout_uninit(&FrameLayout);
            return E_FAIL;
        }
        Stream.Resampler = std::move(Resampler);
        Stream.InRate = Frame.sample_rate;
        Stream.InFormat = Frame.format;
        av_channel_layout_uninit(&Stream.InLayout);
        av_channel_layout_copy(&Stream.InLayout, &FrameLayout);
    }
    av_channel_layout_uninit(&FrameLayout);

    const int MaxFrames = swr_get_out_samples(Stream.Resampler.get(), Frame.nb_samples);
    if (MaxFrames <= 0) {
        return S_OK;
    }
    TDecodedChunk Chunk;
    Chunk.Output = Stream.Output;
    const std::size_t FrameBytes = static_cast<std::size_t>(Out.Channels) * 2;
    Chunk.Data.resize(static_cast<std::size_t>(MaxFrames) * FrameBytes);
    std::uint8_t* Planes[1] = {Chunk.Data.data()};
    const int Converted =
        swr_convert(Stream.Resampler.get(), Planes, MaxFrames,
                    const_cast<const std::uint8_t**>(Frame.extended_data), Frame.nb_samples);
    if (Converted < 0) {
        return E_FAIL;
    }
    if (Converted == 0) {
        return S_OK;
    }
    Chunk.Frames = static_cast<std::uint32_t>(Converted);
    Chunk.Data.resize(static_cast<std::size_t>(Converted) * FrameBytes);
    Chunks.push_back(std::move(Chunk));
    return S_OK;
}

}  // namespace wmf
