// From the creation of the five windows to the shown main window, with the built-in catalogue
// (175 stations) and with a station list of 10,000 and 100,000 stations downloaded from a local
// HTTP server at start (the list is fetched twice and loaded once, as at every real start).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

#include "app/Application.h"
#include "app/MainForm.h"
#include "catalogue/StationFile.h"
#include "support/HttpServer.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray StationList(int stations) {
    QString text;
    for (int i = 0; i < stations; ++i) {
        text +=
            u"Радиостанция номер %1=http://stream%2.example.net:8000/live?id=%1&fmt=mp3"_s.arg(i)
                .arg(i % 97) +
            StationFieldSeparator + QString::number(i % 18) + StationFieldSeparator +
            QString::number(i % 40) + StationFieldSeparator + u"\r\n"_s;
    }
    return text.toUtf8();
}

// Called with the timer paused; only the creation and the first showing are timed, and the
// timer runs again when it returns, as the benchmark loop requires.
void StartOnce(benchmark::State& state) {
    state.ResumeTiming();
    {
        TMainWindows windows({});
        windows.Form1->show();
        QApplication::processEvents();
        state.PauseTiming();
    }
    QApplication::processEvents();
    ClearTestHome();
    state.ResumeTiming();
}

void BM_StartBuiltinCatalogue(benchmark::State& state) {
    ShellApplication();
    for (auto _ : state) {
        state.PauseTiming();
        WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=0\r\n");
        StartOnce(state);
    }
}

void BM_StartDownloadedList(benchmark::State& state) {
    ShellApplication();
    const HttpServer server;
    if (!server.IsRunning() ||
        !server.AddFile(u"files/updates/VolnarStations.dat"_s, StationList(int(state.range(0))))) {
        state.SkipWithError("the local HTTP server did not start");
        return;
    }
    const QByteArray settings = "[Server]\r\nUpdateHost=" + server.BaseUrl().toUtf8() + "\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        WriteHomeFile(u"settings.ini"_s, settings);
        StartOnce(state);
    }
}

}  // namespace

BENCHMARK(BM_StartBuiltinCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartDownloadedList)->Arg(175)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ShellApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
