#pragma once

// The frame around Orvane's window: the application's identity, its set-up, and the
// follower that keeps the decimal separator and the caret's blinking current with the
// desktop's settings. The error box is in errorbox.h; the rule that gives the separator in
// regionalsettings.h; the caret's in caretblink.h.

#include <QApplication>
#include <QObject>

class CaretBlinker;

// The application title: the taskbar's name for the program and the caption of every box.
inline constexpr char kApplicationTitle[] = "Orvane";

// Keeps the shared separator current with the desktop's regional format (GNOME's and KDE
// Plasma's settings, see regionalsettings.h) from the first drawing of a window on: the
// separator becomes the one RegionalDecimalSeparator gives for the format the user just
// chose. From then on too, the blinker, where one is given, blinks the caret as the
// desktop's settings say (caretblink.h). Installed as the application's event filter, it
// sees every event of the program only until that first drawing, and then takes itself out.
class DesktopSettingsFollower : public QObject
{
public:
    explicit DesktopSettingsFollower(QObject *parent = nullptr, CaretBlinker *blinker = nullptr)
        : QObject(parent)
        , blinker_(blinker)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FollowDesktop();

    CaretBlinker *blinker_;
};

// Names the application, gives it its icon, installs the window's accessible interfaces
// (accessibletree.h), the error box as the error reporter, the caret's blinker, and the
// follower of the desktop's settings.
void SetUpApplication(QApplication &app);
