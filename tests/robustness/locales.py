#!/usr/bin/env python3
"""Start-up, reading and writing under several regional settings, end to end.

For each locale the real program starts under Xvfb with LC_ALL, LC_NUMERIC and LANG set
to it; the test types the to-point 0<sep>6, 0<sep>8 with the locale's decimal separator,
presses Enter and reads the result line over AT-SPI, which must be written with the same
separator; then a number with the other separator must be refused with the conversion
failure; then the window is closed and the program must end with exit code 0.

The separators are Qt's for these locales (its own data, so no system locale needs to be
installed). The Arabic one, U+066B, is not on the keyboard: it is pasted.

    locales.py [LOCALE...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop as xs  # noqa: E402

SEPARATORS = {
    "C": ".",
    "en_US.UTF-8": ".",
    "de_DE.UTF-8": ",",
    "ar_EG.UTF-8": "\u066b",
}


def type_number(program, field, clipboard, text):
    """Replaces the focused field's text with text, typed, or pasted where the keyboard
    has no key for a character, and waits until the field holds it: a slow program (one
    under emulation) may read the clipboard only after the next text has taken it."""
    if text.isascii():
        xs.xdotool("key", "--clearmodifiers", "--delay", "0", "ctrl+a", *xs.keys(text))
    else:
        clipboard.set(text)
        xs.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
    xs.wait_until(lambda: program.acc.text(field) == text, 60, f"the field to hold {text!r}")


def check_locale(desktop, acc, locale):
    sep = SEPARATORS[locale]
    other = "," if sep == "." else "."
    env = {"LC_ALL": locale, "LC_NUMERIC": locale, "LANG": locale}
    log = f"locale-{locale}.log"
    program = xs.Program(desktop, acc, env, log)
    clipboard = xs.Clipboard()
    try:
        program.wait_lines(("NO VECTOR - SAME POINT", " "))
        # To X, as a click puts it: the whole text replaced; then Tab to To Y.
        program.click(program.fields[3])
        type_number(program, program.fields[3], clipboard, f"0{sep}6")
        xs.xdotool("key", "Tab")
        type_number(program, program.fields[4], clipboard, f"0{sep}8")
        program.wait_lines(("PRESS ENTER", " "))
        xs.xdotool("key", "Return")
        program.wait_lines((f"VECTOR = (0{sep}60/0{sep}80/0{sep}00)", "Rounded To 2 Decimal Places"))

        # The focus is in To Z now; a number with the other separator is no number here.
        type_number(program, program.fields[5], clipboard, f"1{other}5")
        xs.xdotool("key", "KP_Enter")
        box, messages = program.wait_box()
        expected = f"'1{other}5' is not a valid floating point value."
        if expected not in messages:
            raise AssertionError(f"{locale}: the box shows {messages!r}, not {expected!r}")
        xs.xdotool("key", "Return")
        program.wait_no_box()
        program.wait_lines(("PRESS ENTER", " "))

        code = program.close()
        if code != 0:
            raise AssertionError(f"{locale}: exit code {code}\n{program.output()[-4000:]}")
    except Exception:
        desktop.screenshot(f"locale-{locale}-failure.png")
        print(program.output()[-4000:])
        raise
    finally:
        clipboard.close()
        program.kill()
    print(f"locales: {locale}: separator {sep!r} read and written, {other!r} refused, exit 0",
          flush=True)


def main():
    locales = sys.argv[1:] or list(SEPARATORS)
    xs.run_under_session_bus()
    with xs.Desktop() as desktop:
        acc = xs.Accessibility()
        for locale in locales:
            check_locale(desktop, acc, locale)
    print(f"locales: {len(locales)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
