#!/usr/bin/python3
"""Installing the program: `cmake --install` into a temporary prefix puts the program, its pipeline
module, its menu entry, its icons and its AppStream metainfo where the desktop looks for them, and the two text
files pass Debian's validators; the Debian package CPack builds from the same build tree holds the
same files under /usr and declares its dependencies.

    /usr/bin/python3 tests/integration/install_test.py build/volnar
"""

import os
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FILES = (["bin/volnar", "lib/volnar/volnar-pipeline.so", "share/applications/volnar.desktop",
          "share/metainfo/io.github.volnar.Volnar.metainfo.xml",
          "share/icons/hicolor/scalable/apps/volnar.svg"]
         + [f"share/icons/hicolor/{n}x{n}/apps/volnar.png" for n in ICON_SIZES])


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=570)


def main(volnar):
    build = os.path.dirname(os.path.abspath(volnar))
    failures = []

    def check(what, ok, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail), flush=True)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as root:
        prefix = os.path.join(root, "prefix")
        result = run("cmake", "--install", build, "--prefix", prefix)
        check("cmake --install", result.returncode == 0, result.stderr)
        missing = [f for f in FILES if not os.path.isfile(os.path.join(prefix, f))]
        check("every installed file is there", not missing, f"missing {missing}")
        check("the program is executable", os.access(os.path.join(prefix, "bin/volnar"), os.X_OK))

        desktop = os.path.join(prefix, "share/applications/volnar.desktop")
        result = run("desktop-file-validate", desktop)
        check("desktop-file-validate", result.returncode == 0 and not result.stdout.strip(),
              result.stdout + result.stderr)
        entry = open(desktop, encoding="utf-8").read().splitlines()
        for line in ("Exec=volnar", "Icon=volnar", "Categories=AudioVideo;Audio;Player;", "Name=Volnar"):
            check(f"the menu entry has {line}", line in entry)
        check("the menu entry has a Russian comment",
              any(e.startswith("Comment[ru]=") for e in entry) and any(
                  e.startswith("Comment=") for e in entry))

        metainfo = os.path.join(prefix, "share/metainfo/io.github.volnar.Volnar.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", metainfo)
        check("appstreamcli validate --no-net", result.returncode == 0, result.stdout + result.stderr)
        check("the metainfo carries the version", "@PROJECT_VERSION@" not in open(
            metainfo, encoding="utf-8").read())

        # The package, from the same build tree into a folder of its own.
        out = os.path.join(root, "deb")
        result = run("cpack", "-G", "DEB", "-B", out, "--config",
                     os.path.join(build, "CPackConfig.cmake"), cwd=build)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
        check("cpack builds one package", result.returncode == 0 and len(debs) == 1,
              result.stdout[-600:] + result.stderr[-600:])
        if debs:
            deb = os.path.join(out, debs[0])
            listing = run("dpkg-deb", "-c", deb).stdout
            paths = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
            missing = [f for f in FILES if "/usr/" + f not in paths]
            check("the package holds every file under /usr", not missing,
                  f"missing {missing}\n{listing}")
            depends = run("dpkg-deb", "-f", deb, "Depends").stdout
            for package in ("libqt6widgets6", "libgstreamer1.0-0", "libavformat59", "libsdl2",
                            "gstreamer1.0-plugins-good", "gstreamer1.0-libav"):
                check(f"the package depends on {package}", package in depends, depends)

    print("FAILED: " + ", ".join(failures) if failures else "ALL PASSED", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
