#!/usr/bin/python3
"""The viewer started with --listen, heard through a private sound server's null sink:
- 30 s of talk spurts sent at 20 frames a second with +-30 ms of jitter play without a gap,
  and each spurt as captured correlates with the decoded audio at 0.99 or more;
- audio sent while the sound indicator mutes is recorded and does not reach the sink, and
  after unmuting the audio comes back within 300 ms;
- with the sound server stopped mid-run, one message box shows, the viewer goes on
  recording, and playback comes back by itself within 5 s of the server's return;
- a backlog of 200 frames sent at once, then frames at the live rate: from 2 s after the
  backlog on, audio reaches the sink within a second of being sent (playback skipped the
  oldest of the backlog), and the recording still holds every frame;
- SIGTERM during playback ends the viewer cleanly, with every frame in the recording;
- with the sound server hung while a viewer plays, the first SIGTERM cannot close its
  window, and a second one ends it by the signal's default action."""

import os
import signal
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RECORDING, TestRun, check, enter_network_namespace,  # noqa: E402
                         file_size, parse_arguments, read_wav, wait_for)
from listen_audio import (Capture, Encoder, ListeningViewer, Sender, SoundServer,  # noqa: E402
                          chirp, find, frames_of, jittered, keeping_time, loud_since,
                          quiet_windows, tone)

SPURT_SECONDS = 4.5
GAP_SECONDS = 0.5
SPURTS = 6  # 30 s in all
JITTER = 0.030
EDGE = 0.05  # the first and last 50 ms of a spurt: playback starting and the spurt's tail
BACKLOG = 200  # frames, 10 s of audio
CAUGHT_UP_AFTER = 2.0  # seconds after the backlog
CAUGHT_UP_DELAY = 1.0  # seconds from sending to the sink, at most, once caught up
CLICK_LEVEL = 12000


def continuity(sender, capture, workdir):
    rng = np.random.default_rng(7)
    spurts = []
    for k in range(SPURTS):
        # A sweep of its own for every spurt, so that each is found in the capture by itself.
        signal_10k = chirp(SPURT_SECONDS, 300 + 70 * k, 1400 - 90 * k)
        spurts.append(frames_of(signal_10k))
    start = time.monotonic() + 0.2
    late = 0.0  # the sender's worst delay behind its schedule
    for k, (frames, _) in enumerate(spurts):
        offsets = jittered(len(frames), JITTER, rng) + k * (SPURT_SECONDS + GAP_SECONDS)
        sent = sender.send_at(frames, offsets, start)
        late = max(late, float(np.max(np.array(sent) - (start + offsets))))
    time.sleep(1.0)  # the last spurt's tail

    captured = capture.samples()
    check(len(captured) and np.max(np.abs(captured)) > 2000,
          "nothing was played: the viewer must take --listen and receive during playback")
    np.save(os.path.join(workdir, "continuity-capture.npy"), captured)
    np.save(os.path.join(workdir, "continuity-reference.npy"),
            np.concatenate([np.concatenate(decoded) for _, decoded in spurts]))
    worst_correlation, worst_quiet = 1.0, []
    for k, (_, decoded) in enumerate(spurts):
        reference = np.concatenate(decoded)
        offset, corr = find(reference, captured)
        check(offset is not None, f"spurt {k}: the capture is shorter than the spurt")
        aligned = captured[offset:offset + len(reference)]
        edge = int(EDGE * 8000)
        quiet = quiet_windows(aligned[:len(reference) - edge], reference[:len(reference) - edge],
                              skip=edge)
        print(f"spurt {k}: correlation {corr:.4f}, {len(quiet)} quiet 10 ms windows "
              f"{quiet[:5]}")
        worst_correlation = min(worst_correlation, corr)
        worst_quiet += [(k, q) for q in quiet]
    print(f"continuity: worst correlation {worst_correlation:.4f}, "
          f"{len(worst_quiet)} quiet windows inside spurts; sender at most {late * 1000:.1f} ms "
          f"behind its schedule")
    check(not worst_quiet, f"gaps inside talk spurts (spurt, seconds): {worst_quiet[:10]} "
          f"(sender at most {late * 1000:.1f} ms late)")
    check(worst_correlation >= 0.99, f"correlation {worst_correlation:.4f} is below 0.99")
    return sum(len(frames) for frames, _ in spurts)


def backlog(sender, capture):
    """A backlog sent at once, then 6 s at the live rate with a click every second. Returns
    the number of frames sent."""
    encoder = Encoder()
    rng = np.random.default_rng(5)

    def frame(click=False):
        samples = [int(x) for x in rng.normal(0, 300, 500)]  # quiet: only clicks are loud
        if click:
            samples[:20] = [CLICK_LEVEL] * 10 + [-CLICK_LEVEL] * 10
        return encoder.frame(samples)

    burst = [frame() for _ in range(BACKLOG)]
    clicks = {20 * k - 1: float(k) for k in range(1, 7)}  # frame index: seconds after the burst
    live = [frame(i in clicks) for i in range(120)]
    start = time.monotonic()
    with keeping_time():
        for f in burst:
            sender.sock.sendto(f, sender.address)
    sent = sender.send_at(live, [0.05 * (i + 1) for i in range(len(live))], start)
    time.sleep(1.5)

    # The k-th click to reach the sink is the k-th sent: a late one is not taken for another.
    samples, arrived = capture.timed_samples()
    loud = np.nonzero((np.abs(samples) > CLICK_LEVEL // 3) & (arrived >= start))[0]
    onsets = [arrived[j] for n, j in enumerate(loud)
              if n == 0 or arrived[j] - arrived[loud[n - 1]] > 0.5]
    delays = {}
    for n, (i, after) in enumerate(sorted(clicks.items())):
        delays[after] = onsets[n] - sent[i] if n < len(onsets) else None
    print("backlog: delay of the clicks sent 1..6 s after it: " +
          ", ".join("not heard" if d is None else f"{d * 1000:.0f} ms" for d in delays.values()))
    late = {after: d for after, d in delays.items()
            if after >= CAUGHT_UP_AFTER and (d is None or d > CAUGHT_UP_DELAY)}
    check(not late, f"live audio has not caught up with the backlog {CAUGHT_UP_AFTER:.0f} s "
          f"after it (seconds after: delay): {late}")
    return len(burst) + len(live)


def hung_sound_server(run, viewer_path, server, env):
    """A viewer playing through a sound server that stops answering; the server goes on
    afterwards."""
    recordings = os.path.join(run.workdir, "hung")
    os.makedirs(recordings)
    viewer = ListeningViewer(run, viewer_path, env, ("--recordings", recordings))
    sender = Sender()
    run.on_exit(sender.close)
    time.sleep(0.5)
    frames, _ = frames_of(tone(2.0, 600))
    sender.send_at(frames[:30], [i * 0.05 for i in range(30)])
    with open(os.path.join(server.folder, "kestrovin-pulse.pid")) as pid_file:
        server_pid = int(pid_file.read())
    os.kill(server_pid, signal.SIGSTOP)
    try:
        sender.send_at(frames[30:], [i * 0.05 for i in range(len(frames) - 30)])
        os.kill(viewer.process.pid, signal.SIGTERM)
        try:
            code = viewer.process.wait(3)
        except subprocess.TimeoutExpired:
            code = None
        check(code is None, f"the viewer ended on the first SIGTERM ({code}): the hung sound "
              "server no longer holds its window, and this part shows nothing")
        os.kill(viewer.process.pid, signal.SIGTERM)
        try:
            code = viewer.process.wait(5)
        except subprocess.TimeoutExpired:
            code = None
        print(f"hung sound server: exit status {code} after the second SIGTERM")
        check(code == -signal.SIGTERM, "a second SIGTERM did not end the viewer whose sound "
              f"server hangs (exit status {code})")
    finally:
        os.kill(server_pid, signal.SIGCONT)


def mute(viewer, sender, capture):
    """Returns the number of frames sent."""
    heard, _ = frames_of(tone(2.0, 500))
    muted, _ = frames_of(tone(3.0, 1900))
    after, _ = frames_of(tone(2.0, 700))
    steady = [i * 0.05 for i in range(len(heard))]
    sender.send_at(heard, steady)
    viewer.click_indicator()
    muted_at = time.monotonic()  # after the click: nothing sent later may be heard
    sender.send_at(muted, [i * 0.05 for i in range(len(muted))])
    clicker = viewer.indicator_clicker()  # ready before the frames: its set-up takes time
    unmuted_at = None
    start = time.monotonic()
    with keeping_time():
        for i, frame in enumerate(after):
            delay = start + i * 0.05 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            sender.sock.sendto(frame, sender.address)
            if i == 10:
                unmuted_at = time.monotonic()  # before the click: the delay is not understated
                clicker.click()
                click_took = time.monotonic() - unmuted_at
    clicker.close()
    time.sleep(0.5)

    samples, times = capture.timed_samples()
    # Nothing of the muted tone at the sink: once the device has played out what it held,
    # the capture gets no samples or silent ones until the unmute.
    during = samples[(times > muted_at + 0.6) & (times < unmuted_at)]
    level = float(np.sqrt(np.mean(during.astype(float) ** 2))) if len(during) else 0.0
    print(f"mute: {len(during)} samples at the sink while muted, level {level:.1f}")
    check(level < 100, f"audio reached the sink while muted (level {level:.1f})")
    spectrum = np.abs(np.fft.rfft(samples.astype(float)))
    freqs = np.fft.rfftfreq(len(samples), 1 / 8000)
    near = lambda f: spectrum[(freqs > f - 20) & (freqs < f + 20)].max()  # noqa: E731
    check(near(1900) < 0.02 * near(700), "the tone sent while muted is in the capture")
    back = samples[(times >= unmuted_at)]
    back_times = times[times >= unmuted_at]
    loud = np.nonzero(np.abs(back) > 2000)[0]
    check(len(loud) > 0, "no audio after unmuting")
    delay_ms = (back_times[loud[0]] - unmuted_at) * 1000
    print(f"mute: audio back {delay_ms:.0f} ms after the unmute click (the click took "
          f"{click_took * 1000:.1f} ms)")
    check(delay_ms <= 300, f"audio came back {delay_ms:.0f} ms after the unmute, over 300 ms")
    return len(heard) + len(muted) + len(after)


def outage(run, viewer, sender, server, capture_holder):
    """Stops the sound server while audio plays and brings it back. Returns frames sent."""
    frames, _ = frames_of(tone(30.0, 600))
    wav = os.path.join(run.workdir, RECORDING)
    sent = 0

    def send(seconds):
        nonlocal sent
        count = int(seconds / 0.05)
        sender.send_at(frames[sent:sent + count], [i * 0.05 for i in range(count)])
        sent += count

    send(1.0)
    capture_holder[0].stop()
    server.stop()
    stopped_at = time.monotonic()
    size_before = file_size(wav)
    box_after = None
    for _ in range(8):
        send(0.5)
        if box_after is None and viewer.message_boxes() > 0:
            box_after = time.monotonic() - stopped_at
    print(f"outage: message box {box_after} s after the sound server went away")
    check(box_after is not None and box_after <= 3.0,
          "the lost sound server was not reported within 3 s")
    check(viewer.process.poll() is None, "the viewer ended when the sound server went away")
    boxes = viewer.message_boxes()
    print(f"outage: {boxes} message box(es); recording grew by "
          f"{file_size(wav) - size_before} bytes")
    check(file_size(wav) - size_before >= 70 * 800, "the viewer stopped recording")
    check(boxes <= 1, f"{boxes} message boxes for one outage")

    env = server.start()
    back_at = time.monotonic()
    capture_holder[0] = Capture(run.processes, dict(os.environ, **env))
    deadline = back_at + 8.0
    while time.monotonic() < deadline and not loud_since(capture_holder[0], back_at):
        send(0.25)
    took = time.monotonic() - back_at
    print(f"outage: playback back {took:.1f} s after the sound server returned")
    check(loud_since(capture_holder[0], back_at), "playback did not come back")
    check(took <= 5.0, f"playback came back after {took:.1f} s, over 5 s")
    check(viewer.message_boxes() <= 1, "more than one message box for the outage")
    return sent


def main():
    args = parse_arguments(needed=["viewer"])
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-listen-")
    with run:
        server = SoundServer(os.environ["KESTROVIN_SOURCE_DIR"],
                             os.path.join(run.workdir, "pulse"))
        run.on_exit(server.stop)
        env = server.start()
        capture = [Capture(run.processes, dict(os.environ, **env))]
        time.sleep(2.0)  # the null sink stalls the first stream unless its monitor is read
        viewer = ListeningViewer(run, args.viewer, env)
        sender = Sender()
        run.on_exit(sender.close)
        time.sleep(0.5)

        sent = continuity(sender, capture[0], run.workdir)
        sent += backlog(sender, capture[0])
        sent += mute(viewer, sender, capture[0])
        sent += outage(run, viewer, sender, server, capture)

        # Closing during playback: frames keep coming, SIGTERM arrives mid-stream.
        frames, decoded = frames_of(tone(3.0, 800))
        sender.send_at(frames[:30], [i * 0.05 for i in range(30)])
        sent += 30
        # The last frames are still playing once they are recorded (the device runs a pre-roll
        # behind); a frame still in flight when the window closes is not the viewer's to keep.
        wav = os.path.join(run.workdir, RECORDING)
        wait_for(lambda: file_size(wav) >= 44 + sent * 800, 10, "every frame in the recording")
        closed_at = time.monotonic()
        os.kill(viewer.process.pid, signal.SIGTERM)
        try:
            code = viewer.process.wait(10)
        except Exception:
            code = None
        print(f"close: exit status {code} after {time.monotonic() - closed_at:.2f} s")
        check(code == 0, f"the viewer did not end cleanly on SIGTERM during playback ({code})")

        samples = read_wav(os.path.join(run.workdir, RECORDING))
        print(f"recording: {len(samples) // 400} frames of {sent} sent")
        check(len(samples) == sent * 400, "the recording lost frames")
        check(np.array_equal(samples[-30 * 400:], np.concatenate(decoded[:30])),
              "the last frames in the recording are not the last ones sent")

        hung_sound_server(run, args.viewer, server, env)
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
