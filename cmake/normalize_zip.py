#!/usr/bin/env python3
"""Rewrites a zip archive so that it depends only on its members' names
and contents: members in name order, each with the time SOURCE_DATE_EPOCH
gives (else the archive's newest member's), mode 0755 for programs and
0644 for the rest, no owner, no extra fields, deflated at level 9.

  normalize_zip.py ARCHIVE
"""
import os
import sys
import time
import zipfile


def main():
    path = sys.argv[1]
    with zipfile.ZipFile(path) as old:
        members = [(info, old.read(info)) for info in old.infolist() if not info.is_dir()]
    if "SOURCE_DATE_EPOCH" in os.environ:
        # A zip's time has no zone and a resolution of two seconds; it is
        # written as the UTC time, as cpack does.
        stamp = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
    else:
        stamp = max(info.date_time for info, _ in members)
    # Zip's times start in 1980.
    stamp = max(stamp, (1980, 1, 1, 0, 0, 0))
    rewritten = path + ".normalized"
    with zipfile.ZipFile(rewritten, "w") as new:
        for info, data in sorted(members, key=lambda member: member[0].filename):
            entry = zipfile.ZipInfo(info.filename, date_time=stamp)
            entry.create_system = 3  # Unix, so that the mode below is read
            executable = (info.external_attr >> 16) & 0o111
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            new.writestr(entry, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(rewritten, path)


if __name__ == "__main__":
    main()
