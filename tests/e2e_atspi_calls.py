#!/usr/bin/python3
"""Asks the real Orvane program, over the real accessibility bus, what any assistive client
may ask, with any arguments, and checks that every call is answered, rightly and at once,
and that the window keeps answering X (a _NET_WM_PING round trip) after each row:

  a table: each text question (the text at, before and after an offset) x each boundary
  type (AT-SPI's seven and values outside them) x each kind of offset (the 32-bit
  extremes, below the text, -2 for the caret, -1, the start, the middle, the last
  character, the end, past the end) x each text (empty, "0", "12 34", a surrogate pair, a
  combining mark, right to left, 32,767 characters) in a field, and the result line's text,
  beside the text, the character, the character and range boxes and the attribute run at
  the same offsets, and the text of ranges reaching outside it;

  the field and the result line holding the same text: every question of the table, and
  ranges of every kind, asked of both, get the same answers;

  a numbered random run of thousands of calls with random arguments on every field, line,
  group and the window (text, editing, component, action and the tree); afterwards the
  window still computes (0,0,0) -> (3,4,0) from real key presses.

Every answer must come within HANG_GUARD_SECONDS, well inside the bus's 15 s reply
timeout; the slowest call is printed. GetBoundedRanges is never asked: Qt 6.4's bridge does
not implement it and sends no reply at all (the later bridge sources read answer it with no
ranges). Ranges for GetRangeExtents stay within a million offsets: the bridge (6.4, 6.8)
asks the field for each offset of the range, so a range of billions takes as many calls,
and one that ends at INT_MAX never ends.

Usage: e2e_atspi_calls.py PATH/TO/orvane
  ORVANE_ATSPI_STREAM=N   the random run's stream number (fixed by default, printed either way)
  ORVANE_ATSPI_CALLS=N    the random run's number of calls
  ORVANE_ATSPI_ONLY=table run only the table (or: random)"""

import ctypes
import ctypes.util
import os
import random
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

WHOLE_RUN_SECONDS = 900
HANG_GUARD_SECONDS = 5.0
DEFAULT_STREAM = 20261216
DEFAULT_CALLS = 5000

INT_MIN, INT_MAX = -2**31, 2**31 - 1
ROOT_PATH = "/org/a11y/atspi/accessible/root"
ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
EDITABLE = "org.a11y.atspi.EditableText"
COMPONENT = "org.a11y.atspi.Component"
ACTION = "org.a11y.atspi.Action"
SCREEN = 0

TEXTS = {
    "empty": "",
    "0": "0",
    "12 34": "12 34",
    "a surrogate pair": "a\U0001F600b",
    "a combining mark": "e\u0301t",
    "right to left": "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
    "32,767 characters": ("12 34 " * 5462)[:32767],
}

# AT-SPI's boundary types, and what a field's answer is made of for each. Qt's bridge (6.4,
# 6.8) takes a value outside them as a character.
BOUNDARIES = {0: "char", 1: "word", 2: "word", 3: "sentence", 4: "sentence", 5: "line",
              6: "line", 7: "char", 99: "char", 2**32 - 1: "char"}


class Bus:
    """The accessibility bus, each call timed against the hang guard."""

    def __init__(self):
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                    None, GLib.VariantType("(s)"), 0, 10000, None).unpack()[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.slowest = (0.0, "")
        self.count = 0

    def call(self, name, path, interface, method, signature=None, args=()):
        what = f"{interface.rsplit('.', 1)[-1]}.{method}{tuple(args)!r:.120}"
        parameters = self.GLib.Variant(f"({signature})", tuple(args)) if signature else None
        start = time.monotonic()
        try:
            reply = self.connection.call_sync(name, path, interface, method, parameters, None, 0,
                                              int(HANG_GUARD_SECONDS * 2000), None)
        except self.GLib.Error as error:
            if "Timeout" in str(error) or "NoReply" in str(error):
                raise xs.DesktopError(f"{what} was not answered: {error}")
            reply = error
        seconds = time.monotonic() - start
        self.count += 1
        if seconds > self.slowest[0]:
            self.slowest = (seconds, what)
        if seconds > HANG_GUARD_SECONDS:
            raise xs.DesktopError(f"{what} took {seconds:.1f} s")
        if isinstance(reply, self.GLib.Error):
            return reply
        return reply.unpack()

    def get(self, name, path, interface, prop):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get", "ss",
                         (interface, prop))[0]


class Node:
    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path

    def call(self, interface, method, signature=None, *args):
        return self.bus.call(self.name, self.path, interface, method, signature, args)

    def role(self):
        return self.call(ACCESSIBLE, "GetRoleName")[0]

    def label(self):
        return self.bus.get(self.name, self.path, ACCESSIBLE, "Name")

    def children(self):
        return [Node(self.bus, n, p) for n, p in self.call(ACCESSIBLE, "GetChildren")[0]]

    def interfaces(self):
        return set(self.call(ACCESSIBLE, "GetInterfaces")[0])

    def __repr__(self):
        return f"{self.role()} {self.label()!r}"


def application(bus, pid):
    registry = Node(bus, "org.a11y.atspi.Registry", ROOT_PATH)
    for app in registry.children():
        owner = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", "s", (app.name,))
        if not isinstance(owner, Exception) and owner[0] == pid:
            return app
    raise xs.DesktopError(f"process {pid} is not on the accessibility bus")


def tree(node):
    found = [node]
    for child in node.children():
        found += tree(child)
    return found


class XPing:
    """_NET_WM_PING to the program's window, through libX11: the program's event loop
    must turn for the answer to come back to the root window."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]

    CLIENT_MESSAGE = 33
    ROOT_EVENTS = (1 << 17) | (1 << 19)  # structure and substructure notify

    def __init__(self, window):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self.display:
            raise xs.DesktopError("cannot open the X display")
        self.window = int(window)
        self.root = x.XDefaultRootWindow(self.display)
        self.protocols = x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping_atom = x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        x.XSelectInput(self.display, self.root, self.ROOT_EVENTS)
        self.stamp = 1000
        self.slowest = 0.0

    def ping(self, after):
        self.stamp += 1
        message = self.ClientMessage(type=self.CLIENT_MESSAGE, send_event=1,
                                     window=self.window, message_type=self.protocols, format=32)
        message.data[0], message.data[1], message.data[2] = self.ping_atom, self.stamp, self.window
        self.x.XSendEvent(self.display, self.window, 0, 0, ctypes.byref(message))
        self.x.XFlush(self.display)
        start = time.monotonic()
        event = self.Event()
        while time.monotonic() - start < HANG_GUARD_SECONDS:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.type != self.CLIENT_MESSAGE:
                    continue
                got = ctypes.cast(ctypes.byref(event), ctypes.POINTER(self.ClientMessage)).contents
                if got.message_type == self.protocols and got.data[0] == self.ping_atom \
                        and got.data[1] == self.stamp:
                    self.slowest = max(self.slowest, time.monotonic() - start)
                    return
            time.sleep(0.001)
        raise xs.DesktopError(f"the window did not answer an X ping after {after}")


# What a field or a line answers, from the text alone. Its items each reach to where the
# next starts: its characters (a letter with its marks, both halves of a surrogate pair);
# its words, each with the blanks and punctuation after it up to the next word's start
# (AT-SPI's WORD_START), the blanks before the first word an item of their own; one
# sentence; one line. Offsets count UTF-16 code units, as Qt's do.

def clusters(text):
    found = []
    for c in text:
        units = 2 if ord(c) > 0xFFFF else 1
        if found and unicodedata.combining(c):
            found[-1] = (found[-1][0] + c, found[-1][1] + units)
        else:
            found.append((c, units))
    return found


def items(text, kind):
    """The items' (start, end) offsets, in order, covering the text."""
    starts, at, previous = [0], 0, False
    for c, size in clusters(text):
        # A character starts an item; a letter or digit after anything else starts a word.
        wordy = c[0].isalnum()
        if at > 0 and (kind == "char" or (kind == "word" and wordy and not previous)):
            starts.append(at)
        previous = wordy
        at += size
    return list(zip(starts, starts[1:] + [at])) if text else []


def units(text):
    return len(text.encode("utf-16-le")) // 2


def piece(text, span):
    start, end = span
    return text.encode("utf-16-le")[2 * start:2 * end].decode("utf-16-le") if start < end else ""


def expected(text, ask, kind, offset, caret):
    length = units(text)
    if offset == -2:
        offset = caret
    elif offset == -1:
        offset = length
    if offset < 0 or offset > length:
        return "", -1, -1
    if kind == "line":
        whole = {"At": True, "Before": offset > 0, "After": offset < length}[ask]
        span = (0, length) if whole else (offset, offset)
        return piece(text, span), span[0], span[1]
    spans = items(text, kind)
    if offset < length:
        here = next(s for s in spans if s[0] <= offset < s[1])
    elif kind == "char" or not spans:
        here = (length, length)
    else:
        here = spans[-1]
    if ask == "At":
        span = here
    elif ask == "Before":
        span = next((s for s in spans if s[1] == here[0]), (0, 0))
    else:
        span = next((s for s in spans if s[0] == here[1]), (length, length))
    return piece(text, span), span[0], span[1]


def offsets(length):
    """Each kind of offset, by name."""
    return {"INT_MIN": INT_MIN, "-3": -3, "-2 (the caret)": -2, "-1": -1, "0": 0,
            "the middle": length // 2, "the last character": length - 1, "the end": length,
            "past the end": length + 1, "INT_MAX": INT_MAX}


def set_text(field, text):
    field.call(EDITABLE, "SetTextContents", "s", text)
    got = field.call(TEXT, "GetText", "ii", 0, -1)[0]
    if got != text:
        raise xs.DesktopError(f"the field holds {got[:40]!r}, not {text[:40]!r}")


def range_span(text, start, end):
    """A range cut to the text, -1 as the end is the end."""
    length = units(text)
    return min(max(start, 0), length), length if end == -1 else min(max(end, 0), length)


def halves_a_pair(text, span):
    """Whether the span starts or ends between the two halves of a surrogate pair. What
    the bus carries for half a pair is the encoder's choice, not the program's."""
    code_units = text.encode("utf-16-le")
    before = [int.from_bytes(code_units[2 * at - 2:2 * at], "little") if at > 0 else 0 for at in span]
    return any(0xD800 <= unit < 0xDC00 for unit in before)


RANGES = ((0, -1), (INT_MIN, INT_MAX), (-5, 2), (-1, 1), (-3, -1), (1, 3), (3, 99), (2, INT_MAX),
          (INT_MIN, 0), (INT_MIN, INT_MIN + 1000), (2, 1), (5, 2), (99, 100), (INT_MAX, INT_MIN))


def check(what, got, want):
    if got != want:
        raise xs.DesktopError(f"{what}: {str(got)[:200]} where {str(want)[:200]} was expected")


def text_rows(bus, node, ping, text_name, text, caret):
    """Every text question at every kind of offset on the text the node holds, with the
    character's text, box and attribute run there, and the text of ranges reaching outside
    it; checked, timed, and an X ping after each row."""
    length = units(text)
    check(f"{text_name}: the caret", bus.get(node.name, node.path, TEXT, "CaretOffset"), caret)
    check(f"{text_name}: the text", node.call(TEXT, "GetText", "ii", 0, -1)[0], text)
    rows = 0
    for offset_name, offset in offsets(length).items():
        for ask in ("At", "Before", "After"):
            for boundary, kind in BOUNDARIES.items():
                got = node.call(TEXT, f"GetText{ask}Offset", "iu", offset, boundary)
                want = expected(text, ask, kind, offset, caret)
                check(f"{text_name}: GetText{ask}Offset({offset_name}, {boundary})",
                      tuple(got), want)
        inside = 0 <= offset < length
        x, y, w, h = node.call(TEXT, "GetCharacterExtents", "iu", offset, SCREEN)
        if inside != (w > 0 and h > 0):
            raise xs.DesktopError(f"{text_name}: the box at {offset_name} is {(x, y, w, h)}")
        start, end = node.call(TEXT, "GetAttributeRun", "ib", offset, False)[1:3]
        want_run = (0, length) if 0 <= offset <= length else (-1, -1)
        check(f"{text_name}: the attribute run at {offset_name}", (start, end), want_run)
        node.call(TEXT, "GetCharacterAtOffset", "i", offset)
        ping.ping(f"{text_name} at {offset_name}")
        rows += 1
    for start, end in RANGES + ((0, length), (length, 0), (length - 1, INT_MAX)):
        span = range_span(text, start, end)
        if not halves_a_pair(text, span):
            check(f"{text_name}: GetText({start}, {end})",
                  node.call(TEXT, "GetText", "ii", start, end)[0], piece(text, span))
    for start, end in ((0, length), (length, length + 1000), (length, 1 << 20),
                       (INT_MIN, INT_MIN + 1000), (5, 2)):
        x, y, w, h = node.call(TEXT, "GetRangeExtents", "iiu", start, end, SCREEN)[0:4]
        if (w > 0) != (start < end and start < length and length > 0 and start >= 0):
            raise xs.DesktopError(f"{text_name}: the range ({start}, {end}) is {(x, y, w, h)}")
    ping.ping(f"{text_name}: the ranges")
    return rows + 1


def answers(node, length):
    """What the node answers to each question of the table, and to ranges of every kind,
    boxes told only by whether they are empty."""
    got = {}
    for offset_name, offset in offsets(length).items():
        for ask in ("At", "Before", "After"):
            for boundary in BOUNDARIES:
                got[f"GetText{ask}Offset({offset_name}, {boundary})"] = tuple(
                    node.call(TEXT, f"GetText{ask}Offset", "iu", offset, boundary))
        got[f"GetCharacterAtOffset({offset_name})"] = node.call(TEXT, "GetCharacterAtOffset", "i", offset)
        got[f"GetAttributeRun({offset_name})"] = tuple(
            node.call(TEXT, "GetAttributeRun", "ib", offset, False)[1:3])
        got[f"GetCharacterExtents({offset_name}) is empty"] = \
            node.call(TEXT, "GetCharacterExtents", "iu", offset, SCREEN)[2] <= 0
    for start, end in RANGES:
        got[f"GetText({start}, {end})"] = node.call(TEXT, "GetText", "ii", start, end)[0]
        # The bridge asks for each offset of the range: a million at the most.
        if end == -1 or end - start <= 1 << 20:
            got[f"GetRangeExtents({start}, {end}) is empty"] = \
                node.call(TEXT, "GetRangeExtents", "iiu", start, end, SCREEN)[2] <= 0
    return got


def agree(field, line):
    """The field and the result line holding the same text, the field's caret at 0 where the
    line's is, answer every question alike. A change of the field puts the prompt on the
    line: the field is given the prompt."""
    text = "PRESS ENTER"
    set_text(field, text)
    xs.wait_until(lambda: line.call(TEXT, "GetText", "ii", 0, -1)[0] == text, 20,
                  f"the result line to read {text}")
    field.call(TEXT, "SetCaretOffset", "i", 0)
    from_field, from_line = answers(field, units(text)), answers(line, units(text))
    for question, want in from_line.items():
        check(f"the field and the result line on {text!r}: {question}", from_field[question], want)
    return len(from_line)


def table(bus, field, line, ping):
    """The text rows on the result line as the program starts, then the field asked the same
    as the line on the same text, then the rows on the field with each text, its caret in
    the middle."""
    result = "NO VECTOR - SAME POINT"
    xs.wait_until(lambda: line.call(TEXT, "GetText", "ii", 0, -1)[0] == result, 20,
                  f"the result line to read {result}")
    rows = text_rows(bus, line, ping, "the result line", result, 0)
    questions = agree(field, line)
    ping.ping("the field and the result line asked alike")
    print(f"the field and the result line: the same answers to {questions} questions")
    for text_name, text in TEXTS.items():
        set_text(field, text)
        caret = units(text) // 2
        field.call(TEXT, "SetCaretOffset", "i", caret)
        rows += text_rows(bus, field, ping, text_name, text, caret)
    return rows


def random_arguments(rng):
    return rng.choice([INT_MIN, INT_MAX, -2, -1, 0, 1, 2, 5, 32767, 32768,
                       rng.randint(-100, 100), rng.randint(INT_MIN, INT_MAX)])


def random_text(rng):
    return rng.choice(["", "0", "12 34", "3", "4", "-1.5e3", "abc", "\U0001F600", "e\u0301",
                       "\u05E9\u05DC\u05D5\u05DD", "\u202E1", "x" * rng.randint(0, 40000)])


def random_call(rng, node, interfaces):
    """One call an assistive client can make on the node, with random arguments."""
    a, b = random_arguments(rng), random_arguments(rng)
    # Qt's bridge (6.4, 6.8) asks for each offset of a range, and never ends one that reaches
    # INT_MAX.
    span_end = max(INT_MIN, min(INT_MAX - 1, a + rng.randint(-10, 1 << 20)))
    boundary = rng.choice(list(BOUNDARIES))
    calls = [(ACCESSIBLE, "GetChildAtIndex", "i", (a,)), (ACCESSIBLE, "GetChildren", None, ()),
             (ACCESSIBLE, "GetIndexInParent", None, ()), (ACCESSIBLE, "GetRole", None, ()),
             (ACCESSIBLE, "GetState", None, ()), (ACCESSIBLE, "GetAttributes", None, ()),
             (ACCESSIBLE, "GetRelationSet", None, ()), (ACCESSIBLE, "GetInterfaces", None, ())]
    if COMPONENT in interfaces:
        calls += [(COMPONENT, "GetExtents", "u", (rng.choice([0, 1, 2, 99]),)),
                  (COMPONENT, "Contains", "iiu", (a, b, 0)),
                  (COMPONENT, "GetAccessibleAtPoint", "iiu", (a, b, 0)),
                  (COMPONENT, "GetPosition", "u", (0,)), (COMPONENT, "GetSize", None, ()),
                  (COMPONENT, "GetLayer", None, ()), (COMPONENT, "GetAlpha", None, ())]
    if ACTION in interfaces:
        calls += [(ACTION, "GetActions", None, ()), (ACTION, "GetName", "i", (a,)),
                  (ACTION, "DoAction", "i", (a,)),
                  (ACTION, "GetDescription", "i", (a,)), (ACTION, "GetKeyBinding", "i", (a,))]
    if TEXT in interfaces:
        calls += [(TEXT, f"GetText{rng.choice(['At', 'Before', 'After'])}Offset", "iu",
                   (a, boundary)),
                  (TEXT, "GetText", "ii", (a, b)), (TEXT, "GetCharacterAtOffset", "i", (a,)),
                  (TEXT, "GetCharacterExtents", "iu", (a, 0)),
                  (TEXT, "GetRangeExtents", "iiu", (a, span_end, 0)),
                  (TEXT, "GetOffsetAtPoint", "iiu", (a, b, 0)),
                  (TEXT, "GetAttributeRun", "ib", (a, False)), (TEXT, "GetNSelections", None, ()),
                  (TEXT, "GetSelection", "i", (a,)), (TEXT, "SetCaretOffset", "i", (a,)),
                  (TEXT, "SetSelection", "iii", (rng.choice([0, a]), a, b)),
                  (TEXT, "AddSelection", "ii", (a, b)), (TEXT, "RemoveSelection", "i", (a,))]
    if EDITABLE in interfaces:
        # Qt's bridge (6.4, 6.8) makes the inserted text `length` characters long before the
        # program sees it: on a 32-bit build a length near INT_MAX cannot be allocated there.
        calls += [(EDITABLE, "InsertText", "isi", (a, random_text(rng), min(b, 1 << 20))),
                  (EDITABLE, "DeleteText", "ii", (a, b)),
                  (EDITABLE, "SetTextContents", "s", (random_text(rng),))]
    interface, method, signature, args = rng.choice(calls)
    return interface, method, signature, args


def random_run(bus, nodes, ping, stream, count):
    rng = random.Random(stream)
    described = [(node, node.interfaces()) for node in nodes]
    for i in range(count):
        node, interfaces = rng.choice(described)
        interface, method, signature, args = random_call(rng, node, interfaces)
        node.call(interface, method, signature, *args)
        if i % 100 == 99:
            ping.ping(f"random call {i + 1}")


def computes_through_keys(program, acc):
    """(0,0,0) -> (3,4,0) typed into the fields, reached with Tab (a click would recalculate
    what the random run left there), then Enter: the vector."""
    for field, value in zip(program.fields, ["0", "0", "0", "3", "4", "0"]):
        for _ in range(7):
            if acc.is_focused(field):
                break
            xs.xdotool("key", "Tab")
            time.sleep(0.05)
        xs.wait_until(lambda: acc.is_focused(field), 20, "the focus in the field tabbed to")
        xs.xdotool("key", "--delay", "20", "ctrl+a", *xs.keys(value))
        xs.wait_until(lambda: acc.text(field) == value, 20, f"the field to read {value}")
    xs.xdotool("key", "Return")
    program.wait_lines(("VECTOR = (0.60/0.80/0.00)", "Rounded To 2 Decimal Places"))


def scenario(desktop, acc, program_path, stream, count, only):
    env = {"LANG": "C.UTF-8", "LC_ALL": None, "LC_NUMERIC": None}
    program = xs.Program(desktop, acc, env, "e2e_atspi_calls.log", program=program_path)
    try:
        windows = xs.x_windows(program.process.pid)
        if len(windows) != 1:
            raise xs.DesktopError(f"{len(windows)} X windows titled exactly 'Orvane', not one")
        ping = XPing(windows[0])
        ping.ping("start-up")
        bus = Bus()
        app = application(bus, program.process.pid)
        nodes = tree(app)
        fields = {n.label(): n for n in nodes if n.role() == "text"}
        if sorted(fields) != sorted(xs.FIELD_NAMES):
            raise xs.DesktopError(f"the fields over the bus are {sorted(fields)}")
        lines = [n for n in nodes if n.role() != "text" and TEXT in n.interfaces()]
        if len(lines) != 1:
            raise xs.DesktopError(f"{lines} have a text over the bus, not the result line alone")
        if only != "random":
            rows = table(bus, fields["From X"], lines[0], ping)
            print(f"table: {rows} rows, {bus.count} calls; slowest {bus.slowest[0] * 1000:.1f} ms: "
                  f"{bus.slowest[1]}; slowest X ping {ping.slowest * 1000:.1f} ms")
        if only != "table":
            before = bus.count
            bus.slowest = (0.0, "")
            print(f"random run: stream {stream} (ORVANE_ATSPI_STREAM), {count} calls on {len(nodes)} "
                  f"objects: {', '.join(sorted({n.role() for n in nodes}))}")
            sys.stdout.flush()
            random_run(bus, nodes, ping, stream, count)
            print(f"random run: {bus.count - before} calls; slowest "
                  f"{bus.slowest[0] * 1000:.1f} ms: {bus.slowest[1]}")
        ping.ping("the last call")
        computes_through_keys(program, acc)
        print("afterwards, typed (0,0,0) -> (3,4,0) and Enter: VECTOR = (0.60/0.80/0.00)")
    finally:
        program.kill()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program_path = os.path.abspath(sys.argv[1])
    stream = int(os.environ.get("ORVANE_ATSPI_STREAM", DEFAULT_STREAM))
    count = int(os.environ.get("ORVANE_ATSPI_CALLS", DEFAULT_CALLS))
    only = os.environ.get("ORVANE_ATSPI_ONLY", "")
    xs.run_under_session_bus()
    return xs.run_on_desktop(
        lambda desktop, acc: scenario(desktop, acc, program_path, stream, count, only), WHOLE_RUN_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
