#!/usr/bin/env python3
"""KVT on the module simulator, read through an accessibility client.

Runs the real KVT with the "Tarvik" backend and the MODEM interface against the real
kvt-handset-sim (fixed seed, dialogue logged on its standard error) under Xvfb with Qt's
accessibility bridge on, once per dialect of the simulator, and checks through AT-SPI, finding
each item by its full name, that the operator, registration, signal, serving cell and first
neighbour items show what the module's answers of one recent poll cycle give, and that they
change from cycle to cycle. Spread over the runs:

- generic on an LTE cell (the cell from +COPS and +CEREG): closed with File > Exit, which ends
  KVT with exit code 0 within 5 s;
- quectel on an LTE cell: AT+CESQ answers "+CME ERROR: 4": after three cycles one History row
  says it is no longer asked, the simulator is not asked it again and the RSRP item of +CESQ
  stays blank; closed with SIGTERM, which ends KVT with exit code 0;
- simcom-cpsi on a GSM cell: the module hangs up and comes back later: the History shows
  "Modem lost: <PORT>", the items blank, then "Modem back: <PORT>" and the items follow the
  module again; closed with File > Exit;
- simcom-ceng: the GSM values of +CENG (serving cell and first neighbour); closed with SIGTERM.

Usage: modem_accessibility_test.py <KVT executable> <kvt-handset-sim executable> <examples folder>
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
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_test as a11y  # noqa: E402  (shared AT-SPI helpers)

# Seeds whose drive starts on an LTE and on a GSM cell (a simcom-ceng module is on GSM only).
LTE_SEED, GSM_SEED = "2", "7"
INTERVAL_MS = 300
NETWORK_ITEMS = ["net.operator", "reg.cs", "reg.ps", "reg.eps", "sig.csq_dbm", "sig.rsrp_dbm"]
CELL_ITEMS = ["cell.rat", "cell.id", "cell.lac", "cell.tac", "cell.channel", "cell.pci", "cell.bsic",
              "cell.rsrp_dbm", "cell.rxlev_dbm", "cell.ta", "cell.rxqual"]
NEIGHBOUR_ITEMS = ["nb.rat[0]", "nb.channel[0]", "nb.pci[0]", "nb.bsic[0]", "nb.id[0]", "nb.rsrp_dbm[0]",
                   "nb.rxlev_dbm[0]"]
SHOWN_ITEMS = NETWORK_ITEMS + CELL_ITEMS + NEIGHBOUR_ITEMS
# The command whose answer closes a poll cycle, by the simulator's dialect.
LAST_COMMAND = {"generic": "AT+CESQ", "quectel": 'AT+QENG="neighbourcell"', "simcom-cpsi": "AT+CPSI?",
                "simcom-ceng": "AT+CENG?"}
STATES = {0: "not registered", 1: "home", 2: "searching", 3: "denied", 4: "unknown", 5: "roaming"}
ACT_RATS = {0: "GSM", 1: "GSM", 3: "GSM", 8: "GSM", 2: "UMTS", 4: "UMTS", 5: "UMTS", 6: "UMTS", 7: "LTE",
            9: "LTE", 10: "LTE", 13: "LTE", 11: "NR", 12: "NR"}


class Simulator:
    """kvt-handset-sim on a pseudo-terminal linked at <work>/modem, its dialogue in a log file."""

    def __init__(self, program, work, dialect, seed, extra):
        self.dialect = dialect
        self.link = os.path.join(work, "modem")
        self.log_name = os.path.join(work, "modem.log")
        self.log = open(self.log_name, "w")
        self.process = subprocess.Popen([program, "--dialect", dialect, "--seed", seed, "--verbose",
                                         "--symlink", self.link] + extra,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        if not ready or not self.process.stdout.readline().strip():
            self.stop()
            raise AssertionError("the simulator printed no device path")

    def exchanges(self):
        """(command, answer lines) of every answered command so far, oldest first."""
        with open(self.log_name, encoding="utf-8", errors="replace") as handle:
            lines = handle.read().splitlines()
        exchanges = []
        command = None
        for line in lines:
            if line.startswith("received: "):
                sent = [text for text in line[len("received: "):].split("\\r") if text.strip()]
                command = sent[-1].strip() if sent else command
            elif line.startswith("replying") and command is not None:
                body = line.split(": ", 1)[1]
                exchanges.append((command, [text for text in body.split("\\r\\n") if text]))
                command = None
        return exchanges

    def cycles(self):
        """Every complete poll cycle: command -> answer lines, with the maker's answer before it."""
        cycles = []
        current = None
        maker = ""
        for command, answer in self.exchanges():
            upper = command.upper()
            if upper == "AT+CGMI":
                maker = answer[0] if answer else ""
            if upper == "AT+COPS?":
                current = {"maker": maker}
            if current is None:
                continue
            current[upper] = answer
            if upper == LAST_COMMAND[self.dialect].upper():
                cycles.append(current)
                current = None
        return cycles

    def asked(self, command):
        return sum(1 for sent, _ in self.exchanges() if sent.upper() == command.upper())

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


def fields_of(line, prefix):
    """The comma-separated fields after prefix, blanks and quotes removed; None without the line."""
    if line is None or not line.startswith(prefix):
        return None
    return [field.strip().strip('"') for field in line[len(prefix):].split(",")]


def answer_line(cycle, command, prefix):
    """The first line of command's answer that begins with prefix, None after an error."""
    answer = cycle.get(command, [])
    if not answer or answer[-1] != "OK":
        return None
    return next((line for line in answer if line.startswith(prefix)), None)


def level(text):
    """A GSM receive level in dBm: given in dBm (negative) or as the 0..63 index."""
    value = int(text)
    return str(value if value < 0 else value - 111)


def expected_cell(cycle, dialect):
    """The cell.* and nb.*[0] texts of one poll cycle, from the dialect's engineering answer."""
    cell, neighbour = {}, {}
    if dialect == "quectel":
        serving = fields_of(answer_line(cycle, 'AT+QENG="SERVINGCELL"', "+QENG: "), "+QENG: ")
        if serving and len(serving) > 3 and serving[2] == "LTE":
            cell = {"cell.rat": "LTE", "cell.id": str(int(serving[6], 16)), "cell.pci": serving[7],
                    "cell.channel": serving[8], "cell.tac": str(int(serving[12], 16)), "cell.rsrp_dbm": serving[13]}
        elif serving and len(serving) > 3 and serving[2] == "GSM":
            cell = {"cell.rat": "GSM", "cell.lac": str(int(serving[5], 16)), "cell.id": str(int(serving[6], 16)),
                    "cell.bsic": serving[7], "cell.channel": serving[8], "cell.rxlev_dbm": level(serving[10])}
            if serving[1] == "CONNECT":
                cell.update({"cell.ta": serving[19], "cell.rxqual": serving[25]})
        first = fields_of(answer_line(cycle, 'AT+QENG="NEIGHBOURCELL"', "+QENG: "), "+QENG: ")
        if first and first[0].startswith("neighbourcell ") and first[1] == "LTE":
            neighbour = {"nb.rat[0]": "LTE", "nb.channel[0]": first[2], "nb.pci[0]": first[3],
                         "nb.rsrp_dbm[0]": first[5]}
        elif first and first[1] == "GSM" and len(first) == 13:
            neighbour = {"nb.rat[0]": "GSM", "nb.id[0]": str(int(first[5], 16)), "nb.bsic[0]": first[6],
                         "nb.channel[0]": first[7], "nb.rxlev_dbm[0]": level(first[8])}
        elif first and first[1] == "GSM" and len(first) == 11:
            neighbour = {"nb.rat[0]": "GSM", "nb.channel[0]": first[2], "nb.bsic[0]": first[8],
                         "nb.rxlev_dbm[0]": level(first[9])}
    elif dialect == "simcom-cpsi":
        serving = fields_of(answer_line(cycle, "AT+CPSI?", "+CPSI: "), "+CPSI: ")
        if serving and serving[0] == "LTE":
            cell = {"cell.rat": "LTE", "cell.tac": str(int(serving[3], 16)), "cell.id": serving[4],
                    "cell.pci": serving[5], "cell.channel": serving[7], "cell.rsrp_dbm": serving[11]}
        elif serving and serving[0] == "GSM":
            cell = {"cell.rat": "GSM", "cell.lac": str(int(serving[3], 16)), "cell.id": serving[4],
                    "cell.channel": serving[5].split()[0], "cell.rxlev_dbm": serving[6]}
    elif dialect == "simcom-ceng":
        lines = cycle.get("AT+CENG?", [])
        for line in lines:
            found = re.fullmatch(r'\+CENG: (\d),"(.*)"', line)
            if not found:
                continue
            values = found.group(2).split(",")
            if found.group(1) == "0":
                cell = {"cell.rat": "GSM", "cell.channel": str(int(values[0])), "cell.rxlev_dbm": level(values[1]),
                        "cell.rxqual": str(int(values[2])), "cell.bsic": str(int(values[5])),
                        "cell.id": str(int(values[6], 16)), "cell.lac": str(int(values[9], 16)),
                        "cell.ta": values[10]}
            elif found.group(1) == "1":
                neighbour = {"nb.rat[0]": "GSM", "nb.channel[0]": str(int(values[0])),
                             "nb.rxlev_dbm[0]": level(values[1]), "nb.bsic[0]": str(int(values[2])),
                             "nb.id[0]": str(int(values[3], 16))}
    if not cell:
        cell = fallback_cell(cycle)
    return {**cell, **neighbour}


def fallback_cell(cycle):
    """cell.rat from the AcT of +COPS, the area and cell id from the registration answers."""
    operator = fields_of(answer_line(cycle, "AT+COPS?", "+COPS: "), "+COPS: ")
    if not operator or len(operator) < 4:
        return {}
    rat = ACT_RATS.get(int(operator[3]), "")
    cell = {"cell.rat": rat}
    order = ["AT+CEREG?"] if rat in ("LTE", "NR") else ["AT+CGREG?", "AT+CREG?"]
    for command in order:
        prefix = command[2:-1] + ": "
        registration = fields_of(answer_line(cycle, command, prefix), prefix)
        if registration and len(registration) >= 4 and registration[2] and registration[3]:
            cell["cell.tac" if rat in ("LTE", "NR") else "cell.lac"] = str(int(registration[2], 16))
            cell["cell.id"] = str(int(registration[3], 16))
            break
    return cell


def expected_items(cycle, dialect):
    """What every shown item holds after this poll cycle; a missing value is the empty text."""
    values = dict.fromkeys(SHOWN_ITEMS, "")
    operator = fields_of(answer_line(cycle, "AT+COPS?", "+COPS: "), "+COPS: ")
    if operator and len(operator) >= 3:
        values["net.operator"] = operator[2]
    for item, command in (("reg.cs", "AT+CREG?"), ("reg.ps", "AT+CGREG?"), ("reg.eps", "AT+CEREG?")):
        prefix = command[2:-1] + ": "
        registration = fields_of(answer_line(cycle, command, prefix), prefix)
        if registration and len(registration) >= 2:
            values[item] = STATES.get(int(registration[1]), "other")
    quality = fields_of(answer_line(cycle, "AT+CSQ", "+CSQ: "), "+CSQ: ")
    if quality and quality[0] != "99":
        values["sig.csq_dbm"] = str(-113 + 2 * int(quality[0]))
    extended = fields_of(answer_line(cycle, "AT+CESQ", "+CESQ: "), "+CESQ: ")
    if extended and extended[5] != "255":
        values["sig.rsrp_dbm"] = str(int(extended[5]) - 141)
    values.update(expected_cell(cycle, dialect))
    return values


def dialect_of(maker):
    upper = maker.upper()
    return "QUECTEL" if "QUECTEL" in upper else "SIMCOM" if "SIMCOM" in upper else "GENERIC"


def prepare_work(examples, link, work):
    files = os.path.join(work, "files")
    shutil.copytree(os.path.join(examples, "modem"), files)
    shutil.copy(os.path.join(examples, "KVTGuiDefinition.xsd"), files)
    environment_file = os.path.join(files, "KVT_Env.ini")
    with open(environment_file, encoding="utf-8") as handle:
        text = handle.read()
    text = re.sub(r"(?m)^PORT=.*$", "PORT=" + link, text)
    text = re.sub(r"(?m)^INTERVAL_SLEEP_TIME=.*$", "INTERVAL_SLEEP_TIME=%d" % INTERVAL_MS, text)
    with open(environment_file, "w", encoding="utf-8") as handle:
        handle.write(text)
    return files


def start_kvt(program, files, work, display):
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       XDG_CONFIG_HOME=os.path.join(work, "config"))
    return subprocess.Popen([program], cwd=files, env=environment)


def shown(items, names):
    return {name: a11y.text_of(items[name]).strip() for name in names}


def from_cycles(values, cycles):
    """Whether every value read comes from one of these cycles, oldest first, in reading order.

    The items are read one by one while the cycles keep coming, so a reading may begin on one
    cycle and end on a later one, but never goes back to an earlier one."""
    current = 0
    for name in SHOWN_ITEMS:
        while current < len(cycles) and cycles[current][name] != values[name]:
            current += 1
        if current == len(cycles):
            return False
    return True


def history_rows(frame):
    history = next((n for n in a11y.walk(frame) if n.getRoleName() == "list" and n.name == "History"), None)
    if history is None:
        raise AssertionError("no History list")
    return history


def rows_of(history):
    return [history.getChildAtIndex(index).name for index in range(history.childCount)]


def difference(values, expected):
    return {name: (values[name], expected[name]) for name in values if values[name] != expected[name]}


def check_cycles(simulator, items, failures, samples=4):
    """Every sample of the items comes from the latest poll cycles, and they change."""
    a11y.wait_for(lambda: a11y.text_of(items["cell.rat"]).strip() and len(simulator.cycles()) >= 2, 20,
                  "a first serving cell")
    seen = []
    for _ in range(samples):
        for _attempt in range(3):
            values = shown(items, SHOWN_ITEMS)
            recent = [expected_items(cycle, simulator.dialect) for cycle in simulator.cycles()[-6:]]
            if from_cycles(values, recent):
                break
            time.sleep(0.2)
        else:
            failures.append("the items show what no recent cycle gives; (shown, expected) by the latest: %r"
                            % difference(values, recent[-1]))
            return
        seen.append(values)
        time.sleep(0.7)
    if len({tuple(sorted(values.items())) for values in seen}) < 2:
        failures.append("the items did not change over %d samples: %r" % (samples, seen[0]))
    filled = sorted(name for name in SHOWN_ITEMS if any(values[name] for values in seen))
    print("  %d samples matched the simulator's cycles; items with values: %s" % (samples, ", ".join(filled)))


def check_dialect(simulator, items, failures):
    """Read once the cycles run: the identity is delivered once, at the end of the start-up."""
    maker = next((answer[0] for command, answer in simulator.exchanges() if command.upper() == "AT+CGMI"), "")
    expected = dialect_of(maker)
    value = a11y.text_of(items["modem.dialect"]).strip()
    if value != expected:
        failures.append("modem.dialect shows %r, the maker %r gives %r" % (value, maker, expected))


def check_normal(simulator, items, frame, failures):
    check_cycles(simulator, items, failures)
    check_dialect(simulator, items, failures)


def check_left_out_command(simulator, items, frame, failures):
    """AT+CESQ refused as not supported: asked three times, one History row, its item blank."""
    line = "AT+CESQ is not supported by the modem and is no longer asked"
    history = history_rows(frame)
    try:
        a11y.wait_for(lambda: any(row.endswith(line) for row in rows_of(history)), 15, "the History row " + repr(line))
    except AssertionError as error:
        failures.append(str(error))
    check_cycles(simulator, items, failures)
    if simulator.asked("AT+CESQ") != 3:
        failures.append("the simulator was asked AT+CESQ %d times, not 3" % simulator.asked("AT+CESQ"))
    if sum(row.endswith(line) for row in rows_of(history)) != 1:
        failures.append("the History has not exactly one row %r" % line)
    if a11y.text_of(items["sig.rsrp_dbm"]).strip():
        failures.append("sig.rsrp_dbm shows %r without +CESQ" % a11y.text_of(items["sig.rsrp_dbm"]))


def check_lost_and_back(simulator, items, frame, failures):
    """The module hangs up: lost, cell items blank, back, and the items follow it again."""
    history = history_rows(frame)
    lost, back = "Modem lost: " + simulator.link, "Modem back: " + simulator.link
    a11y.wait_for(lambda: any(row.endswith(lost) for row in rows_of(history)), 20, "the History row " + repr(lost))
    try:
        a11y.wait_for(lambda: not any(shown(items, CELL_ITEMS + NETWORK_ITEMS).values()), 1.5,
                      "the items to blank")
    except AssertionError:
        if any(row.endswith(back) for row in rows_of(history)):
            failures.append("the module came back before the blank items could be read")
        else:
            failures.append("items not blank after %r: %r" % (lost, {name: value for name, value in
                                                                     shown(items, CELL_ITEMS + NETWORK_ITEMS).items()
                                                                     if value}))
    a11y.wait_for(lambda: any(row.endswith(back) for row in rows_of(history)), 15, "the History row " + repr(back))
    rows = rows_of(history)
    lost_at = [index for index, row in enumerate(rows) if row.endswith(lost)]
    back_at = [index for index, row in enumerate(rows) if row.endswith(back)]
    if len(lost_at) != 1 or len(back_at) != 1 or back_at[0] < lost_at[0]:
        failures.append("History rows %r at %r and %r at %r: not once each, lost first"
                        % (lost, lost_at, back, back_at))
    check_cycles(simulator, items, failures, samples=3)
    check_dialect(simulator, items, failures)


def close_with_file_exit(kvt, frame):
    exit_item = next((n for n in a11y.walk(frame) if n.getRoleName() == "menu item" and n.name == "Exit"), None)
    if exit_item is None:
        raise AssertionError("no Exit menu entry")
    a11y.press(exit_item)
    return kvt.wait(timeout=5)


def close_with_sigterm(kvt, frame):
    kvt.send_signal(signal.SIGTERM)
    return kvt.wait(timeout=5)


def run_case(pyatspi, programs, examples, display, dialect, seed, extra, check, close):
    kvt_program, simulator_program = programs
    failures = []
    work = tempfile.mkdtemp(prefix="kvt-modem-a11y-")
    simulator = None
    kvt = None
    try:
        simulator = Simulator(simulator_program, work, dialect, seed, extra)
        files = prepare_work(examples, simulator.link, work)
        kvt = start_kvt(kvt_program, files, work, display)
        _, frame, items = a11y.find_items(pyatspi, SHOWN_ITEMS + ["modem.dialect"])
        check(simulator, items, frame, failures)
        started = time.monotonic()
        code = close(kvt, frame)
        kvt = None
        print("  closed with exit code %s in %.1f s" % (code, time.monotonic() - started))
        if code != 0:
            failures.append("KVT ended with exit code %s" % code)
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
        if simulator is not None:
            code = simulator.stop()
            if code != 0:
                failures.append("the simulator ended with code %s on SIGTERM" % code)
            if failures:
                with open(simulator.log_name, encoding="utf-8", errors="replace") as handle:
                    print("simulator log (last lines):\n" + "".join(handle.readlines()[-20:]))
        shutil.rmtree(work, ignore_errors=True)
    return failures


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
    cases = [("generic on LTE, closed with File > Exit", "generic", LTE_SEED, [], check_normal, close_with_file_exit),
             ("quectel on LTE, AT+CESQ not supported, closed with SIGTERM", "quectel", LTE_SEED,
              ["--cme-error-command", "AT+CESQ=4"], check_left_out_command, close_with_sigterm),
             ("simcom-cpsi on GSM, lost and back, closed with File > Exit", "simcom-cpsi", GSM_SEED,
              ["--hang-up-after", "3", "--return-after-ms", "1500"], check_lost_and_back, close_with_file_exit),
             ("simcom-ceng, closed with SIGTERM", "simcom-ceng", GSM_SEED, [], check_normal, close_with_sigterm)]
    try:
        for title, dialect, seed, extra, check, close in cases:
            started = time.monotonic()
            print("case: " + title)
            failures += ["%s: %s" % (title, failure)
                         for failure in run_case(pyatspi, programs, examples, display, dialect, seed, extra, check,
                                                              close)]
            print("  %.1f s" % (time.monotonic() - started))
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
