// The station list update from a local stand-in of the open station directory (20 countries of
// 40 stations) through the real command, from the command to the list laid out and painted,
// against loading the same "Stations.dat" alone into the same window. CPU time is the whole
// process's: the twenty transfers run on worker threads.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <memory>
#include <vector>

#include "app/Application.h"
#include "app/MainForm.h"
#include "catalogue/CatalogueView.h"
#include "catalogue/DirectoryStations.h"
#include "catalogue/StationListUpdate.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/os/ProgramFolder.h"
#include "support/HttpServer.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kPerCountry = 40;
const QString kPlugin = QStringLiteral(VOLNAR_SOURCE_DIR "/tests/support/directory_routes.py");

// A reply shaped like the directory's: every field it sends, Cyrillic names, tags.
QByteArray CountryReply(int group) {
    // Five tag strings, given to stations in turn by i % 5, so each country's reply carries a mix
    // of tags.
    static const char* const tags[] = {"pop,rock", "news,talk", "jazz", "classical", "dance"};
    QJsonArray stations;
    for (int i = 0; i < kPerCountry; ++i) {
        // The last group of the id is group * 1000 + i, zero-padded to twelve digits: for example,
        // group 3, station 7 gives 000000003007. Ids stay distinct across countries as long as
        // kPerCountry stays below 1000.
        const QString id =
            u"9617a958-0601-11e8-ae97-%1"_s.arg(group * 1000 + i, 12, 10, QChar(u'0'));
        // The host number is i % 97. With 40 stations per country it equals i, and the id query
        // keeps every address distinct within a reply.
        const QString url = u"http://stream%1.example.net:8000/live?id=%2"_s.arg(i % 97).arg(i);
        stations.append(QJsonObject{{"changeuuid"_L1, id},
                                    {"stationuuid"_L1, id},
                                    {"serveruuid"_L1, QJsonValue()},
                                    {"name"_L1, u"Радиостанция %1 номер %2"_s.arg(group).arg(i)},
                                    {"url"_L1, url},
                                    {"url_resolved"_L1, url},
                                    {"homepage"_L1, u"https://example.net/"_s},
                                    {"favicon"_L1, u"https://example.net/favicon.png"_s},
                                    {"tags"_L1, QString::fromLatin1(tags[i % 5])},
                                    {"country"_L1, u"Country"_s},
                                    {"countrycode"_L1, DirectoryCountryCode(group).toString()},
                                    {"language"_L1, u"russian"_s},
                                    {"votes"_L1, 10000 - i},
                                    {"codec"_L1, u"MP3"_s},
                                    {"bitrate"_L1, 128},
                                    {"hls"_L1, 0},
                                    {"lastcheckok"_L1, 1},
                                    {"lastchecktime_iso8601"_L1, u"2026-12-12T20:00:00Z"_s},
                                    {"clickcount"_L1, 42},
                                    {"clicktrend"_L1, 1},
                                    {"ssl_error"_L1, 0},
                                    {"geo_lat"_L1, QJsonValue()},
                                    {"geo_long"_L1, QJsonValue()},
                                    {"has_extended_info"_L1, false}});
    }
    // Compact JSON, written as one line with no indentation.
    return QJsonDocument(stations).toJson(QJsonDocument::Compact);
}

// The server and windows that both update benchmarks share. They are built once per process, so
// the HTTP server and the main window are not set up again for each benchmark.
struct Stand {
    HttpServer server{QString(), {u"--plugin"_s, kPlugin}};
    std::unique_ptr<TMainWindows> windows;

    // Start returns false before making any window if the server is not running. It then writes
    // one reply file per country under directory/, writes settings that point the directory host
    // at the server, and opens the main window.
    bool Start() {
        if (!server.IsRunning()) {
            return false;
        }
        QDir(server.Root()).mkpath(u"directory"_s);
        for (int group = 0; group < kDirectoryCountryCount; ++group) {
            server.AddFile(u"directory/%1.json"_s.arg(DirectoryCountryCode(group)),
                           CountryReply(group));
        }
        // Balloons on: without a tray that takes them nothing waits for a click.
        WriteHomeFile(
            u"settings.ini"_s,
            "[Main]\r\nShowBalloons=1\r\nDownloadStations=0\r\n[Server]\r\nDirectoryHost=" +
                server.BaseUrl().toUtf8() + "\r\nDirectoryClicks=0\r\n");
        windows = std::make_unique<TMainWindows>(QStringList{});
        windows->Form1->resize(800, 600);
        windows->Form1->show();
        QApplication::processEvents();
        return UpdateStationListClick();  // leaves the Stations.dat the other case loads
    }

    // The inner QListView is laid out and the list repainted right away, so each iteration's time
    // includes layout and painting, not only the change to the model.
    void Shown() {
        TsListView& list = *windows->Form1->sListView1;
        list.findChild<QListView*>()->doItemsLayout();
        list.repaint();
    }
};

// This is a function-local static, made on the first call by whichever benchmark runs first.
Stand& TheStand() {
    static Stand stand;
    return stand;
}

void BM_DirectoryUpdate(benchmark::State& state) {
    Stand& stand = TheStand();
    // A failed Start is only tried again by the other benchmark if it failed before the windows
    // were made. If the first update inside Start fails, windows is already set, and the next
    // benchmark goes on without a new Start.
    if (!stand.windows && !stand.Start()) {
        state.SkipWithError("the stand-in directory did not answer");
        return;
    }
    for (auto _ : state) {
        if (!UpdateStationListClick()) {
            state.SkipWithError("the update failed");
            return;
        }
        stand.Shown();
    }
    // Items per iteration are every country times kPerCountry stations, which matches what one
    // update lays out.
    state.SetItemsProcessed(state.iterations() * kDirectoryCountryCount * kPerCountry);
}

void BM_LoadSameStationsDat(benchmark::State& state) {
    Stand& stand = TheStand();
    if (!stand.windows && !stand.Start()) {
        state.SkipWithError("the stand-in directory did not answer");
        return;
    }
    // This is the file that the update inside Start wrote, so this case loads the same stations as
    // the update case.
    const QString path = ProgramFile(u"Stations.dat"_s);
    for (auto _ : state) {
        ActiveCatalogueView->StationCatalogue().LoadStationList(path, true);
        stand.Shown();
    }
    state.SetItemsProcessed(state.iterations() * kDirectoryCountryCount * kPerCountry);
}

// The share of the update that reading the directory's JSON takes: the twenty replies parsed.
void BM_ParseDirectoryReplies(benchmark::State& state) {
    // The replies are built before the timed loop, so only the parsing is measured.
    std::vector<QByteArray> replies;
    for (int group = 0; group < kDirectoryCountryCount; ++group) {
        replies.push_back(CountryReply(group));
    }
    for (auto _ : state) {
        for (int group = 0; group < kDirectoryCountryCount; ++group) {
            QString error;
            auto stations = ParseDirectoryStations(replies[group], group, kPerCountry, &error);
            benchmark::DoNotOptimize(stations);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirectoryCountryCount * kPerCountry);
}

// This case runs on one thread, so the default timing applies.
BENCHMARK(BM_ParseDirectoryReplies)->Unit(benchmark::kMillisecond);
// The process CPU time counts the worker threads that make the transfers. Real time sets the
// iteration count and the reported time.
BENCHMARK(BM_DirectoryUpdate)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_LoadSameStationsDat)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ShellApplication();
    benchmark::Initialize(&argc, argv);
    // The program exits with 1 if any argument is left that the benchmark library did not take.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // The windows are dropped here, while the program is still running, instead of when the static
    // Stand is destroyed at exit.
    TheStand().windows.reset();
    benchmark::Shutdown();
    return 0;
}
