#pragma once

// The frame around Orvane's window: the application's identity, its set-up, and the
// follower that keeps the decimal separator current with the desktop's regional format.
// The error box is in errorbox.h; the rule that gives the separator in regionalsettings.h.

#include <QApplication>
#include <QObject>

// The application title: the taskbar's name for the program and the caption of every box.
inline constexpr char kApplicationTitle[] = "Orvane";

// Keeps the shared separator current with the desktop's regional format (GNOME's and KDE
// Plasma's settings, see regionalsettings.h) from the first drawing of a window on: the
// separator becomes the one RegionalDecimalSeparator gives for the format the user just
// chose. Installed as the application's event filter, it sees every event of the program
// only until that first drawing, and then takes itself out.
class RegionalSettingsFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FollowDesktop();
};

// Names the application, gives it its icon, installs the window's accessible interfaces
// (accessibletree.h), the error box as the error reporter, and the follower of the
// desktop's regional format.
void SetUpApplication(QApplication &app);
