#include "catalogue/HiddenStations.h"

#include "platform/os/ProgramFolder.h"
#include "platform/os/TextFile.h"

using namespace Qt::Literals::StringLiterals;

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
