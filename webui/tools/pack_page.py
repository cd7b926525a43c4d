#!/usr/bin/env python3
"""Packs the page folder into the archive that the program embeds.

Files only (no folder entries), sorted by name, every entry deflated with the same timestamp and
permissions, so the same page always gives the same bytes (and the same archive tag)."""

import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def page_files(root):
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in files:
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            yield os.path.relpath(path, root).replace(os.sep, "/"), path


def pack(root, archive):
    entries = sorted(page_files(root))
    temporary = archive + ".tmp"
    with zipfile.ZipFile(temporary, "w") as out:
        for name, path in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as f:
                out.writestr(info, f.read(), compresslevel=9)
    os.replace(temporary, archive)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: pack_page.py <page folder> <archive>")
    pack(sys.argv[1], sys.argv[2])
