#!/usr/bin/env python3
"""The decimal separator follows the desktop's regional format while the program runs, end to
end with the desktops' own mechanisms.

Two copies of the real program run side by side under Xvfb, with a private D-Bus session, a
private HOME and configuration folder, and GSettings on dconf:
  - "follower", started with LANG=en_US.UTF-8;
  - "forced", started with LC_ALL=en_US.UTF-8 as well, which no desktop setting overrides.
The desktop's format is then changed the way the desktops change it: GNOME's through
`gsettings set org.gnome.system.locale region ...` (dconf-service writes, GSettings
announces), KDE Plasma's by replacing plasma-localerc (written beside it, then renamed over
it). After each change the follower must read and write with the new separator at the next
Enter, and the forced copy, checked after the follower has shown that the change arrived,
must still use ".". With a German format and a US keyboard layout, the keypad's decimal
key types "," (and with an English format and a German layout, ".").

Each check types the to-point 0<sep>6, 0<sep>8 into To X and To Y from the keyboard and
presses Enter; the result line, read over AT-SPI, must be VECTOR = (0<sep>60/0<sep>80/0<sep>00).
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop as xs  # noqa: E402

NOTE = "Rounded To 2 Decimal Places"
def gsettings_region(value):
    subprocess.run(["gsettings", "set", "org.gnome.system.locale", "region", value],
                   check=True, timeout=60)
    got = subprocess.run(["gsettings", "get", "org.gnome.system.locale", "region"],
                         check=True, capture_output=True, text=True, timeout=60).stdout.strip()
    if got != repr(value):
        raise AssertionError(f"gsettings holds {got}, not {value!r}")


def write_plasma_localerc(text):
    """As KDE saves it: a new file beside the old one, renamed over it."""
    folder = os.environ["XDG_CONFIG_HOME"]
    temporary = os.path.join(folder, "plasma-localerc.new")
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, os.path.join(folder, "plasma-localerc"))


def activate(program):
    # Both conditions at once (--all): by default xdotool matches windows that meet either,
    # and both programs' windows are named Orvane.
    window = xs.xdotool("search", "--all", "--onlyvisible", "--pid", program.process.pid,
                        "--name", "^Orvane$").split()[0]
    xs.xdotool("windowactivate", "--sync", window)
    xs.wait_until(lambda: program.acc.is_active(program.window), 30, "the window to be active")


def enter_point(program, x_keys, y_keys, sep):
    """From To Z, where Enter in To Y leaves the focus: To X and To Y from the keyboard (the
    whole text is selected when Tab brings the focus), then Enter."""
    xs.xdotool("key", "--clearmodifiers", "shift+Tab", "shift+Tab")
    xs.xdotool("key", "--clearmodifiers", "--delay", "0", *x_keys, "Tab", *y_keys, "Return")
    program.wait_lines((f"VECTOR = (0{sep}60/0{sep}80/0{sep}00)", NOTE))


def check(program, sep):
    enter_point(program, xs.keys(f"0{sep}6"), xs.keys(f"0{sep}8"), sep)


def start(desk, acc, name, env):
    program = xs.Program(desk, acc, env, f"regionalformat-{name}.log")
    program.wait_lines(("NO VECTOR - SAME POINT", " "))
    program.click(program.fields[3])
    xs.xdotool("key", "--clearmodifiers", "--delay", "0", *xs.keys("0.6"), "Tab", *xs.keys("0.8"),
               "Return")
    program.wait_lines(("VECTOR = (0.60/0.80/0.00)", NOTE))
    return program


def main():
    xs.private_home()
    xs.run_under_session_bus()
    xs.private_home()
    with xs.Desktop() as desk:
        acc = xs.Accessibility()
        subprocess.run(["setxkbmap", "us"], check=True, timeout=60)
        follower = start(desk, acc, "follower", {"LANG": "en_US.UTF-8"})
        forced = start(desk, acc, "forced", {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8"})
        programs = [follower, forced]
        try:
            def step(what, change, sep):
                change()
                activate(follower)
                # The old result stays on screen until the next Enter.
                if follower.lines()[0] not in ("VECTOR = (0.60/0.80/0.00)", "VECTOR = (0,60/0,80/0,00)"):
                    raise AssertionError(f"{what}: the result line changed: {follower.lines()!r}")
                check(follower, sep)
                activate(forced)
                check(forced, ".")
                print(f"regionalformat: {what}: follower {sep!r}, LC_ALL run '.'", flush=True)

            step("GNOME region de_DE.UTF-8", lambda: gsettings_region("de_DE.UTF-8"), ",")
            # The keypad's decimal key, German format, US layout: KP_Decimal types ",".
            activate(follower)
            enter_point(follower, ["0", "KP_Decimal", "6"], ["0", "KP_Decimal", "8"], ",")
            print("regionalformat: keypad: US layout, German format: KP_Decimal types ','", flush=True)

            step("GNOME region back to the language", lambda: gsettings_region(""), ".")
            # English format, German layout, whose keypad key is KP_Separator (","). Done
            # early: the window manager takes its keys anew after a change of layout, and
            # the window is closed with one of them.
            subprocess.run(["setxkbmap", "de"], check=True, timeout=60)
            enter_point(follower, ["0", "KP_Separator", "6"], ["0", "KP_Separator", "8"], ".")
            subprocess.run(["setxkbmap", "us"], check=True, timeout=60)
            print("regionalformat: keypad: German layout, English format: KP_Separator types '.'",
                  flush=True)

            step("GNOME region fr_FR.UTF-8", lambda: gsettings_region("fr_FR.UTF-8"), ",")
            step("GNOME region en_US.UTF-8", lambda: gsettings_region("en_US.UTF-8"), ".")

            step("Plasma LANG=de_DE.UTF-8",
                 lambda: write_plasma_localerc("[Formats]\nLANG=de_DE.UTF-8\n"), ",")
            step("Plasma LC_NUMERIC=en_US.UTF-8 over LANG",
                 lambda: write_plasma_localerc(
                     "[Formats]\nLANG=de_DE.UTF-8\nLC_NUMERIC=en_US.UTF-8\nuseDetailed=true\n"), ".")
            step("Plasma LANG=de_DE.UTF-8 again",
                 lambda: write_plasma_localerc("[Formats]\nLANG=de_DE.UTF-8\n"), ",")
            step("Plasma malformed file (nothing changes)",
                 lambda: write_plasma_localerc("[Formats\nLANG=en_US.UTF-8\n"), ",")
            step("Plasma formats back to the language",
                 lambda: write_plasma_localerc("[Translations]\nLANGUAGE=en_US\n"), ".")

            for program in programs:
                activate(program)
                code = program.close()
                if code != 0:
                    raise AssertionError(f"exit code {code}\n{program.output()[-4000:]}")
        except Exception:
            desk.screenshot("regionalformat-failure.png")
            for program in programs:
                print(program.output()[-4000:])
            raise
        finally:
            for program in programs:
                program.kill()
    print("regionalformat: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
