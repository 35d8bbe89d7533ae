/*
 * Takes system-wide hot keys as passive grabs on the root window of the application's X connection
 * and turns matching key presses into calls of a handler. The constructor asks the server which
 * modifier bits the lock keys occupy and precomputes every combination of them. Grab then sends
 * one checked grab per keycode of the keysym and per lock combination, and keeps in grabs_ those
 * the server accepted. nativeEventFilter matches each root-window key press against grabs_ and
 * queues the handler on the event loop, while ReleaseAll and the destructor ungrab exactly the
 * recorded list.
 */
#include "platform/os/X11HotKeys.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>
#include <cstdlib>

namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;
constexpr std::uint32_t kScrollLockKeysym = 0xff14;

// Deleter for replies and arrays that xcb allocates with malloc and leaves to the caller to free.
struct TFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// Deleter for the key symbol table returned by xcb_key_symbols_alloc.
struct TKeySymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

}  // namespace

TX11HotKeys::TX11HotKeys(xcb_connection_t* connection, std::uint32_t root, THandler handler)
    : connection_(connection), root_(root), handler_(std::move(handler)) {
    // Caps Lock's bit is fixed, but the Num Lock and Scroll Lock bits depend on the server's
    // modifier map, so they are looked up. A keysym mapped to no modifier (0), or to a bit already
    // listed, is skipped, which keeps the subsets below distinct.
    std::vector<std::uint16_t> locks{XCB_MOD_MASK_LOCK};
    for (const std::uint32_t keysym : {kNumLockKeysym, kScrollLockKeysym}) {
        if (const std::uint16_t mask = ModifierOf(keysym); mask != 0 && (lockMask_ & mask) == 0) {
            locks.push_back(mask);
            lockMask_ |= mask;
        }
    }
    lockMask_ |= XCB_MOD_MASK_LOCK;
    // Enumerates all 2^n subsets of the lock bits in counter order, so subset 0 is the empty
    // variant and comes first. With Caps, Num and Scroll on three distinct bits this yields 8
    // variants; subset 5 (binary 101), for example, ORs locks[0] and locks[2].
    for (unsigned subset = 0; subset < (1U << locks.size()); ++subset) {
        std::uint16_t variant = 0;
        for (std::size_t bit = 0; bit < locks.size(); ++bit) {
            if ((subset & (1U << bit)) != 0) {
                variant |= locks[bit];
            }
        }
        lockVariants_.push_back(variant);
    }
    // The object receives every native event of the application until the destructor removes it
    // again.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Grabs are released first; the filter is removed only if the application object still exists.
TX11HotKeys::~TX11HotKeys() {
    ReleaseAll();
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

// Uses the root window of the first screen on Qt's own connection. Returns null when Qt has no X11
// native interface, no connection, or a setup that lists no screen.
std::unique_ptr<TX11HotKeys> TX11HotKeys::ForApplication(THandler handler) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem == 0) {
        return nullptr;
    }
    return std::make_unique<TX11HotKeys>(connection, screens.data->root, std::move(handler));
}

// A fresh key symbol table is allocated on each call, so the answer follows the current keyboard
// mapping. The returned keycode array ends at XCB_NO_SYMBOL and may hold several keycodes for one
// keysym; the result is empty when either allocation fails.
std::vector<std::uint8_t> TX11HotKeys::KeycodesOf(std::uint32_t keysym) const {
    std::vector<std::uint8_t> keycodes;
    const std::unique_ptr<xcb_key_symbols_t, TKeySymbolsFree> symbols(
        xcb_key_symbols_alloc(connection_));
    if (!symbols) {
        return keycodes;
    }
    const TReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    if (codes) {
        for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code) {
            keycodes.push_back(*code);
        }
    }
    return keycodes;
}

// Returns the single mask bit (1 << index) of the first of the eight modifiers whose keycodes
// include any keycode of keysym. It returns 0 when the keysym has no keycode, the mapping request
// fails, or no modifier holds it. The table stores keycodes_per_modifier entries per modifier, row
// after row, and zero entries are empty slots. Example: with 2 per modifier, a match at table[9]
// is modifier 4, mask 0x10.
std::uint16_t TX11HotKeys::ModifierOf(std::uint32_t keysym) const {
    const std::vector<std::uint8_t> keycodes = KeycodesOf(keysym);
    if (keycodes.empty()) {
        return 0;
    }
    const TReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = table[modifier * perModifier + i];
            for (const std::uint8_t wanted : keycodes) {
                if (code != 0 && code == wanted) {
                    return static_cast<std::uint16_t>(1U << static_cast<unsigned>(modifier));
                }
            }
        }
    }
    return 0;
}

// All requests are sent before any is checked, so their round trips overlap. The number of grabs
// requested is the number of keycodes times the number of lock variants.
bool TX11HotKeys::Grab(int id, std::uint16_t modifiers, std::uint32_t keysym) {
    struct TPending {
        xcb_void_cookie_t cookie;
        TGrab grab;
    };
    std::vector<TPending> pending;
    for (const std::uint8_t keycode : KeycodesOf(keysym)) {
        for (const std::uint16_t variant : lockVariants_) {
            const TGrab grab{id, keycode, static_cast<std::uint16_t>(modifiers | variant)};
            pending.push_back(
                {xcb_grab_key_checked(connection_, 0, root_, grab.modifiers, grab.keycode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                 grab});
        }
    }
    // Every answer is awaited: a variant another client holds answers BadAccess and is not ours
    // to release later.
    bool plainTaken = false;
    // xcb_request_check blocks until the server answers each cookie. Only grabs that came back
    // without an error are recorded, which is what lets ReleaseAll ungrab exactly its own. The
    // result is true when some keycode's variant with no lock bit, that is with modifiers exactly
    // as asked, was taken.
    for (const TPending& request : pending) {
        const TReply<xcb_generic_error_t> error(xcb_request_check(connection_, request.cookie));
        if (!error) {
            grabs_.push_back(request.grab);
            plainTaken = plainTaken || request.grab.modifiers == modifiers;
        }
    }
    return plainTaken;
}

// The ungrab requests are not checked. The flush sends them at once; the early return skips it
// when nothing is held.
void TX11HotKeys::ReleaseAll() {
    if (grabs_.empty()) {
        return;
    }
    for (const TGrab& grab : grabs_) {
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers);
    }
    grabs_.clear();
    xcb_flush(connection_);
}

bool TX11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message,
                                    qintptr* /*result*/) {
    // Any other event type, or a null message, is passed on untouched; returning false lets Qt
    // handle it.
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // In X the top bit of response_type marks an event sent by another client with SendEvent;
    // masking it out counts such presses as well.
    if ((event->response_type & 0x7fU) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Only presses delivered to the grab window are hot keys; presses for the program's own
    // windows go on to Qt.
    if (press->event != root_) {
        return false;
    }
    // Pointer buttons and the lock modifiers do not change which hot key it is.
    constexpr std::uint16_t kKeyModifiers = 0xffU;
    // Bits above 0xff (pointer buttons) are dropped, while a lit lock key's bit stays and matches
    // the lock variant that Grab stored. Example: Control with Num Lock lit matches the grab
    // stored as Control plus the Num Lock bit.
    const auto state = static_cast<std::uint16_t>(press->state & kKeyModifiers);
    for (const TGrab& grab : grabs_) {
        // The first matching grab wins, and returning true consumes the press so Qt does not
        // handle it too. The lambda holds its own copy of the handler and the id, so the queued
        // call does not refer to this object.
        if (grab.keycode == press->detail && grab.modifiers == state) {
            // Run from the event loop, not from inside Qt's reading of the X connection: the
            // handler may open a modal box or release the grabs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handler = handler_, id = grab.id] { handler(id); },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}
