#include "shell.h"

#include "accessibletree.h"
#include "caretblink.h"
#include "errorbox.h"
#include "errorreporter.h"
#include "numberrules.h"
#include "regionalsettings.h"

#include <QEvent>
#include <QIcon>

bool DesktopSettingsFollower::eventFilter(QObject *, QEvent *event)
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

void DesktopSettingsFollower::FollowDesktop()
{
    connect(new RegionalFormatWatcher(this), &RegionalFormatWatcher::FormatChanged, this,
            [](const QString &format) { SetDecimalSeparator(RegionalDecimalSeparator(format)); });
    if (blinker_) {
        auto *caret = new CaretBlinkWatcher(this);
        blinker_->Follow(caret->Current());
        connect(caret, &CaretBlinkWatcher::BlinkChanged, blinker_, &CaretBlinker::Follow);
    }
}

void SetUpApplication(QApplication &app)
{
    app.setApplicationName(QString::fromLatin1(kApplicationTitle));
    app.setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    app.setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
    app.setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane.xpm")));

    // Before the window exists, so that a screen reader never meets its controls without
    // their own interfaces.
    InstallAccessibleInterfaces();
    SetErrorReporter(ShowErrorBox);
    app.installEventFilter(new DesktopSettingsFollower(&app, new CaretBlinker(&app)));
}
