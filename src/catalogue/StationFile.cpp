/*
 * Reads and writes the one-line station format name=address¦group¦image¦. ParseStationLine cuts a
 * line at its first "=" and at the next three "¦" and turns the group and image fields into
 * integers with ParseInteger. ParseStationLines runs it over every line but the trailing blank
 * ones, checks each group id against the caller's group count, and turns the first failure into a
 * StationListError. FormatStationLine builds the same layout in reverse and refuses any item whose
 * text would be cut differently when read back.
 */
#include "catalogue/StationFile.h"

#include <QStringView>
#include <limits>

#include "catalogue/StationWork.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Long enough to recognise the line in an editor, short enough for a message box.
constexpr qsizetype MaxQuotedLineLength = 160;

// A decimal integer, optionally signed, with blanks around it tolerated.
std::optional<int> ParseInteger(QStringView text) {
    text = text.trimmed();
    bool negative = false;
    // One leading sign is taken off before the digits. For example, " +12 " trims to "+12", leaves
    // "12" and gives 12. A lone "-" leaves nothing and is rejected by the empty check below.
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        // Any non-digit fails the whole field, including a blank between digits such as "1 2" or a
        // second sign.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The check runs on the magnitude after every digit, so the loop stops early on long
        // input. It also means "-2147483648" is rejected, because 2147483648 is above the int
        // maximum before the sign is applied.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// A line longer than 160 characters is cut to 160 and given an ellipsis. A 200-character line
// therefore shows as 161 characters in the message.
QString Quoted(const QString& line) {
    if (line.size() <= MaxQuotedLineLength)
        return line;
    return line.left(MaxQuotedLineLength) + u"…"_s;
}

// lineIndex counts from zero; the message shows it counting from one. The message is stored as
// std::string through toStdString, which gives UTF-8, so callers read it back with
// QString::fromUtf8.
[[noreturn]] void ThrowLineError(const QString& fileName, qsizetype lineIndex, const QString& line,
                                 const QString& problem) {
    const QString message = u"Ошибка в строке %1 файла %2: %3.\nСтрока: \"%4\""_s.arg(
        QString::number(lineIndex + 1), fileName, problem, Quoted(line));
    throw StationListError(message.toStdString());
}

TStationLine Fail(QString problem) {
    return {std::nullopt, std::move(problem)};
}

}  // namespace

TStationLine ParseStationLine(const QString& line) {
    // A line of blanks only counts as empty, the same test ParseStationLines uses to drop trailing
    // lines.
    if (QStringView(line).trimmed().isEmpty())
        return Fail(u"пустая строка"_s);
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return Fail(u"нет знака \"=\" между названием и адресом радиостанции"_s);

    const QStringView rest = QStringView(line).mid(equals + 1);
    // Each field ends at the next "¦" after the previous one, searched in ever shorter views of
    // the same line without copying.
    const qsizetype afterAddress = rest.indexOf(StationFieldSeparator);
    if (afterAddress < 0)
        return Fail(u"нет разделителя \"¦\" после адреса радиостанции"_s);
    const QStringView fields = rest.mid(afterAddress + 1);
    const qsizetype afterGroup = fields.indexOf(StationFieldSeparator);
    if (afterGroup < 0)
        return Fail(u"нет разделителя \"¦\" после номера группы"_s);
    const QStringView imageAndRest = fields.mid(afterGroup + 1);
    const qsizetype afterImage = imageAndRest.indexOf(StationFieldSeparator);
    if (afterImage < 0)
        return Fail(u"нет разделителя \"¦\" после номера картинки"_s);

    // Group and image are checked only after all three separators are found, so a cut line reports
    // the missing separator rather than a bad number.
    const QStringView groupText = fields.left(afterGroup);
    const std::optional<int> group = ParseInteger(groupText);
    if (!group)
        return Fail(u"номер группы \"%1\" не является целым числом"_s.arg(groupText));
    const QStringView imageText = imageAndRest.left(afterImage);
    const std::optional<int> image = ParseInteger(imageText);
    if (!image)
        return Fail(u"номер картинки \"%1\" не является целым числом"_s.arg(imageText));

    TListItem item;
    item.Caption = line.left(equals);
    item.SubItems = QStringList{rest.left(afterAddress).toString()};
    item.GroupID = *group;
    item.ImageIndex = *image;
    return {std::move(item), {}};
}

std::vector<TListItem> ParseStationLines(const QStringList& lines, const QString& fileName,
                                         int groupCount) {
    // Only blank lines at the very end are dropped. A blank line earlier stays in the count and
    // fails in ParseStationLine as "пустая строка".
    qsizetype stationLines = lines.size();
    while (stationLines > 0 && QStringView(lines[stationLines - 1]).trimmed().isEmpty())
        --stationLines;
    if (stationLines == 0) {
        throw StationListError(
            u"Файл %1 не содержит ни одной радиостанции."_s.arg(fileName).toStdString());
    }

    std::vector<TListItem> items;
    items.reserve(static_cast<size_t>(stationLines));
    for (qsizetype i = 0; i < stationLines; ++i) {
        TStationLine parsed = ParseStationLine(lines[i]);
        if (!parsed.Item)
            ThrowLineError(fileName, i, lines[i], parsed.Problem);
        const int group = parsed.Item->GroupID;
        // Ids must lie in 0..groupCount-1. With a groupCount of 0 every line fails here, and the
        // message names the range as 0..-1.
        if (group < 0 || group >= groupCount) {
            ThrowLineError(fileName, i, lines[i],
                           u"номер группы %1 вне допустимых значений 0..%2"_s.arg(
                               QString::number(group), QString::number(groupCount - 1)));
        }
        // Items are only collected; nothing outside this function changes before the last line has
        // passed.
        items.push_back(std::move(*parsed.Item));
    }
    return items;
}

std::optional<QString> FormatStationLine(const TListItem& item) {
    if (!item.IsStation())
        return std::nullopt;
    const QString& address = item.SubItems.front();
    const auto hasLineBreak = [](const QString& text) {
        return text.contains(u'\r') || text.contains(u'\n');
    };
    // These are exactly the texts the reader would split differently. A "=" in the caption would
    // move the caption's end, a "¦" in the address would end the address early, and a line break
    // would split the line. A "=" in the address is allowed because reading stops the caption at
    // the first "=".
    if (item.Caption.contains(u'=') || address.contains(StationFieldSeparator) ||
        hasLineBreak(item.Caption) || hasLineBreak(address)) {
        return std::nullopt;
    }
    return item.Caption + u'=' + address + StationFieldSeparator + QString::number(item.GroupID) +
           StationFieldSeparator + QString::number(item.ImageIndex) + StationFieldSeparator;
}
