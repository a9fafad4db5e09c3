#!/usr/bin/env python3
"""Fails when a file includes a header of a higher layer than its own (ARCHITECTURE.md's diagram).

Layers are listed lowest first; folders on one floor may include one another. Tests, fuzz targets, benchmarks
and test helpers may reach any layer, so only product code is checked."""
import pathlib
import re
import sys

FLOORS = [
    ["drives", "files"],
    ["book"],
    ["xls", "xlsx", "dataset", "database", "calc", "widgets"],
    ["formats"],
    ["provider"],
    ["transfer", "common", "extension"],
    ["quillet", "brannock", "tamsin", "tools"],
]
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
NOT_PRODUCT = {"tests", "fuzz", "bench", "testsupport"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".h", ".cpp"} or not path.is_file():
            continue
        parts = path.relative_to(root).parts
        if parts[0] not in FLOOR or NOT_PRODUCT & set(parts):
            continue
        own = FLOOR[parts[0]]
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and FLOOR.get(match.group(1), -1) > own:
                faults.append(f"{path.relative_to(root)}:{number}: includes {match.group(1)}/, a higher layer")
    print("\n".join(faults) or "no include runs from a lower layer to a higher one")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
