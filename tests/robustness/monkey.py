#!/usr/bin/env python3
"""Monkey test: a numbered random stream of real X input against the real Orvane program.

Starts its own Xvfb, openbox and session bus, starts the program, and sends a bounded
number of random user events through xdotool and the X clipboard: typing of digits,
signs, separators, letters and spaces, pastes with control and non-ASCII characters,
long pastes, Backspace, Delete, Ctrl+Z, Ctrl+A, the arrows, Tab, Shift+Tab, Return, keypad
Enter, Escape, clicks inside and outside the fields, and answers to the error boxes.

Between batches of events it checks, over AT-SPI:
  - the program is alive and answers (its event loop runs);
  - the result line and the note line form one of the window's states;
  - every open error box shows one of the program's two failures (a conversion failure
    quoting the text of one of the fields, or the overflow), and closes when answered;
and at the end that the window closes with exit code 0 (under the sanitizer build that
also means no leak and no sanitizer report).

    monkey.py [--events N] [--stream S] [--locale L]

ORVANE_MONKEY_EVENTS and ORVANE_MONKEY_STREAM give the defaults of --events (300) and
--stream (random); the stream number is printed first, and the same number replays the same stream.
ORVANE_EXE names the program.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop as xs  # noqa: E402

SAME_POINT = "NO VECTOR - SAME POINT"
PROMPT = "PRESS ENTER"
ROUNDED = "Rounded To 2 Decimal Places"
OVERFLOW = "Floating point overflow."
CONVERSION_TAIL = "' is not a valid floating point value."

# Pieces of pasted text beyond the keyboard's: control characters, blanks that are not
# spaces, digits and separators of other scripts, marks, and characters outside the BMP.
EXOTIC = ["\t", "\n", "\r", "\r\n", "\x01", "\x08", "\x1b", "\x7f", "\u00a0", "\u2009",
          "\u202f", "\u066b", "\u066c", "\u0663", "\u0661\u066b\u0665", "\u00b7", "\u2212",
          "\u200e", "\u200f", "\u202e", "\ufeff", "\u0301", "\U0001f600", "\U0001d7d9",
          "\u00bd", "\u221e", "NaN", "Inf", "0x1p3", "1e308", "-1e308", "1e309", "1e-400",
          "1e499", "1e5000", "<b>1</b>", "&amp;", "%s", "%n", "\\", "'", "\""]


def shows(shown, message):
    """Whether a box's text shows the message: whole, or, for a message too long for the
    screen, with the middle of its quoted text left out for an ellipsis."""
    if shown == message:
        return True
    at = shown.find("\u2026")
    while at >= 0:
        head, tail = shown[:at], shown[at + 1:]
        if len(head) + len(tail) < len(message) and message.startswith(head) \
                and message.endswith(tail):
            return True
        at = shown.find("\u2026", at + 1)
    return False


class MonkeyFailure(AssertionError):
    pass


class Monkey:
    def __init__(self, rng, desktop, acc, program, separator):
        self.rng = rng
        self.desktop = desktop
        self.acc = acc
        self.program = program
        self.separator = separator
        self.clipboard = xs.Clipboard()
        self.end_batch = False
        self.counts = {"events": 0, "boxes": 0, "checks": 0, "unfocused boxes": 0}
        self.states = {"same point": 0, "vector": 0, "prompt": 0}

    # --- the program's window, as a screen reader finds it -------------------------------

    def attach(self):
        self.app = self.acc.application(self.program.pid)
        self.window = self.acc.main_window(self.app)
        xs.wait_until(lambda: self.acc.is_active(self.window), 60, "the window to be active")
        self.main_xid = xs.xdotool("getactivewindow").strip()
        self.fields = self.acc.fields(self.window)
        self.result_line, self.note_line = self.acc.output_lines(self.window)
        self.measure()

    def measure(self):
        """Where the fields and the rest of the window are, in screen pixels."""
        self.window_rect = self.acc.extents(self.window)
        self.field_rects = [self.acc.extents(f) for f in self.fields]

    # --- the random stream ------------------------------------------------------------------

    def text_piece(self):
        r = self.rng.random()
        if r < 0.55:
            return "".join(self.rng.choice("0123456789") for _ in range(self.rng.randint(1, 4)))
        if r < 0.80:
            return self.rng.choice(["-", "+", ".", ",", "e", "E", self.separator, "5e", "-.",
                                    "1e-", "E+3"])
        if r < 0.92:
            return self.rng.choice([" ", "  ", "a", "x", "Z", "q", "abc"])
        return self.rng.choice(["1.5", "-0.25", "3,5", " 7 ", "1e300", "-1e300"])

    def paste_text(self):
        if self.rng.random() < 0.04:
            # A long paste: thousands of characters, now and then a hundred thousand.
            length = self.rng.choice([1000, 5000, 20000, 100000])
            unit = self.rng.choice(["9", "1" + self.separator + "5 ", "x", "\u0663", "-"])
            return (unit * (length // len(unit) + 1))[:length]
        parts = []
        for _ in range(self.rng.randint(1, 5)):
            parts.append(self.rng.choice(EXOTIC) if self.rng.random() < 0.5 else self.text_piece())
        return "".join(parts)

    def click_point(self, rect):
        x, y, w, h = rect
        return x + self.rng.randrange(max(1, w)), y + self.rng.randrange(max(1, h))

    def outside_point(self):
        """A point in the window's client area but in no field, or on the bare desktop."""
        if self.rng.random() < 0.25:
            wx, wy, ww, wh = self.window_rect
            while True:
                x = self.rng.randrange(self.desktop.width)
                y = self.rng.randrange(self.desktop.height)
                # keep well away from the window and its frame (title bar, buttons)
                if not (wx - 40 <= x < wx + ww + 40 and wy - 60 <= y < wy + wh + 40):
                    return x, y
        for _ in range(100):
            x, y = self.click_point(self.window_rect)
            if not any(fx <= x < fx + fw and fy <= y < fy + fh
                       for fx, fy, fw, fh in self.field_rects):
                return x, y
        return self.window_rect[0] + 2, self.window_rect[1] + 2

    def next_event(self, batch):
        """Appends one random event's xdotool commands to batch; returns a paste text when
        the clipboard must hold it before the batch is sent."""
        r = self.rng.random()
        key = lambda *k: batch.extend(["key", "--clearmodifiers", "--delay", "0", *k])
        if r < 0.30:
            key(*xs.keys(self.text_piece()))
        elif r < 0.38:
            key("BackSpace")
        elif r < 0.42:
            key("Delete")
        elif r < 0.45:
            key("ctrl+z")
        elif r < 0.47:
            key("ctrl+a")
        elif r < 0.51:
            key(self.rng.choice(["Left", "Right", "Home", "End", "shift+Home", "shift+End"]))
        elif r < 0.56:
            key("Tab")
        elif r < 0.60:
            key("shift+Tab")
        elif r < 0.69:
            key("Return")
        elif r < 0.73:
            key("KP_Enter")
        elif r < 0.74:
            key(self.rng.choice(["Escape", "space"]))
        elif r < 0.82:
            x, y = self.click_point(self.rng.choice(self.field_rects))
            batch.extend(["mousemove", x, y, "click", "--repeat",
                          self.rng.choice([1, 1, 1, 2]), "1"])
        elif r < 0.86:
            x, y = self.outside_point()
            batch.extend(["mousemove", x, y, "click", "1"])
        elif r < 0.92:
            key(self.rng.choice(["ctrl+v", "shift+Insert"]))
            return self.paste_text()
        elif r < 0.94:
            # All six fields, in the focus order from wherever the focus is, then Enter;
            # now and then the same three numbers twice, which from To X on is the same point.
            numbers = [self.number() for _ in range(6)]
            if self.rng.random() < 0.3:
                numbers[3:] = numbers[:3]
            for number in numbers:
                key("ctrl+a", *xs.keys(number), "Tab")
            key(self.rng.choice(["Return", "KP_Enter"]))
            # Checked right after, before more input turns the result into the prompt.
            self.end_batch = True
        else:
            # A whole number replacing the field's text, so that the stream also reaches
            # the vector and the same point rather than only ever-longer bad texts.
            key("ctrl+a", *xs.keys(self.number()))
        return None

    def number(self):
        sign = self.rng.choice(["", "", "-", "+"])
        whole = str(self.rng.choice([0, 0, 1, 2, 3, 10, self.rng.randrange(1000)]))
        frac = self.separator + str(self.rng.randrange(100)) if self.rng.random() < 0.3 else ""
        exp = self.rng.choice([""] * 12 + ["e2", "E-3", "e", "e308", "e-400"])
        return sign + whole + frac + exp

    # --- checks -------------------------------------------------------------------------------

    def alive(self):
        code = self.program.poll()
        if code is not None:
            raise MonkeyFailure(f"the program ended with exit code {code} during the run")

    def check_lines(self):
        """The two lines must form one of the window's states (read twice until stable)."""
        previous = None
        for _ in range(50):
            lines = (self.acc.name(self.result_line), self.acc.name(self.note_line))
            if lines == previous:
                break
            previous = lines
            time.sleep(0.01)
        result, note = previous
        self.counts["checks"] += 1
        if result == SAME_POINT and note == " ":
            self.states["same point"] += 1
            return
        if result == PROMPT and note == " ":
            self.states["prompt"] += 1
            return
        sep = re.escape(self.separator)
        m = re.fullmatch(rf"VECTOR = \((-?\d+{sep}\d\d)/(-?\d+{sep}\d\d)/(-?\d+{sep}\d\d)\)", result)
        if m and note == ROUNDED:
            parts = [float(c.replace(self.separator, ".")) for c in m.groups()]
            # Each component is rounded to hundredths, so the written vector's length is
            # within sqrt(3) * 0.005 of one.
            norm2 = sum(c * c for c in parts)
            if all(abs(c) <= 1 for c in parts) and 0.982 <= norm2 <= 1.018:
                self.states["vector"] += 1
                return
        texts = [self.acc.text(f)[:200] for f in self.fields]
        raise MonkeyFailure(f"the lines are in no state of the window: {result!r} / {note!r}; "
                            f"the fields hold {texts!r}")

    def handle_boxes(self):
        """Checks and closes every open error box; each must close when answered."""
        while True:
            boxes = self.acc.boxes(self.app)
            if not boxes:
                return
            box = boxes[0]
            try:
                self.answer_box(box)
            except MonkeyFailure:
                raise
            except Exception:
                # Input still queued when the batch ended may answer a box while it is
                # looked at, and its objects vanish under the questions: such a box counts
                # as answered.
                if box in self.acc.boxes(self.app):
                    raise
            self.counts["boxes"] += 1
            self.alive()

    def answer_box(self, box):
        gone = lambda: box not in self.acc.boxes(self.app)
        # A box can appear over AT-SPI before it is mapped, filled and focused.
        focused = True
        try:
            xs.wait_until(lambda: gone() or self.acc.is_active(box), 5,
                          "the error box to be active")
        except xs.DesktopError:
            # A click on the bare desktop took the focus from the box, or it opened while
            # the program's window was not active and the window manager did not give it
            # the focus: its user answers it with the mouse.
            focused = False
            self.counts["unfocused boxes"] += 1
            if self.counts["unfocused boxes"] == 1:
                self.desktop.screenshot("monkey-unfocused-box.png")
        if gone():
            return
        box.clear_cache()
        messages = [self.acc.name(l) for l in self.acc.labels(box)]
        expected = [OVERFLOW] + ["'" + self.acc.text(f) + CONVERSION_TAIL for f in self.fields]
        if not any(shows(m, e) for m in messages for e in expected) and not gone():
            shown = [m[:200] for m in messages]
            raise MonkeyFailure(f"an error box shows no failure of the program: {shown}")
        # Space answers only while OK has the focus; a click may have put the focus on the
        # box's selectable message, so the box is answered in the other ways.
        how = self.rng.choice(["Return", "KP_Enter", "Escape", "click", "alt+F4"])
        # The program learns of a change of focus only when it gets to it, and may still
        # show the box as active when a click on the desktop has already taken the
        # keyboard's focus away: keys go to the box only while the X focus is on it.
        if not focused or not self.box_has_x_focus():
            how = "click"
        if how == "click":
            button = self.acc.descendants(box, self.acc.pyatspi.ROLE_PUSH_BUTTON)[0]
            x, y = self.click_point(self.settled_extents(button))
            xs.xdotool("mousemove", x, y, "click", "1")
        else:
            xs.xdotool("key", "--clearmodifiers", how)
        try:
            xs.wait_until(gone, 30, f"the error box to close on {how}")
        except xs.DesktopError as e:
            raise MonkeyFailure(f"{e}; {self.box_diagnosis(box)}")

    def box_has_x_focus(self):
        focus = xs.xdotool("getwindowfocus").strip()
        return focus != self.main_xid and focus in xs.x_windows(self.program.pid)

    def settled_extents(self, acc_object):
        """Where an object is once its window has stopped moving: the window manager places
        a new box after it has appeared, and the program learns the place a moment later."""
        previous = None
        for _ in range(50):
            extents = self.acc.extents(acc_object)
            if extents == previous:
                return extents
            previous = extents
            time.sleep(0.1)
        return previous

    def box_diagnosis(self, box):
        """What a box that would not close looks like, and whether OK still closes it."""
        focused = [self.acc.name(n) or n.getRoleName() for n in self.acc.descendants(box, None)
                   if self.acc.is_focused(n)]
        buttons = self.acc.descendants(box, self.acc.pyatspi.ROLE_PUSH_BUTTON)
        windows = []
        for window in xs.x_windows(self.program.pid):
            g = xs.xdotool("getwindowgeometry", "--shell", window).split()
            windows.append(" ".join(v for v in g if not v.startswith("SCREEN")))
        notes = [f"box active {self.acc.is_active(box)}, focus inside it on {focused}",
                 f"X focus on window {xs.xdotool('getwindowfocus').strip()}",
                 f"box at {self.acc.extents(box)} and OK at "
                 f"{[self.acc.extents(b) for b in buttons]} over AT-SPI",
                 f"the program's X windows: {windows}"]
        self.desktop.screenshot("monkey-box.png")
        if buttons:
            x, y = self.click_point(self.acc.extents(buttons[0]))
            xs.xdotool("mousemove", x, y, "click", "1")
            try:
                xs.wait_until(lambda: box not in self.acc.boxes(self.app), 10, "")
                notes.append("a click on OK closed it")
            except xs.DesktopError:
                notes.append("a click on OK did not close it either")
        return "; ".join(notes)

    def settle(self):
        self.alive()
        self.handle_boxes()
        if not self.acc.is_active(self.window):
            # Focus went elsewhere (the desktop took a click): come back as a user would.
            xs.xdotool("mousemove", self.window_rect[0] + 3, self.window_rect[1] + 3, "click", "1")
            xs.wait_until(lambda: self.acc.is_active(self.window) or self.acc.boxes(self.app),
                          30, "the window to be active again")
            self.handle_boxes()
        self.check_lines()

    # --- the run ------------------------------------------------------------------------------

    def run(self, total):
        self.attach()
        start_lines = (self.acc.name(self.result_line), self.acc.name(self.note_line))
        if start_lines != (SAME_POINT, " "):
            raise MonkeyFailure(f"start-up lines are {start_lines!r}")
        while self.counts["events"] < total:
            before = self.counts["events"]
            batch, paste = [], None
            for _ in range(self.rng.randint(1, 30)):
                if self.counts["events"] >= total:
                    break
                mark = len(batch)
                text = self.next_event(batch)
                if text is not None:
                    if paste is not None and text != paste:
                        del batch[mark:]
                        break
                    paste = text
                self.counts["events"] += 1
                if self.end_batch:
                    self.end_batch = False
                    break
            if paste is not None:
                self.clipboard.set(paste)
            xs.xdotool(*batch, timeout=300)
            self.settle()
            if self.counts["events"] // 1000 != before // 1000:
                print(f"monkey: {self.counts['events']} events, {self.counts['boxes']} boxes",
                      flush=True)
        self.clipboard.close()

    def close_window(self):
        self.handle_boxes()
        try:
            xs.wait_until(lambda: self.acc.is_active(self.window), 5, "the window to be active")
        except xs.DesktopError:
            # A click on the bare desktop can leave no window active; a person then
            # clicks the window before closing it, and so does the monkey.
            print("monkey: the window was not active at the end; activating it", flush=True)
            self.counts["reactivations"] = self.counts.get("reactivations", 0) + 1
            xs.xdotool("windowactivate", self.main_xid, timeout=30)
            xs.wait_until(lambda: self.acc.is_active(self.window), 30, "the window to be active")
        xs.xdotool("key", "--clearmodifiers", "alt+F4")
        try:
            return self.program.wait(120)
        except subprocess.TimeoutExpired:
            raise MonkeyFailure("the program did not end within 120 s of closing its window")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--events", type=int,
                        default=int(os.environ.get("ORVANE_MONKEY_EVENTS", "300")))
    parser.add_argument("--stream", type=int,
                        default=int(os.environ.get("ORVANE_MONKEY_STREAM") or
                                    int.from_bytes(os.urandom(4), "little")))
    parser.add_argument("--locale", default="C",
                        help="LC_ALL for the program (its decimal separator follows)")
    parser.add_argument("--log", default="monkey-program.log",
                        help="file for the program's standard error")
    args = parser.parse_args()
    xs.run_under_session_bus()

    print(f"monkey: stream {args.stream}, {args.events} events, locale {args.locale}", flush=True)
    separator = {"de_DE.UTF-8": ",", "ar_EG.UTF-8": "\u066b"}.get(args.locale, ".")
    rng = random.Random(args.stream)
    started = time.monotonic()
    failure = None
    with xs.Desktop() as desktop:
        acc = xs.Accessibility()
        # A frozen event loop shows as an AT-SPI call that is not answered.
        acc.set_timeout(60000)
        env = desktop.env({"LC_ALL": args.locale, "LANG": args.locale})
        with open(args.log, "w") as log:
            program = subprocess.Popen([xs.program_path()], env=env, stdout=log, stderr=log)
        monkey = Monkey(rng, desktop, acc, program, separator)
        try:
            monkey.run(args.events)
            code = monkey.close_window()
            if code != 0:
                failure = f"the program ended with exit code {code}"
        except (MonkeyFailure, xs.DesktopError, subprocess.TimeoutExpired) as e:
            failure = str(e)
            desktop.screenshot(os.path.splitext(args.log)[0] + "-failure.png")
        except Exception as e:  # an AT-SPI call that failed: the program is gone or frozen
            import traceback
            traceback.print_exc()
            failure = f"{type(e).__name__}: {e}"
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            monkey.clipboard.close()
    elapsed = time.monotonic() - started
    print(f"monkey: {monkey.counts['events']} events in {elapsed:.0f} s, "
          f"{monkey.counts['boxes']} error boxes closed ({monkey.counts['unfocused boxes']} found "
          f"without the focus), {monkey.counts['checks']} checks of the "
          f"lines (same point {monkey.states['same point']}, vector {monkey.states['vector']}, "
          f"prompt {monkey.states['prompt']})", flush=True)
    if failure:
        with open(args.log, errors="replace") as log:
            tail = log.read()[-6000:]
        print(f"monkey: FAILED after {monkey.counts['events']} events: {failure}\n"
              f"monkey: replay with --stream {args.stream} --events {args.events} "
              f"--locale {args.locale}\n--- program output ---\n{tail}", flush=True)
        return 1
    print("monkey: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
