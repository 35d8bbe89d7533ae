#!/usr/bin/python3
"""Favourites and search in the real program, read through the accessibility stack.

    /usr/bin/python3 tests/integration/favourites_search_test.py build/volnar

A listener adds a station to the favourites with the status line's button, the program is ended
with SIGTERM (as a logout ends it), and a second start shows the favourite. The same listener
then searches the station list for "рок" from the keyboard: the results window names the
number of stations found, and the list's command "Добавить радиостанцию" opens the address set
in settings.ini through the desktop's handler: a stand-in xdg-open on PATH records it.
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import xsession  # noqa: E402
from xsession import XSession, WaitTimeout, fresh, name_of, wait_find, wait_until  # noqa: E402
from xsession import list_item_names, list_items, text_of, Checks, showing_list  # noqa: E402

TITLE = "Volnar"
STATION = "Русское Радио"
ADD = "Добавить радиостанцию в избранное"
FAVOURITES = "Избранное"
SEARCH = "Поиск радиостанций"
BOX = "Название радиостанции"
PLACEHOLDER = "Введите здесь название радиостанции..."
RESTORE = "Восстановить удаленные радиостанции"
ADD_STATION_PAGE = "http://127.0.0.1:9/add?station=1&from=volnar"
COMMANDS = {RESTORE, "Проверить обновления", "Обновить список радиостанций",
            "Добавить радиостанцию", "Настройки", "О программе"}


def station_list(frame):
    """The list on screen once it holds the command items, and its row names."""
    view = wait_until(lambda: showing_list(fresh(frame)), "one list on screen")
    rows = wait_until(lambda: (lambda r: r if RESTORE in r else None)(
        list_item_names(fresh(view))), "the command items in the station list")
    return view, rows


def add_favourite(checks, program):
    frame = program.wait_window(TITLE)
    view, _ = station_list(frame)
    item = next(i for i in list_items(view) if name_of(i) == STATION)
    program.scroll_into_view(item, view)
    program.click(fresh(item))
    # The button shows once the periodic refresh sees a station selected.
    button = wait_find(frame, f'the button "{ADD}"', name=ADD,
                       skip_roles=(xsession.pyatspi.ROLE_LIST,),
                       predicate=lambda a: xsession.has_state(a, xsession.pyatspi.STATE_SHOWING))
    program.click(button)
    path = os.path.join(program.home, "Favorites.dat")
    data = wait_until(lambda: (lambda d: d if d else None)(
        open(path, "rb").read() if os.path.exists(path) else b""), "Favorites.dat written")
    checks.check(f'the click wrote "{STATION}" into Favorites.dat at once',
                 data.startswith(STATION.encode() + b"=") and data.endswith(b"\xc2\xa6\r\n"),
                 repr(data))
    checks.equal("SIGTERM ends the program in order", program.terminate(), 0)


def type_letter(program, frame, box, typed, keysym, letter, tries=3):
    """Types one letter into the box that reads `typed`; returns the box's new text."""
    wanted = typed + letter
    for _ in range(tries):
        program.press_keys(frame, keysym)
        try:
            return wait_until(lambda: (lambda t: t if t == wanted else None)(text_of(fresh(box))),
                              f'the search box to read "{wanted}"', attempts=50)
        except WaitTimeout:
            now = text_of(fresh(box))
            if now.startswith(typed) and now != typed and now != PLACEHOLDER:
                program.press_keys(frame, *["BackSpace"] * (len(now) - len(typed)))
            wait_until(lambda: text_of(fresh(box)) in (typed, PLACEHOLDER),
                       f'the search box to read "{typed}" again')
    raise WaitTimeout(f'the search box never read "{wanted}"')


def search_and_check_favourite(checks, session, program):
    frame = program.wait_window(TITLE)
    _, rows = station_list(frame)
    expected = len([r for r in rows if "рок" in r.casefold() and r not in COMMANDS])

    program.click(wait_find(frame, f'the button "{SEARCH}"', name=SEARCH,
                                    skip_roles=(xsession.pyatspi.ROLE_LIST,)))
    box = wait_find(frame, "the search box", name=BOX, skip_roles=(xsession.pyatspi.ROLE_LIST,))
    wait_until(lambda: text_of(fresh(box)) == PLACEHOLDER, "the placeholder in the search box")
    # The placeholder is selected: typing replaces it; Enter runs the button's search. One letter
    # at a time: xdotool types a letter the keyboard map lacks by remapping a spare key code for
    # the one key press, and a program that reads the map after it was put back sees another key
    # or none. So a letter that did not arrive is typed again, after erasing what came instead.
    typed = ""
    for keysym, letter in (("Cyrillic_er", "р"), ("Cyrillic_o", "о"), ("Cyrillic_ka", "к")):
        typed = type_letter(program, frame, box, typed, keysym, letter)
    checks.equal("typing replaces the placeholder", typed, "рок")
    program.press_keys(frame, "Return")
    caption = f"Найденые радиостанции ({expected})"
    try:
        results = program.wait_window(caption)
        checks.check(f'searching "рок" shows "{caption}"', True)
        found = list_item_names(wait_until(lambda: showing_list(fresh(results)),
                                           "the results list"))
        checks.check("every result holds рок in some case",
                     len(found) == expected and all("рок" in f.casefold() for f in found),
                     repr(found))
        program.click(wait_find(results, 'the button "Закрыть"', name="Закрыть",
                                skip_roles=(xsession.pyatspi.ROLE_LIST,)))
        xsession.wait_hidden(results, "the results window to close")
    except WaitTimeout as error:
        checks.check(f'searching "рок" shows "{caption}"', False,
                     f"{error}; windows: {[name_of(w) for w in program.windows()]}")

    program.focus(frame)
    program.click(wait_find(frame, f'the button "{FAVOURITES}"', name=FAVOURITES,
                                    skip_roles=(xsession.pyatspi.ROLE_LIST,)))
    view = wait_until(lambda: (lambda v: v if v and RESTORE not in list_item_names(v) else None)(
        showing_list(fresh(frame))), "the favourites list on screen")
    checks.equal("after a new start the favourites list holds the station, without a header",
                 list_item_names(view), [STATION])


def open_link(checks, program, record):
    frame = program.wait_window(TITLE)
    program.click(wait_find(frame, 'the button "Список радиостанций"', name="Список радиостанций",
                            skip_roles=(xsession.pyatspi.ROLE_LIST,)))
    view, _ = station_list(frame)
    item = next(i for i in list_items(view) if name_of(i) == "Добавить радиостанцию")
    program.scroll_into_view(item, view)
    program.double_click(fresh(item))
    opened = wait_until(lambda: (lambda t: t if t else None)(
        open(record).read() if os.path.exists(record) else ""), "xdg-open to be run")
    checks.equal("the command opens its address from settings.ini with the desktop's handler",
                 opened, ADD_STATION_PAGE + "\n")


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        return 2
    program_path = os.path.abspath(argv[1])
    checks = Checks()
    home = tempfile.mkdtemp(prefix="volnar-favourites-")
    bin_dir = tempfile.mkdtemp(prefix="volnar-bin-")
    record = os.path.join(bin_dir, "opened")
    try:
        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(b"[Main]\r\nDownloadStations=0\r\nCheckUpdates=0\r\n"
                    b"[Links]\r\nAddStation=" + ADD_STATION_PAGE.encode() + b"\r\n")
        stand_in = os.path.join(bin_dir, "xdg-open")
        with open(stand_in, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{record}'\n")
        os.chmod(stand_in, 0o700)
        env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}
        with XSession() as session:
            try:
                first = session.launch(program_path, home=home, env=env)
                add_favourite(checks, first)
                second = session.launch(program_path, home=home, env=env)
                search_and_check_favourite(checks, session, second)
                open_link(checks, second, record)
                second.terminate()
            except Exception as error:  # noqa: BLE001 -- report it as a failure
                checks.error("the run", error)
                for started in session._programs:
                    print(f"--- output of pid {started.pid} ---\n{started.output()}")
    finally:
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(bin_dir, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
