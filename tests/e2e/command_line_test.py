#!/usr/bin/python3
"""The command line of the shipped viewer. --version, --help and a bad option answer without a
window (and without a display). Then the viewer and the demo server run in two network
namespaces: the viewer is given the server's address with --server (its hosts file sends the
built-in name elsewhere) and a scratch folder with --recordings, and the polls must reach the
server and the recording must land in that folder, not in the folder the viewer started in."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, SERVER_NAME, NetworkPair, TestRun,  # noqa: E402
                         Xvfb, audio_lines, check, file_size, match_recording, need_root,
                         parse_arguments, read_record, read_wav, sent_to_viewer, start_demo,
                         start_viewer, wait_for)


def answers_without_display(viewer):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}

    def run(*arguments):
        return subprocess.run([viewer, *arguments], env=env, capture_output=True, text=True,
                              timeout=30)

    version = run("--version")
    check(version.returncode == 0 and version.stdout == "Kestrovin 2.0\n",
          f"--version gave {version.returncode} {version.stdout!r} {version.stderr!r}")
    usage = run("--help")
    check(usage.returncode == 0 and usage.stdout.startswith("Usage: kestrovin [options]")
          and "--recordings <DIR>" in usage.stdout, f"--help gave {usage.stdout!r}")
    for arguments, complaint in ((["--frobnicate"], "Unknown option 'frobnicate'"),
                                 (["--server"], "Missing value after '--server'")):
        bad = run(*arguments)
        first_line = bad.stderr.split("\n", 1)[0]
        check(bad.returncode == 2 and complaint in first_line and bad.stdout == ""
              and "Usage: kestrovin" in bad.stderr,
              f"{arguments} gave {bad.returncode}, stderr {bad.stderr!r}")


def main():
    args = parse_arguments()
    need_root()

    run = TestRun("kestrovin-e2e-cli-")
    workdir, processes = run.workdir, run.processes
    record_path = os.path.join(workdir, "demo-record.jsonl")
    recordings = os.path.join(workdir, "scratch", "recordings")
    os.makedirs(recordings)
    with run:
        answers_without_display(args.viewer)

        network = NetworkPair(run)
        # The built-in name leads nowhere: only --server can reach the demo.
        nowhere = network.server_ip.rsplit(".", 1)[0] + ".3"
        with open(os.path.join(network.hosts_dir, "hosts"), "w") as hosts:
            hosts.write(f"127.0.0.1 localhost\n{nowhere} {SERVER_NAME}\n")
        xvfb = Xvfb(processes, workdir)
        demo = start_demo(run, args.demo, "--answer-polls", "--seed", "8", "--duration", "300",
                          "--record", record_path, prefix=network.exec_in(network.server))
        viewer, window = start_viewer(run, xvfb, args.viewer, "--server", network.server_ip,
                                      "--recordings", recordings,
                                      prefix=network.exec_in(network.viewer))
        xvfb.click(window, *BUTTON_CENTRE)
        wav_path = os.path.join(recordings, RECORDING)
        wait_for(lambda: file_size(wav_path) > 44 + 20 * 800, 60,
                 "a second of audio recorded in the --recordings folder")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")
        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")

        check(not os.path.exists(os.path.join(workdir, RECORDING)),
              "the viewer recorded into the folder it was started in")
        audio = audio_lines(sent_to_viewer(read_record(record_path), network.viewer_ip))
        check(audio, "the demo server was never polled")
        first_frame, count = match_recording(read_wav(wav_path), audio)
        # The demo goes on for up to two seconds after the last poll, to a viewer that is gone.
        check(first_frame == 0 and count >= 20,
              f"the recording holds {count} frames from frame {first_frame} of {len(audio)} sent")
        print(f"--server {network.server_ip}: {len(audio)} frames polled for, {count} recorded "
              f"in {recordings}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
