#!/usr/bin/env python3
"""Rewrites a package that cpack made so that it depends only on what it
holds, not on the builder's umask, user or folder order.

  normalize_package.py FILE.zip|FILE.deb

A zip archive: members in name order, each with the time SOURCE_DATE_EPOCH
gives (else the archive's newest member's), mode 0755 for programs and
0644 for the rest, no owner, no extra fields, deflated at level 9.

A Debian package: cpack writes its three ar members with the modes the
umask gave them; they get dpkg-deb's own, 0644, owner 0 (the archives
inside are cpack's, with fixed owners and modes already).
"""
import os
import sys
import time
import zipfile


def normalize_zip(path):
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


AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60


def normalize_deb(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[:len(AR_MAGIC)] != AR_MAGIC:
        sys.exit("normalize_package: %s is no ar archive" % path)
    offset = len(AR_MAGIC)
    while offset + AR_HEADER <= len(data):
        header = data[offset:offset + AR_HEADER]
        # name 16, time 12, owner 6, group 6, mode 8, size 10, "`\n"
        if header[58:60] != b"`\n":
            sys.exit("normalize_package: a broken ar header in %s" % path)
        size = int(header[48:58].decode().strip())
        header[28:34] = b"0".ljust(6)
        header[34:40] = b"0".ljust(6)
        header[40:48] = b"100644".ljust(8)
        data[offset:offset + AR_HEADER] = header
        offset += AR_HEADER + size + (size & 1)
    with open(path + ".normalized", "wb") as f:
        f.write(data)
    os.replace(path + ".normalized", path)


def main():
    path = sys.argv[1]
    if path.endswith(".zip"):
        normalize_zip(path)
    elif path.endswith(".deb"):
        normalize_deb(path)
    else:
        sys.exit("normalize_package: %s is neither a .zip nor a .deb" % path)


if __name__ == "__main__":
    main()
