#!/usr/bin/python3
"""The real window under a private X server carries the application icon at every committed
size, and a window class that the desktop entry names, so that a desktop shows the window
with the menu entry's icon."""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import TestRun, Xvfb, check, enter_network_namespace  # noqa: E402

APP_ID = "org.kestrovin.viewer"
ICON_SIZES = {48, 128, 256}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    args = parser.parse_args()
    args.viewer = os.path.abspath(args.viewer)
    enter_network_namespace()

    desktop = os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "packaging", f"{APP_ID}.desktop")
    with open(desktop, encoding="utf-8") as entry:
        fields = dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)

    run = TestRun("kestrovin-window-icon-")
    with run:
        xvfb = Xvfb(run.processes, run.workdir)
        viewer = run.processes.start([args.viewer], cwd=run.workdir, env=xvfb.env)
        window = xvfb.wait_window(viewer)

        # xprop draws each size of the icon under a header "Icon (W x H):"; -len keeps it
        # from cutting the property short.
        icon = xvfb.run(["xprop", "-len", "1000000", "-id", window, "_NET_WM_ICON"]).stdout
        headers = re.findall(r"Icon \((\d+) x (\d+)\)", icon)
        check(all(w == h for w, h in headers), f"icons of {headers}")
        sizes = {int(w) for w, _ in headers}
        check(sizes == ICON_SIZES, f"the window's icon has sizes {sorted(sizes)}")

        wm_class = xvfb.run(["xprop", "-id", window, "WM_CLASS"]).stdout
        classes = re.findall(r'"([^"]*)"', wm_class)
        check(len(classes) == 2 and classes[1] == fields.get("StartupWMClass"),
              f"window class {classes}, desktop entry StartupWMClass={fields.get('StartupWMClass')}")
        print(f"icon sizes {sorted(sizes)}, window class {classes[1]}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
