#!/usr/bin/python3
"""What a person who cannot see the screen hears from the real Orvane program: Orca, the
screen reader, on the virtual desktop of tests/desktop.py, speaking through
speech-dispatcher and espeak-ng into a null sound device, driven by real key presses.
Orca's debug log (its SPEECH OUTPUT lines) is the witness of what was said.

  To X 3, To Y 4, Enter      the new focus, then the result, once; never "PRESS ENTER"
  abc in To Z, Enter         the error box: its title, its message, its button
  Return closes the box      the window and the field, whose text is read whole; no result
  Ctrl+A, 12.5, Enter        the new focus, then the new result, once
  Orca's read-title          "Orvane"
  Orca's read-status-line    the result line, once (Orca 43 and 48 alike)
  Ctrl+Shift+C               the result line on the X clipboard
  12 34 in To Z, Home        word by word with Ctrl+Right to the end and Ctrl+Left back to
                             the start: each word passed over is said, the window answers
  Orca's review of the word  at the end of the field (KP_5): the last word, "34"
  a late accessibility bus   the program started again while the bus's launcher cannot
                             answer, so that the window is up and focused before Qt's
                             bridge connects: still "From X" once it does

Each step's words are printed, so a run shows the table as Orca speaks it.

    e2e_screenreader.py     (ORVANE_EXE names the program)
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

WHOLE_RUN_SECONDS = 240
# Orca speaks an event a little after it happens; a step is over when nothing new has been
# said for this long.
QUIET_SECONDS = 1.5

FIRST = "VECTOR = (0.60/0.80/0.00)"
SECOND = "VECTOR = (0.22/0.30/0.93)"
MESSAGE = "'abc' is not a valid floating point value."
# What a start says: the window, the field with the focus, and its text, selected (with Orca
# 43's full stops).
STARTED = ("Orvane frame.", "From X text.", "0 selected.")


# Qt's accessibility bridge gives the screen reader 100 ms to say whether it takes a key
# (QSpiApplicationAdaptor), then hands the key to the window and logs "keyEventError". On a
# machine busy with other work (builds beside the suite), Orca can answer later than that,
# and its own commands, Insert+KP_Enter, reach the program as Enter.
LATE_VERDICT = "QSpiApplication::keyEventError"
# What the program prints, where LATE_VERDICT shows.
PROGRAM_LOG = "e2e_screenreader.log"
# Orca's commands pressed a second time, each with why: (command, the first try's failure).
PRESSED_AGAIN = []


def ahead_of_other_work():
    """Where it may (as root, in CI and in the throwaway systems), the harness, and so the
    desktop, the buses, Orca and the program it starts, run ahead of the machine's other
    work, as a desktop's screen reader does beside a build."""
    try:
        os.setpriority(os.PRIO_PROCESS, 0, -10)
    except PermissionError:
        pass


def late_verdicts():
    try:
        with open(PROGRAM_LOG, encoding="utf-8", errors="replace") as log:
            # Qt's warning text, no API (QSpiApplicationAdaptor), checked against Qt 6.4 and a later 6.x.
            return sum(LATE_VERDICT in line for line in log)
    except OSError:
        return 0


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          timeout=10).stdout.decode("utf-8", "replace")


class Listener:
    """Orca's words since the last step."""

    def __init__(self, reader):
        self.reader = reader
        self.heard = len(reader.spoken())

    def step(self, what, *keys, until=None, timeout=30):
        """Presses the keys, waits until Orca has said `until` (when given) and then
        fallen quiet, and returns what it said."""
        for chain in keys:
            xs.xdotool(*chain)
        deadline = time.monotonic() + timeout
        words = []
        quiet_since = time.monotonic()
        while True:
            self.reader.check_alive()
            now_said = self.reader.spoken()[self.heard:]
            if now_said != words:
                words = now_said
                quiet_since = time.monotonic()
            done = until is None or any(until in w for w in words)
            if done and time.monotonic() - quiet_since >= QUIET_SECONDS:
                break
            if time.monotonic() > deadline:
                raise xs.DesktopError(f"{what}: Orca did not say {until!r} in {timeout} s; "
                                      f"it said {words!r}")
            time.sleep(0.1)
        self.heard += len(words)
        print(f"{what:32} | " + " · ".join(f"`{w}`" for w in words))
        return words


def expect(what, words, *expected):
    """Each expected utterance is said whole, in this order, with others between them
    allowed. A full stop at the end is not compared: Orca 48 leaves off some that Orca 43
    says ("Orvane frame" and "Orvane frame.")."""
    said = [w.rstrip(".") for w in words]
    position = 0
    for phrase in expected:
        try:
            position = said.index(phrase.rstrip("."), position) + 1
        except ValueError:
            raise xs.DesktopError(f"{what}: {phrase!r} not said (in order) in {words!r}")


def expect_once(what, words, phrase):
    said = sum(phrase in w for w in words)
    if said != 1:
        raise xs.DesktopError(f"{what}: {phrase!r} said {said} times: {words!r}")


def never(what, words, *phrases):
    for phrase in phrases:
        if any(phrase in w for w in words):
            raise xs.DesktopError(f"{what}: {phrase!r} was said: {words!r}")


def answering(acc, field, what):
    """The caret of the field, read over AT-SPI: the window's event loop answers."""
    try:
        caret = acc.Atspi.Text.get_caret_offset(field)
    except Exception as error:
        raise xs.DesktopError(f"{what}: the window stopped answering ({error})")
    if caret < 0:
        raise xs.DesktopError(f"{what}: the window stopped answering (no caret)")
    return caret


def by_word(listener, acc, field):
    """Ctrl+Right from the start of "12 34" to its end, Ctrl+Left back to the start, and
    Orca's review of the word at the end. Each press says the word the caret passed over;
    at the end of the text Orca asks the field for the word at the caret."""
    text = "12 34"
    # A window that stops answering is told in seconds, not at the bus's default timeout.
    acc.set_timeout(5000)
    listener.step("12 34 in To Z", ("key", "ctrl+a"), ("key", "--delay", "100", *xs.keys(text)),
                  until="4")
    listener.step("Home", ("key", "Home"), until="1")
    if acc.text(field) != text:
        raise xs.DesktopError(f"To Z reads {acc.text(field)!r}")
    xs.wait_until(lambda: answering(acc, field, "Home") == 0, 20, "the caret at the start of To Z")

    def press(key, end):
        caret = answering(acc, field, key)
        for _ in text:
            what = f"Ctrl+{key} from {caret}"
            try:
                # Control is held until Orca has spoken, as fingers hold it: Orca takes the
                # caret's move for one by word only while Control is down.
                words = listener.step(what, ("keydown", "Control_L"), ("key", key))
            finally:
                xs.xdotool("keyup", "Control_L")
                moved_to = answering(acc, field, what)
            passed = text[min(caret, moved_to):max(caret, moved_to)].strip()
            if moved_to == caret or not passed:
                raise xs.DesktopError(f"{what}: the caret went to {moved_to} in {text!r}")
            expect(what, words, passed)
            caret = moved_to
            if caret == end:
                return
        raise xs.DesktopError(f"Ctrl+{key}: the caret never reached {end}")

    press("Right", len(text))
    press("Left", 0)

    words = listener.step("End, review the word (KP_5)", ("key", "End"), ("key", "KP_Begin"),
                          until="34")
    never("review the word", words, "12")
    answering(acc, field, "review the word")
    # The window still takes keys.
    xs.xdotool("key", "5")
    xs.wait_until(lambda: acc.text(field) == text + "5", 20, "To Z to read 12 345")


def orca_command(listener, acc, field, what, keys, until, check):
    """One of Orca's own commands, pressed in `field`; `check` judges what Orca said. When
    it fails and the program's log shows that a key went to the window because Orca's
    verdict came too late (LATE_VERDICT), the focus is brought back to `field` and the
    command is pressed once more; any other failure, or a second one, fails the run."""
    for attempt in (1, 2):
        late_before = late_verdicts()
        try:
            check(listener.step(what, *keys, until=until))
            return
        except xs.DesktopError as failure:
            if attempt == 2 or late_verdicts() == late_before:
                raise
            print(f"{what}: {failure}; a key went to the window, as {LATE_VERDICT} in the "
                  "program's log shows: the command once more")
            PRESSED_AGAIN.append((what, str(failure)))
        for _ in range(6):
            if acc.is_focused(field):
                break
            listener.step("Shift+Tab", ("key", "shift+Tab"))
        if not acc.is_focused(field):
            raise xs.DesktopError(f"{what}: the focus did not come back to the field")


def scenario(desktop, acc):
    with xs.ScreenReader(desktop, "e2e_screenreader-orca.log") as reader:
        listener = Listener(reader)
        program = xs.Program(desktop, acc, {"LANG": "C.UTF-8", "LC_ALL": None, "LC_NUMERIC": None},
                             PROGRAM_LOG)
        try:
            from_x, to_z = program.fields[0], program.fields[5]
            xs.wait_until(lambda: acc.is_focused(from_x), 20, "the focus in From X")
            words = listener.step("start", until="From X")
            expect("start", words, *STARTED)

            words = listener.step("To X 3, To Y 4", ("key", "--delay", "100", "Tab", "Tab", "Tab", "3"),
                                  ("key", "--delay", "100", "Tab", "4"), until="4")
            never("typing", words, "PRESS ENTER")
            words = listener.step("Enter", ("key", "Return"), until=FIRST)
            expect("Enter", words, "To Z text.", FIRST)
            expect_once("Enter", words, FIRST)
            never("Enter", words, "PRESS ENTER")

            words = listener.step("abc in To Z, Enter", ("key", "--delay", "100", "a", "b", "c"),
                                  ("key", "Return"), until=" button.")
            # Orca 43 names the box's button "OK push button.", Orca 48 "OK button.".
            ok = next((w for w in words if w in ("OK push button.", "OK button.")), "OK push button.")
            expect("abc, Enter", words, MESSAGE, ok)
            never("abc, Enter", words, "PRESS ENTER", FIRST)

            words = listener.step("Return closes the box", ("key", "Return"), until="abc")
            expect("box closed", words, "To Z text.", "abc.")
            never("box closed", words, "VECTOR", "PRESS ENTER", "ab.")
            if acc.text(to_z) != "abc":
                raise xs.DesktopError(f"To Z reads {acc.text(to_z)!r}")

            words = listener.step("Ctrl+A, 12.5, Enter", ("key", "ctrl+a"),
                                  ("key", "--delay", "100", *xs.keys("12.5")), ("key", "Return"),
                                  until=SECOND)
            expect("12.5, Enter", words, "From X text.", SECOND)
            expect_once("12.5, Enter", words, SECOND)
            never("12.5, Enter", words, "PRESS ENTER")

            words = listener.step("Shift+Tab back to To Z", ("key", "shift+Tab"), until="12.5")
            expect("back to To Z", words, "To Z text.", "12.5 selected.")

            def read_title(words):
                never("read title", words, "VECTOR")

            orca_command(listener, acc, to_z, "read title (Insert+KP_Enter)",
                         [("keydown", "Insert"), ("key", "KP_Enter"), ("keyup", "Insert")],
                         "Orvane", read_title)

            def read_status_line(words):
                expect_once("read status line", words, SECOND)

            orca_command(listener, acc, to_z, "read status line (twice)",
                         [("keydown", "Insert"), ("key", "--delay", "150", "KP_Enter", "KP_Enter"),
                          ("keyup", "Insert")],
                         SECOND, read_status_line)

            # The result line copied from the keyboard, with Orca running.
            xs.xdotool("key", "ctrl+shift+c")
            xs.wait_until(lambda: clipboard() == SECOND, 20, "the result line on the clipboard")
            print(f"{'Ctrl+Shift+C':32} | the clipboard holds `{clipboard()}`")

            by_word(listener, acc, to_z)
        finally:
            program.kill()
        late_bridge(desktop, listener)


def bus_owner_pid(name):
    """The process that owns a name on the session bus."""
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
         f"string:{name}"], capture_output=True, text=True, check=True, timeout=30)
    return int(reply.stdout.split()[-1])


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True,
                            timeout=60)
    return result.stdout.strip()


def late_bridge(desktop, listener):
    """Qt's bridge asks the bus's launcher for the accessibility bus's address without
    waiting for the answer; on a busy machine the window can be shown, activated and
    focused before it comes. The launcher is stopped while the program starts, so that
    this happens every time, and let go once the window is active on the X screen."""
    launcher = bus_owner_pid("org.a11y.Bus")
    with open("e2e_screenreader-late.log", "w") as log:
        os.kill(launcher, signal.SIGSTOP)
        try:
            process = subprocess.Popen(
                [xs.program_path()], stdout=log, stderr=log,
                env=desktop.env({"LANG": "C.UTF-8", "LC_ALL": None, "LC_NUMERIC": None}))
            window = xs.wait_until(lambda: xs.x_windows(process.pid), 60,
                                   "the window on the screen")[0]
            xs.wait_until(lambda: active_window() == window, 30, "the window to be active")
            # The first paint and the focus come with the next turns of its event loop.
            time.sleep(1)
        finally:
            os.kill(launcher, signal.SIGCONT)
        try:
            words = listener.step("late bus", until="From X")
            expect("late bus", words, *STARTED)
        finally:
            process.kill()
            process.wait()


def pressed_again_summary():
    lines = [f"{len(PRESSED_AGAIN)} of Orca's commands pressed again"]
    lines += [f"  {what}: {failure}; {LATE_VERDICT} in {PROGRAM_LOG} (Orca's verdict came after "
              "the 100 ms that Qt's bridge waits)" for what, failure in PRESSED_AGAIN]
    return "\n".join(lines)


def main():
    ahead_of_other_work()
    xs.run_under_session_bus()

    def give_up(signum, frame):
        raise xs.DesktopError(f"the whole run took longer than {WHOLE_RUN_SECONDS} s")

    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(WHOLE_RUN_SECONDS)
    started = time.monotonic()
    try:
        with xs.Desktop() as desktop:
            scenario(desktop, xs.Accessibility())
    except xs.DesktopError as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        late = late_verdicts()
        if late:
            print(f"({late} key(s) went to the window because Orca's verdict came after the 100 ms "
                  f"Qt's bridge waits: {LATE_VERDICT} in {PROGRAM_LOG}; was the machine "
                  "busy?)", file=sys.stderr)
        print(pressed_again_summary(), file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
    print(f"PASS in {time.monotonic() - started:.0f} s; {pressed_again_summary()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
