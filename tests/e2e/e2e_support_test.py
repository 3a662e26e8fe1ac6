#!/usr/bin/python3
"""The end-to-end runner's own clean-up: a process a test left stopped still ends on SIGTERM,
namespaces are removed when setting them up fails half way, and no log stays open."""

import gc
import os
import shutil
import signal
import subprocess
import sys
import unittest
import warnings

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
import e2e_support  # noqa: E402
from e2e_support import NetworkPair, Processes, TestRun, Xvfb, stopped, wait_for  # noqa: E402


class Cleanup(unittest.TestCase):
    def test_a_stopped_process_ends_on_the_signal_it_is_sent(self):
        processes = Processes()
        sleeper = processes.start(["sleep", "60"])
        os.kill(sleeper.pid, signal.SIGSTOP)
        wait_for(lambda: stopped(sleeper.pid), 30, "sleep to stop")
        # Killed after the timeout instead, it would return -SIGKILL.
        self.assertEqual(processes.stop(sleeper, timeout=10), -signal.SIGTERM)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to create network namespaces")
    def test_namespaces_go_when_setting_them_up_fails_half_way(self):
        real_ip = e2e_support.ip

        def failing_ip(*args):
            if args[:2] == ("link", "add"):
                raise subprocess.CalledProcessError(2, ["ip", *args])
            real_ip(*args)

        e2e_support.ip = failing_ip
        names = []
        try:
            with self.assertRaises(subprocess.CalledProcessError):
                with TestRun("kestrovin-e2e-support-") as run:
                    tag = os.getpid() % 100000
                    names = [f"kv-srv-{tag}", f"kv-view-{tag}"]
                    NetworkPair(run)
        finally:
            e2e_support.ip = real_ip
        listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
        left = [name for name in names if name in listed.split()]
        self.assertEqual(left, [], "namespaces left behind")
        shutil.rmtree(run.workdir)  # kept for a look, as after any failure

    def test_the_x_servers_log_is_not_left_open(self):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", ResourceWarning)
            with TestRun("kestrovin-e2e-support-") as run:
                Xvfb(run.processes, run.workdir)
            gc.collect()
        unclosed = [str(w.message) for w in caught if issubclass(w.category, ResourceWarning)]
        self.assertEqual(unclosed, [])

if __name__ == "__main__":
    unittest.main()
