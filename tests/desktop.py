"""A headless desktop for driving the real Orvane program as a person would.

Starts its own virtual X display (Xvfb) with a small window manager (openbox), sends
real X input with xdotool, pastes through the X clipboard with xclip, and reads the
window back over AT-SPI (python3-pyatspi), the way a screen reader does. ScreenReader
runs the real one, Orca, and reads back what it said.

Qt 6.4 registers with AT-SPI when QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 is set and a
session bus with the accessibility bus launcher runs, but not when AT_SPI_BUS_ADDRESS
is set for it: so the scripts run under their own dbus-run-session (see
run_under_session_bus) and the variable is removed from the program's environment.
"""

import atexit
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FIELD_NAMES = ["From X", "From Y", "From Z", "To X", "To Y", "To Z"]


class DesktopError(AssertionError):
    pass


def run_under_session_bus():
    """Re-runs the calling script under a private D-Bus session bus, once, with a private
    runtime directory: the accessibility bus puts its socket there, and two sessions that
    share one (two tests at a time, or a test beside a desktop) would take each other's."""
    if os.environ.get("ORVANE_TEST_SESSION_BUS") == "1":
        runtime = os.environ.get("XDG_RUNTIME_DIR", "")
        if os.path.basename(runtime).startswith("orvane-session-"):
            atexit.register(shutil.rmtree, runtime, True)
        return
    env = dict(os.environ)
    env["ORVANE_TEST_SESSION_BUS"] = "1"
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="orvane-session-")
    env.pop("AT_SPI_BUS_ADDRESS", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    sys.stdout.flush()
    os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)


HOME_PREFIX = "orvane-home-"


def private_home():
    """A HOME of the test's own, with GSettings on dconf, for a harness that changes the
    desktop's settings: called before run_under_session_bus, so that the dconf service the
    bus starts writes there too, and again after it; removed when the run ends."""
    if os.environ.get("ORVANE_TEST_SESSION_BUS") != "1":
        home = tempfile.mkdtemp(prefix=HOME_PREFIX)
        os.environ["HOME"] = home
        os.environ["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        os.makedirs(os.environ["XDG_CONFIG_HOME"])
        os.environ.pop("XDG_CACHE_HOME", None)
        os.environ.pop("XDG_DATA_HOME", None)
        os.environ["GSETTINGS_BACKEND"] = "dconf"
        for name in ("LC_ALL", "LC_NUMERIC", "LANG", "LANGUAGE"):
            os.environ.pop(name, None)
    elif os.path.basename(os.environ.get("HOME", "")).startswith(HOME_PREFIX):
        atexit.register(shutil.rmtree, os.environ["HOME"], True)


def stop_processes(processes, grace):
    """Stops the processes a harness started, the last started first: each is asked to end,
    and killed when it has not after `grace` seconds."""
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(grace)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class Desktop:
    """Xvfb plus openbox; use as a context manager."""

    def __init__(self, width=1024, height=768, dpi=96):
        self.width, self.height, self.dpi = width, height, dpi
        self.processes = []
        self.display = None
        self.fbdir = None

    def __enter__(self):
        # -fbdir keeps the screen in a file (XWD format), from which screenshot() reads.
        self.fbdir = tempfile.TemporaryDirectory(prefix="orvane-xvfb-")
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.width}x{self.height}x24", "-dpi", str(self.dpi), "-nolisten", "tcp",
             "-noreset", "-fbdir", self.fbdir.name],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise DesktopError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        self.processes.append(subprocess.Popen(
            ["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # A window mapped before the window manager runs would never be managed.
        wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
            timeout=30).stdout, 30, "the window manager")
        return self

    def __exit__(self, *exc):
        stop_processes(self.processes, 5)
        self.fbdir.cleanup()
        return False

    def screenshot(self, path, rect=None):
        """Writes the screen, or the rectangle (x, y, width, height) of it, as a PNG."""
        width, height, rows = self.pixels(rect)
        raw = b"".join(b"\0" + row for row in rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))

    def pixels(self, rect=None):
        """The screen's pixels as (width, height, rows of RGB bytes), clipped to rect."""
        with open(os.path.join(self.fbdir.name, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header = struct.unpack(">25I", data[:100])
        header_size, bpp, bytes_per_line = header[0], header[11], header[12]
        screen_w, screen_h, ncolors, byte_order = header[4], header[5], header[19], header[7]
        if bpp != 32 or byte_order != 0:
            raise DesktopError(f"unexpected framebuffer format: {bpp} bpp, order {byte_order}")
        start = header_size + ncolors * 12
        x, y, w, h = rect or (0, 0, screen_w, screen_h)
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(screen_w, x + w), min(screen_h, y + h)
        rows = []
        for row in range(y0, y1):
            line = data[start + row * bytes_per_line + x0 * 4:start + row * bytes_per_line + x1 * 4]
            rgb = bytearray(len(line) // 4 * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(rgb))
        return x1 - x0, y1 - y0, rows

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env.update(extra or {})
        # A variable given as None is left out, not set.
        return {name: value for name, value in env.items() if value is not None}

    def frame(self, window="active"):
        """The X window (an id, or the active one) with the window manager's frame around
        it, as (x, y, width, height) in device pixels."""
        if window == "active":
            window = xdotool("getactivewindow").strip()
        # xwininfo gives the client area's place on the screen; xdotool's adds the offset
        # of the client inside the frame once more.
        info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True,
                              text=True, timeout=30).stdout
        x, y, width, height = (int(re.search(rf"{key}:\s*(-?\d+)", info).group(1)) for key in
                               ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                "Height"))
        extents = [int(n) for n in re.findall(r"\d+", subprocess.run(
            ["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], capture_output=True,
            text=True, timeout=30).stdout.partition("=")[2])]
        left, right, top, bottom = extents if len(extents) == 4 else (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom


def xdotool(*args, timeout=60):
    """Runs one xdotool command line (commands may be chained) and waits for it."""
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise DesktopError(f"xdotool {' '.join(map(str, args))[:200]}: {result.stderr.strip()}")
    return result.stdout


def x_windows(pid, name="^Orvane$"):
    """The visible X windows of a process with that name; none is no error."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                             "--name", name], capture_output=True, text=True, timeout=60)
    return result.stdout.split()


class Clipboard:
    """Owns the X clipboard through one foreground xclip at a time."""

    def __init__(self):
        self.owner = None

    def set(self, text):
        self.close()
        self.owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        self.owner.stdin.write(text.encode("utf-8"))
        self.owner.stdin.close()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            got = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                 capture_output=True, timeout=10).stdout
            if got == text.encode("utf-8"):
                return
            time.sleep(0.01)
        raise DesktopError("xclip did not take the clipboard")

    def close(self):
        if self.owner is not None:
            if self.owner.poll() is None:
                self.owner.terminate()
                self.owner.wait()
            self.owner = None


class Accessibility:
    """Finds the program's window, fields, lines and error boxes over AT-SPI."""

    def __init__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        import pyatspi
        self.Atspi = Atspi
        self.pyatspi = pyatspi
        # Activates the accessibility bus before any program starts: Qt looks for it once
        # at start-up and does not start it itself, so a program started first stays
        # invisible over AT-SPI.
        pyatspi.Registry.getDesktop(0)

    def application(self, pid, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        return app
                except Exception:
                    pass
            time.sleep(0.1)
        raise DesktopError(f"process {pid} did not appear over AT-SPI")

    def windows(self, app):
        """The program's top-level windows; one that closes meanwhile is left out."""
        app.clear_cache()
        found = []
        for i in range(app.childCount):
            try:
                window = app.getChildAtIndex(i)
                if window is not None:
                    window.getRole()
                    found.append(window)
            except Exception:
                pass
        return found

    def main_window(self, app, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for w in self.windows(app):
                if self.role(w) not in self.box_roles():
                    return w
            time.sleep(0.1)
        raise DesktopError("the main window did not appear over AT-SPI")

    def box_roles(self):
        return (self.pyatspi.ROLE_DIALOG, self.pyatspi.ROLE_ALERT)

    def boxes(self, app):
        return [w for w in self.windows(app)
                if self.role(w) in self.box_roles() and self.is_showing(w)]

    def is_showing(self, acc):
        """Whether the window is on screen: a box that has closed can stay listed for a
        while, hidden and without a place."""
        try:
            return acc.getState().contains(self.pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def role(self, acc):
        try:
            return acc.getRole()
        except Exception:
            return None

    def descendants(self, root, role):
        found = []
        stack = [root]
        while stack:
            node = stack.pop()
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is None:
                    continue
                if role is None or child.getRole() == role:
                    found.append(child)
                stack.append(child)
        return found

    def fields(self, window):
        by_name = {f.name: f for f in self.descendants(window, self.pyatspi.ROLE_TEXT)}
        missing = [n for n in FIELD_NAMES if n not in by_name]
        if missing:
            raise DesktopError(f"fields missing over AT-SPI: {missing}")
        return [by_name[n] for n in FIELD_NAMES]

    def labels(self, window):
        return self.descendants(window, self.pyatspi.ROLE_LABEL)

    def output_lines(self, window):
        """The result line and the note line: the two lowest labels, result above note."""
        labels = sorted(self.labels(window), key=lambda l: self.extents(l)[1])
        if len(labels) < 2:
            raise DesktopError("the window has fewer than two labels")
        return labels[-2], labels[-1]

    def name(self, acc):
        acc.clear_cache()
        return acc.name

    def text(self, acc):
        t = acc.queryText()
        return t.getText(0, t.characterCount)

    def extents(self, acc):
        e = acc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def is_active(self, acc):
        """Whether the window is the active one; False for one that is gone."""
        try:
            acc.clear_cache()
            return acc.getState().contains(self.pyatspi.STATE_ACTIVE)
        except Exception:
            return False

    def is_focused(self, acc):
        try:
            acc.clear_cache()
            return acc.getState().contains(self.pyatspi.STATE_FOCUSED)
        except Exception:
            return False

    def set_timeout(self, milliseconds):
        self.Atspi.set_timeout(milliseconds, milliseconds)


# Runs Orca's own start-up under another process name, line-buffering its debug log: Orca
# refuses to start while any process of the user is named "orca" (another test's screen
# reader, or the user's own), and it names itself "orca"; and it writes its log in blocks.
ORCA_LAUNCHER = r"""
import builtins, runpy, sys
main = runpy.run_path("/usr/bin/orca", run_name="orca_under_test")["main"]
names = main.__globals__
names["otherOrcas"] = lambda: []
names["setProcessName"] = lambda name: False
names["open"] = lambda path, mode="r": builtins.open(path, mode, buffering=1)
sys.exit(main())
"""

SPEECHD_CONF = """AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultModule espeak-ng
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultLanguage "en"
"""


class ScreenReader:
    """Orca, speaking through its own speech-dispatcher and espeak-ng into ALSA's null
    device, with a private HOME (fresh settings, no first-time questions) on the Desktop's
    display and session bus. What it said is read from its debug log, whose SPEECH OUTPUT
    lines are written before the words go to the synthesizer. Use as a context manager,
    inside the Desktop, before the program starts."""

    # Orca 43: SPEECH OUTPUT: 'the words' voice=the voice's name, if not the default{the voice}
    #          (a list of voices, [{...}], for a word of its flat review)
    # Orca 48: SPEECH OUTPUT: 'the words' {the voice}
    SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?: ?\[?\{.*\}\]?| ?None)?$")

    def __init__(self, desktop, log_path="orca-debug.log"):
        self.desktop = desktop
        self.log_path = os.path.abspath(log_path)
        self.home = None
        self.processes = []

    def __enter__(self):
        self.home = tempfile.TemporaryDirectory(prefix="orvane-orca-home-")
        config = os.path.join(self.home.name, ".config", "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        socket = os.path.join(self.home.name, "speechd.sock")
        env = self.desktop.env({
            "HOME": self.home.name, "XDG_CONFIG_HOME": None, "XDG_DATA_HOME": None,
            "XDG_CACHE_HOME": None, "SPEECHD_ADDRESS": f"unix_socket:{socket}",
            "LANG": "C.UTF-8", "LC_ALL": None, "LANGUAGE": None})
        self.processes.append(subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
             "--communication-method", "unix_socket", "--socket-path", socket,
             "--log-dir", self.home.name],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: os.path.exists(socket), 30, "speech-dispatcher's socket")
        # A log left by an earlier run would say that Orca has started.
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        with open(self.log_path + ".stderr", "w") as err:
            self.processes.append(subprocess.Popen(
                ["/usr/bin/python3", "-c", ORCA_LAUNCHER, f"--debug-file={self.log_path}"],
                env=env, stdout=err, stderr=err))
        wait_until(lambda: "Screen reader on." in self.spoken(), 60, "Orca to start")
        return self

    def __exit__(self, *exc):
        stop_processes(self.processes, 10)
        self.home.cleanup()
        return False

    def spoken(self):
        """Everything Orca has spoken so far, one string per utterance."""
        try:
            with open(self.log_path, errors="replace") as log:
                return [m.group(1) for m in map(self.SPOKEN.search, log.read().splitlines()) if m]
        except FileNotFoundError:
            return []

    def check_alive(self):
        for p in self.processes:
            if p.poll() is not None:
                raise DesktopError(f"{p.args[0]} ended with status {p.returncode}")


def run_on_desktop(scenario, seconds):
    """Runs scenario(desktop, accessibility) on a fresh Desktop, given up after `seconds`;
    prints PASS or the failure, and returns the exit code. Call run_under_session_bus first."""
    def give_up(signum, frame):
        raise DesktopError(f"the whole run took longer than {seconds} s")

    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(seconds)
    try:
        with Desktop() as desktop:
            scenario(desktop, Accessibility())
    except DesktopError as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
    print("PASS")
    return 0


# A program run under user-mode emulation (the cross builds' harnesses) is several times
# slower than the waits below were made for: ORVANE_WAIT_SCALE lengthens them all.
WAIT_SCALE = float(os.environ.get("ORVANE_WAIT_SCALE", "1"))


def wait_until(condition, timeout, what, interval=0.02):
    timeout *= WAIT_SCALE
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise DesktopError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def program_path():
    """The executable under test: $ORVANE_EXE, else the first argument."""
    path = os.environ.get("ORVANE_EXE")
    if not path:
        raise DesktopError("set ORVANE_EXE to the orvane executable")
    return path


class Program:
    """The program under test, started on a Desktop and found over AT-SPI.

    Positions over AT-SPI are in Qt's logical pixels; X input wants device pixels, which
    are `scale` times as many (QT_SCALE_FACTOR, QT_FONT_DPI / 96)."""

    def __init__(self, desktop, acc, env=None, log_path="program.log", scale=1.0,
                 program=None, args=()):
        """program: the executable, else program_path(); args: its command line."""
        self.desktop, self.acc, self.scale = desktop, acc, scale
        self.log_path = log_path
        command = [program or program_path(), *args]
        with open(log_path, "w") as log:
            self.process = subprocess.Popen(command, env=desktop.env(env), stdout=log,
                                            stderr=log)
        self.app = acc.application(self.process.pid)
        self.window = acc.main_window(self.app)
        wait_until(lambda: acc.is_active(self.window), 60, "the window to be active")
        self.fields = acc.fields(self.window)
        self.result_line, self.note_line = acc.output_lines(self.window)

    def lines(self):
        return self.acc.name(self.result_line), self.acc.name(self.note_line)

    def device_rect(self, acc_object):
        x, y, w, h = self.acc.extents(acc_object)
        s = self.scale
        return round(x * s), round(y * s), round(w * s), round(h * s)

    def click(self, acc_object):
        x, y, w, h = self.device_rect(acc_object)
        xdotool("mousemove", x + w // 2, y + h // 2, "click", "1")

    def wait_lines(self, expected, timeout=30):
        try:
            wait_until(lambda: self.lines() == expected, timeout, f"the lines {expected!r}")
        except DesktopError as error:
            raise DesktopError(f"{error}; they read {self.lines()!r}") from None

    def wait_box(self, timeout=30):
        """The one open error box, once it is active, and its message."""
        box = wait_until(lambda: (self.acc.boxes(self.app) or [None])[0], timeout, "an error box")
        wait_until(lambda: self.acc.is_active(box), timeout, "the error box to be active")
        return box, [self.acc.name(l) for l in self.acc.labels(box)]

    def wait_no_box(self, timeout=30):
        wait_until(lambda: not self.acc.boxes(self.app), timeout, "the error box to close")

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def close(self, timeout=120):
        """Closes the window with the window manager's shortcut; returns the exit code."""
        wait_until(lambda: self.acc.is_active(self.window), 30, "the window to be active")
        xdotool("key", "--clearmodifiers", "alt+F4")
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise DesktopError(f"the program did not end within {timeout} s of closing its window")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def keys(text):
    """xdotool key names that type text (through "key": xdotool's own "type" swallows the
    rest of a chained command line). Characters missing from the keyboard map are mapped
    on the fly by xdotool, and the first of them is now and then lost: paste those."""
    names = {"-": "minus", "+": "plus", ".": "period", ",": "comma", " ": "space"}
    return [c if c.isascii() and c.isalnum() else names.get(c, f"U{ord(c):04X}") for c in text]
