#!/usr/bin/python3
"""Another X client that holds one key combination, as a desktop program with a global shortcut
of its own would: it grabs the combination on the root window (without lock-modifier variants),
prints "ready" once the server has the grab, and then one line "press" for every press it gets.

    python3 x_key_holder.py KEYSYM MODIFIERS      e.g. 0xffc8 4 (Ctrl+F11)

Through libX11 by ctypes; it ends when its standard input closes.
"""

import ctypes
import sys
import threading
import os

KEY_PRESS = 2
GRAB_MODE_ASYNC = 1


def main(keysym, modifiers):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                             ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    root = x11.XDefaultRootWindow(display)
    keycode = x11.XKeysymToKeycode(display, keysym)
    x11.XGrabKey(display, keycode, modifiers, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    x11.XSync(display, 0)
    print("ready", flush=True)

    # Ends with the test that started it, whatever happens to that test.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    event = ctypes.create_string_buffer(192)  # sizeof(XEvent) on 64-bit machines
    while True:
        x11.XNextEvent(display, event)
        if int.from_bytes(event.raw[:4], sys.byteorder) == KEY_PRESS:
            print("press", flush=True)


if __name__ == "__main__":
    main(int(sys.argv[1], 0), int(sys.argv[2], 0))
