/*
 * Presents a QLineEdit to assistive technology through Qt's text and editable-text interfaces. The
 * object keeps no copy of the text, caret or selection: queries read the line edit at the moment
 * of the call, and edits go straight back to it. The echo mode decides what may be read: unless it
 * is Normal, the value is masked or empty and reads by offset return nothing. Reads around an
 * offset first pass a shared check, which also resolves the caret offset, and then use Qt's own
 * search for word and sentence boundaries.
 */
#include "fieldaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QVariant>

namespace {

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
        // In accessible relations, an object connected to either of these signals counts as
        // controlled by this field.
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // With several base classes, each interface sits at its own address inside the object. The
        // cast must therefore happen before the pointer becomes void *, or the caller would use
        // the wrong base.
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
        // An empty value also falls through to the base class, as do all the other text types.
        if (text.isEmpty())
            text = QAccessibleWidget::text(type);
        // The placeholder is the last resort, used when the base class has no description to give.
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
        // Set for NoEcho and PasswordEchoOnEdit as well as Password, matching the test that blocks
        // reads by offset.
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
        // For "12.5" the offsets 0 to 4 all give the run 0..4, while 5 gives -1..-1.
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
        // A line edit has at most one selection, number 0; any other index leaves the empty range
        // 0..0.
        if (selectionIndex != 0 || !Field()->hasSelectedText())
            return;
        *startOffset = Field()->selectionStart();
        *endOffset = Field()->selectionEnd();
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    // With room for only one selection, adding one replaces the one that is there.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // QLineEdit wants a start and a length, so 2..5 becomes start 2, length 3.
        if (selectionIndex == 0)
            Field()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        // A reversed range has to stop here: mid() takes a length of -1 as "up to the end", so
        // 3..2 would return the rest of the text.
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

    // Counts the real text even when it is hidden; the masked value has the same length, except
    // under NoEcho, where it is empty.
    int characterCount() const override { return static_cast<int>(Field()->text().size()); }

    QRect characterRect(int offset) const override
    {
        // Empty at the end of the text and for a hidden text, so neither has a rectangle.
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return {};
        // The caret's rectangle places the text as the field has scrolled it; a character
        // stands where a caret before it would, measured from the caret that is there.
        const QRect caret = Field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics(Field()->font());
        const QString shown = Field()->displayText();
        const int caretAt = Field()->cursorPosition();
        // With the caret at 3 and offset 1, this subtracts the width of the two characters between
        // them from the caret's x.
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(caretAt));
        const QRect rect(x, caret.top(), metrics.horizontalAdvance(character), metrics.height());
        // The caret's rectangle is relative to the field; accessibility clients expect screen
        // coordinates.
        return rect.translated(Field()->mapToGlobal(QPoint(0, 0)));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // Each caret move scrolls the field. The start comes last, so it is the end that stays in
        // view when the range is wider than the field, and the caret finishes at startIndex.
        Field()->setCursorPosition(endIndex);
        Field()->setCursorPosition(startIndex);
    }

    void deleteText(int startOffset, int endOffset) override
    {
        // The edit is made on a copy, since text() returns by value, and reaches the field only
        // through setText().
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
    // The cast is unchecked: the constructor accepts any QWidget, but must be given a QLineEdit.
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
        // Written back through the reference, so the caller passes Qt the caret's real position
        // instead of -2.
        if (offset == -2)
            offset = cursorPosition();
        return true;
    }
};

} // namespace

QAccessibleInterface *NewFieldAccessible(QLineEdit *field)
{
    // No pointer is kept here; ownership passes to the caller.
    return new FieldAccessible(field);
}
