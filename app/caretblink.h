#pragma once

// How the text caret blinks: the desktops' settings for it, a watcher that reports when the
// user changes them while the program runs, and the rule that stops the blinking once nobody
// types, so that an idle window costs nothing.

#include "desktopsettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

// Qt's QStyleHints::cursorFlashTime, like GTK's blink time, is the whole cycle: shown, then
// hidden.
struct CaretBlink
{
    bool blinks = true;
    // The cycle in milliseconds; 0 leaves it to Qt (its platform theme's, or its own).
    int periodMs = 0;
    // How long the caret blinks after the last key or click, in milliseconds: GTK's default.
    int timeoutMs = 10000;

    friend bool operator==(const CaretBlink &, const CaretBlink &) = default;
};

// GNOME, and desktops that use its settings: cursor-blink, cursor-blink-time (milliseconds)
// and cursor-blink-timeout (seconds) of org.gnome.desktop.interface, through GSettings. No
// answer when the schema is not installed.
std::optional<CaretBlink> GnomeCaretBlink();

// KDE Plasma: CursorBlinkRate in the group [KDE] of kdeglobals in the given configuration
// folder, read as Plasma's own Qt theme reads it: 0 or less never blinks, any other number
// is the cycle held between 200 and 2000 ms, and a missing key leaves the cycle to Qt.
// Plasma has no timeout: GTK's default. No answer when the file cannot be read (see
// KdeConfigGroup) or the key is no whole number.
//   "[KDE]\nCursorBlinkRate=0\n"     -> never blinks
//   "[KDE]\nCursorBlinkRate=5000\n"  -> 2000 ms, stops after 10 s
//   "[General]\nColorScheme=X\n"     -> Qt's cycle, stops after 10 s
std::optional<CaretBlink> PlasmaCaretBlink(const QString &configFolder);

// Watches both desktops' settings from its creation on, as RegionalFormatWatcher watches the
// format: whichever desktop's settings changed last are the user's, and BlinkChanged reports
// them when they differ from what Current() gave. Current() at creation: Plasma's settings
// in a Plasma session (XDG_CURRENT_DESKTOP names KDE), else GNOME's where its schema is
// installed, else Plasma's, else the defaults.
class CaretBlinkWatcher : public QObject
{
    Q_OBJECT

public:
    explicit CaretBlinkWatcher(QObject *parent = nullptr, const QString &configFolder = UserConfigFolder());
    ~CaretBlinkWatcher() override;

    CaretBlink Current() const { return current_; }

Q_SIGNALS:
    void BlinkChanged(const CaretBlink &blink);

private:
    void Changed(const std::optional<CaretBlink> &answer);

    std::unique_ptr<GnomeSettings> gnome_;
    QString kdeglobals_;
    CaretBlink current_;
};

// Makes the carets of all the program's text fields blink as the given settings say, through
// Qt's application-wide cursor flash time, which Qt's line edits follow at once. The caret
// blinks until `timeoutMs` has passed without a key press or a mouse click anywhere in the
// program; then it stays shown, still, until the next one. One single-shot timer, restarted
// by each key and click, measures the time: once the caret is still, nothing runs.
// Installed as the application's event filter at creation; starts with the defaults.
class CaretBlinker : public QObject
{
public:
    explicit CaretBlinker(QObject *parent = nullptr);

    void Follow(const CaretBlink &blink);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Blink();

    int qtPeriodMs_;
    CaretBlink blink_;
    QTimer timeout_;
};
