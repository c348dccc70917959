#pragma once

// The frame around Orvane's window: the application's identity, the one error box, and
// the decimal separator that follows the user's regional settings.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFontMetrics;
class QMessageBox;
class QApplication;

// The application title: the taskbar's name for the program and the caption of every box.
inline constexpr char kApplicationTitle[] = "Orvane";
inline constexpr char kApplicationVersion[] = "1.0.0.0";

// The first character of the decimal symbol of the user's regional settings, read afresh
// from the locale variables (LC_ALL, else LC_NUMERIC, else LANG) as Qt reads them, or '.'
// when the settings give none.
//   "de_DE.UTF-8" -> ','   "en_US.UTF-8" -> '.'   "C" -> '.'
char32_t SystemDecimalSeparator();

// Reads the regional settings again and stores the separator they give as the shared
// setting, for later readings and writings.
void RereadDecimalSeparator();

// Keeps the shared separator current while the program runs. The platform's notice of
// changed regional settings (QEvent::LocaleChange delivered to the application object)
// makes it read the locale variables again. From the first drawing of a window on, it also
// follows the desktop's regional format (GNOME's and KDE Plasma's settings, see
// regionalsettings.h): the separator becomes that of the format the user just chose, unless
// LC_ALL is set. Texts already on screen stay as they are.
class RegionalSettingsFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FollowDesktop();

    bool followingDesktop_ = false;
};

// The message as the box shows it: a full stop is added when the message is not empty and
// its last character's code is above that of '.' (46). Works on bytes, so a message
// ending in a UTF-8 sequence counts as ending above 46.
//   "'x' is not a valid floating point value" -> "... value."   "1." -> "1."
//   "a-" -> "a-"   "" -> ""   "a/" -> "a/."   "é" -> "é."
std::string WithFullStop(std::string message);

// Cuts a text to what fits in a box of the given size: lines longer than maxWidth pixels
// are broken (at the last space, or anywhere in a long word), and at most maxLines lines
// are kept, the last one ending in "…" when text was left out. Only the part that is shown
// is measured, so a megabyte of text costs no more than a screenful. Tells through `cut`
// whether text was left out.
QString FitText(const QString &text, const QFontMetrics &metrics, int maxWidth, int maxLines,
                bool *cut = nullptr);

// Builds the error box for a failure's message without showing it: caption "Orvane", the
// message with its full stop as plain text (cut to the screen when it would not fit),
// the critical icon and a single OK button, application-modal over the active window.
// The whole message stays in the box's "message" property and Ctrl+C copies all of it.
std::unique_ptr<QMessageBox> CreateErrorBox(const std::string &message);

// Shows the error box and returns when it is dismissed, with the window and the field
// that were active before active again.
void ShowErrorBox(const std::string &message);

// How a box is run; tests replace it so that no box ever waits for a person.
using BoxRunner = std::function<void(QMessageBox &box)>;
BoxRunner SetBoxRunner(BoxRunner runner);

// Names the application, gives it its icon, and installs the error box as the error
// reporter and the follower of the regional settings.
void SetUpApplication(QApplication &app);
