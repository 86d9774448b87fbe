#!/usr/bin/env python3
"""Installs the build tree under a temporary prefix and checks what a desktop
user gets: both programs, a valid desktop entry naming them, and the icon it
names in the icon theme, in the pixmaps folder and in the resources folder."""
import configparser
import os
import subprocess
import sys
import tempfile


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        failures = []
        for program in ("bin/fenlo", "bin/fenlo-probe"):
            path = os.path.join(prefix, program)
            if not os.access(path, os.X_OK):
                failures.append(f"{program} is not installed as a program")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        desktop = os.path.join(prefix, "share/applications/fenlo.desktop")
        if not entry.read(desktop, encoding="utf-8"):
            failures.append("no desktop entry")
        else:
            section = entry["Desktop Entry"]
            for key, wanted in (("Type", "Application"), ("Exec", "fenlo"), ("Icon", "fenlo"), ("Name", "Fenlo")):
                if section.get(key, "").split(" ")[0] != wanted:
                    failures.append(f"desktop entry {key}={section.get(key)!r}, wanted {wanted!r}")
        for icon in ("share/icons/hicolor/64x64/apps/fenlo.xpm", "share/pixmaps/fenlo.xpm", "share/fenlo/fenlo.xpm"):
            path = os.path.join(prefix, icon)
            if not os.path.isfile(path) or not open(path, encoding="ascii").read().startswith("/* XPM */"):
                failures.append(f"{icon} missing or not an XPM image")
        for failure in failures:
            print(failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
