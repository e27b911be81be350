#!/usr/bin/env python3
"""KVT on the handset's test interface with the real trace server and bridge, read through AT-SPI.

Runs the real KVT ("Tarvik" backend, "KVT_INTERFACE" "PCO") under Xvfb with Qt's accessibility
bridge on. KVT starts the bridge duvik and the trace server obrin from PCO_DIR: a folder of this
test holding duvik and an obrin that execs the built server with its standard error appended to
a log, so the server's --verbose lines (one per CONFIG AT%EM request) can be counted. The server
runs with a fixed seed and the examples' STR2IND table and compresses every second trace; each
poll asks for AT%EM=3,1 (one trace) and then for every class (eight), so each class goes
compressed in one poll and plain in the next. StackModel below follows the server's drifting
values, so every group of items shown is compared with what the server sent for one of its
latest reports.

1. server state 35 (binary messages): the serving cell, level, dedicated channel, GPRS and
   neighbour items (vector elements EM_NC.arfcn[0..5] and friends) show the values sent; once
   the neighbour list shrinks the cells no longer listed are blanked; File > Exit ends KVT with
   exit code 0 and leaves no obrin or duvik process and no queue of this run;
2. server state 30 (text records) with a corrupt record after every 5th trace: the values keep
   matching long after the first corrupt records; SIGTERM ends KVT with exit code 0 and nothing
   of this run is left;
3. a server already running in this run's scope, in state 35 with a corrupt binary message
   after every 7th trace: KVT starts neither program, shows its values and leaves it running
   at close;
4. the server killed with SIGKILL mid-session: KVT still answers the accessibility client, its
   values stop, and File > Exit ends it with exit code 0;
5. an obrin that never appears (a script that execs sleep): the message "The trace server
   obrin.exe did not start." comes within the bound while KVT keeps answering.

The status "ERROR: corrupt data received !!" that a corrupt message gives is not looked for:
it travels as a trace that does not begin with "EM_", so the engine's filter keeps it from the
pages and the History.

Usage: pco_accessibility_test.py <KVT> <obrin> <duvik> <examples folder>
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

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as a11y  # noqa: E402  (shared AT-SPI helpers)

SEED = 3  # the neighbour list shrinks from 6 to 3 cells at the 15th report
INTERVAL_MS = 500
NOT_STARTED_TEXT = "The trace server obrin.exe did not start."
START_BOUND_S = 20
MASK64 = (1 << 64) - 1

# One group per trace: the items of a trace change together. EM_SC comes for both requests of a
# poll, the other classes for the second only, and a poll may drain one trace of a request but
# not the next, so each group is matched on its own.
SERVING = ["EM_SC.arfcn", "EM_SC.bsic", "EM_SC.rxlev", "EM_SC.c1", "EM_SC.c2", "EM_SC.lac", "EM_SC.cell_id"]
DEDICATED = ["EM_DED.txlev", "EM_DED.tav", "EM_DED.rxlev_full", "EM_DED.rxlev_sub", "EM_DED.rxqual_full",
             "EM_DED.rxqual_sub", "EM_DED.rlt", "EM_DED.ber"]
GPRS = ["EM_GPRS.timeslots", "EM_GPRS.c31", "EM_GPRS.c32"]
NEIGHBOURS = ["EM_NC.num"] + ["EM_NC.%s[%d]" % (field, cell) for field in ("arfcn", "rxlev", "c1", "bsic")
                              for cell in range(6)]
GROUPS = {"serving": SERVING, "level": ["EM_RSSI"], "dedicated": DEDICATED, "gprs": GPRS, "neighbours": NEIGHBOURS}
BLANK = " "


class StackModel:
    """The server's simulated stack: its seeded random walk, one drift per CONFIG AT%EM."""

    def __init__(self, seed):
        self.state = seed
        self.reports = 0
        self.arfcn, self.bsic, self.rxlev, self.lac, self.cell_id = 82, 27, 40, 4711, 20113
        self.txlev, self.tav, self.rxqual_full, self.rxqual_sub, self.rlt = 5, 3, 0, 1, 64
        self.count = 6
        self.neighbours = [[arfcn, 20 + 3 * cell, (cell * 11) % 64]
                           for cell, arfcn in enumerate([17, 45, 101, 512, 698, 1023])]
        self.timeslots, self.c31, self.c32 = 2, 12, 14
        self.tmsi, self.retries = 3735928559, 0

    def random(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def between(self, low, high):
        return low + self.random() % (high - low + 1)

    def walked(self, value, step, low, high):
        return min(max(value + self.between(-step, step), low), high)

    def drift(self):
        self.reports += 1
        self.rxlev = self.walked(self.rxlev, 2, 0, 63)
        self.txlev = self.walked(self.txlev, 1, 0, 31)
        self.tav = self.walked(self.tav, 1, 0, 63)
        self.rxqual_full = self.walked(self.rxqual_full, 1, 0, 7)
        self.rxqual_sub = self.walked(self.rxqual_sub, 1, 0, 7)
        self.rlt = self.walked(self.rlt, 4, 0, 64)
        self.c31 = self.walked(self.c31, 2, -20, 40)
        self.c32 = self.walked(self.c32, 2, -20, 40)
        for cell in self.neighbours:
            cell[1] = self.walked(cell[1], 3, 0, 63)
        if self.reports % 15 == 0:
            self.count = self.between(3, 6)
        if self.reports % 25 == 0:
            self.timeslots = self.between(1, 4)
        if self.reports % 40 == 0:
            self.reselect()

    def reselect(self):
        listed = self.neighbours[:self.count]
        cell = listed[listed.index(max(listed, key=lambda neighbour: neighbour[1]))]
        self.arfcn, cell[0] = cell[0], self.arfcn
        self.bsic, cell[2] = cell[2], self.bsic
        self.rxlev, cell[1] = cell[1], self.rxlev
        self.cell_id = self.between(10000, 65535)
        self.tmsi = self.random() & 0xFFFFFFFF
        self.retries = self.between(0, 3)

    def shown(self):
        """What the pages show for the current report (blank for cells no longer listed)."""
        c1 = self.rxlev - 10
        values = {"EM_SC.arfcn": self.arfcn, "EM_SC.bsic": self.bsic, "EM_SC.rxlev": self.rxlev, "EM_SC.c1": c1,
                  "EM_SC.c2": c1 + 4, "EM_SC.lac": self.lac, "EM_SC.cell_id": self.cell_id,
                  "EM_RSSI": self.rxlev - 110, "EM_DED.txlev": self.txlev, "EM_DED.tav": self.tav,
                  "EM_DED.rxlev_full": self.rxlev, "EM_DED.rxlev_sub": self.rxlev - 2,
                  "EM_DED.rxqual_full": self.rxqual_full, "EM_DED.rxqual_sub": self.rxqual_sub,
                  "EM_DED.rlt": self.rlt, "EM_DED.ber": "%.2f" % (self.rxqual_full * 0.35 + self.rxqual_sub * 0.05),
                  "EM_GPRS.timeslots": self.timeslots, "EM_GPRS.c31": self.c31, "EM_GPRS.c32": self.c32,
                  "EM_NC.num": self.count}
        for cell in range(6):
            arfcn, rxlev, bsic = self.neighbours[cell]
            listed = cell < self.count
            values["EM_NC.arfcn[%d]" % cell] = arfcn if listed else BLANK
            values["EM_NC.rxlev[%d]" % cell] = rxlev if listed else BLANK
            values["EM_NC.c1[%d]" % cell] = rxlev - 10 if listed else BLANK
            values["EM_NC.bsic[%d]" % cell] = bsic if listed else BLANK
        return {name: value if value == BLANK else str(value) for name, value in values.items()}


class Reports:
    """Every report the server has made so far, counted from its --verbose log."""

    def __init__(self, log_name):
        self.log_name = log_name
        self.model = StackModel(SEED)
        self.by_number = {}

    def masks(self):
        """The class mask of every request so far, oldest first."""
        with open(self.log_name, encoding="utf-8", errors="replace") as handle:
            return [int(mask) for mask in re.findall(r'"CONFIG AT%EM=3,(\d+)"', handle.read())]

    def count(self):
        return len(self.masks())

    def latest(self, window=6):
        """(number, values) of the last few reports, newest last."""
        # Three polls: what a poll drains may be the previous poll's traces, and the next
        # request may be answered while the items are read.
        total = self.count()
        while self.model.reports < total:
            self.model.drift()
            self.by_number[self.model.reports] = self.model.shown()
        return [(n, self.by_number[n]) for n in range(max(1, total - window + 1), total + 1)]


def matches(expected, shown):
    # A blank is the one-blank text; a value is compared without the blank a bare trace keeps.
    return all(shown[name] == BLANK if value == BLANK else shown[name].strip() == value
               for name, value in expected.items())


def matched_report(reports, items, names):
    """(number, shown, recent): the recent report whose values the items show, 0 when all of them
    are blank, None when neither."""
    # Items are read one by one, so a report that lands between two reads mixes two in one
    # sample: such a sample is read again a few times before it counts as wrong.
    for _attempt in range(6):
        shown = {name: a11y.text_of(items[name]) for name in names}
        recent = reports.latest()
        for number, values in reversed(recent):
            if matches({name: values[name] for name in names}, shown):
                return number, shown, recent
        if all(text == BLANK for text in shown.values()):
            return 0, shown, recent
        time.sleep(0.1)
    return None, shown, recent


def check_group(reports, items, group, failures):
    number, shown, recent = matched_report(reports, items, GROUPS[group])
    if number is None:
        expected = [(n, {name: values[name] for name in GROUPS[group]}) for n, values in recent[-2:]]
        failures.append("%s items show %r; the server's latest reports give %r" % (group, shown, expected))
    return number, tuple(sorted(shown.items()))


class Run:
    """One KVT run on its own queue scope, programs folder, work folder and History mirror."""

    def __init__(self, programs, examples, title, state, extra=(), fake_obrin=None):
        self.kvt_program, self.obrin_program, self.duvik_program = programs
        self.scope = "pcoa11y%d%s" % (os.getpid(), re.sub(r"\W", "", title))
        self.work = tempfile.mkdtemp(prefix="kvt-pco-a11y-")
        self.bin = os.path.join(self.work, "bin")
        self.files = os.path.join(self.work, "files")
        self.log_name = os.path.join(self.work, "obrin.log")
        self.mirror = os.path.join(self.work, "history.txt")
        open(self.log_name, "w").close()
        os.makedirs(self.bin)
        os.symlink(self.duvik_program, os.path.join(self.bin, "duvik"))
        body = fake_obrin or 'exec "%s" "$@" 2>>"%s"' % (self.obrin_program, self.log_name)
        with open(os.path.join(self.bin, "obrin"), "w") as handle:
            handle.write("#!/bin/sh\n" + body + "\n")
        os.chmod(os.path.join(self.bin, "obrin"), 0o755)
        shutil.copytree(os.path.join(examples, "pco"), self.files)
        shutil.copy(os.path.join(examples, "KVTGuiDefinition.xsd"), self.files)
        environment_file = os.path.join(self.files, "KVT_Env.ini")
        with open(environment_file, encoding="utf-8") as handle:
            text = handle.read()
        for key, value in (("PCO_DIR", self.bin), ("LOG_AT_COMMANDS", "TRUE"), ("INTERVAL_SLEEP_TIME", INTERVAL_MS)):
            text = re.sub(r"(?m)^%s=.*$" % key, "%s=%s" % (key, value), text)
        with open(environment_file, "w", encoding="utf-8") as handle:
            handle.write(text)
        self.server_options = ["--table", os.path.join(self.files, "trace", "em_stack.tab"), "--compress-every", "2",
                               "--seed", str(SEED), "--verbose", "--state", str(state)] + list(extra)
        self.reports = Reports(self.log_name)
        self.kvt = None
        self.own_server = None

    def environment(self, display):
        return dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                    XDG_CONFIG_HOME=os.path.join(self.work, "config"), TAVRA_SCOPE=self.scope,
                    OBRIN_OPTIONS=" ".join('"%s"' % option for option in self.server_options),
                    KVT_HISTORY_MIRROR=self.mirror)

    def start_own_server(self):
        """The server started by the test itself, before KVT, in this run's scope."""
        environment = dict(os.environ, TAVRA_SCOPE=self.scope)
        with open(self.log_name, "a") as log:
            self.own_server = subprocess.Popen([self.obrin_program] + self.server_options, env=environment,
                                               stdout=subprocess.DEVNULL, stderr=log)
        a11y.wait_for(lambda: self.queues(), 10, "the server's queue")

    def start_kvt(self, display):
        self.kvt = subprocess.Popen([self.kvt_program], cwd=self.files, env=self.environment(display))

    def processes(self, names=("obrin", "duvik", "sleep")):
        """pid -> name of every process of these names that runs in this run's scope."""
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % entry) as handle:
                    name = handle.read().strip()
                if name not in names:
                    continue
                with open("/proc/%s/environ" % entry, "rb") as handle:
                    if b"TAVRA_SCOPE=" + self.scope.encode() in handle.read().split(b"\0"):
                        found[int(entry)] = name
            except OSError:
                continue
        return found

    def queues(self):
        marker = ".%d.%s." % (os.geteuid(), self.scope)
        return sorted(name for name in os.listdir("/dev/shm") if marker in name)

    def history(self):
        try:
            with open(self.mirror, encoding="utf-8", errors="replace") as handle:
                return handle.read().splitlines()
        except OSError:
            return []

    def finish(self, failures):
        if self.kvt is not None and self.kvt.poll() is None:
            self.kvt.send_signal(signal.SIGTERM)
            try:
                self.kvt.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.kvt.kill()
                self.kvt.wait()
        for pid in self.processes():
            os.kill(pid, signal.SIGKILL)
        if self.own_server is not None and self.own_server.poll() is None:
            self.own_server.kill()
            self.own_server.wait()
        if failures:
            with open(self.log_name, encoding="utf-8", errors="replace") as handle:
                print("server log (last lines):\n" + "".join(handle.readlines()[-10:]))
            print("History (last lines):\n" + "\n".join(self.history()[-10:]))
        for name in self.queues():
            os.unlink(os.path.join("/dev/shm", name))
        lock = "/dev/shm/tavra-lock.%d.%s" % (os.geteuid(), self.scope)
        if os.path.exists(lock):
            os.unlink(lock)
        shutil.rmtree(self.work, ignore_errors=True)



def all_items():
    return [name for names in GROUPS.values() for name in names]


def wait_for_values(run, items):
    a11y.wait_for(lambda: a11y.text_of(items["EM_SC.arfcn"]).strip(), 30, "a first EM_SC.arfcn value")


def trace_texts(values, mask):
    """The texts of EM_SC and, for a request of every class, EM_DED that a report sends."""
    texts = ["EM_SC: arfcn: %s bsic: %s rxlev: %s c1: %s c2: %s lac: %s cell_id: %s" % tuple(
        values["EM_SC." + field] for field in ("arfcn", "bsic", "rxlev", "c1", "c2", "lac", "cell_id"))]
    if mask & 2:
        texts.append("EM_DED: txlev: %s tav: %s rxlev_full: %s rxlev_sub: %s rxqual_full: %s rxqual_sub: %s "
                     "rlt: %s ber: %s" % tuple(values["EM_DED." + field] for field in (
                         "txlev", "tav", "rxlev_full", "rxlev_sub", "rxqual_full", "rxqual_sub", "rlt", "ber")))
    return texts


def check_every_trace_received(run, failures):
    """Every EM_SC and EM_DED trace of the reports so far reached the engine as the text the server
    made, plain and compressed ones alike: from report 3, the answer to the first request, which
    KVT sends only after the trace client's view has started and the EM_ filter is set. Not the
    first two reports, answers to the initial configuration before that filter exists (without a
    filter the viewer keeps nothing), nor the last two, which may still be on their way."""
    run.reports.latest()
    masks = run.reports.masks()
    received = {line.split("PCO-KVT Trace received: ", 1)[1] for line in run.history()
                if "PCO-KVT Trace received: " in line}
    missing = [(number, text) for number, mask in enumerate(masks[:-2], 1) if number >= 3
               for text in trace_texts(run.reports.by_number[number], mask) if text not in received]
    if missing:
        failures.append("%d traces of the server not received as sent, e.g. %r" % (len(missing), missing[:3]))
    print("  History: every EM_SC and EM_DED trace of reports 3 to %d received" % (len(masks) - 2))


def check_values(run, items, failures, until_report=0):
    """Samples every group until each has shown report until_report or a later one.

    Each sample of a group shows one of the server's latest reports, or blanks in every item:
    the engine blanks the items of a class when a poll drained traces but none of that class,
    which happens when the server's traces for a request straddle the moment the poll drains.
    """
    shown_reports = {group: [] for group in GROUPS}
    blank_samples = {group: 0 for group in GROUPS}
    serving_values = set()
    deadline = time.monotonic() + 40
    while any(max(numbers, default=0) < max(until_report, 1) for numbers in shown_reports.values()):
        if time.monotonic() > deadline:
            failures.append("report %d was not shown in every group within 40 s: %r" % (until_report, shown_reports))
            return
        for group in GROUPS:
            number, values = check_group(run.reports, items, group, failures)
            if number is None:
                return
            if number == 0:
                blank_samples[group] += 1
            else:
                shown_reports[group].append(number)
                if group == "serving":
                    serving_values.add(values)
        time.sleep(0.4)
    if len(serving_values) < 2:
        failures.append("the serving cell did not change over the samples: %r" % sorted(serving_values))
    print("  reports shown %r; samples with the whole group blank %r" % (shown_reports, blank_samples))


def check_nothing_left(run, failures, keep_pids=(), keep_queues=()):
    """No program of this run but keep_pids, no queue of this run but those named keep_queues."""
    try:
        a11y.wait_for(lambda: set(run.processes()) <= set(keep_pids), 5, "the programs of this run to end")
    except AssertionError:
        failures.append("processes of this run left behind: %r" % run.processes())
    left = [name for name in run.queues() if name.rsplit(".", 1)[-1] not in keep_queues]
    if left:
        failures.append("queues of this run left behind: %r" % left)


def close_with_file_exit(run, frame, timeout=30):
    exit_item = next((n for n in a11y.walk(frame) if n.getRoleName() == "menu item" and n.name == "Exit"), None)
    if exit_item is None:
        raise AssertionError("no Exit menu entry")
    started = time.monotonic()
    a11y.press(exit_item)
    code = run.kvt.wait(timeout=timeout)
    print("  File > Exit: exit code %s after %.1f s" % (code, time.monotonic() - started))
    return code


def close_with_sigterm(run, frame, timeout=30):
    started = time.monotonic()
    run.kvt.send_signal(signal.SIGTERM)
    code = run.kvt.wait(timeout=timeout)
    print("  SIGTERM: exit code %s after %.1f s" % (code, time.monotonic() - started))
    return code


def started_programs(run, failures):
    names = sorted(run.processes().values())
    if names != ["duvik", "obrin"]:
        failures.append("KVT runs %r of this run, not one obrin and one duvik" % names)


def case_binary(pyatspi, run, display, failures):
    run.start_kvt(display)
    _, frame, items = a11y.find_items(pyatspi, all_items())
    wait_for_values(run, items)
    started_programs(run, failures)
    # Report 15 shrinks the neighbour list: the later cells must then show blanks.
    check_values(run, items, failures, until_report=16)
    if run.reports.by_number.get(16, {}).get("EM_NC.arfcn[5]") != BLANK:
        failures.append("the neighbour list did not shrink at report 15 as the seed makes it")
    check_every_trace_received(run, failures)
    code = close_with_file_exit(run, frame)
    check_nothing_left(run, failures)
    return code


def check_no_decoding_failures(run, failures):
    failed = [line for line in run.history() if "Decoding failed" in line]
    if failed:
        failures.append("traces that failed to decode: %r" % failed[:3])


def case_text_with_corruption(pyatspi, run, display, failures):
    run.start_kvt(display)
    _, frame, items = a11y.find_items(pyatspi, all_items())
    wait_for_values(run, items)
    started_programs(run, failures)
    # By report 12 six polls have sent 54 traces and so at least ten corrupt records.
    check_values(run, items, failures, until_report=12)
    check_every_trace_received(run, failures)
    check_no_decoding_failures(run, failures)
    code = close_with_sigterm(run, frame)
    check_nothing_left(run, failures)
    return code


def case_server_already_running(pyatspi, run, display, failures):
    run.start_own_server()
    run.start_kvt(display)
    _, frame, items = a11y.find_items(pyatspi, all_items())
    wait_for_values(run, items)
    check_values(run, items, failures, until_report=8)
    check_every_trace_received(run, failures)
    check_no_decoding_failures(run, failures)
    others = {pid: name for pid, name in run.processes().items() if pid != run.own_server.pid}
    if others:
        failures.append("KVT started programs although a server was running: %r" % others)
    code = close_with_file_exit(run, frame)
    run.kvt = None
    if run.own_server.poll() is not None:
        failures.append("the server that was running before KVT ended with it (code %s)"
                        % run.own_server.returncode)
    else:
        check_nothing_left(run, failures, keep_pids=(run.own_server.pid,), keep_queues=("PCOS",))
        run.own_server.send_signal(signal.SIGTERM)
        if run.own_server.wait(timeout=10) != 0:
            failures.append("the server ended with code %s on SIGTERM" % run.own_server.returncode)
        if run.queues():
            failures.append("queues left after the server ended: %r" % run.queues())
    return code


def case_server_killed(pyatspi, run, display, failures):
    run.start_kvt(display)
    _, frame, items = a11y.find_items(pyatspi, all_items())
    wait_for_values(run, items)
    check_values(run, items, failures, until_report=4)
    servers = [pid for pid, name in run.processes().items() if name == "obrin"]
    if len(servers) != 1:
        raise AssertionError("no single server of this run to kill: %r" % run.processes())
    os.kill(servers[0], signal.SIGKILL)
    killed_at = run.reports.count()
    time.sleep(2)
    before = {name: a11y.text_of(items[name]) for name in SERVING}
    time.sleep(2 * INTERVAL_MS / 1000 + 1)
    # Still answering the accessibility client, still running, and nothing new arrives.
    after = {name: a11y.text_of(items[name]) for name in SERVING}
    if run.kvt.poll() is not None:
        failures.append("KVT ended (code %s) when the server was killed" % run.kvt.returncode)
        return run.kvt.returncode
    if before != after:
        failures.append("values changed after the server was killed: %r -> %r" % (before, after))
    if run.reports.count() != killed_at:
        failures.append("the killed server's log grew")
    if not any(n.name == "Exit" for n in a11y.walk(frame)):
        failures.append("the main window's menu no longer answers")
    code = close_with_file_exit(run, frame, timeout=60)
    # The dead server's queue stays where it left it; nothing else of this run may.
    check_nothing_left(run, failures, keep_queues=("PCOS",))
    return code


def case_server_never_appears(pyatspi, run, display, failures):
    started = time.monotonic()
    run.start_kvt(display)
    app = a11y.wait_for(lambda: a11y.find_application(pyatspi), 30, "KVT on the accessibility bus")
    frame = a11y.wait_for(lambda: next((n for n in a11y.walk(app) if n.getRoleName() == "frame" and n.name == "KVT"),
                                       None), 15, "the main window")
    slowest = 0.0
    box = None
    # KVT's start and the bridge's (with its settling pause) come before the server's bound.
    while box is None and time.monotonic() - started < START_BOUND_S + 10:
        # While the server is awaited the window keeps answering: each query returns at once.
        query = time.monotonic()
        if not any(n.getRoleName() == "menu item" and n.name == "Exit" for n in a11y.walk(frame)):
            failures.append("the main window's menu did not answer while the server was awaited")
            break
        slowest = max(slowest, time.monotonic() - query)
        box = next((n for n in a11y.walk(app) if n.getRoleName() in ("alert", "dialog")
                    and any(NOT_STARTED_TEXT in (c.name or "") for c in a11y.walk(n))), None)
        time.sleep(0.5)
    waited = time.monotonic() - started
    print("  message after %.1f s; slowest query of the window meanwhile %.2f s" % (waited, slowest))
    if box is None:
        failures.append("no message box with %r within %d s" % (NOT_STARTED_TEXT, START_BOUND_S + 10))
        return close_with_sigterm(run, frame)
    if waited < START_BOUND_S:
        failures.append("the server was given up after %.1f s, before its bound of %d s" % (waited, START_BOUND_S))
    if slowest > 3:
        failures.append("the window took %.1f s to answer while the server was awaited" % slowest)
    ok = next((n for n in a11y.walk(box) if n.getRoleName() == "push button" and n.name == "OK"), None)
    if ok is None:
        failures.append("the message box has no OK button")
    else:
        a11y.press(ok)
    code = close_with_sigterm(run, frame)
    check_nothing_left(run, failures, keep_pids=[pid for pid, name in run.processes().items() if name == "sleep"])
    return code


def run_case(pyatspi, programs, examples, display, title, case, state, extra=(), fake_obrin=None):
    failures = []
    run = Run(programs, examples, title, state, extra, fake_obrin)
    try:
        code = case(pyatspi, run, display, failures)
        run.kvt = None
        if code != 0:
            failures.append("KVT ended with exit code %s" % code)
    except (AssertionError, OSError, subprocess.TimeoutExpired) as error:
        failures.append(str(error))
    finally:
        run.finish(failures)
    return failures


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    a11y.reexec_where_needed()
    import pyatspi

    programs = tuple(os.path.abspath(argument) for argument in sys.argv[1:4])
    examples = os.path.abspath(sys.argv[4])
    if not a11y.accessibility_bus_available():
        a11y.skip("the accessibility bus (org.a11y.Bus, at-spi2-core) could not be started")
    xvfb, display = a11y.start_xvfb()
    failures = []
    started = time.monotonic()
    cases = [
        ("state 35, File > Exit", case_binary, 35, (), None),
        ("state 30 with corrupt messages, SIGTERM", case_text_with_corruption, 30, ("--corrupt-every", "5"), None),
        ("server already running", case_server_already_running, 35, ("--corrupt-every", "7"), None),
        ("server killed mid-session", case_server_killed, 35, (), None),
        ("server never appears", case_server_never_appears, 35, (), "exec sleep 600"),
    ]
    try:
        for title, case, state, extra, fake_obrin in cases:
            print("case: " + title)
            case_started = time.monotonic()
            failures += ["%s: %s" % (title, failure) for failure in
                         run_case(pyatspi, programs, examples, display, title, case, state, extra, fake_obrin)]
            print("  %.1f s" % (time.monotonic() - case_started))
    finally:
        xvfb.terminate()
        xvfb.wait()
    print("all cases: %.1f s" % (time.monotonic() - started))

    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("PASSED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
