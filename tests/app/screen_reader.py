#!/usr/bin/python3
"""Reads justkeys as a screen reader does, over the accessibility bus (AT-SPI).

Run with the executable as its argument; runs itself again in a D-Bus session and a runtime
folder of its own, starts its own X server (Xvfb) and the instrument on the null output. Finds the Record tab's two boxes by the labels they are
labelled by, then starts the sound with F5, goes to the base frequency with Ctrl+Tab, types a
text that is no number and waits for the status message that refuses it to be announced, as a
change of the status label's accessible name. Exits 0 when all holds, else says what failed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

LABELS = {"File type": "Recording file type", "Samples": "Recording sample format"}
REFUSED = "Status: Base frequency kept at 22 Hz: \u201c1e\u201d is not a number it can be"


def fail(message):
    raise SystemExit("screen_reader: " + message)


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as displays:
        number = displays.readline().strip()  # written once the server is ready
    if not number:
        fail("Xvfb did not start")
    return server, ":" + number


def find_application(name):
    # The application registers itself once its window is up: asked again until then.
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                return application
        time.sleep(0.1)
    fail(f"no application {name!r} on the accessibility bus")


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from descendants(child)


def related(node, relation_type):
    return [relation.getTarget(i) for relation in node.getRelationSet()
            if relation.getRelationType() == relation_type
            for i in range(relation.getNTargets())]


def check_record_boxes(application):
    labels = {node.name: node for node in descendants(application)
              if node.getRole() == pyatspi.ROLE_LABEL and node.name in LABELS}
    for text, box_name in LABELS.items():
        label = labels.get(text)
        if label is None:
            fail(f"no label {text!r}")
        boxes = related(label, pyatspi.RELATION_LABEL_FOR)
        if len(boxes) != 1 or boxes[0].getRole() != pyatspi.ROLE_COMBO_BOX:
            fail(f"the label {text!r} labels {[box.getRoleName() for box in boxes]}")
        if [node.name for node in related(boxes[0], pyatspi.RELATION_LABELLED_BY)] != [text]:
            fail(f"the box labelled {text!r} does not say so")


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, capture_output=True)


def wait_for_announcement(window):
    heard = []
    loop = GLib.MainLoop()

    def on_name(event):
        heard.append(event.source.name)
        if heard[-1] == REFUSED:
            loop.quit()

    def type_refused_number():
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "F5")
        xdotool("key", "--clearmodifiers", "ctrl+Tab", "ctrl+Tab")
        xdotool("type", "1e")
        xdotool("key", "Return")
        return False

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    GLib.idle_add(type_refused_number)
    # Only so that a failure says what was heard rather than hanging the suite.
    GLib.timeout_add_seconds(120, loop.quit)
    loop.run()
    if REFUSED not in heard:
        fail(f"the message was not announced; heard {heard}")


def in_session_of_its_own():
    # The accessibility bus's socket lies in XDG_RUNTIME_DIR, else in ~/.cache: two runs at once
    # (two checkouts, or the suite repeated in parallel) would take each other's bus.
    runtime = tempfile.mkdtemp(prefix="justkeys_screen_reader_run")
    environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=runtime,
                       JUSTKEYS_SCREEN_READER_SESSION=runtime)
    try:
        return subprocess.run(["dbus-run-session", "--", sys.executable, *sys.argv],
                              env=environment).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    if "JUSTKEYS_SCREEN_READER_SESSION" not in os.environ:
        return in_session_of_its_own()
    executable = sys.argv[1]
    server, display = start_display()
    home = tempfile.TemporaryDirectory(prefix="justkeys_screen_reader")
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", JUSTKEYS_AUDIO="null",
                       HOME=home.name, XDG_CONFIG_HOME=os.path.join(home.name, "config"),
                       XDG_DATA_HOME=os.path.join(home.name, "data"))
    os.environ["DISPLAY"] = display
    instrument = subprocess.Popen([executable], env=environment, stderr=subprocess.DEVNULL)
    try:
        application = find_application("justkeys")
        check_record_boxes(application)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^justkeys"], check=True, capture_output=True, text=True)
        wait_for_announcement(found.stdout.split()[0])
        print("screen_reader: the boxes are labelled and the message was announced")
        return 0
    finally:
        instrument.kill()
        instrument.wait()
        server.kill()
        server.wait()
        home.cleanup()


if __name__ == "__main__":
    sys.exit(main())
