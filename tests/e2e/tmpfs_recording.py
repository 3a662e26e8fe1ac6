"""Helpers for the end-to-end tests that record into a small tmpfs of their own: private mount
and network namespaces, the recording's header as one look sees it, and filler files that take
the file system's free space."""

import os
import struct
import subprocess
import sys

from e2e_support import SKIP, check, enter_network_namespace


def enter_mount_and_network_namespace():
    """Re-runs the script in new mount and network namespaces, so that the tmpfs and the
    traffic stay private to the test."""
    if os.environ.get("KESTROVIN_E2E_NETNS") != "1":
        if os.geteuid() != 0:
            print("mounting a tmpfs needs root")
            sys.exit(SKIP)
        env = dict(os.environ, KESTROVIN_E2E_NETNS="1")
        argv = ["unshare", "-m", "-n", "--propagation", "private", sys.executable] + sys.argv
        try:
            os.execvpe(argv[0], argv, env)
        except OSError as error:
            print(f"cannot enter new namespaces: {error}")
            sys.exit(SKIP)
    enter_network_namespace()


def mount_tmpfs(run, folder, size):
    """Mounts a tmpfs of `size` (mount's syntax: "256k", "4m") on `folder` for the run; what it
    held is copied beside it at the end, for a look at a failure."""
    os.mkdir(folder)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder], check=True)
    run.on_exit(lambda: subprocess.run(["umount", "-l", folder]))
    run.on_exit(lambda: subprocess.run(["cp", "-a", folder, folder + "-kept"]))


def header_state(path):
    """(riff size, data size, file length) as one look at the file sees them."""
    with open(path, "rb") as f:
        head = f.read(44)
        length = os.fstat(f.fileno()).st_size
    check(len(head) == 44, f"{path} holds {len(head)} bytes, less than a header")
    check(head[:4] == b"RIFF" and head[8:16] == b"WAVEfmt " and head[36:40] == b"data",
          f"{path} lost its header")
    riff, = struct.unpack_from("<I", head, 4)
    data, = struct.unpack_from("<I", head, 40)
    return riff, data, length


def check_valid(path, when):
    """Checks that the recording is a WAV file whose sizes it can back; returns its length."""
    riff, data, length = header_state(path)
    check(riff == data + 36, f"{when}: RIFF size {riff} does not go with data size {data}")
    check(data % 2 == 0, f"{when}: data size {data} is not whole samples")
    check(data <= length - 44, f"{when}: the header claims {data} bytes, the file holds "
                               f"{length - 44}")
    return length


def free_bytes(folder):
    """The bytes an ordinary user may still write to the file system of `folder`."""
    st = os.statvfs(folder)
    return st.f_bavail * st.f_frsize


def total_bytes(folder):
    st = os.statvfs(folder)
    return st.f_blocks * st.f_frsize


def fill(folder, leave=0):
    """Takes the free space of the file system but `leave` bytes (all of it by default);
    returns the filler's path."""
    filler = os.path.join(folder, "filler")
    chunk = b"\0" * 4096
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    try:
        while free_bytes(folder) > leave + len(chunk) and os.write(fd, chunk) > 0:
            pass
        if leave == 0:
            while os.write(fd, chunk) > 0:
                pass
    except OSError:
        pass
    finally:
        os.close(fd)
    return filler
