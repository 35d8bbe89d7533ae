// Recording what a station sends while it plays through the streamed reader: a file per title,
// each one a playable file of the station's own codec with its right duration; and a disk that
// cannot take the recording, which ends the recording with one report and leaves playback alone.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wmf/RecordingName.h"
#include "platform/wmf/StreamRecorder.h"
#include "platform/wmf/WMReader.h"
#include "support/LocalServers.h"
#include "support/Wait.h"

namespace {

using namespace wmf;
namespace fs = std::filesystem;

// Counts the PCM the reader delivers: playback goes on while it grows.
class TListener final : public IWMReaderCallback {
public:
    // The reader reports its progress here. Only WMT_OPENED, WMT_EOF and WMT_ERROR change state;
    // every other status is acknowledged and ignored.
    HRESULT OnStatus(WMT_STATUS Status, HRESULT, WMT_ATTR_DATATYPE, const std::uint8_t*,
                     void*) override {
        if (Status == WMT_OPENED) {
            Opened = true;
        } else if (Status == WMT_EOF || Status == WMT_ERROR) {
            Ended = true;
        }
        return S_OK;
    }
    HRESULT OnSample(std::uint32_t, std::uint64_t, std::uint64_t, std::uint32_t, INSSBuffer*,
                     void*) override {
        // Only the count matters: the tests compare it before and after a wait to see that PCM
        // keeps arriving.
        ++Samples;
        return S_OK;
    }
    // These are atomic so the test thread can poll them through WaitUntil while the reader
    // delivers.
    std::atomic<int> Samples{0};
    std::atomic<bool> Opened{false};
    std::atomic<bool> Ended{false};
};

// Holds a reader that is already playing: the constructor returns only after the first sample or a
// failed wait, and the destructor closes the reader when the scope ends.
struct TPlaying {
    std::unique_ptr<IWMReader> Reader;
    // Handed to the reader through Open as a shared pointer, so the listener lives as long as
    // either side holds it.
    std::shared_ptr<TListener> Listener = std::make_shared<TListener>();

    explicit TPlaying(const std::string& Url) {
        EXPECT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
        Reader->NetworkConfig()->SetBufferingTime(5'000'000);
        EXPECT_EQ(Reader->Open(std::u16string(Url.begin(), Url.end()), Listener, nullptr), S_OK);
        // Start is called only after the reader has reported WMT_OPENED.
        EXPECT_TRUE(WaitUntil([&] { return Listener->Opened.load(); }));
        EXPECT_EQ(Reader->Start(0, 0, 1.0F, nullptr), S_OK);
        // Waiting for the first sample means recording and fault checks start against a stream
        // that already plays.
        EXPECT_TRUE(WaitUntil([&] { return Listener->Samples > 0; })) << "the station plays";
    }
    ~TPlaying() { Reader->Close(); }
};

// Lists every regular file below Dir, sub-folders included, in sorted path order. Recorded names
// begin with a timestamp, so within one folder this is also the order the files were made.
std::vector<fs::path> FilesUnder(const fs::path& Dir) {
    std::vector<fs::path> Found;
    std::error_code Error;
    // The error code ends the walk instead of throwing, so a missing folder yields what was found
    // so far, possibly nothing.
    for (fs::recursive_directory_iterator It(Dir, Error), End; !Error && It != End;
         It.increment(Error)) {
        if (It->is_regular_file()) {
            Found.push_back(It->path());
        }
    }
    std::sort(Found.begin(), Found.end());
    return Found;
}

std::uintmax_t SizeOf(const fs::path& File) {
    std::error_code Error;
    const std::uintmax_t Size = fs::file_size(File, Error);
    // A file that vanishes or cannot be read counts as empty, which keeps the polling loops going
    // instead of throwing.
    return Error ? 0 : Size;
}

// What a shell command prints on its standard output.
std::string CommandOutput(const std::string& Command) {
    std::string Out;
    if (FILE* Pipe = ::popen(Command.c_str(), "r")) {
        char Buffer[4096];
        // fgets keeps each line's newline, which is why probed values are compared with a trailing
        // "\n".
        while (std::fgets(Buffer, sizeof Buffer, Pipe) != nullptr) {
            Out += Buffer;
        }
        ::pclose(Pipe);
    }
    // Empty when the pipe cannot be opened, so every probe check then fails instead of crashing.
    return Out;
}

// What ffprobe prints for a file's entries, one value a line.
std::string Probe(const fs::path& File, const std::string& Entries, const std::string& Extra = "") {
    // With nokey=1 and no wrappers, each requested value comes out bare, one per line.
    return CommandOutput("ffprobe -v error " + Extra + " -show_entries " + Entries +
                         " -of default=noprint_wrappers=1:nokey=1 '" + File.string() + "'");
}

// What a decoder says of the file's sound, read whole: nothing for a sound file.
std::string DecodeErrors(const fs::path& File) {
    // Decoding into the null muxer reads every packet. With -v error and stderr folded into the
    // pipe, any text returned is a decode error.
    return CommandOutput("ffmpeg -nostdin -v error -i '" + File.string() + "' -f null - 2>&1");
}

// The sum of the packets' own durations: what the file really holds.
double PacketSeconds(const fs::path& File) {
    double Sum = 0;
    std::istringstream Lines(Probe(File, "packet=duration_time"));
    for (std::string Line; std::getline(Lines, Line);) {
        // atof reads a value such as "N/A" as 0, so a packet without a duration adds nothing.
        Sum += std::atof(Line.c_str());
    }
    return Sum;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X's with a unique name and creates the folder.
        char Template[] = "/tmp/volnar-rec-XXXXXX";
        Path = ::mkdtemp(Template);
    }
    ~TempDir() {
        std::error_code Ignored;
        // Removal errors are ignored so that a test which failed half-way still tears down.
        fs::remove_all(Path, Ignored);
    }
    fs::path Path;
};

TEST(RecordingName, MakesStationTextsSafeAsOneFileName) {
    struct TCase {
        const char* What;
        std::string In;
        std::string Out;
    };
    // Each case pairs a station text with the single file-name component SafeFileName must make of
    // it. "fallback" comes back when nothing usable is left.
    const TCase Cases[] = {
        {"a plain title stays", "Artist - Song", "Artist - Song"},
        {"separators and refused marks", "AC/DC: Back\\In *Black*?", "AC_DC_ Back_In _Black__"},
        {"control characters and runs of spaces", "a\tb\n\x01  c", "a b c"},
        {"no hidden file, no parent folder", "..", "fallback"},
        {"a leading dot goes, a trailing one too", ". .hidden song.", "hidden song"},
        {"a broken UTF-8 byte", "caf\xC3", "caf_"},
        {"Cyrillic passes", "Радио Волна", "Радио Волна"},
        {"nothing left", " \x7f ", "fallback"},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(SafeFileName(C.In, "fallback"), C.Out) << C.What;
    }
    // Cut to the limit at a character's boundary: "Ж" is two bytes.
    EXPECT_EQ(SafeFileName(std::string(10, 'a') + "ЖЖЖ", "x", 13), std::string(10, 'a') + "Ж");
    // Without a third argument the limit is 120 bytes, so 300 'a' come back as exactly 120. With
    // the limit of 13 above, ten 'a' bytes plus one two-byte Ж make 12, and a second Ж would make
    // 14, so one stays.
    EXPECT_EQ(SafeFileName(std::string(300, 'a'), "x").size(), 120u);
}

TEST(StreamRecorder, WritesAFilePerTitleThatPlaysWithItsDuration) {
    engine_support::TIcecast Icecast;
    ASSERT_TRUE(Icecast.AddMount({"/rec.mp3", "libmp3lame", "mp3", "audio/mpeg"}));
    ASSERT_TRUE(Icecast.SetTitle("/rec.mp3", "First Song"));
    TempDir Music;
    std::atomic<int> Failures{0};
    // StreamRecorder() hands out the program's one recorder, so the station and Start/Stop set
    // here affect every later use of it in the process.
    TStreamRecorder& Recorder = StreamRecorder();
    Recorder.SetStation("Тест/Волна");
    // Any report from the recorder counts as a failure; this test expects none.
    Recorder.Start(Music.Path.string(), [&](const std::string&) { ++Failures; });
    {
        TPlaying Playing(Icecast.Url("/rec.mp3"));
        // Each title is given time to fill a good part of its file before the next one.
        const auto Grown = [&](std::size_t Count) {
            return WaitUntil([&] {
                const auto Files = FilesUnder(Music.Path);
                // A title counts as grown once the expected number of files exists and the newest
                // by name holds more than 48'000 bytes.
                return Files.size() == Count && SizeOf(Files.back()) > 48'000;
            });
        };
        ASSERT_TRUE(Grown(1)) << "the first title's file";
        // A title change on the server is what must make the recorder close the current file and
        // open a new one.
        ASSERT_TRUE(Icecast.SetTitle("/rec.mp3", "Second/Song"));
        ASSERT_TRUE(Grown(2)) << "a new file at the first title change";
        ASSERT_TRUE(Icecast.SetTitle("/rec.mp3", "Third"));
        ASSERT_TRUE(Grown(3)) << "a new file at the second title change";
        // Stopped while the reader still plays, to show that ending the recording does not end
        // playback.
        Recorder.Stop();
        EXPECT_FALSE(Playing.Listener->Ended);
    }
    EXPECT_EQ(Failures, 0);

    const std::vector<fs::path> Files = FilesUnder(Music.Path);
    ASSERT_EQ(Files.size(), 3u);
    // "Second/Song" is expected as "Second_Song", made safe the same way as the station name
    // "Тест/Волна".
    const char* Titles[] = {"First Song", "Second_Song", "Third"};
    for (std::size_t I = 0; I < Files.size(); ++I) {
        const fs::path& File = Files[I];
        EXPECT_EQ(File.parent_path(), Music.Path / "Тест_Волна");
        const std::string Name = File.filename().string();
        // "YYYY-MM-DD HH.MM.SS <title>.mp3"
        EXPECT_EQ(Name.substr(19), " " + std::string(Titles[I]) + ".mp3") << Name;
        EXPECT_EQ(Probe(File, "stream=codec_name"), "mp3\n") << Name;
        const double Announced = std::atof(Probe(File, "format=duration").c_str());
        const double Held = PacketSeconds(File);
        EXPECT_GT(Held, 1.0) << Name;
        // Held is what the packets really cover and Announced is the container's duration; they
        // must agree within 0.1 s.
        EXPECT_NEAR(Announced, Held, 0.1) << Name << ": the duration a player shows";
    }
}

// The title the reader announces now ("Title" of its header).
std::u16string AnnouncedTitle(IWMReader& Reader) {
    std::uint16_t Stream = 0;
    std::uint16_t Length = 0;
    WMT_ATTR_DATATYPE Kind{};
    // The first call passes no buffer and only learns the title's size in bytes. Fewer than 2
    // bytes cannot hold one UTF-16 unit, so that counts as no title.
    if (Reader.HeaderInfo()->GetAttributeByName(&Stream, u"Title", &Kind, nullptr, &Length) !=
            S_OK ||
        Length < 2) {
        return {};
    }
    // Length is in bytes, so it halves to UTF-16 units: 14 bytes give 7 units, six letters and the
    // terminating zero.
    std::u16string Title(Length / 2, u'\0');
    Reader.HeaderInfo()->GetAttributeByName(&Stream, u"Title", &Kind,
                                            reinterpret_cast<std::uint8_t*>(Title.data()), &Length);
    // Cuts at the terminating zero so that comparisons see only the title.
    Title.resize(Title.find(u'\0'));
    return Title;
}

TEST(StreamRecorder, EachLinkOfAChainedOggStreamIsASongOfItsOwn) {
    // An Ogg station announces its next song as a new link: its own serial number and headers.
    engine_support::TIcecast Icecast;
    // The chained mount serves two links with these titles and moves on only at NextLink.
    ASSERT_TRUE(Icecast.AddChainedMount("/chain.ogg", {"Первая", "Вторая"}));
    TempDir Music;
    std::atomic<int> Failures{0};
    TStreamRecorder& Recorder = StreamRecorder();
    Recorder.SetStation("Ogg");
    Recorder.Start(Music.Path.string(), [&](const std::string&) { ++Failures; });
    // Stopped also when a check below gives up: the program's one recorder outlives the test.
    const std::unique_ptr<TStreamRecorder, void (*)(TStreamRecorder*)> Stopper(
        &Recorder, [](TStreamRecorder* R) { R->Stop(); });
    {
        TPlaying Playing(Icecast.Url("/chain.ogg"));
        // The reader's header carries the first link's title before any switch.
        EXPECT_EQ(AnnouncedTitle(*Playing.Reader), u"Первая");
        const auto Grown = [&](std::size_t Count) {
            return WaitUntil([&] {
                const auto Files = FilesUnder(Music.Path);
                return Files.size() == Count && SizeOf(Files.back()) > 24'000;
            });
        };
        // Names each file with its size, only for the failure messages below.
        const auto Listing = [&] {
            std::string Text;
            for (const fs::path& File : FilesUnder(Music.Path)) {
                Text += File.filename().string() + " " + std::to_string(SizeOf(File)) + "; ";
            }
            return Text;
        };
        ASSERT_TRUE(Grown(1)) << "the first link's file: " << Listing();
        // Starts the second link on the server, which must open a second file.
        Icecast.NextLink("/chain.ogg");
        ASSERT_TRUE(Grown(2)) << "a new file at the next link: " << Listing();
        EXPECT_EQ(AnnouncedTitle(*Playing.Reader), u"Вторая");
        const int Before = Playing.Listener->Samples;
        // More than 20 samples after the switch show that playback went on across the link
        // boundary.
        EXPECT_TRUE(WaitUntil([&] { return Playing.Listener->Samples > Before + 20; }))
            << "the next link plays";
        // The Stopper calls Stop again at scope end, so a second Stop must be harmless.
        Recorder.Stop();
        EXPECT_FALSE(Playing.Listener->Ended);
    }
    EXPECT_EQ(Failures, 0);

    const std::vector<fs::path> Files = FilesUnder(Music.Path);
    ASSERT_EQ(Files.size(), 2u);
    const char* Titles[] = {"Первая", "Вторая"};
    for (std::size_t I = 0; I < Files.size(); ++I) {
        const std::string Name = Files[I].filename().string();
        EXPECT_EQ(Name.substr(19), " " + std::string(Titles[I]) + ".ogg") << Name;
        EXPECT_EQ(Probe(Files[I], "stream=codec_name"), "vorbis\n") << Name;
        // The title is written as a tag inside each file as well as into its name.
        EXPECT_EQ(Probe(Files[I], "stream_tags=title"), std::string(Titles[I]) + "\n") << Name;
        // Each link in the format it was sent in (see ogg_chain_source.py), which its file's
        // headers must be the link's own to decode.
        EXPECT_EQ(Probe(Files[I], "stream=sample_rate,channels"),
                  I == 0 ? "44100\n2\n" : "22050\n1\n")
            << Name;
        EXPECT_EQ(DecodeErrors(Files[I]), "") << Name;
        const double Announced = std::atof(Probe(Files[I], "format=duration").c_str());
        const double Held = PacketSeconds(Files[I]);
        EXPECT_GT(Held, 1.0) << Name;
        // A tighter margin than the MP3 test: 0.05 s.
        EXPECT_NEAR(Announced, Held, 0.05) << Name;
    }
}

TEST(StreamRecorder, ADiskThatRefusesEndsRecordingWithOneReportAndPlaybackGoesOn) {
    engine_support::TIcecast Icecast;
    ASSERT_TRUE(Icecast.AddMount({"/full.mp3", "libmp3lame", "mp3", "audio/mpeg"}));
    struct TFault {
        const char* What;
        bool SizeLimit;  // a file-size limit stands for a full disk; otherwise the folder is a file
    };
    for (const TFault Fault : {TFault{"full disk", true}, TFault{"unwritable folder", false}}) {
        SCOPED_TRACE(Fault.What);
        TempDir Music;
        fs::path Folder = Music.Path / "Volnar";
        if (!Fault.SizeLimit) {
            // A regular file sits where the folder should be, so the recorder cannot create its
            // folder.
            std::ofstream(Folder) << "not a folder";
        }
        std::mutex Lock;
        std::vector<std::string> Reports;
        // Playback starts before recording so that its sample count can be compared afterwards.
        TPlaying Playing(Icecast.Url("/full.mp3"));

        rlimit Old{};
        ::getrlimit(RLIMIT_FSIZE, &Old);
        // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of
        // ending the test process.
        const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (Fault.SizeLimit) {
            rlimit Small = Old;
            // The limit covers every file the process writes, so it holds only until the restore
            // below.
            Small.rlim_cur = 40'000;
            ::setrlimit(RLIMIT_FSIZE, &Small);
        }
        TStreamRecorder& Recorder = StreamRecorder();
        Recorder.Start(Folder.string(), [&](const std::string& Message) {
            const std::lock_guard Guard(Lock);
            Reports.push_back(Message);
        });
        // The recorder must end on its own, seen as Recording() turning false.
        EXPECT_TRUE(WaitUntil([&] { return !Recorder.Recording(); })) << "recording ends";
        const int Before = Playing.Listener->Samples;
        EXPECT_TRUE(WaitUntil([&] { return Playing.Listener->Samples > Before + 20; }))
            << "playback goes on";
        Recorder.Stop();
        ::setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldSignal);

        EXPECT_FALSE(Playing.Listener->Ended);
        const std::lock_guard Guard(Lock);
        // Exactly one report per fault, however many writes failed.
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_NE(Reports.front().find(Folder.string()), std::string::npos) << Reports.front();
    }
}

TEST(StreamRecorder, AStreamTheMuxerRefusesIsReportedAndLeavesNoEmptyFile) {
    // Vorbis without its header packets: the Ogg muxer cannot write the file's first pages.
    TempDir Music;
    std::mutex Lock;
    std::vector<std::string> Reports;
    // A recorder of its own, not the program's shared one, fed through BeginStream and Packet
    // without any reader.
    TStreamRecorder Recorder;
    Recorder.SetStation("Ogg");
    Recorder.Start(Music.Path.string(), [&](const std::string& Message) {
        const std::lock_guard Guard(Lock);
        Reports.push_back(Message);
    });
    std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> Params(
        avcodec_parameters_alloc(), [](AVCodecParameters* P) { avcodec_parameters_free(&P); });
    Params->codec_type = AVMEDIA_TYPE_AUDIO;
    // Vorbis parameters with no extradata, so the header packets the muxer needs are absent.
    Params->codec_id = AV_CODEC_ID_VORBIS;
    Params->sample_rate = 44100;
    av_channel_layout_default(&Params->ch_layout, 2);
    // BeginStream returns the id that Packet uses to send packets to this stream's file.
    const std::uint64_t Stream = Recorder.BeginStream(*Params, AVRational{1, 44100}, "Song");
    AVPacketPtr Packet(av_packet_alloc());
    ASSERT_EQ(av_new_packet(Packet.get(), 64), 0);
    Packet->pts = Packet->dts = 0;
    Recorder.Packet(Stream, *Packet);
    EXPECT_TRUE(WaitUntil([&] { return !Recorder.Recording(); })) << "recording ends";
    Recorder.Stop();

    const std::lock_guard Guard(Lock);
    ASSERT_EQ(Reports.size(), 1u);
    // The report names the file the recorder meant to write: the title "Song" with the Ogg
    // extension.
    EXPECT_NE(Reports.front().find("Song.ogg"), std::string::npos) << Reports.front();
    // No file at all is left behind for the stream that could not be written.
    EXPECT_TRUE(FilesUnder(Music.Path).empty());
}

}  // namespace
