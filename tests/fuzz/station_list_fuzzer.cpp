// The station list reader on any bytes: decoding (UTF-16 with a mark, UTF-8, Windows-1251), the
// line split and the whole-file check never fail but with StationListError, and an item that can
// be written as a line reads back from it unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "catalogue/StationFile.h"
#include "catalogue/StationWork.h"
#include "platform/os/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = SplitLines(DecodeText(bytes));
    try {
        for (const TListItem& item : ParseStationLines(lines, QStringLiteral("Stations.dat"), 20)) {
            const std::optional<QString> line = FormatStationLine(item);
            if (!line) {
                continue;
            }
            const TStationLine again = ParseStationLine(*line);
            if (!again.Item || again.Item->Caption != item.Caption ||
                again.Item->SubItems != item.SubItems || again.Item->GroupID != item.GroupID ||
                again.Item->ImageIndex != item.ImageIndex) {
                std::abort();
            }
        }
    } catch (const StationListError&) {
        // a malformed list, reported to the user
    }
    return 0;
}
