#!/usr/bin/python3
"""The poll path: the viewer and the demo server in two network namespaces joined by a veth
pair, the viewer's /etc/hosts naming the demo's address as the server. The demo answers polls
only. Data flows after "Connect"; a port redirect to 5950 moves the polls there and data keeps
flowing; an 11 s silence (longer than the viewer's receive watchdog) is survived; after
"Disconnect" nothing more is recorded. At the end the recording is exactly the decoded audio
sent up to "Disconnect"."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (BUTTON_CENTRE, RECORDING, NetworkPair, TestRun, Xvfb,  # noqa: E402
                         audio_lines, check, file_size, match_recording, need_root,
                         parse_arguments, read_record, read_wav, sent_to_viewer, start_demo,
                         start_viewer, wait_for)

REDIRECT_AFTER = 8
REDIRECT_PORT = 5950
SILENCE_AT = 14
SILENCE_FOR = 11


def main():
    args = parse_arguments()
    need_root()

    run = TestRun("kestrovin-e2e-poll-")
    workdir, processes = run.workdir, run.processes
    record_path = os.path.join(workdir, "demo-record.jsonl")
    wav_path = os.path.join(workdir, RECORDING)
    with run:
        network = NetworkPair(run)
        xvfb = Xvfb(processes, workdir)
        viewer, window = start_viewer(run, xvfb, args.viewer,
                                      prefix=network.exec_in(network.viewer))
        demo = start_demo(run, args.demo, "--answer-polls", "--seed", "5",
                          "--redirect-after", str(REDIRECT_AFTER),
                          "--redirect-port", str(REDIRECT_PORT),
                          "--silence-at", str(SILENCE_AT), "--silence-for", str(SILENCE_FOR),
                          "--duration", "300", "--record", record_path,
                          prefix=network.exec_in(network.server))

        # Not connected: no polls, so the demo sends nothing.
        time.sleep(1.0)
        check(not read_record(record_path), "the demo sent data without being polled")
        xvfb.click(window, *BUTTON_CENTRE)
        wait_for(lambda: file_size(wav_path) > 44, 30, "recorded audio after Connect")
        first = read_record(record_path)[0]
        # The demo's times count from the first poll it received.
        started = first["time"] - first["t"]
        check(first["to"] == [f"{network.viewer_ip}:5902"],
              f"the first data went to {first['to']}, not the viewer's port 5902")

        # The redirect: polls come from 5950, data goes there and is recorded.
        wait_for(lambda: sent_to_viewer(read_record(record_path), network.viewer_ip,
                                        REDIRECT_PORT), 30, "data sent to port 5950")
        size = file_size(wav_path)
        wait_for(lambda: file_size(wav_path) > size, 30, "audio recorded after the redirect")

        # The silence, longer than the watchdog: afterwards data flows again.
        silence_end = started + SILENCE_AT + SILENCE_FOR
        wait_for(lambda: time.time() > silence_end, SILENCE_AT + SILENCE_FOR + 30,
                 "the end of the silence", interval=0.5)
        size = file_size(wav_path)
        wait_for(lambda: file_size(wav_path) > size, 30, "audio recorded after the silence")
        record = read_record(record_path)
        quiet = [line for line in record if started + SILENCE_AT + 0.1 < line["time"]
                 < silence_end - 0.1]
        check(not quiet, f"the demo sent {len(quiet)} datagrams during the silence")

        # Disconnect: the window stops recording at once, whatever still arrives.
        disconnect_at = time.time()
        xvfb.click(window, *BUTTON_CENTRE)
        wait_for(lambda: not [line for line in read_record(record_path)
                              if line["time"] > time.time() - 1.0], 30,
                 "the demo to stop sending once the polls stopped")
        size = file_size(wav_path)
        time.sleep(1.0)
        check(file_size(wav_path) == size, "the viewer recorded audio after Disconnect")
        check(viewer.poll() is None, "the viewer ended by itself")
        check(processes.stop(viewer) == 0, "the viewer did not end cleanly on SIGTERM")
        check(processes.stop(demo) == 0, "the demo server did not stop cleanly")

        record = read_record(record_path)
        audio = audio_lines(sent_to_viewer(record, network.viewer_ip))
        first_frame, count = match_recording(read_wav(wav_path), audio)
        check(first_frame == 0, f"the first {first_frame} frames sent are not in the recording")
        last = audio[count - 1]
        check(last["time"] < disconnect_at + 1.0, "audio sent well after Disconnect is recorded")
        check(count == len(audio) or audio[count]["time"] > disconnect_at - 1.0,
              "audio sent before Disconnect is missing")
        print(f"recording: {count} of {len(audio)} frames sent, through 5902 and "
              f"{REDIRECT_PORT}, across an {SILENCE_FOR} s silence")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
