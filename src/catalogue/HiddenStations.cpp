#include "catalogue/HiddenStations.h"

#include <QFileInfo>

#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/TextFile.h"

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void Fail(const QString& message) {
    throw HiddenStationsError(message.toStdString());
}

// The first station of the list with that caption, or -1. Command items are never stations to
// hide, whatever their caption.
int FirstStationNamed(const TsListView& list, const QString& name) {
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && item.Caption == name)
            return i;
    }
    return -1;
}

// "Name=N" or "Name=W/T" becomes "Name=(W-1)/T". An entry that is not of that form is left
// alone rather than turned into a wrong count.
QString CountedDown(const QString& entry) {
    const qsizetype equals = entry.indexOf(u'=');
    if (equals < 0)
        return entry;
    const QString value = entry.mid(equals + 1);
    const qsizetype slash = value.indexOf(u'/');
    bool okWorking = true;
    bool okTotal = true;
    int working = 0;
    int total = 0;
    if (slash >= 0) {
        working = value.left(slash).toInt(&okWorking);
        total = value.mid(slash + 1).toInt(&okTotal);
    } else {
        total = value.toInt(&okTotal);
        working = total;
    }
    if (!okWorking || !okTotal)
        return entry;
    return entry.left(equals + 1) + QString::number(working - 1) + u'/' + QString::number(total);
}

}  // namespace

QString HiddenStationsPath() {
    return ProgramFile(u"HideStations.ini"_s);
}

QSet<QString> ReadHiddenStationNames(const QString& path) {
    const std::optional<QStringList> lines = ReadTextLines(path);
    if (!lines)
        return {};
    return QSet<QString>(lines->begin(), lines->end());
}

bool IsStationHidden(const QString& name) {
    const std::optional<QStringList> lines = ReadTextLines(HiddenStationsPath());
    return lines && lines->contains(name);
}

int StationGroupOf(const TsListView& list, const QString& name) {
    const int index = FirstStationNamed(list, name);
    return index < 0 ? 0 : list.Item(index).GroupID;
}

void RecordHiddenStation(const QString& path, const QString& name) {
    QStringList lines;
    if (QFileInfo::exists(path)) {
        std::optional<QStringList> read = ReadTextLines(path);
        if (!read)
            Fail(u"Не удалось прочитать файл %1."_s.arg(path));
        if (read->contains(name))
            return;
        lines = std::move(*read);
    }
    lines << name;
    if (!WriteTextLines(path, lines))
        Fail(u"Не удалось записать файл %1."_s.arg(path));
}

void HideStation(TStationCatalogue& catalogue, const QString& name) {
    // Only a station still in the list is counted down: a name hidden again, or one started from
    // the favourites that the list does not have, leaves the counts alone.
    if (FirstStationNamed(catalogue.List, name) >= 0) {
        const int group = StationGroupOf(catalogue.List, name);
        if (group >= 0 && group < catalogue.GroupCountList.size())
            catalogue.GroupCountList[group] = CountedDown(catalogue.GroupCountList[group]);
    }
    RecordHiddenStation(HiddenStationsPath(), name);
}
