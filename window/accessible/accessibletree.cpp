#include "accessibletree.h"

#include "announceresults.h"
#include "controls.h"
#include "fieldaccessible.h"
#include "lateconnection.h"
#include "linetext.h"
#include "tform1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace {

// The status bar or the notification around the result line. Neither is a widget, and
// neither has a name of its own, so the line is read without anything added.
class ResultGroup : public QAccessibleInterface
{
public:
    ResultGroup(TLabel *line, QAccessible::Role role)
        : line_(line)
        , role_(role)
    {
    }

    void SetNeighbours(QAccessibleInterface *parent, QAccessibleInterface *child)
    {
        parent_ = parent;
        child_ = child;
    }

    bool isValid() const override { return line_ != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return line_ ? line_->window()->windowHandle() : nullptr; }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *inner = Child();
        return inner && inner->rect().contains(x, y) ? inner : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        if (parent_)
            return parent_;
        return line_ ? QAccessible::queryAccessibleInterface(line_->parentWidget()) : nullptr;
    }
    QAccessibleInterface *child(int index) const override { return index == 0 ? Child() : nullptr; }
    int childCount() const override { return Child() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override { return child && child == Child() ? 0 : -1; }

    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        QAccessibleInterface *inner = Child();
        return inner ? inner->rect() : QRect();
    }
    QAccessible::Role role() const override { return role_; }
    // Shown and hidden, on screen and off, with the line.
    QAccessible::State state() const override
    {
        QAccessibleInterface *inner = Child();
        QAccessible::State state;
        if (inner) {
            state.invisible = inner->state().invisible;
            state.offscreen = inner->state().offscreen;
        }
        return state;
    }

private:
    QAccessibleInterface *Child() const
    {
        if (child_)
            return child_;
        return line_ ? QAccessible::queryAccessibleInterface(line_) : nullptr;
    }

    QPointer<TLabel> line_;
    QAccessible::Role role_;
    QAccessibleInterface *parent_ = nullptr;
    QAccessibleInterface *child_ = nullptr;
};

// The status bar and the notification around a line, held by a child object of the line
// so that they go with it.
class StatusBarAroundLine : public QObject
{
    Q_OBJECT

public:
    explicit StatusBarAroundLine(TLabel &line)
        : QObject(&line)
        , statusBar_(new ResultGroup(&line, QAccessible::StatusBar))
        , notification_(new ResultGroup(&line, QAccessible::Notification))
    {
        statusBar_->SetNeighbours(nullptr, notification_);
        notification_->SetNeighbours(statusBar_, nullptr);
        // Registered so that the bridge gives them ids; deleted here, with the line.
        // Qt 6.4: the accessibility cache deletes an interface itself only when its object (none here) is destroyed.
        statusBarId_ = QAccessible::registerAccessibleInterface(statusBar_);
        notificationId_ = QAccessible::registerAccessibleInterface(notification_);
    }

    ~StatusBarAroundLine() override
    {
        QAccessible::deleteAccessibleInterface(notificationId_);
        QAccessible::deleteAccessibleInterface(statusBarId_);
    }

    // The one around `line`, if it has one.
    static StatusBarAroundLine *Of(const QObject *line)
    {
        return line ? line->findChild<StatusBarAroundLine *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }

    QAccessibleInterface *StatusBar() const { return statusBar_; }
    QAccessibleInterface *Notification() const { return notification_; }

private:
    ResultGroup *statusBar_;
    ResultGroup *notification_;
    QAccessible::Id statusBarId_ = 0;
    QAccessible::Id notificationId_ = 0;
};

// The window as a frame named by its title. Where the result line stands among its
// children, the status bar around it stands instead.
class FormAccessible : public QAccessibleWidget
{
public:
    explicit FormAccessible(QWidget *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    // Qt 6.4: QAccessibleObject::childAt (not overridden by QAccessibleWidget) finds a child through child(i).
    QAccessibleInterface *child(int index) const override { return StatusBarInstead(QAccessibleWidget::child(index)); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QList<TLabel *> labels = widget()->findChildren<TLabel *>(QString(), Qt::FindDirectChildrenOnly);
        for (TLabel *label : labels) {
            StatusBarAroundLine *around = StatusBarAroundLine::Of(label);
            if (!around)
                continue;
            if (child == around->StatusBar())
                return QAccessibleWidget::indexOfChild(QAccessible::queryAccessibleInterface(label));
            if (child && child->object() == label)
                return -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    static QAccessibleInterface *StatusBarInstead(QAccessibleInterface *child)
    {
        if (StatusBarAroundLine *around = child ? StatusBarAroundLine::Of(child->object()) : nullptr)
            return around->StatusBar();
        return child;
    }
};

// A label: static text named by its caption; a line in a status bar has the notification
// as its parent, and gives its caption as text too.
class LabelAccessible : public QAccessibleWidget
{
public:
    explicit LabelAccessible(TLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
        , text_(*label)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && StatusBarAroundLine::Of(object()))
            return static_cast<QAccessibleTextInterface *>(&text_);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface *parent() const override
    {
        if (StatusBarAroundLine *around = StatusBarAroundLine::Of(object()))
            return around->Notification();
        return QAccessibleWidget::parent();
    }

private:
    LineText text_;
};

QAccessibleInterface *OrvaneInterface(const QString &, QObject *object)
{
    if (auto *field = qobject_cast<TEdit *>(object))
        return NewFieldAccessible(field);
    if (auto *label = qobject_cast<TLabel *>(object))
        return new LabelAccessible(label);
    if (auto *form = qobject_cast<TForm *>(object); form && form->isWindow())
        return new FormAccessible(form);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    // Asked before Qt's own factory: the last installed is asked first.
    // Qt 6.4: QApplication's constructor installs the factory of the widgets' own interfaces.
    static const bool installed = [] {
        QAccessible::installFactory(OrvaneInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void PlaceInStatusBar(TLabel &line)
{
    InstallAccessibleInterfaces();
    if (!StatusBarAroundLine::Of(&line))
        new StatusBarAroundLine(line);
}

void MakeAudible(TForm1 &form)
{
    // The result line is found by its component name, which the layout gives it.
    if (TLabel *line = form.findChild<TLabel *>(QStringLiteral("Label10"))) {
        PlaceInStatusBar(*line);
        AnnounceResults(form, *line);
    }
    AnnounceWhenConnected(form);
}

#include "accessibletree.moc"
