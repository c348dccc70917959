#include "fieldaccessible.h"

#include "textboundaries.h"
#include "textranges.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Where the characters of a field's text stand, measured once for a text and a font:
// for each offset, the left and right edge of the character (cluster) it lies in, from
// the start of the text. And where the text starts on the screen, which scrolling and the
// window's moves change: taken until the event loop next turns, so that the calls Qt's
// bridge makes for a whole range (one per offset, textranges.h) measure once.
struct TextGeometry
{
    QString text;
    QFont font;
    std::vector<int> lefts;
    std::vector<int> rights;
    int height = 0;

    bool placed = false;
    QPoint origin;
};

void Measure(TextGeometry &geometry, const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    const auto length = static_cast<std::size_t>(text.size());
    geometry.text = text;
    geometry.font = font;
    geometry.height = metrics.height();
    geometry.lefts.assign(length + 1, 0);
    geometry.rights.assign(length + 1, 0);
    // A field's text repeats few characters, and shaping one is what costs.
    QHash<QString, int> advances;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int x = 0;
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end > start; end = characters.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        auto advance = advances.find(character);
        if (advance == advances.end())
            advance = advances.insert(character, metrics.horizontalAdvance(character));
        const int right = x + *advance;
        for (auto i = static_cast<std::size_t>(start); i < static_cast<std::size_t>(end); ++i) {
            geometry.lefts[i] = x;
            geometry.rights[i] = right;
        }
        x = right;
        start = end;
    }
    geometry.lefts[length] = geometry.rights[length] = x;
}

class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface
{
public:
    explicit FieldAccessible(QLineEdit *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
        , text_(*field, &QLineEdit::textChanged, &QLineEdit::text)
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
            text = Field()->text();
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
        Edit(0, characterCount(), text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (Field()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.selectableText = true;
        return state;
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        return AttributeRun(text_.Length(), offset, startOffset, endOffset);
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
        if (selectionIndex != 0)
            return;
        const int start = Clamped(startOffset);
        Field()->setSelection(start, Clamped(endOffset) - start);
    }

    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(Clamped(position)); }

    QString text(int startOffset, int endOffset) const override
    {
        return TextInRange(Field()->text(), startOffset, endOffset);
    }

    // The items of textboundaries.h.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return TextItem(Field()->text(), cursorPosition(), TextItemAsk::Before, offset, boundary, startOffset,
                        endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return TextItem(Field()->text(), cursorPosition(), TextItemAsk::After, offset, boundary, startOffset,
                        endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return TextItem(Field()->text(), cursorPosition(), TextItemAsk::At, offset, boundary, startOffset, endOffset);
    }

    int characterCount() const override { return static_cast<int>(Field()->text().size()); }

    // A character stands where a caret before it would: the caret's rectangle places the
    // text as the field has scrolled it.
    QRect characterRect(int offset) const override
    {
        if (!text_.HasCharacterAt(offset))
            return {};
        // Measured on the text the length belongs to, so the offset lies inside it.
        const TextGeometry &geometry = Geometry(text_.Text());
        const auto at = static_cast<std::size_t>(offset);
        return {geometry.origin.x() + geometry.lefts[at], geometry.origin.y(), geometry.rights[at] - geometry.lefts[at],
                geometry.height};
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Field()->setCursorPosition(Clamped(endIndex));
        Field()->setCursorPosition(Clamped(startIndex));
    }

    // Past the end is at the end; a negative offset inserts nothing. A text that came over
    // the bus holds no NUL, so what follows the first is the bridge's padding.
    void insertText(int offset, const QString &text) override
    {
        if (offset < 0)
            return;
        const int at = OffsetInText(offset, characterCount());
        // Qt 6.4, 6.8: the bridge resize()s the text to the length asked: its NUL first, then uncleared memory.
        Edit(at, at, text.left(text.indexOf(QChar(u'\0'))));
    }
    // A range that is reversed or reaches outside the text changes nothing.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (startOffset >= 0 && startOffset <= endOffset && endOffset <= characterCount())
            Edit(startOffset, endOffset, text);
    }

private:
    QLineEdit *Field() const { return static_cast<QLineEdit *>(widget()); }

    int Clamped(int offset) const { return OffsetInText(offset, characterCount()); }

    // Replaces the range as typing over a selection does: within the field's length limit,
    // undoable, and reported as a change of the text.
    void Edit(int start, int end, const QString &text)
    {
        if (start == end && text.isEmpty())
            return;
        QLineEdit *field = Field();
        field->setCursorPosition(start);
        if (end > start)
            field->setSelection(start, end - start);
        field->insert(text);
    }

    const TextGeometry &Geometry(const QString &text) const
    {
        TextGeometry &geometry = *geometry_;
        const QFont font = Field()->font();
        if (geometry.text != text || geometry.font != font) {
            Measure(geometry, text, font);
            geometry.placed = false;
        }
        if (!geometry.placed) {
            // Qt 6.4: a line edit's ImCursorRectangle is its caret, centred on the caret's x.
            const QRect caret = Field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const auto caretAt =
                static_cast<std::size_t>(OffsetInText(Field()->cursorPosition(), static_cast<int>(text.size())));
            geometry.origin = Field()->mapToGlobal(QPoint(caret.center().x() - geometry.lefts[caretAt], caret.top()));
            geometry.placed = true;
            QMetaObject::invokeMethod(
                Field(),
                [placed = std::weak_ptr<TextGeometry>(geometry_)] {
                    if (const std::shared_ptr<TextGeometry> measured = placed.lock())
                        measured->placed = false;
                },
                Qt::QueuedConnection);
        }
        return geometry;
    }

    const std::shared_ptr<TextGeometry> geometry_ = std::make_shared<TextGeometry>();
    const TextInStep text_;
};

} // namespace

QAccessibleInterface *NewFieldAccessible(QLineEdit *field)
{
    return new FieldAccessible(field);
}
