// Threads and locks: see StreamRecorder.h (FLock is a leaf; file operations on the writer only).
#include "platform/wmf/StreamRecorder.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/wmf/RecordingName.h"

namespace wmf {

namespace {

struct TContainer {
    const char* Muxer;
    const char* Extension;
};

TContainer ContainerFor(AVCodecID Codec) {
    switch (Codec) {
        case AV_CODEC_ID_MP3:
            return {"mp3", "mp3"};
        case AV_CODEC_ID_AAC:
            return {"adts", "aac"};
        case AV_CODEC_ID_VORBIS:
            return {"ogg", "ogg"};
        case AV_CODEC_ID_OPUS:
            return {"opus", "opus"};
        case AV_CODEC_ID_FLAC:
            return {"flac", "flac"};
        default:
            return {"matroska", "mka"};
    }
}

std::string ErrorText(int Error) {
    char Text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(Error, Text, sizeof Text);
    return Text;
}

struct TCodecParametersFreer {
    void operator()(AVCodecParameters* Params) const { avcodec_parameters_free(&Params); }
};

}  // namespace

// What the packets of one stream under one title share. Immutable once made.
struct TStreamRecorder::TStreamInfo {
    std::uint64_t Id = 0;
    std::string Station;
    std::string Title;
    std::shared_ptr<const AVCodecParameters> Params;
    AVRational TimeBase{1, 1};
};

// One recording file, opened, written and closed on the writer thread.
class TStreamRecorder::TFile {
public:
    TFile() = default;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    ~TFile() { Close(); }

    // An empty string, or why the file could not be made.
    std::string Open(const std::string& Folder, const TStreamInfo& Info) {
        const TContainer Container = ContainerFor(Info.Params->codec_id);
        const std::filesystem::path Dir =
            std::filesystem::path(Folder) / SafeFileName(Info.Station, "Без названия");
        std::error_code Error;
        std::filesystem::create_directories(Dir, Error);
        if (Error) {
            return "не удалось создать папку «" + Dir.string() + "»: " + Error.message();
        }
        char Stamp[32] = {};
        const std::time_t Now = std::time(nullptr);
        std::tm Local{};
        localtime_r(&Now, &Local);
        // No ':' in the time: some file systems refuse it.
        std::strftime(Stamp, sizeof Stamp, "%Y-%m-%d %H.%M.%S", &Local);
        FStamp = Stamp;
        FDir = Dir;
        FExtension = Container.Extension;
        FPath = FreePath(Info.Title).string();

        if (avformat_alloc_output_context2(&FContext, nullptr, Container.Muxer, FPath.c_str()) <
                0 ||
            FContext == nullptr) {
            return "нет формата для «" + FPath + "»";
        }
        AVStream* Out = avformat_new_stream(FContext, nullptr);
        if (Out == nullptr || avcodec_parameters_copy(Out->codecpar, Info.Params.get()) < 0) {
            return "нет памяти для «" + FPath + "»";
        }
        Out->codecpar->codec_tag = 0;
        Out->time_base = Info.TimeBase;
        if (!Info.Title.empty()) {
            av_dict_set(&FContext->metadata, "title", Info.Title.c_str(), 0);
            // The Ogg muxers write their comment header from the stream's tags.
            av_dict_set(&Out->metadata, "title", Info.Title.c_str(), 0);
        }
        // Each packet reaches the file as it is written: left to itself, FFmpeg 5.1's Ogg muxer
        // kept a whole recording in memory, and the file stayed empty until it was closed.
        FContext->flush_packets = 1;
        if (const int Opened = avio_open(&FContext->pb, FPath.c_str(), AVIO_FLAG_WRITE);
            Opened < 0) {
            return "не удалось записать «" + FPath + "»: " + ErrorText(Opened);
        }
        if (const int Header = avformat_write_header(FContext, nullptr); Header < 0) {
            // The muxer refused the stream: no empty file is left behind to look like a recording.
            avio_closep(&FContext->pb);
            std::filesystem::remove(FPath, Error);
            return "не удалось записать «" + FPath + "»: " + ErrorText(Header);
        }
        FInTimeBase = Info.TimeBase;
        return {};
    }

    // The stream announced its first title after its file began: the file takes the title's
    // name rather than leaving a short nameless piece behind. An empty string, or why not.
    std::string GiveTitle(const std::string& Title) {
        const std::filesystem::path Path = FreePath(Title);
        std::error_code Error;
        std::filesystem::rename(FPath, Path, Error);
        if (Error) {
            return "не удалось переименовать «" + FPath + "»: " + Error.message();
        }
        FPath = Path.string();
        return {};
    }

    std::string Write(AVPacket& Packet) {
        AVStream* Out = FContext->streams[0];
        Packet.stream_index = 0;
        Packet.pos = -1;
        // The file starts at 0, whenever the stream started.
        if (FFirst == AV_NOPTS_VALUE) {
            FFirst = Packet.dts != AV_NOPTS_VALUE ? Packet.dts : Packet.pts;
        }
        if (FFirst != AV_NOPTS_VALUE) {
            if (Packet.pts != AV_NOPTS_VALUE)
                Packet.pts -= FFirst;
            if (Packet.dts != AV_NOPTS_VALUE)
                Packet.dts -= FFirst;
        }
        av_packet_rescale_ts(&Packet, FInTimeBase, Out->time_base);
        if (Packet.dts != AV_NOPTS_VALUE) {
            // A live stream's odd step back would be refused by the muxer: that packet is left out.
            // Ogg allows a repeated time (a Vorbis stream's first two packets both start at 0).
            const bool Repeats = (FContext->oformat->flags & AVFMT_TS_NONSTRICT) != 0;
            if (FLastDts != AV_NOPTS_VALUE &&
                (Packet.dts < FLastDts || (Packet.dts == FLastDts && !Repeats))) {
                return {};
            }
            FLastDts = Packet.dts;
        }
        if (const int Written = av_write_frame(FContext, &Packet); Written < 0) {
            return "не удалось записать «" + FPath + "»: " + ErrorText(Written);
        }
        return {};
    }

    // Finishes the file (the muxer's trailer carries the duration of an MP3); an empty string,
    // or why it could not be finished.
    std::string Close() {
        if (FContext == nullptr) {
            return {};
        }
        std::string Failure;
        if (FContext->pb != nullptr) {
            if (const int Trailer = av_write_trailer(FContext); Trailer < 0) {
                Failure = "не удалось записать «" + FPath + "»: " + ErrorText(Trailer);
            }
            avio_flush(FContext->pb);
            if (Failure.empty() && FContext->pb->error < 0) {
                Failure = "не удалось записать «" + FPath + "»: " + ErrorText(FContext->pb->error);
            }
            avio_closep(&FContext->pb);
        }
        avformat_free_context(FContext);
        FContext = nullptr;
        return Failure;
    }

private:
    // "<stamp> <title>.<ext>" in the station's folder, numbered when that name is taken.
    std::filesystem::path FreePath(const std::string& Title) const {
        const std::string Base =
            SafeFileName(Title.empty() ? FStamp : FStamp + " " + Title, FStamp);
        std::filesystem::path Path = FDir / (Base + "." + FExtension);
        std::error_code Error;
        for (int Copy = 2; std::filesystem::exists(Path, Error); ++Copy) {
            Path = FDir / (Base + " (" + std::to_string(Copy) + ")." + FExtension);
        }
        return Path;
    }

    AVFormatContext* FContext = nullptr;
    std::filesystem::path FDir;
    std::string FStamp;
    std::string FExtension;
    std::string FPath;
    AVRational FInTimeBase{1, 1};
    std::int64_t FFirst = AV_NOPTS_VALUE;
    std::int64_t FLastDts = AV_NOPTS_VALUE;
};

TStreamRecorder::~TStreamRecorder() {
    Stop();
}

void TStreamRecorder::Start(std::string Folder, TFailure OnFailure) {
    if (FRecording) {
        return;
    }
    if (FWriter.joinable()) {
        FWriter.join();  // a writer that ended by a failure
    }
    {
        const std::lock_guard Lock(FLock);
        FFolder = std::move(Folder);
        FOnFailure = std::move(OnFailure);
        FQuit = false;
        FQueue.clear();
    }
    FRecording = true;
    FWriter = std::thread(&TStreamRecorder::WriterBody, this);
}

void TStreamRecorder::Stop() {
    FRecording = false;
    {
        const std::lock_guard Lock(FLock);
        FQuit = true;
    }
    FChanged.notify_all();
    if (FWriter.joinable()) {
        FWriter.join();
    }
}

void TStreamRecorder::SetStation(std::string Name) {
    const std::lock_guard Lock(FLock);
    FStation = std::move(Name);
}

std::uint64_t TStreamRecorder::BeginStream(const AVCodecParameters& Source, AVRational TimeBase,
                                           std::string Title) {
    std::shared_ptr<AVCodecParameters> Params(avcodec_parameters_alloc(), TCodecParametersFreer());
    if (!Params || avcodec_parameters_copy(Params.get(), &Source) < 0) {
        return 0;
    }
    auto Info = std::make_shared<TStreamInfo>();
    Info->Title = std::move(Title);
    Info->Params = std::move(Params);
    Info->TimeBase = TimeBase;
    const std::lock_guard Lock(FLock);
    Info->Id = FNextStream++;
    Info->Station = FStation;
    FCurrent = std::move(Info);
    return FCurrent->Id;
}

void TStreamRecorder::SetTitle(std::uint64_t StreamId, std::string Title) {
    const std::lock_guard Lock(FLock);
    if (!FCurrent || FCurrent->Id != StreamId || FCurrent->Title == Title) {
        return;
    }
    auto Info = std::make_shared<TStreamInfo>(*FCurrent);
    Info->Title = std::move(Title);
    FCurrent = std::move(Info);
}

void TStreamRecorder::Packet(std::uint64_t StreamId, const AVPacket& Packet) {
    if (!FRecording.load(std::memory_order_relaxed)) {
        return;
    }
    // A copy of the packet, bytes and all (a few hundred bytes, only while recording): with a
    // second reference to the reader's buffer, whichever of the decoder and the writer let go of
    // it last would free it, ordered only by FFmpeg's reference count, which the thread checker
    // cannot see into.
    AVPacketPtr Ref(av_packet_alloc());
    if (!Ref || av_new_packet(Ref.get(), Packet.size) < 0 ||
        av_packet_copy_props(Ref.get(), &Packet) < 0) {
        return;
    }
    if (Packet.size > 0) {
        std::memcpy(Ref->data, Packet.data, static_cast<std::size_t>(Packet.size));
    }
    {
        const std::lock_guard Lock(FLock);
        if (!FCurrent || FCurrent->Id != StreamId || FQuit) {
            return;
        }
        if (FQueue.size() >= MaxQueued) {
            return;  // the writer reports it
        }
        FQueue.push_back({FCurrent, std::move(Ref)});
    }
    FChanged.notify_one();
}

void TStreamRecorder::EndStream(std::uint64_t StreamId) {
    {
        const std::lock_guard Lock(FLock);
        if (!FCurrent || FCurrent->Id != StreamId) {
            return;
        }
        if (FRecording) {
            FQueue.push_back({FCurrent, nullptr});
        }
        FCurrent.reset();
    }
    FChanged.notify_one();
}

void TStreamRecorder::Fail(const std::string& Message) {
    FRecording = false;
    TFailure OnFailure;
    {
        const std::lock_guard Lock(FLock);
        FQueue.clear();
        OnFailure = FOnFailure;
    }
    if (OnFailure) {
        OnFailure(Message);
    }
}

void TStreamRecorder::WriterBody() {
    std::string Folder;
    {
        const std::lock_guard Lock(FLock);
        Folder = FFolder;
    }
    std::unique_ptr<TFile> File;
    std::shared_ptr<const TStreamInfo> FileInfo;
    // Finishes the open file, if any; false (after the report) when that failed.
    const auto CloseFile = [&] {
        std::string Failure = File ? File->Close() : std::string();
        File.reset();
        FileInfo.reset();
        if (!Failure.empty()) {
            Fail(Failure);
            return false;
        }
        return true;
    };
    for (;;) {
        TItem Item;
        {
            std::unique_lock Lock(FLock);
            FChanged.wait(Lock, [this] { return FQuit || !FQueue.empty(); });
            if (FQueue.size() >= MaxQueued) {
                Lock.unlock();
                if (CloseFile()) {
                    Fail("запись не успевает за радиостанцией: диск слишком медленный");
                }
                return;
            }
            if (FQueue.empty()) {
                break;  // FQuit, and everything is written
            }
            Item = std::move(FQueue.front());
            FQueue.pop_front();
        }
        if (!Item.Packet) {
            if (FileInfo && FileInfo->Id == Item.Info->Id && !CloseFile()) {
                return;
            }
            continue;
        }
        if (Item.Info != FileInfo && FileInfo && FileInfo->Id == Item.Info->Id &&
            FileInfo->Title.empty()) {
            FileInfo = Item.Info;
            if (std::string Failure = File->GiveTitle(FileInfo->Title); !Failure.empty()) {
                File->Close();
                File.reset();
                Fail(Failure);
                return;
            }
        }
        if (Item.Info != FileInfo) {
            // A new title or a new stream: a new file.
            if (!CloseFile()) {
                return;
            }
            File = std::make_unique<TFile>();
            FileInfo = Item.Info;
            if (std::string Failure = File->Open(Folder, *FileInfo); !Failure.empty()) {
                File.reset();
                Fail(Failure);
                return;
            }
        }
        if (std::string Failure = File->Write(*Item.Packet); !Failure.empty()) {
            File->Close();
            File.reset();
            Fail(Failure);
            return;
        }
    }
    CloseFile();
}

TStreamRecorder& StreamRecorder() {
    // Never destroyed: a reader's demux thread left to end by itself inside a network call may
    // end its stream after main has returned. The program stops recording when its menu goes
    // (RecordingMenu), before that.
    static TStreamRecorder* const Recorder = new TStreamRecorder;
    return *Recorder;
}

}  // namespace wmf
