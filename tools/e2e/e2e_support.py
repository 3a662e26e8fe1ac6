"""Helpers for driving the shipped kestrovin viewer and the demo server as a user would:
a private Xvfb, the real window clicked with xdotool, screenshots, the recording file and the
demo server's record of what it sent. Needs Debian's /usr/bin/python3 with numpy."""

import argparse
import ctypes
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

WINDOW_TITLE = "Kestrovin"
BUTTON_CENTRE = (184, 663)  # Command1: left 152, top 651, 65 x 25 pixels
SERVER_NAME = "ruzarozevarev"
RECORDING = "Wav8kHz.wav"
MESSAGE_CAPTION = "KestrovinViewer"  # the caption of the viewer's message boxes and notices
FRAME_BYTES = 260  # an audio frame on the wire

# Map calibration (degree-minute corners) and the projection of the viewer.
MAP_WEST, MAP_NORTH, MAP_EAST, MAP_SOUTH = 436.938, 5333.251, 721.34, 5149.484
MAP_WIDTH, MAP_HEIGHT = 615, 641
PIXELS_PER_UNIT_X = 14.980002 / 15
PIXELS_PER_UNIT_Y = 14.98083 / 15
RING_RADIUS = 16  # map units; the state colour, pen 3 pixels wide
RIM_RADIUS = 18  # the black outer circle

STATE_COLOURS = {0: (0, 0, 0), 1: (0, 192, 39), 2: (0, 255, 127), 3: (255, 0, 0),
                 4: (40, 40, 255), 5: (255, 255, 255), 6: (255, 255, 255), 7: (255, 255, 255)}


SKIP = 77  # ctest's SKIP_RETURN_CODE for the e2e tests


def enter_network_namespace():
    """Re-runs the calling script in a new network namespace whose loopback is up, so that
    its traffic stays there and ports it binds cannot clash with anything else."""
    if os.environ.get("KESTROVIN_E2E_NETNS") != "1":
        unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
        env = dict(os.environ, KESTROVIN_E2E_NETNS="1")
        try:
            os.execvpe(unshare[0], unshare + [sys.executable] + sys.argv, env)
        except OSError as error:
            print(f"cannot enter a network namespace: {error}")
            sys.exit(SKIP)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def parse_arguments(parser=None, needed=("viewer", "demo")):
    """The programs' paths that CMake passes (--viewer, --demo), made absolute; the `needed`
    ones must be given. A script with options of its own passes its parser."""
    parser = parser or argparse.ArgumentParser()
    for name in ("viewer", "demo"):
        parser.add_argument(f"--{name}", required=name in needed)
    args = parser.parse_args()
    for name in ("viewer", "demo"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def need_root():
    """Ends the test as skipped unless it may create network namespaces."""
    if os.geteuid() != 0:
        print("needs root to create network namespaces")
        sys.exit(SKIP)


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition() until it returns something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Processes:
    """Starts processes and ends exactly those, by PID, in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.started.append(process)
        return process

    def stop(self, process, sig=signal.SIGTERM, timeout=20):
        if process.poll() is None:
            # A process a test stopped (SIGSTOP) would not act on sig until it runs again.
            process.send_signal(signal.SIGCONT)
            process.send_signal(sig)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        return process.returncode

    def stop_all(self):
        for process in reversed(self.started):
            self.stop(process)


class TestRun:
    """One test's working folder and processes, used as `with run:` around the test's body.

    The processes it started and the closers given to on_exit always run at the end. A passing
    body leaves exit_code 0 and removes the folder; a TestFailure is printed, keeps the folder
    for a look and leaves exit_code 1."""

    def __init__(self, prefix):
        self.workdir = tempfile.mkdtemp(prefix=prefix)
        self.processes = Processes()
        self.exit_code = 1
        self._closers = []

    def on_exit(self, close):
        self._closers.append(close)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.processes.stop_all()
        for close in reversed(self._closers):
            close()
        if kind is None:
            shutil.rmtree(self.workdir)
            self.exit_code = 0
            return False
        if issubclass(kind, TestFailure):
            print(f"FAILED: {value}\nfiles kept in {self.workdir}")
            return True
        return False


class Xvfb:
    """A private X server on a free display number.

    The number is chosen here, not with -displayfd: that picks a display by trying to bind its
    socket, which cannot see a server in another network namespace, and two such servers then
    replace each other's socket file. With an explicit number, Xvfb takes the display's lock
    file before anything else, so the loser of a race exits and the next number is tried."""

    FIRST_DISPLAY = 200

    def __init__(self, processes, workdir):
        runtime = os.path.join(workdir, "xdg-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # Xvfb writes to its own copy of the log's descriptor; ours is closed on the way out.
        with open(os.path.join(workdir, "xvfb.log"), "w") as log:
            self._start(processes, log)
        # The run's own settings and data folders: no run reads the machine's or another run's.
        config, data = os.path.join(workdir, "xdg-config"), os.path.join(workdir, "xdg-data")
        os.makedirs(config, exist_ok=True)
        os.makedirs(data, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=f":{self.number}", XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=config, XDG_DATA_HOME=data)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        wait_for(lambda: self.run(["xdpyinfo"]).returncode == 0, 30, "the X server to answer")

    def _start(self, processes, log):
        offset = os.getpid() % 100
        for i in range(200):
            number = self.FIRST_DISPLAY + (offset + i) % 200
            if os.path.exists(f"/tmp/.X{number}-lock") or \
                    os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            # -noreset: by default the server resets when its last client leaves, and a client
            # that connects during the reset (the viewer, just after the probe below) is refused.
            process = processes.start(["Xvfb", f":{number}", "-screen", "0", "1024x768x24",
                                       "-nolisten", "tcp", "-noreset"], stdout=log, stderr=log)
            wait_for(lambda: process.poll() is not None or
                     os.path.exists(f"/tmp/.X11-unix/X{number}"), 30, "Xvfb to start")
            # The socket may be another server's that won the race for this number: the
            # display is ours only if the lock file names our server.
            if process.poll() is None and self._lock_owner(number) == process.pid:
                self.process, self.number = process, number
                return
            processes.stop(process)
        raise TestFailure("no free X display for Xvfb")

    @staticmethod
    def _lock_owner(number):
        try:
            with open(f"/tmp/.X{number}-lock") as lock:
                return int(lock.read().strip())
        except (OSError, ValueError):
            return None

    def run(self, argv, timeout=30):
        try:
            return subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{argv[0]} did not answer within {timeout} s")

    def window(self, title=WINDOW_TITLE):
        found = self.run(["xdotool", "search", "--name", f"^{title}$"]).stdout.split()
        return found[0] if found else None

    def wait_window(self, viewer, timeout=60):
        """The viewer's window id; fails at once if the viewer exits before showing it."""
        def shown():
            if viewer.poll() is not None:
                raise TestFailure(f"the viewer exited with status {viewer.returncode} before "
                                  "its window appeared")
            return self.window()
        return wait_for(shown, timeout, f"the '{WINDOW_TITLE}' window")

    def message_boxes(self):
        """The message boxes and notices the viewer shows."""
        return self.run(["xdotool", "search", "--onlyvisible", "--name",
                         f"^{MESSAGE_CAPTION}$"]).stdout.split()

    def click(self, window, x, y):
        result = self.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                           "click", "1"])
        check(result.returncode == 0, f"xdotool click failed: {result.stderr}")

    def screenshot(self, path):
        """Writes a PNG of the whole screen and returns it as an H x W x 3 uint8 array."""
        result = self.run(["import", "-window", "root", path])
        check(result.returncode == 0, f"screenshot failed: {result.stderr}")
        return read_png(path)


def open_log(run, name):
    """A log file in the run's folder, closed at the end of the run."""
    log = open(os.path.join(run.workdir, name), "w")
    run.on_exit(log.close)
    return log


def log_text(run, name):
    with open(os.path.join(run.workdir, name)) as log:
        return log.read()


def start_viewer(run, xvfb, viewer, *args, prefix=(), cwd=None, env=None, log="viewer.log"):
    """Starts the viewer (after `prefix`, such as a namespace's `ip netns exec`) on the X server,
    in `cwd` (the run's folder by default), its output in `log`, and waits for its window.
    Returns the process and the window."""
    process = run.processes.start([*prefix, viewer, *args], cwd=cwd or run.workdir,
                                  env=env or xvfb.env, stdout=open_log(run, log),
                                  stderr=subprocess.STDOUT)
    return process, xvfb.wait_window(process)


def start_demo(run, demo, *args, prefix=(), log="demo.log"):
    """Starts the demo server (after `prefix`), its output in `log`. In answer-polls mode it
    returns once the server listens."""
    process = run.processes.start([*prefix, demo, *args], stdout=open_log(run, log),
                                  stderr=subprocess.STDOUT)
    if "--answer-polls" in args:
        wait_for(lambda: "answering polls" in log_text(run, log), 30,
                 "the demo server to listen")
    return process


def wait_until_steady(measure, pause, timeout, what):
    """Waits until measure() gives the same value twice, `pause` seconds apart."""
    def steady():
        before = measure()
        time.sleep(pause)
        return before == measure()
    wait_for(steady, timeout, what, interval=0)


def read_png(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                          text=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(height, width, 3)


def read_record(path):
    """The demo server's JSON lines; a line still being written is left out.

    The file is read in one go and split here: iterating over a file that grows meanwhile
    would return the rest of a half-written line as a line of its own."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode()
    except FileNotFoundError:
        return []
    complete = text[:text.rfind("\n") + 1]
    return [json.loads(line) for line in complete.splitlines()]


def stopped(pid):
    """True once the process is in the stopped state (SIGSTOP is delivered asynchronously)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "T"
    except OSError:
        return False


class NetworkPair:
    """Two namespaces, "server" and "viewer", on a /30 of their own, joined by a veth pair; the
    viewer's /etc/hosts names the server's address as SERVER_NAME. Everything is removed at
    the end of the TestRun, also when setting up fails half way."""

    def __init__(self, run=None):
        """Without a run, the caller removes the pair with close()."""
        tag = f"{os.getpid() % 100000}"
        self.server, self.viewer = f"kv-srv-{tag}", f"kv-view-{tag}"
        self.server_dev, self.viewer_dev = f"kvs{tag}", f"kvv{tag}"
        subnet = 10 + os.getpid() % 200
        self.server_ip, self.viewer_ip = f"10.213.{subnet}.1", f"10.213.{subnet}.2"
        self.other_ip = f"10.213.{subnet}.5"  # see add_other_host()
        self.hosts_dir = f"/etc/netns/{self.viewer}"
        self.created = []
        if run is not None:
            run.on_exit(self.close)  # before anything exists to be removed
        for ns in (self.server, self.viewer):
            ip("netns", "add", ns)
            self.created.append(ns)
        ip("link", "add", f"kvs{tag}", "netns", self.server, "type", "veth", "peer", "name",
           f"kvv{tag}", "netns", self.viewer)
        for ns, dev, address in ((self.server, f"kvs{tag}", self.server_ip),
                                 (self.viewer, f"kvv{tag}", self.viewer_ip)):
            ip("-n", ns, "addr", "add", f"{address}/30", "dev", dev)
            ip("-n", ns, "link", "set", dev, "up")
            ip("-n", ns, "link", "set", "lo", "up")
        # `ip netns exec` mounts this over /etc/hosts: the server's name never reaches DNS.
        os.makedirs(self.hosts_dir, exist_ok=True)
        with open(os.path.join(self.hosts_dir, "hosts"), "w") as hosts:
            hosts.write(f"127.0.0.1 localhost\n{self.server_ip} {SERVER_NAME}\n")

    def exec_in(self, ns):
        return ["ip", "netns", "exec", ns]

    def add_other_host(self):
        """Gives the server's namespace a second address, other_ip, that the viewer can
        receive from: another host on the server's side, which is not the server."""
        ip("-n", self.server, "addr", "add", f"{self.other_ip}/32", "dev", self.server_dev)
        ip("-n", self.viewer, "route", "add", f"{self.other_ip}/32", "dev", self.viewer_dev)
        return self.other_ip

    def udp_socket_in(self, ns, address, port):
        """A non-blocking UDP socket bound to address:port inside namespace ns, for this
        process to use (a socket stays in the namespace it was made in)."""
        libc = ctypes.CDLL(None, use_errno=True)
        clone_newnet = 0x40000000
        own = os.open("/proc/self/ns/net", os.O_RDONLY)
        target = os.open(f"/var/run/netns/{ns}", os.O_RDONLY)
        try:
            if libc.setns(target, clone_newnet) != 0:
                raise OSError(ctypes.get_errno(), f"setns into {ns}")
            try:
                sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            finally:
                if libc.setns(own, clone_newnet) != 0:
                    raise OSError(ctypes.get_errno(), "setns back")
        finally:
            os.close(own)
            os.close(target)
        sock.bind((address, port))
        sock.setblocking(False)
        return sock

    def close(self):
        shutil.rmtree(self.hosts_dir, ignore_errors=True)
        for ns in self.created:
            subprocess.run(["ip", "netns", "del", ns])
        self.created = []


def audio_lines(record):
    return [line for line in record if line["kind"] == "audio"]


class AudioDump:
    """The demo server's --audio-dump: every audio frame it sent, in order, as sent."""

    def __init__(self, path):
        self.path = path

    def count(self):
        return file_size(self.path) // FRAME_BYTES

    def frame(self, index):
        with open(self.path, "rb") as dump:
            dump.seek(index * FRAME_BYTES)
            return dump.read(FRAME_BYTES)

    def decoded(self, index):
        """The 400 samples the viewer records for sent frame `index`."""
        return decode_frame(self.frame(index))


def sent_to_viewer(record, viewer_ip, port=None):
    """The demo record's data lines (not port messages) sent to the viewer's address."""
    prefix = f"{viewer_ip}:" if port is None else f"{viewer_ip}:{port}"
    return [line for line in record if line["kind"] != "port"
            and any(to.startswith(prefix) for to in line["to"])]


def ip(*args):
    subprocess.run(["ip", *args], check=True)


def file_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


# --- Audio -----------------------------------------------------------------------------------

STEP_TABLE = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50,
              55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279,
              307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282,
              1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
              5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818,
              18500, 20350, 22385, 24623, 27086, 29794, 32767]
INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8]


def decode_block(block):
    """250 samples of one 128-byte block; None for a bad header."""
    if block[1] >= 128 or block[2] > 88:
        return None
    predictor = block[0] | block[1] << 8
    index = block[2]
    samples = []
    for n in range(250):
        byte = block[3 + n // 2]
        code = byte & 15 if n % 2 == 0 else byte >> 4
        predictor, index = decode_step(predictor, index, code)
        samples.append(predictor - 16384)
    return samples


def decode_step(predictor, index, code):
    """The predictor and step index after one 4-bit code."""
    step = STEP_TABLE[index]
    diff = step >> 3
    if code & 4:
        diff += step
    if code & 2:
        diff += step >> 1
    if code & 1:
        diff += step >> 2
    predictor = max(0, predictor - diff) if code & 8 else min(32767, predictor + diff)
    return predictor, min(88, max(0, index + INDEX_TABLE[code]))


def resample_10k_to_8k(samples):
    out = []
    for g in range(0, len(samples), 5):
        s0, s1, s2, s3, s4 = samples[g:g + 5]
        # round() in Python rounds exact halves to even, as the viewer does.
        out += [s0, round(0.75 * s1 + 0.25 * s2), round(0.5 * s2 + 0.5 * s3),
                round(0.25 * s3 + 0.75 * s4)]
    return out


def decode_frame(frame):
    """The 400 samples at 8 kHz the viewer records for a 260-byte audio frame, or None."""
    a = decode_block(frame[4:132])
    b = decode_block(frame[132:260])
    if a is None or b is None:
        return None
    return resample_10k_to_8k(a + b)


def read_wav(path):
    """Checks the recording's header against its length and returns its samples."""
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) >= 44, f"{path} has {len(data)} bytes, less than a header")
    riff, riff_size, wave, fmt, fmt_size, tag, channels, rate, byte_rate, align, bits, \
        data_tag, data_size = struct.unpack("<4sI4s4sIHHIIHH4sI", data[:44])
    check(riff == b"RIFF" and wave == b"WAVE" and fmt == b"fmt " and data_tag == b"data",
          f"{path}: not a RIFF/WAVE file with fmt and data chunks")
    check((fmt_size, tag, channels, rate, byte_rate, align, bits) == (16, 1, 1, 8000, 16000, 2, 16),
          f"{path}: format is not 16-bit mono PCM at 8000 Hz")
    check(data_size == len(data) - 44, f"{path}: data size {data_size}, file {len(data)} bytes")
    check(riff_size == len(data) - 8, f"{path}: RIFF size {riff_size}, file {len(data)} bytes")
    return np.frombuffer(data[44:], dtype="<i2")


def match_recording(samples, audio_lines):
    """Finds the run of consecutive audio frames whose decodes make up the recording exactly.
    Returns (first, count) as indices into audio_lines; fails if there is none."""
    check(len(samples) % 400 == 0, f"recording holds {len(samples)} samples, not whole frames")
    count = len(samples) // 400
    check(count > 0, "the recording holds no audio")
    decodes = [decode_frame(bytes.fromhex(line["hex"])) for line in audio_lines]
    head = list(samples[:400])
    starts = [i for i, d in enumerate(decodes) if d == head]
    check(starts, "the recording's first frame is none of the frames the demo sent")
    for first in starts:
        if first + count > len(decodes):
            continue
        expected = np.array([s for d in decodes[first:first + count] for s in d], dtype=np.int64)
        if np.array_equal(expected, samples.astype(np.int64)):
            return first, count
    raise TestFailure("the recording differs from the decoded audio frames the demo sent")


# --- Map ---------------------------------------------------------------------------------------

def degree_minutes_to_hundredths(value):
    rounded = round(value)  # halves to even
    degrees = int(rounded / 100)  # truncation toward zero
    return degrees * 100 + (value - degrees * 100) / 0.6


def project(lat, lon):
    """Map units of a position in decimal degrees (the demo's recorded lat/lon)."""
    west = degree_minutes_to_hundredths(MAP_WEST)
    north = degree_minutes_to_hundredths(MAP_NORTH)
    east = degree_minutes_to_hundredths(MAP_EAST)
    south = degree_minutes_to_hundredths(MAP_SOUTH)
    x = (lon * 100 - west) / ((east - west) / MAP_WIDTH)
    y = (lat * 100 - north) / ((south - north) / MAP_HEIGHT)
    return x, y


def find_map_origin(shot, map_png, search=8):
    """The screen offset of the map image's top-left pixel: where the screenshot agrees best
    with the map image (markers cover only a small part of it)."""
    image = read_png(map_png).astype(np.int16)
    h, w = image.shape[:2]
    best = None
    for dy in range(search):
        for dx in range(search):
            region = shot[dy:dy + h, dx:dx + w].astype(np.int16)
            if region.shape != image.shape:
                continue
            score = np.mean(np.all(np.abs(region - image) <= 8, axis=2))
            if best is None or score > best[0]:
                best = (score, dx, dy)
    check(best and best[0] > 0.8, f"the map image is not on screen (best match {best})")
    return best[1], best[2]


def check_rings(shot, origin, markers, tolerance=12):
    """markers: {unit: ((x, y) in map units, set of acceptable state values)}. Samples each
    ring where no marker of a higher unit index (drawn later, on top) can cover it, and checks
    that it shows one of the acceptable state colours. Returns the units it could check."""
    checked = []
    # Screen pixel (i, j) covers [i, i + 1) x [j, j + 1): a point drawn at (x, y) lies in the
    # pixel whose centre is (x - 0.5, y - 0.5) in pixel-index terms.
    centres = {u: (origin[0] + x * PIXELS_PER_UNIT_X - 0.5, origin[1] + y * PIXELS_PER_UNIT_Y - 0.5)
               for u, ((x, y), _) in markers.items()}
    for unit, (_, states) in sorted(markers.items()):
        cx, cy = centres[unit]
        colours = [np.array(STATE_COLOURS[s]) for s in states]
        samples = []
        for angle in np.arange(0, 360, 15):
            px = cx + RING_RADIUS * PIXELS_PER_UNIT_X * np.cos(np.radians(angle))
            py = cy + RING_RADIUS * PIXELS_PER_UNIT_Y * np.sin(np.radians(angle))
            covered = any(other > unit and np.hypot(px - ox, py - oy) < RIM_RADIUS + 4
                          for other, (ox, oy) in centres.items())
            col, row = int(round(px)), int(round(py))
            if covered or not (0 <= row < shot.shape[0] and 0 <= col < shot.shape[1]):
                continue
            samples.append(shot[row, col].astype(int))
        if len(samples) < 6:
            continue
        good = sum(any(np.all(np.abs(s - c) <= tolerance) for c in colours) for s in samples)
        check(good >= 0.9 * len(samples),
              f"unit {unit} at ({cx:.1f}, {cy:.1f}): {good} of {len(samples)} ring pixels show "
              f"a colour of states {sorted(states)}; seen {[tuple(s) for s in samples[:6]]}")
        checked.append(unit)
    return checked


def final_states(lines):
    """The state of each unit after the given record lines (audio and state frames)."""
    states = {}
    for line in lines:
        if line["kind"] in ("audio", "state"):
            for k, s in enumerate(line["states"]):
                states[8 * line["group"] + k] = s
    return states
