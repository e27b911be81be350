#!/usr/bin/env python3
"""KVT through an accessibility client, as a screen reader or an automation tool sees it.

Starts Xvfb and a private D-Bus session with the accessibility bus, runs the real KVT on a copy
of the examples with Qt's accessibility bridge on, and checks through AT-SPI that the main
window, every page (by title), every item (by full name, with its current value) and the
History rows can be found, and that toolbar buttons and menu entries can be triggered.

Usage: accessibility_test.py <KVT executable> <examples folder>
Exit code 77 (skipped) only when no accessibility bus can be started.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def reexec_where_needed():
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        # pyatspi comes with the system's Python; another python3 may come first in PATH.
        if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        print("FAILED: python3-pyatspi is not installed (scripts/install-deps.sh installs it)")
        sys.exit(1)
    if os.environ.get("KVT_A11Y_SESSION") != "1":
        if shutil.which("dbus-run-session") is None:
            skip("dbus-run-session is missing: no D-Bus session for the accessibility bus")
        os.environ["KVT_A11Y_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)


def accessibility_bus_available():
    if shutil.which("gdbus") is None:
        return True  # pyatspi will tell
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                             "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                            capture_output=True, text=True, timeout=20)
    return result.returncode == 0 and "unix:" in result.stdout


def start_xvfb():
    if shutil.which("Xvfb") is None:
        skip("Xvfb is missing")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        xvfb.kill()
        skip("Xvfb did not start")
    return xvfb, ":" + display


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def find_application(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "KVT":
            return app
    return None


def find_items(pyatspi, names):
    """KVT's application and main window on the bus, and its text items of those full names."""
    app = wait_for(lambda: find_application(pyatspi), 30, "KVT on the accessibility bus")
    frame = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "frame" and n.name == "KVT"),
                                  None), 15, "the main window")
    by_name = {}
    for node in walk(frame):
        if node.name in names and node.getRoleName() == "text":
            by_name.setdefault(node.name, node)
    missing = sorted(set(names) - set(by_name))
    if missing:
        raise AssertionError("items not found by full name: " + ", ".join(missing))
    return app, frame, by_name


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("press", "click", "activate", "Press", "SetFocus", "toggle"):
            action.doAction(index)
            return
    action.doAction(0)


def expected_names(definition):
    with open(definition, encoding="utf-8") as handle:
        xml = handle.read()
    titles = re.findall(r'<Page\s+title="([^"]+)"', xml)
    names = set()
    # Vector elements are named "<id>[<index>]"; the first element stands for its vector.
    for vector in re.finditer(r"<(?:Gui)?Vector\b[^>]*>(.*?)</(?:Gui)?Vector>", xml, re.S):
        for item in re.findall(r'item_id="([^"]+)"', vector.group(1)):
            names.add(item + "[0]")
    without_vectors = re.sub(r"<(?:Gui)?Vector\b.*?</(?:Gui)?Vector>", "", xml, flags=re.S)
    for tag, item in re.findall(r'<(TextItem|CheckItem)\b[^>]*?item_id="([^"]+)"', without_vectors):
        names.add(item)
    return titles, names


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    reexec_where_needed()
    import pyatspi

    kvt_program, examples = sys.argv[1], sys.argv[2]
    if not accessibility_bus_available():
        skip("the accessibility bus (org.a11y.Bus, at-spi2-core) could not be started")
    xvfb, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="kvt-a11y-")
    kvt = None
    failures = []
    try:
        for name in os.listdir(examples):
            if os.path.isfile(os.path.join(examples, name)):
                shutil.copy(os.path.join(examples, name), work)
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           XDG_CONFIG_HOME=os.path.join(work, "config"))
        kvt = subprocess.Popen([kvt_program], cwd=work, env=environment)
        app = wait_for(lambda: find_application(pyatspi), 30, "KVT on the accessibility bus")

        frame = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "frame" and n.name == "KVT"), None),
                         15, "the main window")
        titles, item_names = expected_names(os.path.join(work, "KVTGuiDefinition.xml"))
        assert titles, "the example definition has no pages"

        nodes = list(walk(frame))
        frames = {n.name for n in nodes if n.getRoleName() == "internal frame" or n.getRoleName() == "frame"}
        tabs = {n.name for n in nodes if n.getRoleName() == "page tab"}
        for title in titles + ["History"]:
            if title not in frames:
                failures.append("no window titled " + title)
            if title not in tabs:
                failures.append("no tab titled " + title)

        by_name = {}
        for node in nodes:
            by_name.setdefault(node.name, node)
        missing = sorted(name for name in item_names if name not in by_name)
        if missing:
            failures.append("items not found by full name: " + ", ".join(missing))
        text_items = [by_name[name] for name in sorted(item_names) if name in by_name and by_name[name].getRoleName() == "text"]
        assert text_items, "no text items found"
        first_values = {}
        for item in text_items:
            first_values[item.name] = text_of(item)
        # Values arrive every 500 ms: within a few seconds every shown value has changed.
        time.sleep(3)
        unchanged = [item.name for item in text_items if text_of(item) == first_values[item.name]]
        if len(unchanged) > len(text_items) // 10:
            failures.append("values that did not change: " + ", ".join(unchanged))
        empty = [item.name for item in text_items if not text_of(item)]
        if empty:
            failures.append("items without a value: " + ", ".join(empty))
        print("checked %d pages and %d items (%d text items with values)" % (len(titles), len(item_names), len(text_items)))

        history = next((n for n in walk(frame) if n.getRoleName() == "list" and n.name == "History"), None)
        if history is None:
            failures.append("no History list")
        else:
            rows = [history.getChildAtIndex(i).name for i in range(history.childCount)]
            if not any(row.endswith("Start Logger") for row in rows):
                failures.append("no History row 'Start Logger' among: %r" % rows[:5])
            if not any("BackendSimulation::initialize()" in row for row in rows):
                failures.append("no History row for the backend start")

        # The toolbar's About button opens the About box; its OK button closes it.
        about_button = next((n for n in walk(frame) if n.getRoleName() == "push button" and n.name.startswith("About")), None)
        assert about_button is not None, "no About button on the toolbar"
        press(about_button)
        dialog = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "dialog" and n.name == "About KVT"), None),
                          10, "the About box")
        if not any(n.name == "KVT Version 1.8.2" for n in walk(dialog)):
            failures.append("the About box does not show KVT Version 1.8.2")
        press(next(n for n in walk(dialog) if n.getRoleName() == "push button" and n.name == "OK"))
        wait_for(lambda: not any(n.getRoleName() == "dialog" and n.name == "About KVT" for n in walk(app)), 10,
                 "the About box to close")

        # File > Exit closes the program through its two-phase close.
        exit_item = next((n for n in walk(frame) if n.getRoleName() == "menu item" and n.name == "Exit"), None)
        assert exit_item is not None, "no Exit menu entry"
        press(exit_item)
        code = kvt.wait(timeout=10)
        kvt = None
        if code != 0:
            failures.append("KVT ended with exit code %d after File > Exit" % code)
    except AssertionError as error:
        failures.append(str(error))
    finally:
        if kvt is not None:
            kvt.send_signal(signal.SIGTERM)
            try:
                kvt.wait(timeout=5)
            except subprocess.TimeoutExpired:
                kvt.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("PASSED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
