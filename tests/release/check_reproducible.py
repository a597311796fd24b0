#!/usr/bin/env python3
"""Builds the Debian package and the Windows archive twice from the same
sources and checks that both builds give the same bytes.

  check_reproducible.py SOURCE_DIR [WORK_DIR]

The two builds differ in all that must not matter: the folder the sources
lie in (and its length), the files' times, the umask, the time zone and
the time of the build. Each copies the sources (what git tracks, and what
it would add) into a folder of its own and builds the shipped targets
alone (GYROSAV_TESTS=OFF) with the linux and windows presets, then runs
cpack in each tree. SOURCE_DATE_EPOCH is the sources' last commit's time,
as script/release gives it; every file of the package must carry it.
Prints both builds' SHA-256 sums; exits 1 when anything differs.
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def source_files(source):
    """The files of the sources: git's tracked and untracked-but-not-ignored
    ones, or every file outside build/ when there is no git."""
    listing = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], capture_output=True)
    if listing.returncode == 0:
        names = [n.decode() for n in listing.stdout.split(b"\0") if n]
        return [n for n in names if os.path.isfile(os.path.join(source, n))]
    names = []
    for directory, folders, files in os.walk(source):
        relative = os.path.relpath(directory, source)
        if relative == ".":
            folders[:] = [f for f in folders if f not in ("build", ".git")]
        names += [os.path.normpath(os.path.join(relative, f)) for f in files]
    return names


def copy_sources(source, names, target):
    for name in names:
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        # A plain copy: the copy's times are now, not the sources'.
        if os.path.islink(os.path.join(source, name)):
            os.symlink(os.readlink(os.path.join(source, name)), destination)
        else:
            shutil.copyfile(os.path.join(source, name), destination)
            shutil.copymode(os.path.join(source, name), destination)


def build(tree, environment, log):
    """Both presets' shipped targets and their packages; the paths of the
    .deb and the .zip."""
    made = {}
    for preset, pattern in (("linux", ".deb"), ("windows", ".zip")):
        binary = os.path.join(tree, "build", preset)
        for command in (["cmake", "--preset", preset, "-DGYROSAV_TESTS=OFF"],
                        ["cmake", "--build", "--preset", preset],
                        ["cpack", "--config", os.path.join(binary, "CPackConfig.cmake"),
                         "-B", os.path.join(binary, "packages")]):
            log.write("$ %s\n" % " ".join(command))
            log.flush()
            result = subprocess.run(command, cwd=tree, env=environment, stdout=log,
                                    stderr=subprocess.STDOUT)
            if result.returncode != 0:
                sys.exit("check_reproducible: %s failed in %s; its log: %s"
                         % (" ".join(command), tree, log.name))
        packages = os.path.join(binary, "packages")
        found = [n for n in os.listdir(packages) if n.endswith(pattern)]
        if len(found) != 1:
            sys.exit("check_reproducible: cpack made %s in %s" % (found, packages))
        made[pattern] = os.path.join(packages, found[0])
    return made


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def deb_members(path):
    """Name -> (mode, owner, time, content digest) of each member of the
    package's ar archive and of its control and data archives."""
    members = {}
    with open(path, "rb") as f:
        data = f.read()
    offset = 8  # "!<arch>\n"
    while offset + 60 <= len(data):
        header = data[offset:offset + 60].decode("ascii", "replace")
        size = int(header[48:58])
        content = data[offset + 60:offset + 60 + size]
        members["ar:" + header[:16].strip()] = (
            header[40:48].strip(), "%s/%s" % (header[28:34].strip(), header[34:40].strip()),
            int(header[16:28]), hashlib.sha256(content).hexdigest()[:16])
        offset += 60 + size + (size & 1)
    for part in ("--ctrl-tarfile", "--fsys-tarfile"):
        data = subprocess.run(["dpkg-deb", part, path], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as archive:
            for info in archive.getmembers():
                content = archive.extractfile(info).read() if info.isfile() else info.linkname
                digest = hashlib.sha256(content if isinstance(content, bytes)
                                        else content.encode()).hexdigest()[:16]
                members[part[2:6] + ":" + info.name] = (
                    oct(info.mode), "%s/%s" % (info.uname, info.gname), info.mtime, digest)
    return members


def zip_members(path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: (info.date_time, info.external_attr, info.extra,
                                hashlib.sha256(archive.read(info)).hexdigest()[:16])
                for info in archive.infolist()}


def differences(first, second):
    lines = []
    for name in sorted(set(first) | set(second)):
        if first.get(name) != second.get(name):
            lines.append("  %s: %s / %s" % (name, first.get(name), second.get(name)))
    return lines


def main():
    source = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="gyrosav-reproducible-", dir=sys.argv[2] if len(sys.argv) > 2 else None)
    try:
        epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "-C", source, "log", "-1", "--format=%ct"],
            capture_output=True, text=True).stdout.strip()
        if not check(epoch.isdigit(), "no commit time and no SOURCE_DATE_EPOCH"):
            raise SystemExit(1)
        names = source_files(source)
        check("CMakeLists.txt" in names, "no sources found in %s" % source)
        builds = []
        for index, (folder, umask, zone) in enumerate((("one", 0o022, "UTC"),
                                                       ("the-second-tree", 0o002, "Asia/Tokyo"))):
            tree = os.path.join(work, folder, "gyrosav")
            copy_sources(source, names, tree)
            environment = dict(os.environ, SOURCE_DATE_EPOCH=epoch, TZ=zone)
            old_umask = os.umask(umask)
            try:
                with open(os.path.join(work, "build-%d.log" % index), "w") as log:
                    print("building in %s (umask %03o, TZ=%s)" % (tree, umask, zone), flush=True)
                    builds.append(build(tree, environment, log))
            finally:
                os.umask(old_umask)

        for pattern, members in ((".deb", deb_members), (".zip", zip_members)):
            sums = [sha256(b[pattern]) for b in builds]
            for b, digest in zip(builds, sums):
                print("%s  %s" % (digest, os.path.relpath(b[pattern], work)))
            if not check(sums[0] == sums[1], "the two %s files differ" % pattern):
                print("\n".join(differences(members(builds[0][pattern]),
                                            members(builds[1][pattern]))))
        # Every file of the package carries the commit's time.
        times = {value[2] for value in deb_members(builds[0][".deb"]).values()}
        check(times == {int(epoch)}, "the package's times are %s, not the commit's %s"
              % (sorted(times), epoch))
        zip_times = {value[0] for value in zip_members(builds[0][".zip"]).values()}
        check(len(zip_times) == 1, "the archive's times are %s" % sorted(zip_times))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("both builds gave the same .deb and the same .zip")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
