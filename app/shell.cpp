#include "shell.h"

#include "errorbox.h"
#include "errorreporter.h"
#include "numberrules.h"
#include "regionalsettings.h"

#include <QEvent>
#include <QIcon>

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

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::event(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        RereadDecimalSeparator();
    return QApplication::event(event);
}

bool RegionalSettingsFollower::eventFilter(QObject *, QEvent *event)
{
    // Opening the desktop's settings takes a few milliseconds, which the first drawing of
    // the window does not wait for. No later event concerns the follower.
    if (event->type() == QEvent::Paint) {
        QCoreApplication::instance()->removeEventFilter(this);
        const auto follow = [this] { FollowDesktop(); };
        QMetaObject::invokeMethod(this, follow, Qt::QueuedConnection);
    }
    return false;
}

void RegionalSettingsFollower::FollowDesktop()
{
    connect(new RegionalFormatWatcher(this), &RegionalFormatWatcher::FormatChanged, this,
            [](const QString &format) { SetDecimalSeparator(DecimalSeparatorForFormat(format)); });
}

void SetUpApplication(Application &app)
{
    app.setApplicationName(QString::fromLatin1(kApplicationTitle));
    app.setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    app.setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
    app.setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane.xpm")));

    SetErrorReporter(ShowErrorBox);
    app.installEventFilter(new RegionalSettingsFollower(&app));
}
