#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>

#include "app/ErrorReport.h"
#include "app/Forms.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "playback/Player.h"
#include "settings/ExtraSettingsPage.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsView.h"
#include "settings/WindowPlacement.h"

using namespace Qt::StringLiterals;

namespace {

const QString kMain = u"Main"_s;
const QString kWindow = u"Window"_s;
const QString kServer = u"Server"_s;
const QString kExtra = u"Extra"_s;
const QString kLinks = u"Links"_s;

constexpr int kDefaultDirectoryPerCountry = 40;
constexpr int kMaxDirectoryPerCountry = 500;

// The directory's round-robin name. VOLNAR_DIRECTORY_HOST, when set (also to nothing), replaces
// this default: the tests set it so that no start of the program reaches the real directory.
QString DefaultDirectoryHost() {
    if (qEnvironmentVariableIsSet("VOLNAR_DIRECTORY_HOST")) {
        return qEnvironmentVariable("VOLNAR_DIRECTORY_HOST");
    }
    return u"https://all.api.radio-browser.info"_s;
}

QString SettingsPath() {
    return ProgramFile(u"settings.ini"_s);
}

// A centring default, worked out in floating point and truncated toward zero.
int Centred(int screenExtent, int windowExtent) {
    return static_cast<int>((static_cast<double>(screenExtent) - windowExtent) / 2.0);
}

QRect ScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// A stored size larger than the whole desktop only costs memory; it is kept to the desktop.
int SizeLimit(bool width) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
    return std::max(width ? desktop.width() : desktop.height(), 1);
}

// "Volume" always holds a position of the 0..100 scale, the one the settings are loaded on; the
// pipeline's attenuation scale (maximum 0) is saved as the share of its range, so that a start
// with the other engine never reads a negative level as silence.
int SavedVolume(const TSliderPosition& slider) {
    if (slider.maximum > 0 || slider.maximum <= slider.minimum) {
        return slider.value;
    }
    const qint64 span = static_cast<qint64>(slider.maximum) - slider.minimum;
    return static_cast<int>((static_cast<qint64>(slider.value) - slider.minimum) * 100 / span);
}

// A settings file that cannot be read (too large, or no longer readable) is moved aside whole
// under the first free name of path + ".bak", ".bak.1", ...; the run then starts from the
// defaults, and the user is told where the old file is.
void KeepUnreadableSettings(const QString& path) {
    QString kept = path + u".bak"_s;
    for (int n = 1; QFileInfo::exists(kept); ++n) {
        kept = path + u".bak."_s + QString::number(n);
    }
    const QString name = QFileInfo(path).fileName();
    if (QFile::rename(path, kept)) {
        ShowErrorReport(
            u"Файл настроек \"%1\" не удалось прочитать; он сохранён как \"%2\", "
            u"настройки взяты по умолчанию."_s.arg(name, QFileInfo(kept).fileName()));
    } else {
        ShowErrorReport(
            u"Файл настроек \"%1\" не удалось прочитать; настройки взяты по "
            u"умолчанию и в него не записываются."_s.arg(name));
    }
}

// The screens' available areas, the primary's first.
QList<QRect> AvailableScreens() {
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen(); primary != nullptr) {
        areas << primary->availableGeometry();
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas << screen->availableGeometry();
        }
    }
    return areas;
}

// Brings a window whose place would leave it out of sight onto the primary screen.
void KeepOnScreen(ISettingsView& form, bool saved) {
    const QRect wanted(form.WindowPosition(), form.WindowSize());
    const QRect placed = PlaceOnScreens(wanted, AvailableScreens(), saved);
    if (placed != wanted) {
        form.MoveWindow(placed.topLeft());
    }
}

}  // namespace

void LoadSettings() {
    if (ActiveSettingsView == nullptr || SettingsF == nullptr) {
        return;
    }
    ISettingsView& form = *ActiveSettingsView;
    const QString path = SettingsPath();
    if (!QFileInfo::exists(path)) {
        // The first start: the designed place.
        KeepOnScreen(form, false);
        return;
    }
    const TIniFile ini(path);
    if (!ini.Read()) {
        KeepUnreadableSettings(path);
        // The defaults: the designed place, as at a first start.
        KeepOnScreen(form, false);
        return;
    }
    TSettingsF& settings = *SettingsF;

    // The slider keeps the position within its range.
    form.SetVolumePosition(ini.ReadInteger(kMain, u"Volume"_s, form.VolumePosition().maximum));
    // Seconds; kept where the interval in milliseconds still fits.
    const int seconds =
        std::clamp(ini.ReadInteger(kMain, u"AutoDeleteTime"_s, 10), 0, INT_MAX / 1000);
    form.SetConnectTimeout(seconds * 1000);
    settings.chFBHotKeys->setChecked(ini.ReadBool(kMain, u"FBHotKeys"_s, true));
    settings.chShowBalloons->setChecked(ini.ReadBool(kMain, u"ShowBalloons"_s, true));
    settings.chCheckUpdates->setChecked(ini.ReadBool(kMain, u"CheckUpdates"_s, true));
    settings.chDownloadStations->setChecked(ini.ReadBool(kMain, u"DownloadStations"_s, true));
    settings.chSaveVolume->setChecked(ini.ReadBool(kMain, u"SaveVolume"_s, true));
    form.SetReconnectAttempts(
        ini.ReadInteger(kExtra, u"ReconnectAttempts"_s, form.ReconnectAttempts()));
    if (ExtraSettings != nullptr) {
        TExtraSettingsPage& extra = *ExtraSettings;
        extra.chNotifyTitles->setChecked(ini.ReadBool(kExtra, u"NotifyTitles"_s, false));
        extra.eHistorySize->setValue(
            std::clamp(ini.ReadInteger(kExtra, u"HistorySize"_s,
                                       TExtraSettingsPage::DefaultHistorySize),
                       0, TExtraSettingsPage::MaxHistorySize));
        extra.chResumeLastStation->setChecked(ini.ReadBool(kExtra, u"ResumeLastStation"_s, false));
        extra.LastStation = ini.ReadString(kExtra, u"LastStation"_s, QString());
    }
    settings.eChangeVolumeValue->setValue(ini.ReadInteger(kMain, u"ChangeVolumeValue"_s, 10));
    // A value that differs from the box switches the list's group view, as a click would.
    settings.chGroupStations->setChecked(ini.ReadBool(kMain, u"GroupStations"_s, true));

    // Each default uses the values set a moment earlier, so a stored size without a stored
    // position gives a window of that size centred on the screen.
    const QRect screen = ScreenRect();
    const int height = std::min(ini.ReadInteger(kWindow, u"Height"_s, form.WindowSize().height()),
                                SizeLimit(false));
    form.ResizeWindow(QSize(form.WindowSize().width(), height));
    const int width =
        std::min(ini.ReadInteger(kWindow, u"Width"_s, form.WindowSize().width()), SizeLimit(true));
    form.ResizeWindow(QSize(width, form.WindowSize().height()));
    const int left =
        ini.ReadInteger(kWindow, u"Left"_s, Centred(screen.width(), form.WindowSize().width()));
    form.MoveWindow(QPoint(left, form.WindowPosition().y()));
    const int top =
        ini.ReadInteger(kWindow, u"Top"_s, Centred(screen.height(), form.WindowSize().height()));
    form.MoveWindow(QPoint(form.WindowPosition().x(), top));
    KeepOnScreen(form, true);

    settings.UpdateHost = ini.ReadString(kServer, u"UpdateHost"_s, QString());
    settings.MetadataHost = ini.ReadString(kServer, u"MetadataHost"_s, QString());
    settings.UpdatePublicKey = ini.ReadString(kServer, u"UpdatePublicKey"_s, QString());
    settings.DirectoryHost = ini.ReadString(kServer, u"DirectoryHost"_s, DefaultDirectoryHost());
    settings.DirectoryPerCountry = std::clamp(
        ini.ReadInteger(kServer, u"DirectoryPerCountry"_s, kDefaultDirectoryPerCountry), 1,
        kMaxDirectoryPerCountry);
    settings.DirectoryClicks = ini.ReadBool(kServer, u"DirectoryClicks"_s, true);

    TWebLinks& links = settings.Links;
    links.AddStation = ini.ReadString(kLinks, u"AddStation"_s, QString());
    links.Site = ini.ReadString(kLinks, u"Site"_s, QString());
    links.Discussion = ini.ReadString(kLinks, u"Discussion"_s, QString());
    links.Ringtones = ini.ReadString(kLinks, u"Ringtones"_s, QString());
    links.Contact = UnescapeLineBreaks(
        ini.ReadString(kLinks, u"Contact"_s, EscapeLineBreaks(DefaultContactLines)));
}

void SaveSettings() {
    if (ActiveSettingsView == nullptr || SettingsF == nullptr) {
        return;
    }
    const ISettingsView& form = *ActiveSettingsView;
    const TSettingsF& settings = *SettingsF;
    TIniFile ini(SettingsPath());
    if (!ini.Read()) {
        return;  // what it holds is not known: never replaced by the settings alone
    }

    ini.WriteInteger(kMain, u"AutoDeleteTime"_s, form.ConnectTimeout() / 1000);
    ini.WriteBool(kMain, u"FBHotKeys"_s, settings.chFBHotKeys->isChecked());
    ini.WriteBool(kMain, u"ShowBalloons"_s, settings.chShowBalloons->isChecked());
    ini.WriteBool(kMain, u"CheckUpdates"_s, settings.chCheckUpdates->isChecked());
    ini.WriteBool(kMain, u"DownloadStations"_s, settings.chDownloadStations->isChecked());
    ini.WriteBool(kMain, u"SaveVolume"_s, settings.chSaveVolume->isChecked());
    if (settings.chSaveVolume->isChecked()) {
        ini.WriteInteger(kMain, u"Volume"_s, SavedVolume(form.VolumePosition()));
    }
    ini.WriteInteger(kMain, u"ChangeVolumeValue"_s, settings.eChangeVolumeValue->value());
    ini.WriteBool(kMain, u"GroupStations"_s, settings.chGroupStations->isChecked());

    ini.WriteInteger(kWindow, u"Height"_s, form.WindowSize().height());
    ini.WriteInteger(kWindow, u"Width"_s, form.WindowSize().width());
    ini.WriteInteger(kWindow, u"Left"_s, form.WindowPosition().x());
    ini.WriteInteger(kWindow, u"Top"_s, form.WindowPosition().y());

    ini.WriteString(kServer, u"UpdateHost"_s, settings.UpdateHost);
    ini.WriteString(kServer, u"MetadataHost"_s, settings.MetadataHost);
    ini.WriteString(kServer, u"UpdatePublicKey"_s, settings.UpdatePublicKey);
    ini.WriteString(kServer, u"DirectoryHost"_s, settings.DirectoryHost);
    ini.WriteInteger(kServer, u"DirectoryPerCountry"_s, settings.DirectoryPerCountry);
    ini.WriteBool(kServer, u"DirectoryClicks"_s, settings.DirectoryClicks);
    if (ActivePlayer != nullptr) {
        ini.WriteInteger(kExtra, u"ReconnectAttempts"_s, ActivePlayer->ReconnectAttempts());
    }
    if (ExtraSettings != nullptr) {
        const TExtraSettingsPage& extra = *ExtraSettings;
        ini.WriteBool(kExtra, u"NotifyTitles"_s, extra.chNotifyTitles->isChecked());
        ini.WriteInteger(kExtra, u"HistorySize"_s, extra.eHistorySize->value());
        ini.WriteBool(kExtra, u"ResumeLastStation"_s, extra.chResumeLastStation->isChecked());
        ini.WriteString(kExtra, u"LastStation"_s, extra.LastStation);
    }
    const TWebLinks& links = settings.Links;
    ini.WriteString(kLinks, u"AddStation"_s, links.AddStation);
    ini.WriteString(kLinks, u"Site"_s, links.Site);
    ini.WriteString(kLinks, u"Discussion"_s, links.Discussion);
    ini.WriteString(kLinks, u"Ringtones"_s, links.Ringtones);
    ini.WriteString(kLinks, u"Contact"_s, EscapeLineBreaks(links.Contact));

    // Nothing is done about a file that cannot be written (a read-only folder).
    ini.UpdateFile();
}
