#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a folder that the layer
table (src/layers.txt) does not allow it to see."""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
src = os.path.join(root, "src")
edge = re.compile(r"^\s*([a-z_]+)\s*->\s*([a-z_]+)\s*(#.*)?$")
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)

allowed = set()
with open(os.path.join(src, "layers.txt"), encoding="utf-8") as table:
    for number, line in enumerate(table, 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        match = edge.match(line)
        if not match or not match.group(3):
            sys.exit(f"layers.txt:{number}: expected 'FROM -> TO  # why', got: {line.rstrip()}")
        allowed.add((match.group(1), match.group(2)))

folders = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
faults = []
for folder in sorted(folders):
    for dirpath, _, names in os.walk(os.path.join(src, folder)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for match in include.finditer(text):
                target = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                where = f"{os.path.relpath(path, root)}:{line}"
                if target not in folders:
                    faults.append(f"{where}: includes from unknown folder '{target}'")
                elif target != folder and (folder, target) not in allowed:
                    faults.append(f"{where}: {folder} -> {target} is not in src/layers.txt")

for fault in faults:
    print(fault)
print(f"check_layers: {len(allowed)} allowed edges, {len(faults)} faults")
sys.exit(1 if faults else 0)
