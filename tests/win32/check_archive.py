#!/usr/bin/env python3
"""Builds the Windows release archive with CPack, into a directory of its
own, and checks what a user unpacks: the four files at the top, the
program as built but stripped (the build's own keeps its debugging
sections), the starter settings file with CRLF line ends, the install
text in UTF-8 with a byte-order mark and CRLF, the licence with CRLF; and
that the archive's members are in name order with the commit's time
(SOURCE_DATE_EPOCH when it is set), fixed modes and no owners.

check_archive.py CPACK CPACK_CONFIG WORK_DIRECTORY PROGRAM VERSION STRIP
                 OBJDUMP LICENSE
"""
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

STARTER = b"[screen]\r\nmax=90\r\nmin=10\r\nspeed=1\r\nthreed=1\r\n"
BOM = b"\xef\xbb\xbf"


def main():
    cpack, config, work, program, version, strip, objdump, license_path = sys.argv[1:9]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([cpack, "--config", config, "-B", work], check=True,
                   stdout=subprocess.DEVNULL)
    archive = os.path.join(work, f"gyrosav-{version}-win32.zip")
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        names = [info.filename for info in infos]
        check(names == ["LICENSE.txt", "README.txt", "gyrosav.ini", "gyrosav.scr"],
              f"the archive holds {names}, in that order")
        files = {n: z.read(n) for n in names}
    # The time cpack gives the files: SOURCE_DATE_EPOCH, else the commit's.
    epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        ["git", "-C", os.path.dirname(os.path.abspath(license_path)), "log", "-1",
         "--format=%ct"], capture_output=True, text=True).stdout.strip()
    if epoch:
        wanted_time = time.gmtime(int(epoch) // 2 * 2)[:6]
        for info in infos:
            check(info.date_time == wanted_time,
                  f"{info.filename}: time {info.date_time}, not the commit's {wanted_time}")
    else:
        check(len({info.date_time for info in infos}) == 1,
              f"the members' times differ: {sorted({info.date_time for info in infos})}")
    for info in infos:
        mode = info.external_attr >> 16
        wanted = 0o100755 if info.filename.endswith(".scr") else 0o100644
        check(info.create_system == 3 and mode == wanted,
              f"{info.filename}: mode {mode:o} from system {info.create_system}, not {wanted:o}")
        check(not info.extra, f"{info.filename}: extra fields {info.extra!r} (an owner, times)")

    # The archive's program is the built one, stripped.
    def sections(path):
        listing = subprocess.run([objdump, "-h", path], capture_output=True,
                                 text=True, check=True).stdout
        return set(re.findall(r"^\s*\d+\s+(\S+)", listing, re.M))
    stripped = os.path.join(work, "stripped.scr")
    # Strip writes SOURCE_DATE_EPOCH (else the present) into the header.
    subprocess.run([strip, "-o", stripped, program], check=True,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=epoch) if epoch else None)
    with open(stripped, "rb") as f:
        check(files.get("gyrosav.scr") == f.read(),
              "gyrosav.scr is not the built program, stripped")
    shipped = os.path.join(work, "shipped.scr")
    with open(shipped, "wb") as f:
        f.write(files.get("gyrosav.scr", b""))
    check(not any(name.startswith(".debug") for name in sections(shipped)),
          "the archive's gyrosav.scr has debugging sections")
    check(".debug_info" in sections(program),
          "the build's gyrosav.scr has lost its debugging sections")
    print(f"gyrosav.scr: {os.path.getsize(program)} bytes as built, "
          f"{os.path.getsize(shipped)} in the archive")
    with open(license_path, "rb") as f:
        check(files.get("LICENSE.txt") == f.read().replace(b"\n", b"\r\n"),
              "LICENSE.txt is not LICENSE with CRLF line ends")
    check(files.get("gyrosav.ini") == STARTER,
          f"gyrosav.ini is {files.get('gyrosav.ini')!r}")

    text = files.get("README.txt", b"")
    check(text.startswith(BOM), "README.txt has no UTF-8 byte-order mark")
    check(b"\n" in text and text.count(b"\n") == text.count(b"\r\n"),
          "README.txt has a line end other than CRLF")
    try:
        body = text[len(BOM):].decode("utf-8")
    except UnicodeDecodeError as error:
        body = ""
        check(False, f"README.txt is not UTF-8: {error}")
    for phrase in ("Whirlpane", version, "gyrosav.scr /c",
                   "C:\\Windows\\System32", "C:\\Windows\\gyrosav.ini",
                   "gyrosav.iniのmax値が不正です", "入れ方", "Installing"):
        check(phrase in body, f"README.txt does not say {phrase!r}")
    check("@" not in body, "README.txt has an unreplaced @VARIABLE@")

    for failure in failures:
        print(f"check_archive: {failure}", file=sys.stderr)
    if not failures:
        print(f"{archive}: {', '.join(names)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
