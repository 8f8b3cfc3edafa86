#!/usr/bin/python3
"""Plays justkeys from outside as a user would, for the whole-process test.

Run under dbus-run-session on an X display. Starts the executable, finds its controls on the
accessibility bus, presses Start with its shortcut and then clicks row 3's last key with the
pointer, both through the X server. Talks with the test one line at a time, its own lines prefixed
"press_keys: ": it prints "started", waits for "press", prints "pressed", waits for "type",
types Q on a US layout and Z on a French one (the keys beside each other on row 2), prints
"typed", waits for "hold", holds E down for two seconds under a fast key repeat, with every
core kept busy, and prints
"held", waits for "quit", quits the instrument with Ctrl+Q and prints "exit CODE".
"""
import os
import subprocess
import sys
import time

import pyatspi


def say(line):
    sys.stdout.write("press_keys: " + line + "\n")
    sys.stdout.flush()


def expect(word):
    line = sys.stdin.readline().strip()
    if line != word:
        raise SystemExit(f"expected {word!r} from the test, got {line!r}")


def find_application(name, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                return application
        time.sleep(0.1)
    raise SystemExit(f"no application {name!r} on the accessibility bus")


def find_control(node, name):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if child.name == name:
            return child
        found = find_control(child, name)
        if found is not None:
            return found
    return None


def centre(control):
    extents = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def main():
    executable, log_path = sys.argv[1], sys.argv[2]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    with open(log_path, "w") as log:
        instrument = subprocess.Popen([executable], env=environment, stderr=log)
        try:
            application = find_application("justkeys", 30)
            key = None
            deadline = time.monotonic() + 10
            while key is None and time.monotonic() < deadline:
                key = find_control(application, "Row 3 key 10")
                time.sleep(0.1)
            if key is None:
                raise SystemExit("no control 'Row 3 key 10'")
            window = xdotool("search", "--sync", "--onlyvisible", "--name", "^justkeys").split()[0]
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--clearmodifiers", "F5")
            say("started")

            expect("press")
            x, y = centre(key)
            xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
            say("pressed")

            expect("type")
            xdotool("key", "--clearmodifiers", "q")
            subprocess.run(["setxkbmap", "fr"], check=True)
            xdotool("key", "--clearmodifiers", "z")
            subprocess.run(["setxkbmap", "us"], check=True)
            say("typed")

            expect("hold")
            # X repeats a held key 50 times a second after 200 ms: some 90 repeats in the hold.
            subprocess.run(["xset", "r", "rate", "200", "50"], check=True)
            # Every core kept busy meanwhile, so that the repeats' presses come late.
            busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
                    for _ in range(os.cpu_count() or 2)]
            try:
                xdotool("keydown", "--clearmodifiers", "e")
                time.sleep(2)
                xdotool("keyup", "--clearmodifiers", "e")
            finally:
                for process in busy:
                    process.kill()
                    process.wait()
            say("held")

            expect("quit")
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--clearmodifiers", "ctrl+q")
            code = instrument.wait(timeout=20)
            say(f"exit {code}")
            return 0 if code == 0 else 1
        finally:
            if instrument.poll() is None:
                instrument.kill()
                instrument.wait()


if __name__ == "__main__":
    sys.exit(main())
