#!/usr/bin/env python3
"""Checks what the Linux build installs, one aspect per run.

  check_install.py --build DIR --version V [--sliders PROGRAM]
                   [--icon-pixels FILE] CHECK

CHECK is one of:
  tree           `cmake --install` into a fresh prefix gives exactly the
                 expected files, of the right kinds; the link runs the
                 program; the icon is the window icon; the starter
                 settings, the licence and the change log are in place.
  strip          `cmake --install --strip` gives a program without symbols,
                 debugging sections or .comment, and hardened as Debian's
                 are; a plain install keeps the build's debugging sections.
  package        `cpack` gives gyrosav_V_amd64.deb holding the same files
                 under /usr (the starter settings in /etc/xdg, a
                 configuration file), with a sane control file.
  lintian        lintian, pedantic and with its informational tags, finds
                 nothing to say about the package.
  option-file    gyrosav.xml is well-formed and its sliders are the
                 dialog's (captions, ranges, initial values).
  man-page       gyrosav.6.gz renders without a warning, documents the
                 program's modes, options, files and exit codes, and names
                 the paths of the prefix it was installed to.
  desktop-entry  gyrosav.desktop validates, names the installed icon, and
                 its command opens the installed program's settings dialog
                 (on $DISPLAY).
  options        the installed program accepts every option that
                 gyrosav.xml passes, at each slider's ends and defaults,
                 and refuses the four settings just outside their ranges;
                 its --help states the file's defaults and lists no option
                 that the man page leaves out; needs an X display
                 ($DISPLAY) to run the saver on.

Each check installs into a temporary directory of its own, so the checks
can run side by side. Prints what failed and exits 1, or exits 0.
"""
import argparse
import gzip
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from waits import PATIENCE, wait_ready  # noqa: E402

# Path, kind ("file", "program" or "link" with its target), relative to the
# prefix.
EXPECTED = {
    "bin/gyrosav": ("program", None),
    "libexec/xscreensaver/gyrosav": ("link", "../../bin/gyrosav"),
    "share/xscreensaver/config/gyrosav.xml": ("file", None),
    "share/man/man6/gyrosav.6.gz": ("file", None),
    "share/applications/gyrosav.desktop": ("file", None),
    "share/icons/hicolor/32x32/apps/gyrosav.png": ("file", None),
    "share/doc/gyrosav/copyright": ("file", None),
    "share/doc/gyrosav/changelog.gz": ("file", None),
    # As GNU's installation directories place configuration: P/etc, and
    # /etc for the prefix /usr (the package's).
    "etc/xdg/gyrosav.ini": ("file", None),
}

STARTER = "[screen]\nmax=90\nmin=10\nspeed=1\nthreed=1\n"

# The settings dialog's sliders and the options that set the same values.
SLIDER_OPTIONS = {"hsbMAX": "--max", "hsbMIN": "--min", "hsbSPEED": "--speed", "hsb3D": "--threed"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def install(build, prefix, *options, destdir=None):
    environment = dict(os.environ)
    if destdir:
        environment["DESTDIR"] = destdir
    result = run(["cmake", "--install", build, "--prefix", prefix, *options], env=environment)
    if result.returncode != 0:
        sys.exit("cmake --install failed:\n" + result.stdout + result.stderr)


def gzip_is_plain(path):
    """True when a gzip file holds no file name and no time (gzip -n), as
    Debian's compressed files must, so that every build gives the same
    bytes."""
    with open(path, "rb") as f:
        header = f.read(10)
    return header[:3] == b"\x1f\x8b\x08" and header[3] & 0x08 == 0 and header[4:8] == b"\0\0\0\0"


def check_documents(what, root, version, etc_root=None):
    """The licence, the change log and the starter settings of a tree whose
    prefix is `root` (and whose etc/xdg is in `etc_root`, by default the
    prefix)."""
    license_text = open(os.path.join(os.path.dirname(__file__), "..", "..", "LICENSE")).read()
    holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M)
    check(holder and holder.group(1) == "2026 the gyrosav developers",
          f"LICENSE names {holder and holder.group(1)!r}, not the version record's holder")
    # The machine-readable copyright file: the format, one paragraph for
    # all files with LICENSE's holder, and LICENSE's permission text under
    # Debian's name for it.
    copyright_text = open(os.path.join(root, "share/doc/gyrosav/copyright")).read()
    paragraphs = copyright_text.strip("\n").split("\n\n")
    check(paragraphs[0].startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          f"{what}: the copyright file does not start with its Format line")
    fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", paragraphs[1] if len(paragraphs) > 1 else "", re.M))
    check(fields.get("Files") == "*", f"{what}: copyright Files is {fields.get('Files')!r}")
    check(holder and fields.get("Copyright") == holder.group(1),
          f"{what}: copyright names {fields.get('Copyright')!r}")
    check(fields.get("License") == "Expat", f"{what}: copyright License is {fields.get('License')!r}")
    body = "\n".join(line[1:] if line != " ." else ""
                     for line in (paragraphs[1] if len(paragraphs) > 1 else "").splitlines()
                     if line.startswith(" "))
    permission = license_text.split(holder.group(0), 1)[1].strip() if holder else None
    check(body == permission, f"{what}: the copyright file's licence text is not LICENSE's")
    # The change log: compressed without name or time, its newest entry
    # for this version.
    changelog = os.path.join(root, "share/doc/gyrosav/changelog.gz")
    check(gzip_is_plain(changelog), f"{what}: changelog.gz holds a name or a time")
    first = gzip.open(changelog, "rt").readline()
    check(re.match(rf"gyrosav \({re.escape(version)}\) \w+; urgency=\w+$", first),
          f"{what}: the change log's newest entry is {first!r}, not version {version}")
    settings = os.path.join(etc_root or root, "etc/xdg/gyrosav.ini")
    check(open(settings).read() == STARTER if os.path.exists(settings) else False,
          f"{what}: etc/xdg/gyrosav.ini is not the starter settings")


def tree_listing(root):
    """Every non-directory below root: relative path -> (kind, link target)."""
    listing = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                listing[relative] = ("link", os.readlink(path))
            elif os.access(path, os.X_OK):
                listing[relative] = ("program", None)
            else:
                listing[relative] = ("file", None)
    return listing


def compare_listing(what, listing):
    for path, kind in sorted(EXPECTED.items()):
        check(path in listing, f"{what}: {path} is missing")
        if path in listing:
            check(listing[path] == kind, f"{what}: {path} is {listing[path]}, not {kind}")
    for path in sorted(set(listing) - set(EXPECTED)):
        failures.append(f"{what}: {path} is not expected")


def icon_pixels(path):
    """The 0xAARRGGBB values of the generated window icon, as RGBA bytes."""
    values = [int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]{8}", open(path).read())]
    return b"".join(bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24)) for v in values)


def check_tree(arguments, prefix):
    install(arguments.build, prefix)
    compare_listing("installed tree", tree_listing(prefix))
    # The link resolves, inside the tree, to the program: started by its
    # name with an argument text that selects no mode, it ends at once and
    # quietly.
    hack = os.path.join(prefix, "libexec/xscreensaver/gyrosav")
    check(os.path.realpath(hack) == os.path.realpath(os.path.join(prefix, "bin/gyrosav")),
          "the xscreensaver link does not lead to bin/gyrosav")
    environment = dict(os.environ, XDG_RUNTIME_DIR=prefix, XDG_CONFIG_HOME=prefix)
    environment.pop("DISPLAY", None)
    result = run([hack, "/p", "0"], env=environment, timeout=PATIENCE)
    check(result.returncode == 0 and not result.stdout and not result.stderr,
          f"the linked program, given '/p 0', gave code {result.returncode}: {result.stderr}")
    # The menu's icon is the window icon, pixel for pixel, alpha included.
    png = os.path.join(prefix, "share/icons/hicolor/32x32/apps/gyrosav.png")
    size = run(["identify", "-format", "%w %h", png])
    check(size.stdout == "32 32", f"the icon is {size.stdout!r} pixels, not 32 x 32")
    decoded = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True)
    expected = icon_pixels(arguments.icon_pixels)
    check(len(expected) == 32 * 32 * 4, "the window icon's pixels were not read")
    # Where alpha is 0 the colour does not matter.
    same = len(decoded.stdout) == len(expected) and all(
        decoded.stdout[i + 3] == expected[i + 3] == 0 or decoded.stdout[i:i + 4] == expected[i:i + 4]
        for i in range(0, len(expected), 4))
    check(same, "the installed icon differs from the window icon")
    check_documents("installed tree", prefix, arguments.version)
    # The installed program reads the prefix's starter settings while the
    # user has none. Without a display the saver says why it cannot show
    # itself, and names the settings' message when there is one to show:
    # with the starter settings there is none, without them that of "max".
    environment = dict(os.environ, XDG_RUNTIME_DIR=prefix, XDG_CONFIG_HOME=os.path.join(prefix, "user"),
                       XDG_CONFIG_DIRS=os.path.join(prefix, "no-such-folder"))
    environment.pop("DISPLAY", None)
    environment.pop("WAYLAND_DISPLAY", None)
    program = os.path.join(prefix, "bin/gyrosav")
    settings = os.path.join(prefix, "etc/xdg/gyrosav.ini")
    for present in (True, False):
        if not present and os.path.exists(settings):
            os.remove(settings)
        result = run([program, "/s"], env=environment, timeout=PATIENCE)
        said = result.stderr.strip()
        message = "message not shown: gyrosav.iniのmax値が不正です"
        what = "with" if present else "without"
        check(result.returncode == 1 and said.startswith("gyrosav: cannot open display"),
              f"/s {what} the starter settings, without a display: {result.returncode} {said!r}")
        check((message in said) != present,
              f"/s {what} the prefix's starter settings says {said!r}")
    check(not os.path.exists(os.path.join(prefix, "user")), "the program made a settings folder")


def elf_sections(path):
    result = run(["readelf", "-S", "-W", path])
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", result.stdout, re.M))


def check_hardened(what, program):
    """Hardened as Debian builds its programs: PIE, a read-only relocation
    table bound at start, fortified calls, stack protection."""
    header = run(["readelf", "-h", "-W", program]).stdout
    check(re.search(r"Type:\s+DYN", header), f"{what}: not a position-independent executable")
    dynamic = run(["readelf", "-d", "-W", program]).stdout
    check("BIND_NOW" in dynamic or re.search(r"FLAGS_1.*\bNOW\b", dynamic),
          f"{what}: not bound at start (-z now)")
    segments = run(["readelf", "-l", "-W", program]).stdout
    check("GNU_RELRO" in segments, f"{what}: no read-only relocations (-z relro)")
    symbols = run(["readelf", "--dyn-syms", "-W", program]).stdout
    check(re.search(r"__\w+_chk\b", symbols), f"{what}: no fortified calls (_FORTIFY_SOURCE)")
    check("__stack_chk_fail" in symbols, f"{what}: no stack protection")


def check_strip(arguments, work):
    stripped, plain = os.path.join(work, "stripped"), os.path.join(work, "plain")
    install(arguments.build, stripped, "--strip")
    install(arguments.build, plain)
    program = os.path.join(stripped, "bin/gyrosav")
    sections = elf_sections(program)
    check(sections, "readelf read no sections of the stripped program")
    for unneeded in (".symtab", ".comment"):
        check(unneeded not in sections, f"--strip leaves {unneeded}")
    check(not any(name.startswith(".debug") for name in sections),
          f"--strip leaves debugging sections: {sorted(n for n in sections if n.startswith('.debug'))}")
    check_hardened("the stripped program", program)
    # A plain install is the build's program as it is, for debugging.
    with open(os.path.join(plain, "bin/gyrosav"), "rb") as a, \
         open(os.path.join(arguments.build, "gyrosav"), "rb") as b:
        check(a.read() == b.read(), "a plain install changed the program")
    check(".debug_info" in elf_sections(os.path.join(plain, "bin/gyrosav")),
          "the build's program has no debugging sections")
    size, full = os.path.getsize(program), os.path.getsize(os.path.join(plain, "bin/gyrosav"))
    print(f"the program: {full} bytes as built, {size} bytes stripped")


def check_package(arguments, work):
    config = os.path.join(arguments.build, "CPackConfig.cmake")
    # As `cpack` in the build tree runs it: its own generator, its own name.
    result = run(["cpack", "--config", config, "-B", work])
    if not check(result.returncode == 0, "cpack failed:\n" + result.stdout + result.stderr):
        return
    deb = os.path.join(work, f"gyrosav_{arguments.version}_amd64.deb")
    if not check(os.path.exists(deb), f"cpack made {os.listdir(work)}, not {os.path.basename(deb)}"):
        return
    # The files, as dpkg-deb lists them: mode, owner, size, date, time, path
    # (and "-> target" for a link). Directories aside.
    listing = {}
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        fields = line.split(None, 5)
        mode, path = fields[0], fields[5]
        if mode.startswith("d"):
            continue
        target = None
        if mode.startswith("l"):
            path, target = path.split(" -> ")
        # Under /usr, but for the configuration in /etc.
        check(path.startswith("./usr/") or path.startswith("./etc/"),
              f"package: {path} is not under /usr or /etc")
        kind = "link" if target else ("program" if "x" in mode else "file")
        listing[path[len("./usr/"):] if path.startswith("./usr/") else path[2:]] = (kind, target)
        check(fields[1] == "root/root", f"package: {path} is owned by {fields[1]}")
    compare_listing("package", listing)

    # The package's files are those that a stripped install to /usr gives,
    # byte for byte, the program and the man page included.
    unpacked, installed = os.path.join(work, "unpacked"), os.path.join(work, "installed")
    run(["dpkg-deb", "-x", deb, unpacked])
    install(arguments.build, "/usr", "--strip", destdir=installed)
    for path, (kind, _) in EXPECTED.items():
        if kind != "link":
            place = path if path.startswith("etc/") else os.path.join("usr", path)
            with open(os.path.join(unpacked, place), "rb") as a, \
                 open(os.path.join(installed, place), "rb") as b:
                check(a.read() == b.read(), f"package: {path} differs from the one installed to /usr")
    check_documents("package", os.path.join(unpacked, "usr"), arguments.version, unpacked)
    check_hardened("the package's program", os.path.join(unpacked, "usr/bin/gyrosav"))
    check(".comment" not in elf_sections(os.path.join(unpacked, "usr/bin/gyrosav")),
          "the package's program keeps its .comment")
    page = gzip.open(os.path.join(unpacked, "usr/share/man/man6/gyrosav.6.gz"), "rt").read()
    for path in ("/etc/xdg/gyrosav.ini", "/usr/libexec/xscreensaver/gyrosav",
                 "/usr/share/xscreensaver/config/gyrosav.xml"):
        check(path in page, f"package: the man page does not name {path}")
    # The starter settings are the package's configuration file: dpkg keeps
    # an administrator's changes to it.
    control_dir = os.path.join(work, "control")
    run(["dpkg-deb", "-e", deb, control_dir])
    conffiles = os.path.join(control_dir, "conffiles")
    check(os.path.exists(conffiles) and open(conffiles).read() == "/etc/xdg/gyrosav.ini\n",
          "package: /etc/xdg/gyrosav.ini is not its only configuration file")

    control = {}
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if line and not line[0].isspace() and ":" in line:
            key, value = line.split(":", 1)
            control[key] = value.strip()
    for key, value in (("Package", "gyrosav"), ("Version", arguments.version),
                       ("Architecture", "amd64"), ("Section", "x11")):
        check(control.get(key) == value, f"package: {key} is {control.get(key)!r}, not {value!r}")
    check(re.fullmatch(r".+ <[^@ ]+@[^@ ]+>", control.get("Maintainer", "")),
          f"package: Maintainer {control.get('Maintainer')!r} is not 'name <address>'")
    check(len(control.get("Description", "")) > 10, "package: no description")
    # Depends, as dpkg-shlibdeps found them: the libraries the program links,
    # each a plain package name with an optional lower bound, no -dev package.
    depends = [d.strip() for d in control.get("Depends", "").split(",") if d.strip()]
    names = set()
    for entry in depends:
        match = re.fullmatch(r"([a-z0-9][a-z0-9.+-]+)( \(>= [0-9][^)]*\))?", entry)
        if check(match, f"package: Depends entry {entry!r} is malformed"):
            names.add(match.group(1))
            check(not match.group(1).endswith("-dev"), f"package: depends on {entry}")
    for needed in ("libc6", "libstdc++6", "libx11-6", "libxext6", "libgtk-3-0"):
        check(needed in names, f"package: Depends {sorted(names)} lacks {needed}")
    # The package is well-formed as a whole.
    info = run(["dpkg-deb", "--info", deb])
    check(info.returncode == 0, "dpkg-deb --info failed: " + info.stderr)


def check_option_file(arguments, prefix):
    install(arguments.build, prefix)
    xml = os.path.join(prefix, "share/xscreensaver/config/gyrosav.xml")
    lint = run(["xmllint", "--noout", xml])
    if not check(lint.returncode == 0 and not lint.stderr, "xmllint: " + lint.stderr):
        return
    root = ElementTree.parse(xml).getroot()
    check(root.tag == "screensaver" and root.get("name") == "gyrosav",
          f"root element {root.tag} named {root.get('name')!r}")
    check(root.get("_label") == "Whirlpane", "the panel's label is not Whirlpane")
    commands = [c.get("arg") for c in root.iter("command")]
    check(commands == ["--root"], f"command arguments {commands}, not ['--root']")
    numbers = {n.get("arg"): n for n in root.iter("number")}
    # Every control that passes an option is a slider of the table below or
    # the delay: nothing else reaches the command line.
    for element in root.iter():
        if element.tag not in ("number", "command") and (element.get("arg") or element.get("arg-set")):
            failures.append(f"unexpected option control <{element.tag}> {element.attrib}")

    sliders = run([arguments.sliders]).stdout.splitlines()
    check(len(sliders) == 4, f"the dialog has {len(sliders)} sliders, not 4")
    for line in sliders:
        name, caption, small, large, low, high, initial = line.split("\t")
        option = SLIDER_OPTIONS.get(name)
        number = numbers.pop(option + " %", None)
        if not check(number is not None, f"no slider for {option} ({name})"):
            continue
        wanted = {"type": "slider", "_label": caption, "_low-label": small, "_high-label": large,
                  "low": low, "high": high, "default": initial}
        for key, value in wanted.items():
            check(number.get(key) == value,
                  f"{option}: {key} is {number.get(key)!r}, the dialog's is {value!r}")
        check(number.get("convert") is None, f"{option}: converted")
    delay = numbers.pop("--delay %", None)
    if check(delay is not None, "no slider for --delay"):
        low, high, default = (int(delay.get(k)) for k in ("low", "high", "default"))
        check(0 <= low < default < high, f"--delay range {low}..{high}, default {default}")
        # Slider to the right: more frames a second, so a shorter delay.
        check(delay.get("convert") == "invert", "--delay is not inverted")
        check(delay.get("type") == "slider", "--delay is not a slider")
    check(not numbers, f"options beyond the dialog's and --delay: {sorted(numbers)}")


def rendered_man_page(path):
    environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    result = run(["man", "--warnings", "-l", path], env=environment)
    check(result.returncode == 0 and not result.stderr, "man -l: " + result.stderr)
    return result.stdout


def check_man_page(arguments, prefix):
    install(arguments.build, prefix)
    page = os.path.join(prefix, "share/man/man6/gyrosav.6.gz")
    check(gzip_is_plain(page), "man page: compressed with a name or a time")
    source = gzip.open(page, "rt").read()
    groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source,
                           capture_output=True, text=True)
    check(groff.returncode == 0 and not groff.stderr, "groff: " + groff.stderr)
    check("@" not in source.replace("gyrosav@example.org", ""),
          "man page: a placeholder was left unfilled")
    text = rendered_man_page(page)
    # whatis reads the NAME section.
    name = run(["lexgrog", page])
    check(name.returncode == 0 and "gyrosav - " in name.stdout, "lexgrog: " + name.stdout + name.stderr)
    # Plain text, without the overstrikes that mark bold and underline.
    plain = re.sub(r".\x08", "", text)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                    "EXIT STATUS", "SEE ALSO"):
        check(re.search(rf"^{heading}$", plain, re.M), f"man page: no section {heading}")
    for word in ("/s", "/c", "--root", "--window-id", "--max", "--min", "--speed", "--threed",
                 "--delay", "--image", "--help", "--version", "XSCREENSAVER_WINDOW", "gyrosav.ini",
                 "xscreensaver/config/gyrosav.xml"):
        check(word in plain, f"man page: {word} is not mentioned")
    check(f"gyrosav {arguments.version}" in plain, "man page: the footer lacks the version")
    exits = plain.split("EXIT STATUS")[-1].split("EXAMPLES")[0]
    for code in ("0", "1", "2"):
        check(re.search(rf"^ +{code}(\s|$)", exits, re.M),
              f"man page: exit status {code} is not described")
    # A window that does not exist ends module mode with 1, as the daemon
    # cases see (tests/e2e/daemons.py).
    entry_one = re.search(r"^ +1\s(.*?)^ +2\s", exits, re.M | re.S)
    check(entry_one and "does not exist" in entry_one.group(1),
          "man page: exit status 1 does not name a window that does not exist")
    # FILES names the paths of this prefix: the system's starter settings
    # in its etc/xdg, the link for XScreenSaver and the panel's page.
    files = " ".join(plain.split("FILES")[-1].split("EXIT STATUS")[0].split())
    for path in ("etc/xdg/gyrosav.ini", "libexec/xscreensaver/gyrosav",
                 "share/xscreensaver/config/gyrosav.xml"):
        check(os.path.join(prefix, path) in files, f"man page: FILES does not name {prefix}/{path}")
    check("/usr/libexec" not in files.replace("/usr/libexec/xscreensaver or", ""),
          "man page: FILES names /usr/libexec for another prefix")


def check_desktop_entry(arguments, prefix):
    install(arguments.build, prefix)
    entry = os.path.join(prefix, "share/applications/gyrosav.desktop")
    result = run(["desktop-file-validate", entry])
    check(result.returncode == 0 and not result.stdout and not result.stderr,
          "desktop-file-validate: " + result.stdout + result.stderr)
    keys = {}
    section = None
    for line in open(entry, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("["):
            section = line
        elif "=" in line and section == "[Desktop Entry]":
            key, value = line.split("=", 1)
            keys[key] = value
    check(keys.get("Type") == "Application", "not an application")
    check(keys.get("Exec", "").split() == ["gyrosav", "/c"],
          f"Exec is {keys.get('Exec')!r}, not the installed program with /c")
    check(os.access(os.path.join(prefix, "bin", "gyrosav"), os.X_OK), "no bin/gyrosav to run")
    check(keys.get("Terminal") == "false", "runs in a terminal")
    icon = keys.get("Icon", "")
    check(os.path.exists(os.path.join(prefix, "share/icons/hicolor/32x32/apps", icon + ".png")),
          f"Icon {icon!r} is not an installed icon")

    # Started as a menu starts it (the line has no field codes), on first
    # use, when the user has no settings yet, the installed program opens
    # its settings dialog with the prefix's starter settings: the dialog's
    # size, not that of the message box (also "Whirlpane") that a missing
    # file shows. Closing it leaves the user without a file still.
    if not check("DISPLAY" in os.environ, "no X display to open the dialog on"):
        return
    config = os.path.join(prefix, "config")
    environment = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=prefix,
                       XDG_CONFIG_DIRS=os.path.join(prefix, "no-such-folder"),
                       PATH=os.path.join(prefix, "bin") + ":" + os.environ["PATH"])
    client = run([arguments.sliders, "--client-size"]).stdout.split()
    dialog = subprocess.Popen(shlex.split(keys.get("Exec", "")), env=environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        shown = []
        end = time.monotonic() + PATIENCE
        while not shown and time.monotonic() < end and dialog.poll() is None:
            time.sleep(0.2)
            shown = run(["xdotool", "search", "--onlyvisible", "--pid", str(dialog.pid),
                         "--name", "^Whirlpane$"]).stdout.split()
        if check(shown, f"no window appeared (the program ended with {dialog.poll()})"):
            geometry = dict(line.split("=", 1) for line in run(
                ["xdotool", "getwindowgeometry", "--shell", shown[0]]).stdout.split())
            check([geometry.get("WIDTH"), geometry.get("HEIGHT")] == client,
                  f"the window shown is {geometry.get('WIDTH')} x {geometry.get('HEIGHT')}, "
                  f"not the dialog's {' x '.join(client)}: the starter settings were not read")
    finally:
        dialog.kill()
        dialog.wait()
    check(not os.path.exists(os.path.join(config, "gyrosav.ini")), "opening the dialog made a settings file")


def option_file_sliders(xml):
    """(option, low, high, default) of each slider, and the fixed arguments."""
    root = ElementTree.parse(xml).getroot()
    fixed = [c.get("arg") for c in root.iter("command")]
    sliders = []
    for number in root.iter("number"):
        option, placeholder = number.get("arg").split()
        check(placeholder == "%", f"{option}: the value is not the whole argument")
        sliders.append((option, int(number.get("low")), int(number.get("high")),
                        int(number.get("default"))))
    return fixed, sliders


def run_saver(program, arguments, environment, wanted):
    """Starts the saver; wanted "runs": once started up (its end signals
    handled) it must still run a second later and die by SIGTERM when sent
    it; wanted "refused": it must end by itself with 2 and a message on
    stderr."""
    what = " ".join(arguments)
    process = subprocess.Popen([program] + arguments, env=environment, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        if wanted == "runs":
            # A refused command line ends it before it handles the signal,
            # or soon after.
            if wait_ready(process, signal.SIGTERM):
                time.sleep(1.0)
            if process.poll() is not None:
                failures.append(f"'{what}' ended with {process.returncode}: {process.stderr.read()}")
                return
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=PATIENCE)
            check(process.returncode == -signal.SIGTERM, f"'{what}' ended with {process.returncode} on SIGTERM")
        else:
            process.wait(timeout=PATIENCE)
            message = process.stderr.read()
            check(process.returncode == 2 and message.strip(),
                  f"'{what}' ended with {process.returncode} and {message!r}, not 2 and a message")
    except subprocess.TimeoutExpired:
        failures.append(f"'{what}' did not end")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()
        process.stderr.close()


def check_options(arguments, prefix):
    check("DISPLAY" in os.environ, "no X display to run the saver on")
    install(arguments.build, prefix)
    program = os.path.join(prefix, "libexec/xscreensaver/gyrosav")
    fixed, sliders = option_file_sliders(os.path.join(prefix, "share/xscreensaver/config/gyrosav.xml"))
    # A valid settings file, so that only the command line can be refused.
    config = os.path.join(prefix, "config")
    os.makedirs(config)
    with open(os.path.join(config, "gyrosav.ini"), "w") as ini:
        ini.write("[screen]\nmax=50\nmin=20\nspeed=3\nthreed=5\n")
    environment = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=prefix)
    environment.pop("XSCREENSAVER_WINDOW", None)

    help_text = run([program, "--help"], env=environment, timeout=PATIENCE)
    check(help_text.returncode == 0, f"--help ended with {help_text.returncode}")
    for option in fixed + [s[0] for s in sliders]:
        check(re.search(rf"(^|\s){re.escape(option)}\b", help_text.stdout),
              f"--help does not list {option}")
    # The panel leaves a slider at its default off the command line, so the
    # program's default must be the file's; and the file's range must lie
    # within the program's (--help: "--max N ...", then "1 to 100, default 90").
    stated = {m.group(1): tuple(int(g) for g in m.groups()[1:]) for m in re.finditer(
        r"^\s+(--[a-z-]+) \S+ .*\n\s+(-?\d+) to (-?\d+), default (-?\d+)$", help_text.stdout, re.M)}
    for option, low, high, default in sliders:
        if check(option in stated, f"--help states no range and default for {option}"):
            program_low, program_high, program_default = stated[option]
            check(default == program_default,
                  f"{option}: the file's default {default}, the program's {program_default}")
            check(program_low <= low < high <= program_high,
                  f"{option}: the file's range {low} to {high} is not within {program_low} to {program_high}")
    # The man page documents every option that --help lists.
    page = re.sub(r".\x08", "", rendered_man_page(os.path.join(prefix, "share/man/man6/gyrosav.6.gz")))
    for option in sorted(set(re.findall(r"(?<![\w-])--?[a-z][a-z-]+", help_text.stdout))):
        check(option in page, f"the man page does not mention {option}, which --help lists")

    for column in (1, 2, 3):  # every slider at its low end, its high end, its default
        command = list(fixed)
        for slider in sliders:
            command += [slider[0], str(slider[column])]
        run_saver(program, command, environment, "runs")
    # Just outside a setting's range: the dialog's ranges are the program's.
    settings = [s for s in sliders if s[0] in SLIDER_OPTIONS.values()]
    check(len(settings) == 4, f"{len(settings)} of the four settings in the option file")
    for option, low, high, _ in settings:
        for value in (low - 1, high + 1):
            run_saver(program, fixed + [option, str(value)], environment, "refused")
    # And a control: an option that the program does not know.
    run_saver(program, fixed + ["--no-such-option", "1"], environment, "refused")


def check_lintian(arguments, work):
    result = run(["cpack", "--config", os.path.join(arguments.build, "CPackConfig.cmake"), "-B", work])
    deb = os.path.join(work, f"gyrosav_{arguments.version}_amd64.deb")
    if not check(result.returncode == 0 and os.path.exists(deb), "cpack failed:\n" + result.stderr):
        return
    # Every tag, the pedantic and informational ones too; lintian's own
    # remark on being run as root is no tag.
    result = run(["lintian", "--pedantic", "--display-info", "--fail-on", "error,warning", deb])
    said = [line for line in (result.stdout + result.stderr).splitlines()
            if line.strip() and line != "running with root privileges is not recommended!"]
    check(result.returncode == 0 and not said,
          f"lintian ended with {result.returncode}:\n" + "\n".join(said))
    print("lintian --pedantic --display-info: %s" % ("nothing to say" if not said else "%d lines" % len(said)))


CHECKS = {
    "tree": check_tree,
    "strip": check_strip,
    "package": check_package,
    "lintian": check_lintian,
    "option-file": check_option_file,
    "man-page": check_man_page,
    "desktop-entry": check_desktop_entry,
    "options": check_options,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--sliders")
    parser.add_argument("--icon-pixels")
    parser.add_argument("check", choices=sorted(CHECKS))
    arguments = parser.parse_args()
    work = tempfile.mkdtemp(prefix="gyrosav-install-")
    try:
        CHECKS[arguments.check](arguments, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{arguments.check}: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
