#!/usr/bin/python3
"""The shipped viewer records into a small tmpfs (in a private mount namespace) that fills up
and empties again: the recording is a valid WAV file at every moment, its header never claims
bytes the file does not hold, the user is told once with a notice that does not stop the
window, and audio sent after the space came back is recorded."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, AudioDump, TestRun, Xvfb,  # noqa: E402
                         check, file_size, parse_arguments, read_wav, start_demo, start_viewer,
                         wait_for, wait_until_steady)
from tmpfs_recording import (check_valid, enter_mount_and_network_namespace, fill,  # noqa: E402
                             mount_tmpfs)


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
    # Large enough that the audio recorded once the space is back stays clear of the free
    # space the viewer leaves (5% and a margin), so that it is one outage, told once.
    mount_tmpfs(run, folder, "1m")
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
        # The dump trails what was sent by a buffer of frames, and the viewer looks at the free
        # space once a second of audio (20 frames): leave those out.
        after = sent - freed_sent - 20 - 20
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
