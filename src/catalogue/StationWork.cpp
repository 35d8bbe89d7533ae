/*
 * Fills the station list view from a station list file, then keeps the per-country counts and
 * headers, the appended command group, and two lookups between a station's caption and its first
 * sub-item. ReadStationListFile checks and parses the whole file without touching the list. This
 * lets LoadStationList throw before any change, and only afterwards refill the list and run
 * CountGroupsAndAddTools, WriteGroupHeaders and RemoveHiddenStations in that order. The country
 * headers are captured at the first count, before the command group is added, and
 * CountryGroupCount uses them from then on.
 */
#include "catalogue/StationWork.h"

#include <QFileInfo>

#include "catalogue/HiddenStations.h"
#include "catalogue/StationFile.h"
#include "catalogue/StationListView.h"
#include "platform/os/TextFile.h"
#include "settings/Vars.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A station list of 100,000 lines is about 10 MiB; anything far larger is not a station list
// and would only exhaust memory.
constexpr qint64 MaxStationFileSize = 64 * 1024 * 1024;

constexpr int ToolsGroupImage = 0;

// Every load failure leaves through this throw, so callers catch one exception type carrying the
// formatted message.
[[noreturn]] void Fail(const QString& message) {
    throw StationListError(message.toStdString());
}

}  // namespace

QString ToolsGroupHeader() {
    return u"Инструменты"_s;
}

const std::vector<TToolsItem>& ToolsItems() {
    static const std::vector<TToolsItem> items{
        {u"Восстановить удаленные радиостанции"_s, 33},
        {u"Проверить обновления"_s, 14},
        {u"Обновить список радиостанций"_s, 37},
        {u"Добавить радиостанцию"_s, 38},
        {u"Настройки"_s, 39},
        {u"О программе"_s, 18},
    };
    return items;
}

TStationCatalogue::TStationCatalogue(TsListView& list) : List(list) {}

std::vector<TListItem> ReadStationListFile(const QString& path, const QString& fileName,
                                           int groupCount) {
    // A directory or other non-file fails here; LoadStationList has already returned quietly when
    // nothing exists at path.
    const QFileInfo info(path);
    if (!info.isFile())
        Fail(u"%1 не является файлом."_s.arg(path));
    // Checked before reading, so an oversized file is rejected without being loaded into memory.
    if (info.size() > MaxStationFileSize)
        Fail(u"Файл %1 слишком велик для списка радиостанций (%2 байт)."_s.arg(
            fileName, QString::number(info.size())));
    const std::optional<QStringList> lines = ReadTextLines(path);
    if (!lines)
        Fail(u"Не удалось прочитать файл %1."_s.arg(path));
    return ParseStationLines(*lines, fileName, groupCount);
}

int TStationCatalogue::CountryGroupCount() const {
    // Before the first count the list's own groups are the country groups; afterwards the captured
    // names are used, so the command group appended by CountGroupsAndAddTools never widens the
    // accepted id range.
    return namesCaptured_ ? int(CountryGroupNames.size()) : List.GroupCount();
}

void TStationCatalogue::LoadStationList(const QString& path, bool groupStations) {
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // The whole file is checked before the list changes: a broken download must not leave
    // the user with half a catalogue.
    std::vector<TListItem> stations =
        ReadStationListFile(path, info.fileName(), CountryGroupCount());

    // Reading happened above, outside this guard, so a thrown StationListError leaves the list as
    // it was.
    const TListUpdateGuard update(List);
    List.ClearItems();
    // Group view stays off while items are added and is set to groupStations only as the last
    // step.
    List.SetGroupView(false);
    for (TListItem& station : stations)
        List.AddItem(std::move(station));
    // Counting must come before WriteGroupHeaders, which reads GroupCountList rather than the
    // list.
    CountGroupsAndAddTools();
    WriteGroupHeaders();
    RemoveHiddenStations();
    List.SetGroupView(groupStations);
}

void TStationCatalogue::CountGroupsAndAddTools() {
    // Captured only once, before the command group is added below, so CountryGroupNames never
    // includes it.
    if (!namesCaptured_) {
        for (int g = 0; g < List.GroupCount(); ++g)
            CountryGroupNames << List.Group(g).Header;
        namesCaptured_ = true;
    }

    std::vector<int> counts(size_t(CountryGroupNames.size()), 0);
    for (int i = 0; i < List.ItemCount(); ++i) {
        const TListItem& item = List.Item(i);
        // Ids outside 0..size-1 are skipped rather than indexing past counts. Example: names A and
        // B with stations in groups 0, 0 and 1 give A=2 and B=1.
        if (item.IsStation() && item.GroupID >= 0 && item.GroupID < int(counts.size()))
            ++counts[size_t(item.GroupID)];
    }
    GroupCountList.clear();
    for (qsizetype g = 0; g < CountryGroupNames.size(); ++g)
        GroupCountList << CountryGroupNames[g] + u'=' + QString::number(counts[size_t(g)]);

    const TListUpdateGuard update(List);
    // A new command group is added on every call, holding the items from ToolsItems.
    const int tools = List.AddGroup(ToolsGroupHeader(), ToolsGroupImage);
    for (const TToolsItem& command : ToolsItems())
        List.AddItem(TListItem{command.Caption, {}, tools, command.ImageIndex});
}

void TStationCatalogue::WriteGroupHeaders() {
    // Only groups with both a count entry and a list group are written. Example: A=2 is split at
    // the first equals sign and becomes the header A (2).
    const int groups = std::min(int(GroupCountList.size()), List.GroupCount());
    for (int g = 0; g < groups; ++g) {
        const QString& entry = GroupCountList[g];
        const qsizetype equals = entry.indexOf(u'=');
        List.SetGroupHeader(g, entry.left(equals) + u" ("_s + entry.mid(equals + 1) + u')');
    }
}

// Only stations are removed: a recorded name that happens to be a command's caption must not
// take the command away.
void TStationCatalogue::RemoveHiddenStations() {
    const QSet<QString> hidden = ReadHiddenStationNames(HiddenStationsPath());
    // With no hidden names the list is not walked at all.
    if (hidden.isEmpty())
        return;
    List.DeleteItemsIf([&hidden](const TListItem& item) {
        return item.IsStation() && hidden.contains(item.Caption);
    });
}

void StationNameByUrl(const TsListView& list, const QString& url, QString& name) {
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && item.SubItems.front() == url) {
            name = item.Caption;
            return;
        }
    }
}

void StationUrlByName(const TsListView& list, const QString& name, QString& url) {
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && item.Caption == name) {
            url = item.SubItems.front();
            return;
        }
    }
}
