#include "lateconnection.h"

#include <QAccessible>
#include <QMetaObject>
#include <QWidget>

namespace {

// A child of the window, so that it stops listening when the window goes.
class ConnectionWatcher final : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit ConnectionWatcher(QWidget &window)
        : QObject(&window)
        , window_(window)
    {
        QAccessible::installActivationObserver(this);
    }

    ~ConnectionWatcher() override { QAccessible::removeActivationObserver(this); }

    ConnectionWatcher(const ConnectionWatcher &) = delete;
    ConnectionWatcher &operator=(const ConnectionWatcher &) = delete;

    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        // Qt's bridge on Linux turns accessibility on first and only then creates what sends
        // its events to the bus (QSpiAccessibleBridge::enabledChanged, Qt 6.4 to 6.8):
        // events sent from here would be lost, so they go out on the event loop's next turn.
        QMetaObject::invokeMethod(this, &ConnectionWatcher::Resend, Qt::QueuedConnection);
    }

private:
    void Resend() const
    {
        if (!window_.isActiveWindow())
            return;
        // An activation of the window, as Qt sends it (window:activate on AT-SPI)...
        QAccessible::State activated;
        activated.active = true;
        QAccessibleStateChangeEvent activation(&window_, activated);
        QAccessible::updateAccessibility(&activation);
        // ...and then where the focus is.
        if (QWidget *focus = window_.focusWidget(); focus && focus->hasFocus()) {
            QAccessibleEvent focused(focus, QAccessible::Focus);
            QAccessible::updateAccessibility(&focused);
        }
    }

    QWidget &window_; // the parent, which outlives its child
};

} // namespace

void AnnounceWhenConnected(QWidget &window)
{
    if (!window.findChild<ConnectionWatcher *>(QString(), Qt::FindDirectChildrenOnly))
        new ConnectionWatcher(window);
}

#include "lateconnection.moc"
