#!/usr/bin/python3
"""The shipped viewer never fills the disk it records to. It records into a 4 MiB tmpfs (in a
private mount namespace) that a filler file leaves nearly full: recording stops while at least
5% of the file system is still free, the user is told once with a notice that does not stop
the window, and recording resumes by itself when the filler is removed. The audio that came
meanwhile keeps its place in time as silence."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, AudioDump, TestRun, Xvfb,  # noqa: E402
                         check, file_size, parse_arguments, read_wav, start_demo, start_viewer,
                         wait_for, wait_until_steady)
from tmpfs_recording import (check_valid, enter_mount_and_network_namespace, fill,  # noqa: E402
                             free_bytes, mount_tmpfs, total_bytes)

FRAME = 800  # recorded bytes of one audio frame


def main():
    args = parse_arguments()
    enter_mount_and_network_namespace()

    run = TestRun("kestrovin-e2e-freespace-")
    workdir, processes = run.workdir, run.processes
    folder = os.path.join(workdir, "recordings")
    mount_tmpfs(run, folder, "4m")
    total = total_bytes(folder)
    reserve = total * 5 // 100  # below 1 GiB, so 5% of the file system stays free
    dump = AudioDump(os.path.join(workdir, "sent-audio.bin"))
    wav_path = os.path.join(folder, RECORDING)
    with run:
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", "127.0.0.1",
                                      cwd=folder)
        xvfb.click(window, *BUTTON_CENTRE)
        demo = start_demo(run, args.demo, "--push", "127.0.0.1:5902", "--seed", "5",
                          "--audio-rate", "200", "--audio-dump", dump.path)
        wait_for(lambda: file_size(wav_path) >= 44 + FRAME * 20, 60, "recorded audio")
        check(not xvfb.message_boxes(), "a message appeared with plenty of space")

        # Leave room for about two seconds of audio above the reserve.
        filler = fill(folder, leave=reserve + 400 * FRAME)
        wait_for(xvfb.message_boxes, 30, "the notice that recording has stopped")
        wait_until_steady(lambda: check_valid(wav_path, "recording stopped"), 1, 30,
                          "the recording to stop growing")
        stopped_at = check_valid(wav_path, "recording stopped")
        left = free_bytes(folder)
        print(f"recording stopped at {stopped_at} bytes with {left} bytes free, "
              f"{100 * left / total:.1f}% of {total}; the viewer keeps {reserve} free")
        check(left >= reserve, f"only {left} bytes left free, less than 5% ({reserve})")
        check(viewer.poll() is None, "the viewer ended when space ran short")
        time.sleep(1)
        check(check_valid(wav_path, "stopped") == stopped_at, "the stopped recording grew")
        check(free_bytes(folder) >= reserve, "the free space went below 5% while stopped")

        os.remove(filler)
        freed_sent = dump.count()
        wait_for(lambda: check_valid(wav_path, "space back") >= stopped_at + FRAME * 100, 30,
                 "recording to resume once the filler was removed")
        wait_for(lambda: dump.count() >= freed_sent + 200, 60, "more audio sent")
        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")
        sent = dump.count()
        wait_until_steady(lambda: file_size(wav_path), 0.5, 60,
                          "the viewer to take in what is on its way")
        notices = xvfb.message_boxes()
        check(len(notices) == 1, f"{len(notices)} notices on screen, not one")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")

        samples = read_wav(wav_path)
        check(len(samples) % 400 == 0, f"{len(samples)} samples, not whole frames")
        frames = len(samples) // 400
        first = sent - frames
        check(first >= 0, f"{frames} frames recorded but only {sent} sent")
        # Frame k of the file is frame `first + k` sent: the stop left silence in their place.
        # The dump trails what was sent by a buffer of frames, and the viewer looks at the free
        # space once a second of audio (20 frames): leave those out.
        after = sent - freed_sent - 20 - 20
        for k in [0, 1, 2] + list(range(frames - after, frames)):
            check(list(samples[400 * k:400 * (k + 1)]) == dump.decoded(first + k),
                  f"recorded frame {k} is not sent frame {first + k}")
        silent = sum(1 for k in range(frames) if not samples[400 * k:400 * (k + 1)].any())
        check(silent > 0, "no frame of silence where recording stopped")
        print(f"{sent} frames sent, {frames} in the file, {silent} silent while stopped")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
