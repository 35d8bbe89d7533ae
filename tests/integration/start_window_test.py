#!/usr/bin/python3
"""First start of the real program in a real X display, read through the accessibility stack.

    /usr/bin/python3 tests/integration/start_window_test.py build/volnar

A fresh program folder holds no settings, so the station list download is on and, with no update
server configured, fails at once: the built-in catalogue is shown. Checks the main window, its
status line, the country groups with their counts, the tools group, the single-instance message
of a second start, and the settings file a new installation writes when it ends.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import xsession  # noqa: E402
from xsession import XSession, WaitTimeout, fresh, has_state, name_of, role_of  # noqa: E402
from xsession import extents, label_texts, list_item_names, wait_until  # noqa: E402
from xsession import Checks, showing_list  # noqa: E402

TITLE = "Volnar"
STATUS = "Volnar 1.5.3"
SECOND_INSTANCE = "Программа Volnar уже запущена на Вашем компьютере."

# Country groups of the built-in catalogue in group order, with their station counts. The two
# groups without stations ("Испания", "Япония") are not shown.
COUNTRY_GROUPS = [
    ("Россия", 96), ("Украина", 15), ("Беларусь", 2), ("США", 33), ("Великобритания", 2),
    ("Франция", 5), ("Нидерланды", 2), ("Италия", 1), ("Швейцария", 6), ("Бразилия", 2),
    ("Чехия", 1), ("Канада", 1), ("Казахстан", 1), ("Бельгия", 1), ("Венгрия", 1),
    ("Германия", 4), ("Уругвай", 1), ("Польша", 1), ("Испания", 0), ("Япония", 0),
]
TOOLS_HEADER = "Инструменты"
TOOLS_ITEMS = [
    "Восстановить удаленные радиостанции", "Проверить обновления",
    "Обновить список радиостанций", "Добавить радиостанцию", "Настройки", "О программе",
]
KNOWN_STATION = ("Россия", "Русское Радио")

# The section Main of a new settings file, keys in the order they are written.
NEW_MAIN_SECTION = [
    ("AutoDeleteTime", "12"), ("FBHotKeys", "1"), ("ShowBalloons", "1"), ("CheckUpdates", "1"),
    ("DownloadStations", "1"), ("SaveVolume", "1"), ("Volume", "100"), ("ChangeVolumeValue", "10"),
    ("GroupStations", "1"),
]
# The main window's place and client size as designed.
DESIGNED_GEOMETRY = (246, 682, 264, 304)


def split_groups(rows):
    """Splits list rows into [(header, [items])], by the country and tools group headers."""
    header = re.compile(r"^(%s) \((\d+)\)$" % "|".join(re.escape(n) for n, _ in COUNTRY_GROUPS))
    groups = []
    for row in rows:
        if header.match(row) or row == TOOLS_HEADER:
            groups.append((row, []))
        elif groups:
            groups[-1][1].append(row)
        else:
            groups.append((None, [row]))
    return groups


def parse_ini(text):
    """[(section, [(key, value)])] in file order; blank lines are skipped."""
    sections = []
    for line in text.split("\r\n"):
        if not line.strip():
            continue
        match = re.fullmatch(r"\[(.*)\]", line)
        if match:
            sections.append((match.group(1), []))
        elif sections and "=" in line:
            key, _, value = line.partition("=")
            sections[-1][1].append((key, value))
        else:
            sections.append((None, [(line, None)]))
    return sections


def check_main_window(checks, program):
    frame = program.wait_window(TITLE)
    checks.check(f'the main window shows, titled "{TITLE}"', name_of(frame) == TITLE)
    checks.check("screen readers see the main window as a frame",
                 role_of(frame) == xsession.pyatspi.ROLE_FRAME, role_of(frame))

    try:
        status = wait_until(lambda: STATUS in label_texts(fresh(frame)),
                            f'the status line "{STATUS}"')
        checks.check(f'the status line reads "{STATUS}"', status)
    except WaitTimeout as error:
        checks.check(f'the status line reads "{STATUS}"', False,
                     f"{error}; labels: {label_texts(fresh(frame))}")

    # Windows created hidden (the settings dialog and the others) stay on the bus, not showing.
    others = [(role_of(w), name_of(w)) for w in program.windows()
              if has_state(w, xsession.pyatspi.STATE_SHOWING) and w != frame]
    checks.equal("no message or dialog shows beside the main window at start", others, [])

    x, y, width, height = extents(frame)
    checks.equal("the main window has its designed place and size", (x, y, width, height),
                 DESIGNED_GEOMETRY)
    return frame, (x, y, width, height)


def check_station_list(checks, frame):
    station_list = wait_until(lambda: showing_list(fresh(frame)),
                              "exactly one station list on screen")
    rows = wait_until(lambda: (lambda r: r if TOOLS_HEADER in r else None)(
        list_item_names(fresh(station_list))), f'the group "{TOOLS_HEADER}" in the list')
    groups = split_groups(rows)

    expected_headers = [f"{name} ({count})" for name, count in COUNTRY_GROUPS if count]
    shown_headers = [h for h, items in groups if items and h != TOOLS_HEADER]
    checks.equal("the country groups show in order, headed by name and station count",
                 shown_headers, expected_headers)

    wrong_counts = [(h, len(items)) for h, items in groups
                    if h not in (None, TOOLS_HEADER)
                    and len(items) != int(re.search(r"\((\d+)\)$", h).group(1))]
    checks.equal("each country group holds as many stations as its header counts",
                 wrong_counts, [])
    checks.equal("no item stands before the first group header",
                 [items for h, items in groups if h is None], [])

    tools = [items for h, items in groups if h == TOOLS_HEADER]
    checks.equal(f'the group "{TOOLS_HEADER}" holds the six commands in order',
                 tools, [TOOLS_ITEMS])
    checks.check(f'the group "{TOOLS_HEADER}" is the last group',
                 bool(groups) and groups[-1][0] == TOOLS_HEADER,
                 f"groups: {[h for h, _ in groups]}")

    country, station = KNOWN_STATION
    in_group = [items for h, items in groups if h and h.startswith(country + " (")]
    checks.check(f'the station "{station}" is listed in the group "{country}"',
                 bool(in_group) and station in in_group[0],
                 f"group {country}: {in_group[0][:10] if in_group else 'missing'}")


def check_second_instance(checks, session, first, program_path):
    second = session.launch(program_path, home=first.home, runtime_dir=first.runtime_dir)

    box = second.wait_message_box()
    texts = label_texts(box)
    checks.check("a second start shows the message that the program already runs",
                 SECOND_INSTANCE in texts, f"texts: {texts}")
    checks.equal("the message's caption is the program's title", name_of(box), TITLE)
    checks.equal("the second instance creates no window beside the message",
                 [(role_of(w), name_of(w)) for w in second.windows() if w != box], [])
    checks.equal("the second instance has exactly one window on the display",
                 len(second.x_windows()), 1)

    second.press_keys(box, "Return")
    code = second.wait_exit()
    checks.equal("the second instance ends with code 0 once the message is closed", code, 0)
    checks.check("the first instance still runs", first.running())
    checks.check("no settings file exists before the first instance ends",
                 not os.path.exists(os.path.join(first.home, "settings.ini")))


def check_settings_written(checks, program, geometry):
    code = program.terminate()
    checks.equal("SIGTERM ends the program with code 0", code, 0)

    path = os.path.join(program.home, "settings.ini")
    if not checks.check("settings.ini exists after the end", os.path.isfile(path)):
        return
    with open(path, "rb") as f:
        data = f.read()
    checks.check("settings.ini has no byte-order mark", not data.startswith(b"\xef\xbb\xbf"))
    bare = data.replace(b"\r\n", b"")
    checks.check("every line of settings.ini ends in CR LF",
                 data.endswith(b"\r\n") and b"\r" not in bare and b"\n" not in bare, repr(data))

    sections = parse_ini(data.decode("utf-8", "replace"))
    checks.equal("settings.ini holds the sections Main, Window, Server, Extra, Links in order",
                 [name for name, _ in sections], ["Main", "Window", "Server", "Extra", "Links"])
    found = dict(sections)
    checks.equal("[Main] holds the values of a new installation, in order",
                 found.get("Main"), NEW_MAIN_SECTION)
    x, y, width, height = geometry
    checks.equal("[Window] holds the main window's size and place as shown, in order",
                 found.get("Window"),
                 [("Height", str(height)), ("Width", str(width)), ("Left", str(x)), ("Top", str(y))])
    checks.equal("[Server] holds the update and metadata hosts, the update key and the station directory settings",
                 [key for key, _ in found.get("Server", [])],
                 ["UpdateHost", "MetadataHost", "UpdatePublicKey", "DirectoryHost",
                  "DirectoryPerCountry", "DirectoryClicks"])


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        return 2
    program_path = os.path.abspath(argv[1])
    if not os.access(program_path, os.X_OK):
        print(f"no program to test at {program_path}", file=sys.stderr)
        return 2
    checks = Checks()
    artifacts = os.path.join(os.path.dirname(program_path), "test-artifacts")

    with XSession(tray=True) as session:
        first = session.launch(program_path)
        shot_taken = False

        def run(what, step):
            nonlocal shot_taken
            failed_before = checks.failed
            try:
                return step()
            except Exception as error:  # noqa: BLE001 -- report it, go on with what can be checked
                checks.error(what, error)
                return None
            finally:
                if checks.failed > failed_before and not shot_taken:
                    shot_taken = True
                    os.makedirs(artifacts, exist_ok=True)
                    shot = os.path.join(artifacts, "start_window_test.png")
                    if session.screenshot(shot):
                        print(f"     screen after the first failure: {shot}")

        shown = run("the main window", lambda: check_main_window(checks, first))
        if shown is not None:
            frame, geometry = shown
            run("the station list", lambda: check_station_list(checks, frame))
            run("the tray icon", lambda: checks.equal(
                f'the tray icon shows with the hint "{TITLE}"', first.tray_tooltip(), TITLE))
            run("the second instance",
                lambda: check_second_instance(checks, session, first, program_path))
            run("the settings file", lambda: check_settings_written(checks, first, geometry))
        if checks.failed:
            print(f"--- output of the program (pid {first.pid}) ---\n{first.output()}")

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
