#!/usr/bin/python3
"""Where the shipped viewer records. Started the way the desktop entry starts it (its Exec
line), from a folder of the launcher's choosing, it records into the "Kestrovin" folder of the
user's music folder (XDG_MUSIC_DIR), making that folder. Started from a terminal without
--recordings, it records into the folder it was started in. Each run has its own home and XDG
folders."""

import os
import shlex
import sys

sys.path.insert(0, os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "tools", "e2e"))
from e2e_support import (RECORDING, TestRun, Xvfb, check, enter_network_namespace,  # noqa: E402
                         parse_arguments, read_wav, start_viewer, wait_for)

DESKTOP_ENTRY = os.path.join(os.environ["KESTROVIN_SOURCE_DIR"], "packaging",
                             "org.kestrovin.viewer.desktop")


def desktop_command(viewer):
    """The desktop entry's Exec line, with the installed program's name replaced by `viewer`."""
    with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
        fields = dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)
    argv = shlex.split(fields["Exec"])
    check(argv[0] == "kestrovin", f"the desktop entry runs {argv[0]}")
    check(not any(arg.startswith("%") for arg in argv), f"field codes in Exec: {argv}")
    return [viewer] + argv[1:]


def main():
    args = parse_arguments(needed=("viewer",))
    enter_network_namespace()

    run = TestRun("kestrovin-e2e-desktop-")
    workdir, processes = run.workdir, run.processes
    home = os.path.join(workdir, "home")
    config = os.path.join(workdir, "config")
    launcher = os.path.join(workdir, "launcher")  # where the menu happens to start programs
    for folder in (home, config, launcher, os.path.join(workdir, "data")):
        os.makedirs(folder)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_MUSIC_DIR="$HOME/Sounds"\n')
    music = os.path.join(home, "Sounds", "Kestrovin")
    with run:
        xvfb = Xvfb(processes, workdir)
        env = dict(xvfb.env, HOME=home, XDG_CONFIG_HOME=config,
                   XDG_DATA_HOME=os.path.join(workdir, "data"))

        menu_start, _ = start_viewer(run, xvfb, *desktop_command(args.viewer), cwd=launcher,
                                     env=env, log="menu.log")
        wait_for(lambda: os.path.exists(os.path.join(music, RECORDING)), 30,
                 f"the recording in {music}")
        check(not os.path.exists(os.path.join(launcher, RECORDING)),
              "the menu start recorded into the launcher's folder")
        check(not xvfb.message_boxes(), "the menu start showed a message")
        check(processes.stop(menu_start) == 0, "the viewer did not end cleanly")
        check(len(read_wav(os.path.join(music, RECORDING))) == 0, "the recording is not empty")
        menu_files = sorted(os.listdir(music))

        terminal_start, _ = start_viewer(run, xvfb, args.viewer, cwd=launcher, env=env,
                                         log="terminal.log")
        wait_for(lambda: os.path.exists(os.path.join(launcher, RECORDING)), 30,
                 "the recording in the folder the viewer was started in")
        check(processes.stop(terminal_start) == 0, "the viewer did not end cleanly")
        check(RECORDING in menu_files, f"the menu's folder holds {menu_files}")
        check(sorted(os.listdir(music)) == menu_files,
              f"the terminal start touched the menu's folder: {os.listdir(music)}")
        print(f"menu start recorded into {music}, terminal start into {launcher}")
    return run.exit_code


if __name__ == "__main__":
    sys.exit(main())
