// The engine bound to the Qt event loop: notifications and calls from engine threads run on the UI
// thread while the loop spins, nothing is posted once the application object is gone, and the
// streamed reader opens a station given as a playlist.
#include "app/EngineBindings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/Application.h"
#include "audio/Component.h"
#include "audio/EventHandler.h"
#include "audio/Synchronize.h"
#include "audio/WMStreamedIn.h"
#include "playback/PipelineModule.h"
#include "support/HttpServer.h"
#include "support/Icecast.h"

using namespace Qt::StringLiterals;

namespace {

// The program's application object, created and destroyed by each test.
class EngineBindings : public testing::Test {
protected:
    void SetUp() override {
        UseLinkedPipelineModule(VolnarPipelineModule());
        app = std::make_unique<TVolnarApplication>(argc, argv);
        BindEngine(*app);
    }
    void TearDown() override { app.reset(); }

    // Spins the Qt loop (and nothing else) until done holds; the limit only ends a hung test.
    static bool SpinUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        }
        return done();
    }

    int argc = 1;
    char name[12] = "volnar-test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<TVolnarApplication> app;
};

TEST_F(EngineBindings, NotificationsFromEngineThreadsRunOnTheUiThreadThroughTheLoop) {
    TComponent sender;
    TEventHandler* handler = TEventHandler::AddRef();
    std::atomic<int> delivered{0};
    std::thread::id deliveredOn;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            handler->PostGenericEvent(&sender, [&](TComponent* from) {
                EXPECT_EQ(from, &sender);
                deliveredOn = std::this_thread::get_id();
                ++delivered;
            });
        }
    });
    poster.join();
    ASSERT_TRUE(SpinUntil([&] { return delivered.load() == 3; }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    TEventHandler::Release();

    // A call that fails on the UI thread fails in the engine thread that asked for it.
    std::atomic<bool> finished{false};
    std::string failure;
    std::thread worker([&] {
        try {
            Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        finished = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(failure, "handler failed");
}

TEST_F(EngineBindings, NothingIsPostedOnceTheApplicationIsGone) {
    app.reset();
    std::atomic<bool> ran{false};
    std::thread worker([&] { Synchronize([&] { ran = true; }); });
    // Without a loop the call waits until someone drains the queue by hand.
    while (!ran.load()) {
        CheckSynchronize();
        std::this_thread::yield();
    }
    worker.join();

    // A new application binds afresh and its loop runs the calls again.
    app = std::make_unique<TVolnarApplication>(argc, argv);
    BindEngine(*app);
    ran = false;
    std::thread again([&] { Synchronize([&] { ran = true; }); });
    EXPECT_TRUE(SpinUntil([&] { return ran.load(); }));
    again.join();
}

TEST_F(EngineBindings, TheReaderOpensAStationGivenAsAPlaylist) {
    Icecast server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    HttpServer playlists;
    ASSERT_TRUE(playlists.IsRunning());
    ASSERT_TRUE(playlists.AddFile(
        u"station.pls"_s,
        "[playlist]\nNumberOfEntries=2\nFile1=" + playlists.Url(u"/gone.mp3"_s).toUtf8() +
            "\nFile2=" + server.Url(u"/m.mp3"_s).toUtf8() + "\n"));

    TWMStreamedIn input;
    input.SetEnableHTTP(true);
    input.SetFileName(playlists.Url(u"/station.pls"_s).toStdString());
    ASSERT_TRUE(input.Valid());
    EXPECT_EQ(input.SampleRate(), 44100u);
    EXPECT_EQ(input.Channels(), 2u);
    input.Init();
    std::uint32_t total = 0;
    while (total < 44100 * 4) {
        void* buffer = nullptr;
        std::uint32_t bytes = 4096;
        input.GetData(buffer, bytes);
        ASSERT_GT(bytes, 0u) << "the stream behind the playlist plays";
        total += bytes;
    }
    input.Flush();
}

TEST_F(EngineBindings, TheReaderTakesAWindows1251NameAndFollowsTheTitlesWhilePlaying) {
    const QString name = u"Русское Радио"_s;
    HttpServer radio(QString(), {u"--plugin"_s, QStringLiteral(VOLNAR_SOURCE_DIR
                                                               "/tests/support/http_radio.py")});
    ASSERT_TRUE(radio.IsRunning());
    TWMStreamedIn named;
    named.SetEnableHTTP(true);
    named.SetFileName(
        radio.Url(u"/radio/icy.mp3?charset=cp1251&name="_s +
                  QString::fromLatin1(QUrl::toPercentEncoding(name)))
            .toStdString());
    ASSERT_TRUE(named.Valid());
    EXPECT_EQ(QString::fromStdU16String(named.Id3v2Tags().Station()), name);

    // Icecast announces titles in band; the input's tags follow them as the stream plays.
    Icecast server;
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    ASSERT_TRUE(server.SetTitle(u"/m.mp3"_s, u"Кино - Звезда по имени Солнце"_s.toUtf8()));
    TWMStreamedIn input;
    input.SetEnableHTTP(true);
    input.SetFileName(server.Url(u"/m.mp3"_s).toStdString());
    ASSERT_TRUE(input.Valid());
    input.Init();
    const auto readUntilTitle = [&input](const QString& title) {
        // About ten minutes of audio at most: only a hang guard, the title comes within seconds.
        for (std::uint32_t total = 0; total < 44100U * 4U * 600U;) {
            if (QString::fromStdU16String(input.Id3v2Tags().Title()) == title) {
                return true;
            }
            void* buffer = nullptr;
            std::uint32_t bytes = 4096;
            input.GetData(buffer, bytes);
            if (bytes == 0) {
                return false;
            }
            total += bytes;
        }
        return false;
    };
    EXPECT_TRUE(readUntilTitle(u"Кино - Звезда по имени Солнце"_s));
    ASSERT_TRUE(server.SetTitle(u"/m.mp3"_s, u"Ария - Беспечный ангел"_s.toUtf8()));
    EXPECT_TRUE(readUntilTitle(u"Ария - Беспечный ангел"_s))
        << QString::fromStdU16String(input.Id3v2Tags().Title()).toStdString();
    input.Flush();
}

}  // namespace
