#!/usr/bin/python3
"""The two set-ups: a machine that installed only what building and running need (no GoogleTest)
still configures the program, without its tests; the set-up script takes only its one option.

    /usr/bin/python3 tests/integration/setup_split_test.py build/volnar
"""

import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def main(_volnar):
    failures = []

    def check(what, ok, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail), flush=True)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as build:
        # As if GoogleTest were not installed.
        result = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
                                 "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=570)
        check("configures without GoogleTest", result.returncode == 0,
              result.stdout[-800:] + result.stderr[-800:])
        if result.returncode == 0:
            ninja = open(os.path.join(build, "build.ninja"), encoding="utf-8").read()
            check("the program is a target", re.search(r"^build volnar:", ninja, re.M) is not None)
            tests = re.findall(r"^build (?:tests/)?((?:unit|widget|integration|engine)_\w+):",
                               ninja, re.M)
            check("no test program is a target", not tests, repr(tests[:5]))

    result = subprocess.run(["sh", os.path.join(SOURCE, "scripts", "install-deps.sh"), "--tests"],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    check("install-deps.sh refuses an unknown option before installing anything",
          result.returncode == 2 and "usage" in result.stderr and "Installing" not in result.stdout,
          f"code {result.returncode}, out {result.stdout!r}, err {result.stderr!r}")

    print("FAILED: " + ", ".join(failures) if failures else "ALL PASSED", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
