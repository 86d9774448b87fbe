#!/usr/bin/env python3
"""Installs the build tree under a temporary prefix and checks what a desktop
user gets: the four programs, a desktop entry that desktop-file-validate
accepts, that opens files (%F) of video types the system knows, and the icon
it names in the icon theme at every size and as SVG."""
import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile

PROGRAMS = ("fenlo", "fenlo-player", "fenlo-probe", "fenlo-offload")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png_size(path):
    """Width and height from a PNG's IHDR chunk, or None when it is no PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check(prefix):
    failures = []
    for program in PROGRAMS:
        path = os.path.join(prefix, "bin", program)
        if not os.access(path, os.X_OK):
            failures.append(f"bin/{program} is not installed as a program")
            continue
        # Each installed program answers --help, and without a display.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run = subprocess.run([path, "--help"], capture_output=True, env=env, timeout=60)
        if run.returncode != 0 or b"usage: " not in run.stdout:
            failures.append(f"bin/{program} --help: status {run.returncode}, {run.stdout[:80]!r}")

    desktop = os.path.join(prefix, "share/applications/fenlo.desktop")
    validator = shutil.which("desktop-file-validate")
    if validator is None:
        failures.append("desktop-file-validate is missing (scripts/install-deps installs desktop-file-utils)")
    elif os.path.isfile(desktop):
        run = subprocess.run([validator, desktop], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout.strip():
            failures.append(f"desktop-file-validate: {run.stdout.strip() or run.returncode}")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    if not entry.read(desktop, encoding="utf-8"):
        failures.append("no desktop entry")
    else:
        section = entry["Desktop Entry"]
        for key, wanted in (("Type", "Application"), ("Exec", "fenlo %F"), ("Icon", "fenlo"), ("Name", "Fenlo")):
            if section.get(key, "") != wanted:
                failures.append(f"desktop entry {key}={section.get(key)!r}, wanted {wanted!r}")
        types = [t for t in section.get("MimeType", "").split(";") if t]
        for wanted in ("application/mxf", "video/quicktime", "video/mp4", "video/mp2t"):
            if wanted not in types:
                failures.append(f"desktop entry does not open {wanted}")
        # Every type is one the system's MIME database knows by that name.
        database = "/usr/share/mime"
        if os.path.isdir(database):
            for name in types:
                if not os.path.isfile(os.path.join(database, name + ".xml")):
                    failures.append(f"MimeType {name} is not a known type")

    svg = os.path.join(prefix, "share/icons/hicolor/scalable/apps/fenlo.svg")
    if not os.path.isfile(svg) or b"<svg" not in open(svg, "rb").read():
        failures.append("share/icons/hicolor/scalable/apps/fenlo.svg missing or not an SVG")
    if not os.path.isfile(os.path.join(prefix, "share/fenlo/fenlo.svg")):
        failures.append("share/fenlo/fenlo.svg missing")
    for size in SIZES:
        png = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/fenlo.png")
        got = png_size(png) if os.path.isfile(png) else None
        if got != (size, size):
            failures.append(f"{png[len(prefix) + 1:]}: {got}, wanted a {size}x{size} PNG")
    return failures


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        failures = check(prefix)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
