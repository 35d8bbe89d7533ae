#include "settings/HotKeys.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTimer>
#include <QtGlobal>
#include <memory>

#include "app/Forms.h"
#include "platform/os/PortalShortcuts.h"
#include "platform/os/X11HotKeys.h"
#include "settings/SettingsForm.h"

using namespace Qt::StringLiterals;

namespace {

// X keysyms.
constexpr std::uint32_t kF9 = 0xffc6;
constexpr std::uint32_t kF10 = 0xffc7;
constexpr std::uint32_t kF11 = 0xffc8;
constexpr std::uint32_t kF12 = 0xffc9;
constexpr std::uint32_t kKeypadMinus = 0xffad;
constexpr std::uint32_t kKeypadPlus = 0xffab;

constexpr std::uint16_t kCtrl = TX11HotKeys::kControl;
constexpr std::uint16_t kCtrlShift = TX11HotKeys::kControl | TX11HotKeys::kShift;

THotKeyHandler& Handler() {
    static THotKeyHandler handler;
    return handler;
}

void Dispatch(int id) {
    // Copied: the handler may replace itself.
    if (const THotKeyHandler handler = Handler()) {
        handler(id);
    }
}

// What RegisterHotKeys took, until UnregisterHotKeys: X11 grabs or a portal session.
std::unique_ptr<TX11HotKeys>& X11() {
    static std::unique_ptr<TX11HotKeys> grabs;
    return grabs;
}

std::unique_ptr<TPortalShortcuts>& Portal() {
    static std::unique_ptr<TPortalShortcuts> session;
    return session;
}

// Wayland desktops offer global shortcuts only through their portal. VOLNAR_SHORTCUTS_PORTAL=1
// takes that road on any platform (to try a portal on an X11 desktop, and for the tests).
bool UsePortal() {
    return QGuiApplication::platformName() == u"wayland"_s ||
           qEnvironmentVariable("VOLNAR_SHORTCUTS_PORTAL") == u"1"_s;
}

void RegisterWithPortal() {
    if (Portal()) {
        return;
    }
    Portal() =
        std::make_unique<TPortalShortcuts>(QDBusConnection::sessionBus(), [](const QString& name) {
            for (const THotKeyDefinition& key : HotKeyDefinitions()) {
                if (key.PortalId == name) {
                    // From the event loop, not from inside the signal's delivery: the handler may
                    // open a modal box or end the session.
                    QTimer::singleShot(0, qApp, [id = key.Id] { Dispatch(id); });
                    return;
                }
            }
        });
    QList<TPortalShortcuts::TShortcut> shortcuts;
    for (const THotKeyDefinition& key : HotKeyDefinitions()) {
        shortcuts.append({key.PortalId, key.Description, key.Trigger});
    }
    Portal()->Bind(std::move(shortcuts));
}

}  // namespace

const std::vector<THotKeyDefinition>& HotKeyDefinitions() {
    static const std::vector<THotKeyDefinition> definitions{
        {1, kCtrl, kF12, u"play-pause"_s, u"Воспроизвести или приостановить"_s, u"CTRL+F12"_s},
        {2, kCtrl, kF10, u"show-hide"_s, u"Скрыть или показать Volnar"_s, u"CTRL+F10"_s},
        {3, kCtrl, kF11, u"mute"_s, u"Отключить или включить звук"_s, u"CTRL+F11"_s},
        {4, kCtrl, kF9, u"random-station"_s, u"Случайная радиостанция"_s, u"CTRL+F9"_s},
        {5, kCtrlShift, kKeypadMinus, u"volume-down"_s, u"Тише"_s, u"CTRL+SHIFT+KP_Subtract"_s},
        {6, kCtrlShift, kKeypadPlus, u"volume-up"_s, u"Громче"_s, u"CTRL+SHIFT+KP_Add"_s},
    };
    return definitions;
}

void InstallHotKeyHandler(THotKeyHandler handler) {
    Handler() = std::move(handler);
}

void RegisterHotKeys() {
    if (SettingsF != nullptr && SettingsF->chFBHotKeys->isChecked()) {
        UnregisterHotKeys();
    }
    if (UsePortal()) {
        RegisterWithPortal();
        return;
    }
    if (!X11()) {
        X11() = TX11HotKeys::ForApplication(&Dispatch);
    }
    if (!X11()) {
        qWarning("Global hot keys are unavailable on the \"%s\" platform.",
                 qUtf8Printable(QGuiApplication::platformName()));
        return;
    }
    for (const THotKeyDefinition& key : HotKeyDefinitions()) {
        // A combination another program holds simply does nothing here.
        X11()->Grab(key.Id, key.Modifiers, key.Keysym);
    }
}

void UnregisterHotKeys() {
    X11().reset();
    Portal().reset();
}
