#include "announceresults.h"

#include "controls.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <utility>

namespace {

// Watches the fields for the events that recalculate, and the line for being set while
// one of them is handled. A child of the line, so that it goes with it.
class ResultAnnouncer : public QObject
{
    Q_OBJECT

public:
    ResultAnnouncer(TForm &form, TLabel &line)
        : QObject(&line)
        , line_(&line)
    {
        const QList<TEdit *> fields = form.findChildren<TEdit *>();
        for (TEdit *field : fields)
            field->installEventFilter(this);
        connect(&line, &TLabel::CaptionSet, this, [this] {
            if (handlingUserEvent_)
                resultSet_ = true;
        });
    }

    static ResultAnnouncer *Of(const QObject &line)
    {
        return line.findChild<ResultAnnouncer *>(QString(), Qt::FindDirectChildrenOnly);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool recalculates = false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            recalculates = key == Qt::Key_Return || key == Qt::Key_Enter;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            recalculates = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        }
        if (recalculates && !handlingUserEvent_) {
            handlingUserEvent_ = true;
            resultSet_ = false;
            // Runs once the event has been handled: after the focus has moved on, or, when
            // the recalculation failed, while its error box is open (nothing is set then).
            QMetaObject::invokeMethod(this, &ResultAnnouncer::EventHandled, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void EventHandled()
    {
        handlingUserEvent_ = false;
        if (std::exchange(resultSet_, false) && line_)
            Announce();
    }

    void Announce()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QAccessibleAnnouncementEvent event(line_, line_->Caption());
        QAccessible::updateAccessibility(&event);
#else
        // A notification that shows is read by screen readers wherever the focus is.
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(line_);
        QAccessibleInterface *notification = line ? line->parent() : nullptr;
        if (!notification || notification->role() != QAccessible::Notification)
            return;
        QAccessibleEvent event(notification, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
#endif
    }

    QPointer<TLabel> line_;
    bool handlingUserEvent_ = false;
    bool resultSet_ = false;
};

} // namespace

void AnnounceResults(TForm &form, TLabel &resultLine)
{
    if (!ResultAnnouncer::Of(resultLine))
        new ResultAnnouncer(form, resultLine);
}

#include "announceresults.moc"
