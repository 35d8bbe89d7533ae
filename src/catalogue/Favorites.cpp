/*
 * Loads the favourites file into the favourites list and writes the list back in the station line
 * format. Unreadable lines are numbered from 1 and reported in a single warning. When the file
 * could not be read, or had lines that would not parse, keepOriginal_ is set. The next Save then
 * copies the old file to the first free backup name before writing. Add takes its caption and
 * picture from the station list, while AddOwn uses picture 0; both refuse an address already
 * present, as decided by Contains.
 */
#include "catalogue/Favorites.h"

#include <QFile>
#include <QFileInfo>

#include "catalogue/StationFile.h"
#include "platform/os/TextFile.h"
#include "settings/Notifications.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

// A balloon holds 255 characters: more line numbers than these are summed up.
constexpr size_t kListedLineLimit = 20;
constexpr int kNotificationMs = 2500;
constexpr int kWarningMs = 10000;

}  // namespace

TFavoritesRead ReadFavoriteLines(const QStringList& lines) {
    TFavoritesRead read;
    read.Items.reserve(static_cast<size_t>(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (QStringView(lines[i]).trimmed().isEmpty()) {
            continue;
        }
        TStationLine parsed = ParseStationLine(lines[i]);
        if (parsed.Item) {
            read.Items.push_back(std::move(*parsed.Item));
        } else {
            // Blank lines are skipped but still counted, so the numbers match the file: for lines
            // "", "bad", "ok", BadLines is {2}.
            read.BadLines.push_back(static_cast<int>(i + 1));
        }
    }
    return read;
}

QStringList FavoriteLines(const TsListView& favorites) {
    QStringList lines;
    lines.reserve(favorites.ItemCount());
    for (int i = 0; i < favorites.ItemCount(); ++i) {
        // An item that FormatStationLine refuses is left out of the file rather than failing the
        // whole save.
        if (std::optional<QString> line = FormatStationLine(favorites.Item(i))) {
            lines << *line;
        }
    }
    return lines;
}

QString FreeBackupName(const QString& path) {
    QString name = path + u".bak"_s;
    // If "Favorites.dat.bak" and "Favorites.dat.bak.1" both exist, this returns
    // "Favorites.dat.bak.2".
    for (int n = 1; QFileInfo::exists(name); ++n) {
        name = path + u".bak."_s + QString::number(n);
    }
    return name;
}

QString BadFavoriteLinesText(const std::vector<int>& lines, const QString& fileName) {
    QStringList numbers;
    for (size_t i = 0; i < lines.size() && i < kListedLineLimit; ++i) {
        numbers << QString::number(lines[i]);
    }
    QString listed = numbers.join(u", "_s);
    // With 25 damaged lines, the first 20 numbers are listed and the text " и ещё 5" is added.
    if (lines.size() > kListedLineLimit) {
        listed += u" и ещё %1"_s.arg(lines.size() - kListedLineLimit);
    }
    // The singular form is chosen only for exactly one damaged line; any other count gets the
    // plural.
    const QString which = lines.size() == 1
                              ? u"Строка %1 файла \"%2\" не прочитана"_s.arg(listed, fileName)
                              : u"Строки %1 файла \"%2\" не прочитаны"_s.arg(listed, fileName);
    return which +
           u". Остальное избранное загружено; прежний файл будет сохранён рядом "
           u"с расширением .bak."_s;
}

TFavorites::TFavorites(TsListView& favorites, const TsListView& stations, QString path)
    : favorites_(favorites), stations_(stations), path_(std::move(path)) {}

void TFavorites::Load() {
    if (!QFileInfo::exists(path_)) {
        return;
    }
    const QString fileName = QFileInfo(path_).fileName();
    const std::optional<QStringList> lines = ReadTextLines(path_);
    if (!lines) {
        // Nothing is known of its contents: the next save keeps it first.
        keepOriginal_ = true;
        ShowNotification(ProductName, u"Не удалось прочитать файл \"%1\"."_s.arg(fileName),
                         static_cast<int>(NotifyKind::Error), kWarningMs);
        return;
    }
    TFavoritesRead read = ReadFavoriteLines(*lines);
    {
        // The guard batches the list's updates while it is cleared and refilled.
        const TListUpdateGuard batch(favorites_);
        favorites_.ClearItems();
        for (TListItem& item : read.Items) {
            favorites_.AddItem(std::move(item));
        }
    }
    if (!read.BadLines.empty()) {
        keepOriginal_ = true;
        ShowNotification(ProductName, BadFavoriteLinesText(read.BadLines, fileName),
                         static_cast<int>(NotifyKind::Warning), kWarningMs);
    }
}

bool TFavorites::Save() {
    if (keepOriginal_) {
        // If the copy fails, nothing is written and keepOriginal_ stays set, so the next Save
        // tries the backup again. A file that has since disappeared needs no backup.
        if (QFileInfo::exists(path_) && !QFile::copy(path_, FreeBackupName(path_))) {
            return false;
        }
        // The flag is cleared only once the old file is kept, so only the first successful save
        // makes a backup.
        keepOriginal_ = false;
    }
    return WriteTextLines(path_, FavoriteLines(favorites_));
}

bool TFavorites::Contains(const QString& address) const {
    for (int i = 0; i < favorites_.ItemCount(); ++i) {
        const TListItem& favorite = favorites_.Item(i);
        // Only station items are compared; IsStation is checked before SubItems.front() is read.
        if (favorite.IsStation() && favorite.SubItems.front() == address) {
            return true;
        }
    }
    return false;
}

void TFavorites::Add(const QString& address) {
    if (Contains(address)) {
        ShowNotification(ProductName, u"Радиостанция уже в списке \"Избранное\""_s,
                         static_cast<int>(NotifyKind::None), kNotificationMs);
        return;
    }
    // An address that no station of the list has adds nothing and shows no notification.
    for (int i = 0; i < stations_.ItemCount(); ++i) {
        const TListItem& station = stations_.Item(i);
        if (station.IsStation() && station.SubItems.front() == address) {
            const QString caption = station.Caption;
            // The favourite gets group 0, the address as its only sub-item, and the station's
            // caption and picture.
            favorites_.AddItem({caption, {address}, 0, station.ImageIndex});
            ShowNotification(ProductName,
                             u"Радиостанция \""_s + caption + u"\" добавлена в \"Избранное\""_s,
                             static_cast<int>(NotifyKind::Information), kNotificationMs);
            return;
        }
    }
}

bool TFavorites::AddOwn(const QString& name, const QString& address) {
    if (Contains(address)) {
        return false;
    }
    // No notification is shown here; the caller learns the outcome from the return value.
    favorites_.AddItem({name, {address}, 0, 0});
    return true;
}
