#!/usr/bin/python3
"""The installed program and its Debian package, checked as a user and a distribution would:

  install-tree  `cmake --install` into a scratch DESTDIR gives exactly the expected files
  validate      the desktop entry and the metainfo pass their validators; one app id throughout
  deb           the package preset, built as the README's Install section does, gives
                kestrovin_<version>_amd64.deb with the control fields filled in
  lintian       lintian finds no errors in the package, and no missing hardening
  deb-root      the package installs for real with apt into a throw-away root (an overlay of
                this machine in private mount and network namespaces, so the machine's own
                package database and files are untouched), replacing a kestrovin already
                installed there, and `kestrovin --version` runs from there

Each step is one CTest test; the later ones use what the earlier ones left in --work."""

import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

SKIP = 77
APP_ID = "org.kestrovin.viewer"
VERSION_LINE = "Kestrovin 2.0"
DEB_NAME = "kestrovin_2.0_amd64.deb"

# Under the prefix /usr.
EXPECTED_FILES = sorted([
    "bin/kestrovin",
    "bin/kestrovin-demo-server",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/icons/hicolor/48x48/apps/{APP_ID}.png",
    f"share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"share/icons/hicolor/256x256/apps/{APP_ID}.png",
    "share/man/man1/kestrovin.1.gz",
    "share/man/man1/kestrovin-demo-server.1.gz",
    "share/doc/kestrovin/LICENSE.md",
    "share/doc/kestrovin/SOURCES.md",
    "share/doc/kestrovin/copyright",
    "share/doc/kestrovin/changelog.gz",
    "share/doc/kestrovin/screenshot.png",
])
EXECUTABLES = {"bin/kestrovin", "bin/kestrovin-demo-server"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    return result.returncode, result.stdout + result.stderr


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def tree_prefix(work):
    return os.path.join(work, "tree", "usr")


def install_tree(args):
    tree = os.path.join(args.work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    code, output = run(["cmake", "--install", args.build, "--prefix", "/usr"],
                       env=dict(os.environ, DESTDIR=tree))
    check(code == 0, f"cmake --install failed:\n{output}")
    prefix = tree_prefix(args.work)
    found = files_under(prefix)
    check(found == EXPECTED_FILES,
          "installed files differ from the expected list:\n"
          f"  missing: {sorted(set(EXPECTED_FILES) - set(found))}\n"
          f"  unexpected: {sorted(set(found) - set(EXPECTED_FILES))}")
    for name in found:
        mode = os.stat(os.path.join(prefix, name)).st_mode & 0o777
        expected = 0o755 if name in EXECUTABLES else 0o644
        check(mode == expected, f"{name} has mode {mode:o}, expected {expected:o}")
    print("\n".join(found))


def validate(args):
    prefix = tree_prefix(args.work)
    desktop = os.path.join(prefix, "share/applications", f"{APP_ID}.desktop")
    metainfo = os.path.join(prefix, "share/metainfo", f"{APP_ID}.metainfo.xml")
    check(os.path.exists(desktop), "no installed tree: run the install-tree step first")

    code, output = run(["desktop-file-validate", desktop])
    print(f"desktop-file-validate: exit {code}\n{output}")
    check(code == 0 and not output.strip(), "desktop-file-validate complained")
    code, output = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    print(f"appstreamcli validate --no-net --pedantic: exit {code}\n{output}")
    check(code == 0, "appstreamcli validate failed")

    # One application id: the file names above, the entry's icon, the metainfo's id, icon and
    # launchable, and the name the program gives its windows.
    with open(desktop, encoding="utf-8") as entry:
        fields = dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)
    check(fields.get("Icon") == APP_ID, f"desktop entry Icon={fields.get('Icon')}")
    check(fields.get("Exec", "").split()[0] == "kestrovin", f"Exec={fields.get('Exec')}")
    component = ElementTree.parse(metainfo).getroot()
    check(component.findtext("id") == APP_ID, f"metainfo id {component.findtext('id')}")
    check(component.findtext("icon") == APP_ID, f"metainfo icon {component.findtext('icon')}")
    check(component.findtext("launchable") == f"{APP_ID}.desktop", "metainfo launchable")
    releases = [r.get("version") for r in component.iter("release")]
    check(releases[:1] == ["2.0"], f"metainfo releases {releases}")
    with open(os.path.join(prefix, "bin/kestrovin"), "rb") as program:
        binary = program.read()
    # Qt keeps string literals as UTF-16.
    check(APP_ID.encode("utf-16-le") in binary or APP_ID.encode() in binary,
          "the program does not name its desktop file")

    # The manual page: formats without warnings and covers the options, file and signals.
    page = os.path.join(prefix, "share/man/man1/kestrovin.1.gz")
    code, output = run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                       env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1"))
    check(code == 0, f"man failed:\n{output}")
    text = re.sub(r"\s+", " ", output.replace("\u2010 ", "").replace("-\n", "-"))
    for needed in ["--server HOST", "--recordings DIR", "--listen", "--help", "--version",
                   VERSION_LINE, "Wav8kHz.wav", "Wav8kHz-YYYYMMDD-HHMMSS.wav", "SIGTERM",
                   "SIGINT", "SIGHUP"]:
        check(needed in text, f"the manual page does not mention {needed}")
    check("warning" not in output.lower(), f"the manual page has warnings:\n{output}")


def deb_path(work):
    return os.path.join(work, "deb", DEB_NAME)


def build_deb(args):
    # The package preset in a folder of its own (kept, so that a second run is incremental):
    # the optimised, hardened programs a user installs, not this test's debug build.
    source = os.environ["KESTROVIN_SOURCE_DIR"]
    build = os.path.join(args.work, "package-build")
    for old in glob.glob(os.path.join(build, "*.deb")):
        os.remove(old)
    code, output = run(["cmake", "--preset", "package", "-B", build], cwd=source)
    check(code == 0, f"cmake --preset package failed:\n{output}")
    code, output = run(["cmake", "--build", build, "--target", "package", "-j2"])
    check(code == 0, f"building the package failed:\n{output[-20000:]}")
    debs = sorted(os.path.basename(name) for name in glob.glob(os.path.join(build, "*.deb")))
    check(debs == [DEB_NAME], f"the package preset made {debs}, expected {DEB_NAME}")
    out = os.path.join(args.work, "deb")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    shutil.copy(os.path.join(build, DEB_NAME), out)
    print(f"{DEB_NAME}: {os.path.getsize(deb_path(args.work))} bytes")

    code, control = run(["dpkg-deb", "--field", deb_path(args.work)])
    check(code == 0, control)
    print(control)
    fields = dict(re.findall(r"^(\S+): (.*)$", control, re.MULTILINE))
    check(fields.get("Package") == "kestrovin" and fields.get("Version") == "2.0",
          "package name or version")
    check(fields.get("Architecture") == "amd64", "architecture")
    check(fields.get("Section") == "net", "section")
    check("@" in fields.get("Maintainer", ""), "maintainer")
    depends = [d.split()[0] for d in fields.get("Depends", "").split(", ")]
    for needed in ["fonts-liberation2", "libqt6widgets6", "libqt6network6", "libasound2",
                   "libsndfile1"]:
        check(needed in depends, f"Depends lacks {needed}: {depends}")
    description = re.search(r"^Description: .*\n((?: .*\n)+)", control, re.MULTILINE)
    check(description and len(description.group(1).splitlines()) >= 3,
          "the extended description is missing")

    code, listing = run(["dpkg-deb", "--contents", deb_path(args.work)])
    files = sorted(re.sub(r"^\./usr/", "", line.split()[-1]) for line in listing.splitlines()
                   if not line.startswith("d"))
    check(files == EXPECTED_FILES, f"the package holds {files}")


def lintian(args):
    check(os.path.exists(deb_path(args.work)), "no package: run the deb step first")
    # The hardening tags are informational, so only --display-info shows them.
    code, output = run(["lintian", "--display-info", "--pedantic", "--tag-display-limit", "0",
                        deb_path(args.work)])
    print(f"lintian: exit {code}\n{output}")
    errors = [line for line in output.splitlines() if line.startswith("E:")]
    check(not errors, "lintian found errors:\n" + "\n".join(errors))
    # hardening-no-fortify-functions, -no-bindnow, -no-relro, -no-pie: the programs were not
    # built with Debian's flags.
    unhardened = [line for line in output.splitlines() if re.search(r": hardening-", line)]
    check(not unhardened, "lintian finds binaries without hardening:\n" + "\n".join(unhardened))


def machine_snapshot():
    """Checksums of the machine's package database and of every file an installed kestrovin
    owns: what the throw-away root must leave exactly as it found it."""
    paths = ["/var/lib/dpkg/status"]
    code, out = run(["dpkg-query", "--listfiles", "kestrovin"])
    if code == 0:
        paths += [path for path in out.splitlines()
                  if os.path.isfile(path) and not os.path.islink(path)]
    return {path: hash_file(path) for path in paths}


def deb_root(args):
    deb = deb_path(args.work)
    check(os.path.exists(deb), "no package: run the deb step first")
    if os.environ.get("KESTROVIN_PACKAGE_NAMESPACES") != "1":
        if os.geteuid() != 0:
            print("needs root for the mount namespace and chroot")
            sys.exit(SKIP)
        before = machine_snapshot()
        print(f"kestrovin files installed on this machine: {len(before) - 1}")
        env = dict(os.environ, KESTROVIN_PACKAGE_NAMESPACES="1")
        command = ["unshare", "--mount", "--net", "--propagation", "private",
                   sys.executable] + sys.argv
        code = subprocess.call(command, env=env)
        after = machine_snapshot()
        changed = sorted(path for path in before.keys() | after.keys()
                         if before.get(path) != after.get(path))
        check(not changed, "the machine's own files changed:\n" + "\n".join(changed))
        return code

    # In private mount and network namespaces from here on.
    base = os.path.join(args.work, "root")
    os.makedirs(base, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1g", "scratch", base], check=True)
    upper, workdir, root, unpacked = (os.path.join(base, d)
                                      for d in ("upper", "work", "root", "unpacked"))
    for folder in (upper, workdir, root):
        os.mkdir(folder)
    subprocess.run(["mount", "-t", "overlay", "throwaway", "-o",
                    f"lowerdir=/,upperdir={upper},workdir={workdir}", root], check=True)
    subprocess.run(["mount", "--rbind", "/dev", os.path.join(root, "dev")], check=True)
    subprocess.run(["mount", "-t", "proc", "proc", os.path.join(root, "proc")], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "tmp", os.path.join(root, "tmp")], check=True)
    shutil.copy(deb, os.path.join(root, "tmp", DEB_NAME))
    # The package's own files, to tell a fresh install from one apt found already there.
    subprocess.run(["dpkg-deb", "--extract", deb, unpacked], check=True)

    def in_root(command, timeout=600):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive",
               "LC_ALL": "C.UTF-8", "HOME": "/root"}
        result = subprocess.run(["chroot", root] + command, capture_output=True, text=True,
                                env=env, timeout=timeout, cwd="/")
        return result.returncode, result.stdout, result.stderr

    def install_clean():
        # The root is this machine, so it holds the machine's kestrovin if there is one, and
        # apt would keep that one as "already the newest version". Purged here, it is gone
        # from the root only.
        code, out, err = in_root(["dpkg", "--purge", "kestrovin"])
        print(f"dpkg --purge kestrovin: exit {code}\n{out}{err}")
        check(code == 0, "dpkg could not purge the installed kestrovin")
        code, _, _ = in_root(["dpkg", "-s", "kestrovin"])
        check(code != 0, "kestrovin is still installed after the purge")

        # Recommends would be fetched from the network, which is not reachable from here.
        code, out, err = in_root(["apt-get", "install", "-y", "--no-install-recommends",
                                  "-o", "DPkg::Lock::Timeout=600", f"/tmp/{DEB_NAME}"])
        print(f"apt-get install ./{DEB_NAME}: exit {code}\n{out}{err}")
        check(code == 0, "apt could not install the package")
        code, out, _ = in_root(["dpkg-query", "-W", "-f", "${Status} ${Version}", "kestrovin"])
        check(out == "install ok installed 2.0", f"dpkg says: {out}")
        code, out, _ = in_root(["dpkg", "-L", "kestrovin"])
        for name in EXPECTED_FILES:
            check(f"/usr/{name}" in out.split(), f"dpkg does not list /usr/{name}")
            check(hash_file(os.path.join(root, "usr", name)) ==
                  hash_file(os.path.join(unpacked, "usr", name)),
                  f"/usr/{name} is not the package's file")

        # No display here: --version must not need one.
        code, out, err = in_root(["kestrovin", "--version"], timeout=60)
        print(f"kestrovin --version: exit {code}\n{out}{err}")
        check(code == 0 and out.strip() == VERSION_LINE,
              f"kestrovin --version printed {out!r}, expected {VERSION_LINE!r}")

    install_clean()
    # Once more over another build of the same version, as a contributor who installed an
    # earlier checkout has it: that one must be replaced, not kept.
    with open(os.path.join(root, "usr/bin/kestrovin"), "w", encoding="utf-8") as program:
        program.write("#!/bin/sh\necho 'Kestrovin 2.0 (an earlier build)'\n")
    install_clean()
    return 0


def hash_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    steps = {"install-tree": install_tree, "validate": validate, "deb": build_deb,
             "lintian": lintian, "deb-root": deb_root}
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=steps)
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--work", required=True, help="scratch folder shared by the steps")
    args = parser.parse_args()
    args.build, args.work = os.path.abspath(args.build), os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    try:
        code = steps[args.step](args)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    return code or 0


if __name__ == "__main__":
    sys.exit(main())
