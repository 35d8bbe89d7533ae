#!/usr/bin/python3
"""The options answered on the terminal: `volnar --help` and `volnar --version` print and end with
code 0 without a display and without touching the program folder; any other argument, known or not,
goes on to the usual start.

    /usr/bin/python3 tests/integration/terminal_options_test.py build/volnar
"""

import os
import subprocess
import sys
import tempfile

HELP_OPTIONS = ["-dx", "-wmp", "-play", "-tray", "-noicons", "-fav", "--help", "--version"]


def run(volnar, home, *arguments):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    # An empty program folder: a start that reached it would leave its settings or lock there.
    env.update(VOLNAR_HOME=home, LC_ALL="C.UTF-8")
    return subprocess.run([volnar, *arguments], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def main(volnar):
    failures = []

    def check(what, ok, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail), flush=True)
        if not ok:
            failures.append(what)

    version = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "CMakeLists.txt"), encoding="utf-8").read()
    version = version.split("project(volnar VERSION ", 1)[1].split()[0]

    with tempfile.TemporaryDirectory() as root:
        home = os.path.join(root, "home")
        os.mkdir(home)
        for arguments in (["--help"], ["-h"], ["-dx", "--help"], ["--version"],
                          ["-fav", "--version", "--help"]):
            result = run(volnar, home, *arguments)
            what = " ".join(arguments)
            check(f"{what}: exit code 0", result.returncode == 0,
                  f"code {result.returncode}, stderr {result.stderr!r}")
            if "--version" in arguments and arguments.index("--version") < (
                    arguments.index("--help") if "--help" in arguments else 99):
                check(f"{what}: the version", result.stdout == f"Volnar {version}\n",
                      repr(result.stdout))
            else:
                missing = [o for o in HELP_OPTIONS if o not in result.stdout]
                check(f"{what}: the help names every option", not missing, f"missing {missing}")
                check(f"{what}: the help is in Russian", "Использование: volnar" in result.stdout,
                      repr(result.stdout[:80]))
        check("nothing written to the program folder", os.listdir(home) == [],
              repr(os.listdir(home)))

        # Not terminal options: the usual start, which here fails for want of a display (Qt's
        # own message, code not 0) instead of answering.
        for arguments in (["--helpx"], ["-help"], ["-play", "--help"], ["--Version"]):
            result = run(volnar, home, *arguments)
            what = " ".join(arguments)
            check(f"{what}: goes on to the usual start", result.returncode != 0
                  and "Использование" not in result.stdout and "could not connect to display"
                  in result.stderr, f"code {result.returncode}, out {result.stdout!r}, "
                  f"err {result.stderr[-200:]!r}")

    print("FAILED: " + ", ".join(failures) if failures else "ALL PASSED", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
