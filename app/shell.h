#pragma once

// The frame around Orvane's window: the application's identity, its set-up, and the
// decimal separator that follows the user's regional settings. The error box is in
// errorbox.h.

#include <QApplication>
#include <QObject>
#include <QString>

// The application title: the taskbar's name for the program and the caption of every box.
inline constexpr char kApplicationTitle[] = "Orvane";

// The first character of the decimal symbol of the user's regional settings, read afresh
// from the locale variables (LC_ALL, else LC_NUMERIC, else LANG) as Qt reads them, or '.'
// when the settings give none.
//   "de_DE.UTF-8" -> ','   "en_US.UTF-8" -> '.'   "C" -> '.'
char32_t SystemDecimalSeparator();

// Reads the regional settings again and stores the separator they give as the shared
// setting, for later readings and writings.
void RereadDecimalSeparator();

// The program's application object. It also receives the platform's notice of changed
// regional settings (QEvent::LocaleChange), upon which it reads the locale variables again
// and stores the separator they give as the shared setting. Texts already on screen stay as
// they are.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

protected:
    bool event(QEvent *event) override;
};

// Keeps the shared separator current with the desktop's regional format (GNOME's and KDE
// Plasma's settings, see regionalsettings.h) from the first drawing of a window on: the
// separator becomes that of the format the user just chose, unless LC_ALL is set. Installed
// as the application's event filter, it sees every event of the program only until that
// first drawing, and then takes itself out.
class RegionalSettingsFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FollowDesktop();
};

// Names the application, gives it its icon, and installs the error box as the error
// reporter and the follower of the desktop's regional format.
void SetUpApplication(Application &app);
