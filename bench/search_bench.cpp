// The search at 175, 10,000 and 100,000 stations: one keystroke's incremental search (the whole
// list walked to a match at its end, then selected; with the folded captions kept from the last
// keystroke, and right after a change of the list), and one button search (every match copied
// into the results list), against a bare loop over the same captions doing the same
// case-folded substring test with ICU directly.
#include <benchmark/benchmark.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <QApplication>
#include <memory>
#include <string_view>
#include <vector>

#include "catalogue/StationListView.h"
#include "catalogue/StationSearch.h"

using namespace Qt::StringLiterals;

namespace {

// Captions shaped like the vendor's list; the last one is the only "Рок Волна".
std::unique_ptr<TsListView> StationList(int stations) {
    auto list = std::make_unique<TsListView>();
    for (int i = 0; i < 20; ++i)
        list->AddGroup(u"Группа %1"_s.arg(i), -1);
    list->SetGroupView(true);
    const TListUpdateGuard batch(*list);
    for (int i = 0; i < stations - 1; ++i) {
        list->AddItem({u"Радиостанция номер %1 FM"_s.arg(i),
                       {u"http://stream.example.net:8000/live?id=%1"_s.arg(i)},
                       i % 20,
                       i % 40});
    }
    list->AddItem({u"Рок Волна"_s, {u"http://stream.example.net:8000/rock"_s}, 0, 1});
    return list;
}

// What the user types for a keystroke's search, and for the button's (about one in nine).
const QString kKeystroke = u"рок в"_s;
const QString kButton = u"НОМЕР 1"_s;

// The same test as the search's, written out: fold the text, fold each caption into a buffer,
// look for the one in the other.
int BareLoop(const std::vector<QString>& captions, const QString& text) {
    const auto units = [](const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); };
    std::u16string needle(static_cast<size_t>(text.size()) * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    needle.resize(
        static_cast<size_t>(u_strFoldCase(needle.data(), int32_t(needle.size()), units(text),
                                          int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status)));
    std::u16string buffer;
    int found = 0;
    for (const QString& caption : captions) {
        const size_t capacity = static_cast<size_t>(caption.size()) * 3 + 1;
        if (buffer.size() < capacity)
            buffer.resize(capacity);
        status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(buffer.data(), int32_t(buffer.size()), units(caption),
                                             int32_t(caption.size()), U_FOLD_CASE_DEFAULT, &status);
        if (std::u16string_view(buffer.data(), size_t(length)).find(needle) !=
            std::u16string_view::npos)
            ++found;
    }
    return found;
}

std::vector<QString> Captions(const TsListView& list) {
    std::vector<QString> captions;
    for (int i = 0; i < list.ItemCount(); ++i)
        captions.push_back(list.Item(i).Caption);
    return captions;
}

// Typing into the box: the list is the same from one keystroke to the next.
void BM_KeystrokeSearch(benchmark::State& state) {
    const std::unique_ptr<TsListView> list = StationList(int(state.range(0)));
    TSearchIndex index;
    for (auto _ : state) {
        list->SetSelected(-1);
        const int found = index.FindFirst(*list, kKeystroke);
        list->SetSelected(found);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first keystroke after the list changed: every caption is folded again.
void BM_KeystrokeAfterChange(benchmark::State& state) {
    const std::unique_ptr<TsListView> list = StationList(int(state.range(0)));
    TSearchIndex index;
    for (auto _ : state) {
        state.PauseTiming();
        list->AddItem({u"Новая"_s, {u"http://h/"_s}, 0, 0});
        list->DeleteItem(list->ItemCount() - 1);
        list->SetSelected(-1);
        state.ResumeTiming();
        const int found = index.FindFirst(*list, kKeystroke);
        list->SetSelected(found);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ButtonSearch(benchmark::State& state) {
    const std::unique_ptr<TsListView> list = StationList(int(state.range(0)));
    TsListView results;
    TSearchIndex index;
    for (auto _ : state) {
        std::vector<TListItem> found = FindStations(*list, kButton, &index);
        const TListUpdateGuard batch(results);
        results.ClearItems();
        for (TListItem& item : found)
            results.AddItem(std::move(item));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareLoopKeystroke(benchmark::State& state) {
    const std::vector<QString> captions = Captions(*StationList(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(BareLoop(captions, kKeystroke));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareLoopButton(benchmark::State& state) {
    const std::vector<QString> captions = Captions(*StationList(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(BareLoop(captions, kButton));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_KeystrokeSearch)->Arg(175)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeAfterChange)
    ->Arg(175)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoopKeystroke)->Arg(175)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ButtonSearch)->Arg(175)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoopButton)->Arg(175)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
