"""Live-listening helpers for the end-to-end tests and the latency benchmark: audio frames
built here and sent on loopback, a private sound server with a null sink, and a capture of
that sink's monitor whose pieces carry the wall-clock time at which they arrived.
Needs Debian's /usr/bin/python3 with numpy, pulseaudio and parec."""

import contextlib
import ctypes
import os
import socket
import subprocess
import threading
import time

import numpy as np

from e2e_support import (BUTTON_CENTRE, STEP_TABLE, TestFailure, Xvfb, check,
                         decode_frame, decode_step, start_viewer, wait_for)

RATE = 8000
INPUT_RATE = 10000
FRAME_SECONDS = 0.05
SAMPLES_PER_FRAME = 500  # at 10 kHz
INDICATOR_CENTRE = (503, 662)  # Picture2: left 488, top 648, 32 x 28 pixels


# --- Audio frames -----------------------------------------------------------------------------

class Encoder:
    """The server's ADPCM variant: picks each code and then runs the decoder's own arithmetic
    on it, so that every block header holds exactly the state a decoder will have."""

    def __init__(self):
        self.predictor = 16384
        self.index = 0

    def block(self, samples):
        out = bytearray(128)
        out[0] = self.predictor & 0xFF
        out[1] = self.predictor >> 8
        out[2] = self.index
        predictor, index = self.predictor, self.index
        for n, sample in enumerate(samples):
            target = int(max(-16384, min(16383, sample))) + 16384
            step = STEP_TABLE[index]
            delta = target - predictor
            code = 0
            if delta < 0:
                code, delta = 8, -delta
            if delta >= step:
                code |= 4
                delta -= step
            if delta >= step >> 1:
                code |= 2
                delta -= step >> 1
            if delta >= step >> 2:
                code |= 1
            predictor, index = decode_step(predictor, index, code)
            out[3 + n // 2] |= code if n % 2 == 0 else code << 4
        self.predictor, self.index = predictor, index
        return bytes(out)

    def frame(self, samples, status=0, state_word=0):
        """A 260-byte audio frame of 500 samples at 10 kHz."""
        head = bytes([status, (state_word >> 16) & 0xFF, (state_word >> 8) & 0xFF,
                      state_word & 0xFF])
        return head + self.block(samples[:250]) + self.block(samples[250:500])


def frames_of(signal_10k):
    """Audio frames carrying the signal (a multiple of 500 samples at 10 kHz), and the decoded
    audio at 8 kHz that the viewer records and plays for each."""
    encoder = Encoder()
    frames, decoded = [], []
    for start in range(0, len(signal_10k), SAMPLES_PER_FRAME):
        frame = encoder.frame([int(round(s)) for s in signal_10k[start:start + SAMPLES_PER_FRAME]])
        frames.append(frame)
        decoded.append(np.array(decode_frame(frame), dtype=np.int16))
    return frames, decoded


def chirp(seconds, f0, f1, amplitude=8000.0):
    t = np.arange(int(seconds * INPUT_RATE)) / INPUT_RATE
    phase = 2 * np.pi * (f0 * t + (f1 - f0) * t * t / (2 * seconds))
    return amplitude * np.sin(phase)


def tone(seconds, frequency, amplitude=8000.0):
    t = np.arange(int(seconds * INPUT_RATE)) / INPUT_RATE
    return amplitude * np.sin(2 * np.pi * frequency * t)


@contextlib.contextmanager
def keeping_time():
    """Runs the calling thread under a real-time policy while it sends, where that is allowed
    (as root, as CI runs), so that a loaded machine does not make the sender late: the viewer
    gets the timing a test asks for, and a gap it leaves is its own. Children do not inherit
    the policy."""
    try:
        before = (os.sched_getscheduler(0), os.sched_getparam(0))
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(10))
    except (AttributeError, OSError):
        yield
        return
    try:
        yield
    finally:
        os.sched_setscheduler(0, *before)


class Sender:
    """Sends frames to the viewer's port on loopback at given times; notes when each went."""

    def __init__(self, port=5902):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.address = ("127.0.0.1", port)

    def send_at(self, frames, offsets, start=None):
        """offsets: seconds after start at which each frame goes. Returns the send times."""
        start = time.monotonic() if start is None else start
        sent = []
        with keeping_time():
            for frame, offset in zip(frames, offsets):
                delay = start + offset - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                sent.append(time.monotonic())
                self.sock.sendto(frame, self.address)
        return sent

    def close(self):
        self.sock.close()


def jittered(count, jitter, rng):
    """Send offsets 50 ms apart, each moved by up to +-jitter seconds, in sending order."""
    return np.sort(np.arange(count) * FRAME_SECONDS + rng.uniform(-jitter, jitter, count)
                   + jitter)


# --- Sound server and capture -------------------------------------------------------------------

class SoundServer:
    """A private sound server with the null sink, through the project's .ci/pulse.sh, in a
    folder of its own; stopped by the PID that script keeps."""

    def __init__(self, source_dir, folder):
        self.script = os.path.join(source_dir, ".ci", "pulse.sh")
        self.folder = folder
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self.env = None

    def start(self):
        env = dict(os.environ, KESTROVIN_PULSE_DIR=self.folder)
        result = subprocess.run([self.script, "start"], env=env, capture_output=True, text=True,
                                timeout=60)
        check(result.returncode == 0, f"the sound server did not start: {result.stderr}")
        exports = dict(line[len("export "):].split("=", 1)
                       for line in result.stdout.splitlines() if line.startswith("export "))
        check("PULSE_SERVER" in exports, f"no PULSE_SERVER from pulse.sh: {result.stdout}")
        self.env = {k: v.strip("'") for k, v in exports.items()}
        return self.env

    def stop(self):
        env = dict(os.environ, KESTROVIN_PULSE_DIR=self.folder)
        subprocess.run([self.script, "stop"], env=env, capture_output=True, timeout=60)


class Capture:
    """parec on the default sink's monitor, read through a pipe: each piece of samples is kept
    with the monotonic time at which it arrived, which dates its last sample."""

    def __init__(self, processes, env):
        self.process = processes.start(
            ["parec", "--latency-msec=10", "-d", "@DEFAULT_MONITOR@", "--rate=8000",
             "--channels=1", "--format=s16le", "--raw"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.processes = processes
        self.pieces = []  # (arrival time, samples)
        self._lock = threading.Lock()
        self._odd = b""
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        stream = self.process.stdout
        while True:
            data = os.read(stream.fileno(), 4096)
            if not data:
                return
            now = time.monotonic()
            data = self._odd + data
            whole = len(data) - len(data) % 2
            self._odd = data[whole:]
            with self._lock:
                self.pieces.append((now, np.frombuffer(data[:whole], dtype="<i2").copy()))

    def stop(self):
        self.processes.stop(self.process, sig=2)
        self._thread.join(5)

    def snapshot(self):
        with self._lock:
            return list(self.pieces)

    def samples(self):
        pieces = self.snapshot()
        return np.concatenate([p for _, p in pieces]) if pieces else np.zeros(0, np.int16)

    def timed_samples(self):
        """All samples and, for each, the time it reached the capture."""
        pieces = self.snapshot()
        if not pieces:
            return np.zeros(0, np.int16), np.zeros(0)
        samples = np.concatenate([p for _, p in pieces])
        times = np.concatenate([t - (len(p) - 1 - np.arange(len(p))) / RATE for t, p in pieces])
        return samples, times


def loud_since(capture, since, level=2000):
    """True once a captured sample that arrived after `since` is louder than level."""
    for arrived, piece in capture.snapshot():
        if arrived >= since and len(piece) and np.max(np.abs(piece)) > level:
            return True
    return False


# --- Analysis ------------------------------------------------------------------------------------

def find(reference, captured):
    """The offset in captured where reference fits best, and the correlation there."""
    n = len(captured) + len(reference)
    size = 1 << (n - 1).bit_length()
    spectrum = np.fft.rfft(captured.astype(float), size) * \
        np.conj(np.fft.rfft(reference.astype(float), size))
    scores = np.fft.irfft(spectrum, size)[:len(captured) - len(reference) + 1]
    if len(scores) <= 0:
        return None, 0.0
    offset = int(np.argmax(scores))
    return offset, aligned_correlation(reference, captured, offset)


def shifted(signal, delay):
    """The signal delayed by a fraction of a sample (band-limited, through its spectrum)."""
    spectrum = np.fft.rfft(signal.astype(float))
    freqs = np.fft.rfftfreq(len(signal))
    return np.fft.irfft(spectrum * np.exp(-2j * np.pi * freqs * delay), len(signal))


def aligned_correlation(reference, captured, offset):
    """The correlation at offset, with the reference moved by the best fraction of a sample:
    the sink resamples, and a new stream may land between two of the capture's samples."""
    piece = captured[offset:offset + len(reference)]
    if len(piece) < len(reference):
        return 0.0
    return max(correlation(piece, shifted(reference, d)) for d in np.arange(-1.0, 1.01, 0.05))


def correlation(a, b):
    a = a.astype(float)
    b = b.astype(float)
    denominator = np.sqrt(np.dot(a, a) * np.dot(b, b))
    return float(np.dot(a, b) / denominator) if denominator > 0 else 0.0


def quiet_windows(captured, reference, window=RATE // 100, skip=0):
    """Start times (s) of the 10 ms windows whose level is below half the reference's."""
    quiet = []
    for start in range(skip, len(reference) - window + 1, window):
        expected = np.sqrt(np.mean(reference[start:start + window].astype(float) ** 2))
        got = np.sqrt(np.mean(captured[start:start + window].astype(float) ** 2))
        if expected > 0 and got < expected / 2:
            quiet.append(start / RATE)
    return quiet


# --- The viewer ----------------------------------------------------------------------------------

class XClicker:
    """Presses and releases mouse button 1 where the pointer is, through XTest on a display
    connection opened beforehand. The click has reached the X server once click() returns, a
    millisecond or so after it was called: a click tool's own start-up, tens of milliseconds
    on a loaded machine, does not blur the moment of the click."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                                    ctypes.c_int, ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(display.encode())
        check(self._display, f"cannot open the X display {display}")

    def click(self):
        self._xtst.XTestFakeButtonEvent(self._display, 1, 1, 0)
        self._xtst.XTestFakeButtonEvent(self._display, 1, 0, 0)
        self._x11.XSync(self._display, 0)

    def close(self):
        self._x11.XCloseDisplay(self._display)


class ListeningViewer:
    """The shipped viewer started with --listen under a private X server, connected."""

    def __init__(self, run, viewer_path, sound_env, extra_args=()):
        self.run = run
        self.xvfb = Xvfb(run.processes, run.workdir)
        # The sender pushes from 127.0.0.1, which must be the viewer's server.
        self.process, self.window = start_viewer(run, self.xvfb, viewer_path, "--listen",
                                                 "--server", "127.0.0.1", *extra_args,
                                                 env=dict(self.xvfb.env, **sound_env))
        self.xvfb.click(self.window, *BUTTON_CENTRE)

    def click_indicator(self):
        self.xvfb.click(self.window, *INDICATOR_CENTRE)

    def indicator_clicker(self):
        """An XClicker with the pointer over the sound indicator, for a click to be timed."""
        result = self.xvfb.run(["xdotool", "mousemove", "--window", self.window,
                                *map(str, INDICATOR_CENTRE)])
        check(result.returncode == 0, f"xdotool mousemove failed: {result.stderr}")
        return XClicker(self.xvfb.env["DISPLAY"])

    def message_boxes(self):
        return len(self.xvfb.message_boxes())


__all__ = ["Capture", "Encoder", "ListeningViewer", "Sender", "SoundServer", "TestFailure",
           "XClicker", "chirp", "correlation", "find", "frames_of", "jittered", "keeping_time",
           "loud_since", "quiet_windows", "tone", "wait_for"]
