// Filling the station list from "Stations.dat" at 175, 10,000 and 100,000 stations, against the
// baseline of only reading and splitting the same file's lines; once into a list that is not
// shown, once into the shown catalogue list including its layout and one paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <memory>

#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/HiddenStations.h"
#include "catalogue/StationFile.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/os/TextFile.h"

using namespace Qt::StringLiterals;

namespace {

QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

// Lines shaped like the vendor's list: Cyrillic names, addresses with ports and queries.
QString StationFile(int stations) {
    const QString path = Folder().filePath(u"Stations-%1.dat"_s.arg(stations));
    if (!QFile::exists(path)) {
        QString text;
        for (int i = 0; i < stations; ++i) {
            text += u"Радиостанция номер %1=http://stream%2.example.net:8000/live?id=%1&fmt=mp3"_s
                        .arg(i)
                        .arg(i % 97) +
                    StationFieldSeparator + QString::number(i % 20) + StationFieldSeparator +
                    QString::number(i % 40) + StationFieldSeparator + u"\r\n"_s;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

std::unique_ptr<TsListView> DesignedList() {
    auto list = std::make_unique<TsListView>();
    for (const TCountryGroup& group : CountryGroups())
        list->AddGroup(group.Header, group.TitleImage);
    list->SetGroupView(true);
    return list;
}

void BM_ReadLines(benchmark::State& state) {
    const QString path = StationFile(int(state.range(0)));
    for (auto _ : state) {
        std::optional<QStringList> lines = ReadTextLines(path);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadStationList(benchmark::State& state) {
    const QString path = StationFile(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TsListView> list = DesignedList();
        TStationCatalogue catalogue(*list);
        state.ResumeTiming();
        catalogue.LoadStationList(path, true);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadStationListShown(benchmark::State& state) {
    const QString path = StationFile(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TsListView> list = DesignedList();
        TStationCatalogue catalogue(*list);
        list->resize(800, 600);
        list->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        catalogue.LoadStationList(path, true);
        list->findChild<QListView*>()->doItemsLayout();
        list->repaint();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ReadLines)->Arg(175)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStationList)->Arg(175)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStationListShown)
    ->Arg(175)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program folder is the temporary one, with a few hidden stations recorded in it, so
    // that a load also makes its removal pass.
    qputenv("VOLNAR_HOME", QFile::encodeName(Folder().path()));
    QApplication app(argc, argv);
    QStringList hidden;
    for (int i = 0; i < 10; ++i)
        hidden << u"Радиостанция номер %1"_s.arg(i * 1'000 + 7);
    WriteTextLines(HiddenStationsPath(), hidden);

    // Written before any measurement: generating the large file leaves the allocator in a
    // different state, which would favour whichever benchmark runs later.
    for (const int stations : {175, 10'000, 100'000})
        StationFile(stations);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
