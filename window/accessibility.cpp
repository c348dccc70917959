#include "accessibility.h"

#include "controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QVariant>
#include <QWindow>

#include <utility>

namespace {

// What the screen reader finds around the result line: a status bar holding a notification
// holding the line. Neither is a widget: they exist only for the screen reader, and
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

// The result line's place for the screen reader, and its announcements. A child of the
// line, so that it goes with it.
class ResultLine : public QObject
{
    Q_OBJECT

public:
    ResultLine(TForm &form, TLabel &line)
        : QObject(&line)
        , line_(&line)
        , statusBar_(new ResultGroup(&line, QAccessible::StatusBar))
        , notification_(new ResultGroup(&line, QAccessible::Notification))
    {
        statusBar_->SetNeighbours(nullptr, notification_);
        notification_->SetNeighbours(statusBar_, nullptr);
        // The accessibility cache owns registered interfaces; they are deleted with the line.
        statusBarId_ = QAccessible::registerAccessibleInterface(statusBar_);
        notificationId_ = QAccessible::registerAccessibleInterface(notification_);

        const QList<TEdit *> fields = form.findChildren<TEdit *>();
        for (TEdit *field : fields)
            field->installEventFilter(this);
        connect(&line, &TLabel::CaptionSet, this, [this] {
            if (handlingUserEvent_)
                resultSet_ = true;
        });
    }

    ~ResultLine() override
    {
        QAccessible::deleteAccessibleInterface(notificationId_);
        QAccessible::deleteAccessibleInterface(statusBarId_);
    }

    static ResultLine *Of(const QObject *line)
    {
        return line ? line->findChild<ResultLine *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }

    QAccessibleInterface *StatusBar() const { return statusBar_; }
    QAccessibleInterface *Notification() const { return notification_; }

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
            QMetaObject::invokeMethod(this, &ResultLine::EventHandled, Qt::QueuedConnection);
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
#else
        // A notification that shows is read by screen readers wherever the focus is.
        QAccessibleEvent event(notification_, QAccessible::ObjectShow);
#endif
        QAccessible::updateAccessibility(&event);
    }

    QPointer<TLabel> line_;
    ResultGroup *statusBar_;
    ResultGroup *notification_;
    QAccessible::Id statusBarId_ = 0;
    QAccessible::Id notificationId_ = 0;
    bool handlingUserEvent_ = false;
    bool resultSet_ = false;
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

    QAccessibleInterface *child(int index) const override { return Substitute(QAccessibleWidget::child(index)); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QList<TLabel *> labels = widget()->findChildren<TLabel *>(QString(), Qt::FindDirectChildrenOnly);
        for (TLabel *label : labels) {
            ResultLine *result = ResultLine::Of(label);
            if (!result)
                continue;
            if (child == result->StatusBar())
                return QAccessibleWidget::indexOfChild(QAccessible::queryAccessibleInterface(label));
            if (child && child->object() == label)
                return -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    QAccessibleInterface *childAt(int x, int y) const override { return Substitute(QAccessibleWidget::childAt(x, y)); }

private:
    static QAccessibleInterface *Substitute(QAccessibleInterface *child)
    {
        if (ResultLine *result = child ? ResultLine::Of(child->object()) : nullptr)
            return result->StatusBar();
        return child;
    }
};

// A label: static text named by its caption. The result line has the notification as its
// parent, and gives its caption as text too, one line that is neither edited nor selected:
// a screen reader that reads a status bar from the text of the labels in it (Orca 48)
// passes over a label without text.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LabelAccessible(TLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
        , length_(static_cast<int>(label->Caption().size()))
    {
        // Qt's bridge asks for a range's extents one offset at a time, up to any end it is
        // given: past the end of the text, an answer costs no more than a comparison.
        QObject::connect(label, &TLabel::CaptionSet, &captionWatcher_,
                         [this, label] { length_ = static_cast<int>(label->Caption().size()); });
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && ResultLine::Of(object()))
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface *parent() const override
    {
        if (ResultLine *result = ResultLine::Of(object()))
            return result->Notification();
        return QAccessibleWidget::parent();
    }

    using QAccessibleWidget::text;

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset < 0 || startOffset > endOffset)
            return {};
        return Caption().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return length_; }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        // Qt's search for the word or sentence around an offset never ends when the offset
        // is outside the text: at its end, the one there is the last one.
        const int length = characterCount();
        if (offset == length && boundary != QAccessible::CharBoundary)
            --offset;
        if (offset < 0 || offset >= length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int length = characterCount();
        const bool inside = offset >= 0 && offset <= length;
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? length : -1;
        return {};
    }

    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= length_)
            return {};
        const QString caption = Caption();
        // Drawn from the top left of the contents, after the margin and the indent.
        const QLabel *label = Label();
        const QFontMetrics metrics(label->font());
        int indent = label->indent();
        if (indent < 0)
            indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 : 0;
        const QRect box = label->contentsRect().adjusted(label->margin() + indent, label->margin(), 0, 0);
        const QRect rect(box.left() + metrics.horizontalAdvance(caption.left(offset)), box.top(),
                         metrics.horizontalAdvance(caption.mid(offset, 1)), metrics.height());
        return rect.translated(label->mapToGlobal(QPoint(0, 0)));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const int length = characterCount();
        for (int offset = 0; offset < length; ++offset) {
            if (characterRect(offset).contains(point))
                return offset;
        }
        return -1;
    }

    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

private:
    const QLabel *Label() const { return static_cast<const QLabel *>(widget()); }
    QString Caption() const { return Label()->text(); }

    int length_;
    QObject captionWatcher_;
};

// A field as Qt's own line edit is exposed, except for the text attributes: one run that
// covers the whole text, where Qt gives an empty run at every offset.
class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface
{
public:
    explicit FieldAccessible(QWidget *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        QString text;
        if (type == QAccessible::Value)
            text = Shown();
        if (text.isEmpty())
            text = QAccessibleWidget::text(type);
        if (text.isEmpty() && type == QAccessible::Description)
            text = Field()->placeholderText();
        return text;
    }

    void setText(QAccessible::Text type, const QString &text) override
    {
        if (type != QAccessible::Value) {
            QAccessibleWidget::setText(type, text);
            return;
        }
        Field()->setText(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (Field()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.passwordEdit = Field()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // A run holds at least the character at the offset: the end of the text too
        // belongs to the one run, so a reader at the caret after the last character still
        // finds the whole text.
        const int length = characterCount();
        if (offset < 0 || offset > length) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = length;
        return {};
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Field()->hasSelectedText())
            return;
        *startOffset = Field()->selectionStart();
        *endOffset = Field()->selectionEnd();
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Field()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset || Field()->echoMode() != QLineEdit::Normal)
            return {};
        return Field()->text().mid(startOffset, endOffset - startOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        if (!Readable(offset, startOffset, endOffset))
            return {};
        return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        if (!Readable(offset, startOffset, endOffset))
            return {};
        return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (!Readable(offset, startOffset, endOffset))
            return {};
        return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
    }

    int characterCount() const override { return static_cast<int>(Field()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return {};
        // The caret's rectangle places the text as the field has scrolled it; a character
        // stands where a caret before it would, measured from the caret that is there.
        const QRect caret = Field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics(Field()->font());
        const QString shown = Field()->displayText();
        const int caretAt = Field()->cursorPosition();
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(caretAt));
        const QRect rect(x, caret.top(), metrics.horizontalAdvance(character), metrics.height());
        return rect.translated(Field()->mapToGlobal(QPoint(0, 0)));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Field()->setCursorPosition(endIndex);
        Field()->setCursorPosition(startIndex);
    }

    void deleteText(int startOffset, int endOffset) override
    {
        Field()->setText(Field()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString &text) override
    {
        Field()->setText(Field()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        Field()->setText(Field()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QLineEdit *Field() const { return static_cast<QLineEdit *>(widget()); }

    QString Shown() const
    {
        switch (Field()->echoMode()) {
        case QLineEdit::Normal:
            return Field()->text();
        case QLineEdit::NoEcho:
            return {};
        default:
            return QString(Field()->text().size(), u'*');
        }
    }

    // A hidden text is not read piece by piece; -2 means the caret.
    bool Readable(int &offset, int *startOffset, int *endOffset) const
    {
        if (Field()->echoMode() != QLineEdit::Normal) {
            *startOffset = *endOffset = -1;
            return false;
        }
        if (offset == -2)
            offset = cursorPosition();
        return true;
    }
};

QAccessibleInterface *OrvaneInterface(const QString &, QObject *object)
{
    if (auto *field = qobject_cast<TEdit *>(object))
        return new FieldAccessible(field);
    if (auto *label = qobject_cast<TLabel *>(object))
        return new LabelAccessible(label);
    if (auto *form = qobject_cast<TForm *>(object); form && form->isWindow())
        return new FormAccessible(form);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    // Asked before Qt's own factory, which the application object installed earlier.
    static const bool installed = [] {
        QAccessible::installFactory(OrvaneInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void SpeakResultLine(TForm &form, TLabel &resultLine)
{
    InstallAccessibleInterfaces();
    if (!ResultLine::Of(&resultLine))
        new ResultLine(form, resultLine);
}

QKeySequence CopyResultLineShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
}

void AddCopyResultLineShortcut(TForm &form, const TLabel &resultLine)
{
    auto *shortcut = new QShortcut(CopyResultLineShortcut(), &form);
    QObject::connect(shortcut, &QShortcut::activated, &resultLine,
                     [line = &resultLine] { QGuiApplication::clipboard()->setText(line->Caption()); });
}

#include "accessibility.moc"
