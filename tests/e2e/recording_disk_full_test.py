#!/usr/bin/python3
"""The shipped viewer records into a small tmpfs (in a private mount namespace) that fills up
and empties again: the recording is a valid WAV file at every moment, its header never claims
bytes the file does not hold, the user is told once with a notice that does not stop the
window, and audio sent after the space came back is recorded."""

import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, SKIP, AudioDump, TestRun, Xvfb,  # noqa: E402
                         check, enter_network_namespace, file_size, parse_arguments, read_wav,
                         start_demo, start_viewer, wait_for, wait_until_steady)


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
    riff, data, length = header_state(path)
    check(riff == data + 36, f"{when}: RIFF size {riff} does not go with data size {data}")
    check(data % 2 == 0, f"{when}: data size {data} is not whole samples")
    check(data <= length - 44, f"{when}: the header claims {data} bytes, the file holds "
                               f"{length - 44}")
    return length


def fill(folder):
    """Takes all free space of the tmpfs; returns the filler's path."""
    filler = os.path.join(folder, "filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    try:
        while os.write(fd, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)
    return filler


def watch(seconds, path, when):
    """Checks the recording again and again for a while; returns its last length."""
    deadline = time.monotonic() + seconds
    length = 0
    while time.monotonic() < deadline:
        length = check_valid(path, when)
        time.sleep(0.01)
    return length


def main():
    args = parse_arguments()
    enter_mount_and_network_namespace()

    run = TestRun("kestrovin-e2e-diskfull-")
    workdir, processes = run.workdir, run.processes
    folder = os.path.join(workdir, "recordings")
    os.mkdir(folder)
    # Room for the shift log beside the recording: it takes its first few pages at start-up
    # and then yields the disk to the recording while it is nearly full.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder], check=True)
    run.on_exit(lambda: subprocess.run(["umount", "-l", folder]))
    # Keep what the tmpfs held for a look at a failure.
    run.on_exit(lambda: subprocess.run(["cp", "-a", folder, workdir + "/recordings-kept"]))
    dump = AudioDump(os.path.join(workdir, "sent-audio.bin"))
    wav_path = os.path.join(folder, RECORDING)
    with run:
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                      cwd=folder)
        xvfb.click(window, *BUTTON_CENTRE)
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "7",
                          "--audio-rate", "200", "--audio-dump", dump.path)
        wait_for(lambda: file_size(wav_path) >= 44 + 800 * 20, 60, "recorded audio")
        check(not xvfb.message_boxes(), "a message appeared before the disk filled")

        filler = fill(folder)
        full_at = watch(0.5, wav_path, "disk filling")
        wait_for(xvfb.message_boxes, 30, "the notice that recording is failing")
        full_length = watch(2, wav_path, "disk full")
        check(full_length <= full_at + 4096,
              f"the recording grew from {full_at} to {full_length} bytes on a full disk")
        check(viewer.poll() is None, "the viewer ended on a full disk")

        os.remove(filler)
        freed_sent = dump.count()
        # The notice is still up: the window records on regardless.
        wait_for(lambda: check_valid(wav_path, "space back") >= full_length + 800 * 100, 60,
                 "recording to resume once the space came back")
        wait_for(lambda: dump.count() >= freed_sent + 200, 60, "more audio sent")
        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")
        sent = dump.count()

        wait_until_steady(lambda: file_size(wav_path), 0.5, 60,
                          "the viewer to take in what is on its way")
        notices = xvfb.message_boxes()
        check(len(notices) == 1, f"{len(notices)} notices on screen, not one")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")

        samples = read_wav(wav_path)  # the sizes cover the whole file at the end
        check(len(samples) % 400 == 0, f"{len(samples)} samples, not whole frames")
        frames = len(samples) // 400
        # Audio keeps its place in time: frame k of the file is frame `first + k` sent, the
        # frames lost on the full disk read as silence.
        first = sent - frames
        check(first >= 0, f"{frames} frames recorded but only {sent} sent")
        # The dump trails what was sent by a buffer of frames: leave those out.
        after = sent - freed_sent - 20
        for k in [0, 1, 2] + list(range(frames - after, frames)):
            check(list(samples[400 * k:400 * (k + 1)]) == dump.decoded(first + k),
                  f"recorded frame {k} is not sent frame {first + k}")
        lost = sum(1 for k in range(frames) if not samples[400 * k:400 * (k + 1)].any())
        print(f"full at {full_length} bytes; {sent} frames sent, {frames} in the file, "
              f"{lost} lost to the full disk as silence, the {after} sent "
              f"after the space came back all recorded")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
