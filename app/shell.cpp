#include "shell.h"

#include "errorbox.h"
#include "errorreporter.h"
#include "numberrules.h"
#include "regionalsettings.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>

#include <utility>

char32_t SystemDecimalSeparator()
{
    // The numeric category of the regional settings, by the variables' precedence. This is
    // how Qt finds its system locale too, but Qt looks only once per run, and the
    // separator has to follow a change.
    QString name;
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            break;
    }
    return DecimalSeparatorOf(name);
}

void RereadDecimalSeparator()
{
    SetDecimalSeparator(SystemDecimalSeparator());
}

bool RegionalSettingsFollower::eventFilter(QObject *watched, QEvent *event)
{
    // Qt passes the notice on to every window and widget as well; reading once is enough.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        RereadDecimalSeparator();
    // Opening the desktop's settings takes a few milliseconds, which the first drawing of
    // the window does not wait for.
    if (event->type() == QEvent::Paint && !std::exchange(followingDesktop_, true))
        QMetaObject::invokeMethod(this, [this] { FollowDesktop(); }, Qt::QueuedConnection);
    return false;
}

void RegionalSettingsFollower::FollowDesktop()
{
    connect(new RegionalFormatWatcher(this), &RegionalFormatWatcher::FormatChanged, this,
            [](const QString &format) { SetDecimalSeparator(DecimalSeparatorForFormat(format)); });
}

void SetUpApplication(QApplication &app)
{
    app.setApplicationName(QString::fromLatin1(kApplicationTitle));
    app.setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    app.setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
    app.setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane.xpm")));

    SetErrorReporter(ShowErrorBox);
    app.installEventFilter(new RegionalSettingsFollower(&app));
}
