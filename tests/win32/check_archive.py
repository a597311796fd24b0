#!/usr/bin/env python3
"""Builds the Windows release archive with CPack, into a directory of its
own, and checks what a user unpacks: the three files at the top, the
program byte for byte as built, the starter settings file with CRLF line
ends, and the install text in UTF-8 with a byte-order mark and CRLF.

check_archive.py CPACK CPACK_CONFIG WORK_DIRECTORY PROGRAM VERSION
"""
import os
import shutil
import subprocess
import sys
import zipfile

STARTER = b"[screen]\r\nmax=90\r\nmin=10\r\nspeed=1\r\nthreed=1\r\n"
BOM = b"\xef\xbb\xbf"


def main():
    cpack, config, work, program, version = sys.argv[1:6]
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
        names = sorted(z.namelist())
        check(names == ["README.txt", "gyrosav.ini", "gyrosav.scr"],
              f"the archive holds {names}")
        files = {n: z.read(n) for n in names}

    with open(program, "rb") as f:
        check(files.get("gyrosav.scr") == f.read(),
              "gyrosav.scr differs from the built program")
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
