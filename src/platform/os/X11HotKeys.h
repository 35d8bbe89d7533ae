// System-wide key combinations on an X11 display: each is a passive key grab on the root window,
// taken also with every combination of the lock modifiers (Caps Lock, Num Lock, Scroll Lock), so
// that a lit Num Lock does not silently switch a hot key off. Key presses reach the program
// through Qt's native event filter, ahead of Qt's own handling.
//
// Threads: UI thread only. Qt reads the X connection on a thread of its own but hands native
// events to the filter on the UI thread; the handler runs later from the UI thread's event loop.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;

class TX11HotKeys : public QAbstractNativeEventFilter {
public:
    using THandler = std::function<void(int id)>;

    // Modifiers as in the X protocol's key masks.
    static constexpr std::uint16_t kShift = 1U << 0U;
    static constexpr std::uint16_t kControl = 1U << 2U;

    // connection: the application's own X connection; root: the window the grabs are made on.
    // handler runs on the UI thread, from its event loop, with the id of every combination
    // pressed.
    TX11HotKeys(xcb_connection_t* connection, std::uint32_t root, THandler handler);
    ~TX11HotKeys() override;
    TX11HotKeys(const TX11HotKeys&) = delete;
    TX11HotKeys& operator=(const TX11HotKeys&) = delete;

    // The X11 layer of the application, or null when Qt does not run on X11.
    static std::unique_ptr<TX11HotKeys> ForApplication(THandler handler);

    // Grabs keysym with modifiers (and every lock variant) for id. A variant that another client
    // holds (BadAccess) is left out; returns whether the plain combination itself was taken.
    bool Grab(int id, std::uint16_t modifiers, std::uint32_t keysym);
    // Releases exactly the grabs this object holds.
    void ReleaseAll();
    // How many grabs (every lock variant counts) this object holds.
    std::size_t GrabCount() const { return grabs_.size(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct TGrab {
        int id;
        std::uint8_t keycode;
        std::uint16_t modifiers;  // including the lock modifiers of this variant
    };

    std::vector<std::uint8_t> KeycodesOf(std::uint32_t keysym) const;
    std::uint16_t ModifierOf(std::uint32_t keysym) const;

    xcb_connection_t* connection_;
    std::uint32_t root_;
    THandler handler_;
    std::uint16_t lockMask_ = 0;               // every lock modifier the server maps
    std::vector<std::uint16_t> lockVariants_;  // every subset of them, the empty one first
    std::vector<TGrab> grabs_;
};
