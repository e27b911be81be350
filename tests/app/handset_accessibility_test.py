#!/usr/bin/env python3
"""KVT on the handset simulator, read through an accessibility client.

Runs the real KVT with the "Tarvik" backend and the AT interface against the real
kvt-handset-sim (fixed seed, dialogue logged on its standard error) under Xvfb with Qt's
accessibility bridge on, and checks through AT-SPI, finding each item by its full name:

1. the serving cell's ARFCN, RxLev (value and text), BSIC and LAC and the neighbour count and
   first neighbour's ARFCN are those of answers the simulator sent, and they keep changing;
   File > Exit ends KVT with exit code 0, and the simulator still answers on its device;
2. with --error-class 3 the neighbour items are blanked while the serving cell still updates;
   SIGTERM ends KVT with exit code 0.

Usage: handset_accessibility_test.py <KVT executable> <kvt-handset-sim executable> <examples folder>
Exit code 77 (skipped) only when no accessibility bus can be started.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as a11y  # noqa: E402  (shared AT-SPI helpers)

SEED = "4"
SERVING_ITEMS = ["ARFCN", "RxLev", "RxLev_Trans", "BSIC_NCC", "BSIC_BCC", "LAC"]
NEIGHBOUR_ITEMS = ["NC_ARFCN[%d]" % cell for cell in range(6)] + ["NC_RxLev[%d]" % cell for cell in range(6)]


class Simulator:
    """kvt-handset-sim on a pseudo-terminal linked at <work>/handset, its dialogue in a log file."""

    def __init__(self, program, work, extra):
        self.link = os.path.join(work, "handset")
        self.log_name = os.path.join(work, "handset.log")
        self.log = open(self.log_name, "w")
        self.process = subprocess.Popen([program, "--seed", SEED, "--verbose", "--symlink", self.link] + extra,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        self.device = self.process.stdout.readline().strip() if ready else ""
        if not self.device:
            self.stop()
            raise AssertionError("the simulator printed no device path")

    def answers(self, em_class):
        """The numbers of every AT%EM=2,<em_class> answer sent so far, oldest first."""
        with open(self.log_name, encoding="utf-8", errors="replace") as handle:
            lines = handle.read().splitlines()
        answers = []
        asked = None
        for line in lines:
            if line.startswith("received: "):
                requests = re.findall(r"AT%EM=2,(\d)", line, re.I)
                if requests:
                    asked = int(requests[-1])
            elif line.startswith("replying: ") and "%EM:" in line:
                if asked == em_class:
                    body = line.split("%EM:", 1)[1].rsplit("\\r\\nOK\\r\\n", 1)[0]
                    answers.append([[int(n) for n in row.split(",") if n.strip()] for row in body.split("\\r\\n")])
                asked = None
        return answers

    def requested_after(self, em_class):
        """Whether some class after em_class was asked for once em_class had been asked for."""
        with open(self.log_name, encoding="utf-8", errors="replace") as handle:
            requests = [int(n) for n in re.findall(r"received: .*?AT%EM=2,(\d)", handle.read(), re.I)]
        return em_class in requests and any(n > em_class for n in requests[requests.index(em_class):])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return self.process.returncode


def serving_values(answer):
    """What the serving-cell items show for one class-1 answer (one line of 17 numbers)."""
    numbers = answer[0]
    rxlev = numbers[3] - 110
    return {"ARFCN": str(numbers[0]), "RxLev": str(rxlev), "RxLev_Trans": "%d dBm" % rxlev,
            "BSIC_NCC": str((numbers[4] >> 3) & 7), "BSIC_BCC": str(numbers[4] & 7), "LAC": str(numbers[14])}


def neighbour_values(answer):
    """NC_NUM and the first neighbour's ARFCN for one class-3 answer (count, then a line per field)."""
    count = answer[0][0]
    return {"NC_NUM": str(count), "NC_ARFCN[0]": str(answer[1][0]) if count > 0 else " "}


def ask_device(path, command, timeout=5):
    """Sends one command to the simulator's device and returns what came back up to OK or ERROR."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            descriptor = os.open(path, os.O_RDWR | os.O_NOCTTY)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)  # the simulator may still be renewing the device after KVT's close
    try:
        tty.setraw(descriptor, termios.TCSANOW)
        os.write(descriptor, command.encode() + b"\r")
        received = b""
        while time.monotonic() < deadline and not re.search(rb"\r\n(OK|ERROR)\r\n$", received):
            ready, _, _ = select.select([descriptor], [], [], 0.2)
            if ready:
                received += os.read(descriptor, 4096)
        return received.decode(errors="replace")
    finally:
        os.close(descriptor)


def prepare_work(examples, link, interval):
    work_files = tempfile.mkdtemp(prefix="kvt-handset-a11y-")
    for name in os.listdir(examples):
        if os.path.isfile(os.path.join(examples, name)):
            shutil.copy(os.path.join(examples, name), work_files)
    with open(os.path.join(examples, "KVT.ini"), encoding="utf-8") as handle:
        settings = re.sub(r"<BackendModel>[^<]*</BackendModel>", "<BackendModel>Tarvik</BackendModel>", handle.read())
    with open(os.path.join(work_files, "KVT.ini"), "w", encoding="utf-8") as handle:
        handle.write(settings)
    with open(os.path.join(examples, "KVT_Env_AT.ini"), encoding="utf-8") as handle:
        environment = handle.read()
    environment = re.sub(r"(?m)^QUENLOR_PHONE_COMPORT=.*$", "QUENLOR_PHONE_COMPORT=" + link, environment)
    environment = re.sub(r"(?m)^INTERVAL_SLEEP_TIME=.*$", "INTERVAL_SLEEP_TIME=%d" % interval, environment)
    with open(os.path.join(work_files, "KVT_Env.ini"), "w", encoding="utf-8") as handle:
        handle.write(environment)
    return work_files


def start_kvt(program, work, display):
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       XDG_CONFIG_HOME=os.path.join(work, "config"))
    return subprocess.Popen([program], cwd=work, env=environment)



def shown(items, names):
    return {name: a11y.text_of(items[name]) for name in names}


def check_serving_cell(simulator, items, failures, samples=6):
    """Every sample of the serving items equals one of the latest class-1 answers; they change."""
    a11y.wait_for(lambda: a11y.text_of(items["ARFCN"]).strip(), 20, "a first ARFCN value")
    seen = []
    for _ in range(samples):
        # The display follows the answers: what it shows is one of the last few sent. The items
        # are read one by one, so an answer that lands between two reads mixes two answers in
        # one sample; such a sample is read again (a few times at most) before it counts.
        for _attempt in range(3):
            values = shown(items, SERVING_ITEMS)
            recent = [serving_values(answer) for answer in simulator.answers(1)[-3:]]
            if values in recent:
                break
            time.sleep(0.3)
        if values not in recent:
            failures.append("serving cell shows %r, the simulator's latest answers give %r" % (values, recent))
            return
        seen.append(values)
        time.sleep(1.2)
    if len({tuple(sorted(values.items())) for values in seen}) < 2:
        failures.append("the serving cell did not change over %d polls: %r" % (samples, seen[0]))
    print("serving cell matched the simulator in %d samples, e.g. %r" % (samples, seen[-1]))


def check_neighbours(simulator, items, failures):
    a11y.wait_for(lambda: a11y.text_of(items["NC_NUM"]).strip(), 20, "a neighbour count")
    for _attempt in range(3):
        values = shown(items, ["NC_NUM", "NC_ARFCN[0]"])
        recent = [neighbour_values(answer) for answer in simulator.answers(3)[-3:]]
        if values in recent:
            break
        time.sleep(0.3)
    if values not in recent:
        failures.append("neighbours show %r, the simulator's latest answers give %r" % (values, recent))


def check_simulator_still_answers(simulator, failures):
    if simulator.process.poll() is not None:
        failures.append("the simulator ended with KVT (code %s)" % simulator.process.returncode)
        return
    ask_device(simulator.link, "ate0")
    reply = ask_device(simulator.link, "AT%EM=2,1")
    numbers = re.search(r"%EM: ?([-\d,]+)\r\nOK\r\n$", reply)
    if numbers is None or len(numbers.group(1).split(",")) != 17:
        failures.append("the simulator's device gave no class-1 answer after KVT closed: %r" % reply)


def stop_simulator(simulator, failures):
    code = simulator.stop()
    if code != 0:
        failures.append("the simulator ended with code %s on SIGTERM" % code)
    if os.path.lexists(simulator.link):
        failures.append("the simulator left its link behind")


def run_case(pyatspi, programs, examples, display, extra, check, close):
    kvt_program, simulator_program = programs
    failures = []
    work = tempfile.mkdtemp(prefix="kvt-handset-")
    simulator = Simulator(simulator_program, work, extra)
    kvt = None
    files = None
    try:
        files = prepare_work(examples, simulator.link, 1000)
        kvt = start_kvt(kvt_program, files, display)
        _, frame, items = a11y.find_items(pyatspi, SERVING_ITEMS + NEIGHBOUR_ITEMS + ["NC_NUM"])
        check(simulator, items, failures)
        code = close(kvt, frame)
        kvt = None
        if code != 0:
            failures.append("KVT ended with exit code %s" % code)
        check_simulator_still_answers(simulator, failures)
    except (AssertionError, OSError, subprocess.TimeoutExpired) as error:
        failures.append(str(error))
    finally:
        if kvt is not None:
            kvt.send_signal(signal.SIGTERM)
            try:
                kvt.wait(timeout=5)
            except subprocess.TimeoutExpired:
                kvt.kill()
                kvt.wait()
        stop_simulator(simulator, failures)
        if failures:
            with open(simulator.log_name, encoding="utf-8", errors="replace") as handle:
                print("simulator log (last lines):\n" + "".join(handle.readlines()[-20:]))
        if files is not None:
            shutil.rmtree(files, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    return failures


def close_with_file_exit(kvt, frame):
    exit_item = next((n for n in a11y.walk(frame) if n.getRoleName() == "menu item" and n.name == "Exit"), None)
    if exit_item is None:
        raise AssertionError("no Exit menu entry")
    a11y.press(exit_item)
    return kvt.wait(timeout=10)


def close_with_sigterm(kvt, frame):
    kvt.send_signal(signal.SIGTERM)
    return kvt.wait(timeout=5)


def check_normal_run(simulator, items, failures):
    check_serving_cell(simulator, items, failures)
    check_neighbours(simulator, items, failures)


def check_without_neighbours(simulator, items, failures):
    check_serving_cell(simulator, items, failures)
    if simulator.answers(3):
        failures.append("the simulator answered class 3 despite --error-class 3")
    # Once a later class was asked for, the refused class 3 has been blanked: every neighbour
    # item holds the blank value, not the empty text of an item that never got anything.
    a11y.wait_for(lambda: simulator.requested_after(3), 20, "a request after the refused class 3")
    try:
        a11y.wait_for(lambda: all(text == " " for text in shown(items, NEIGHBOUR_ITEMS).values()), 5,
                      "the neighbour items to be blanked")
    except AssertionError:
        not_blank = {name: text for name, text in shown(items, NEIGHBOUR_ITEMS).items() if text != " "}
        failures.append("neighbour items not blanked: %r" % not_blank)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    a11y.reexec_where_needed()
    import pyatspi

    programs = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    examples = os.path.abspath(sys.argv[3])
    if not a11y.accessibility_bus_available():
        a11y.skip("the accessibility bus (org.a11y.Bus, at-spi2-core) could not be started")
    xvfb, display = a11y.start_xvfb()
    failures = []
    try:
        cases = [("normal run, closed with File > Exit", [], check_normal_run, close_with_file_exit),
                 ("--error-class 3, closed with SIGTERM", ["--error-class", "3"], check_without_neighbours,
                  close_with_sigterm)]
        for title, extra, check, close in cases:
            print("case: " + title)
            failures += ["%s: %s" % (title, failure)
                         for failure in run_case(pyatspi, programs, examples, display, extra, check, close)]
    finally:
        xvfb.terminate()
        xvfb.wait()

    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("PASSED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
