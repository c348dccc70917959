/*
 * Finds the item at, before or after an offset by walking Qt's text boundaries and stopping only
 * where an item starts. TextItem resolves the special offsets and checks the range, then picks one
 * of three span functions; those for before and after first find the item at the offset and step
 * out from its edge. The span found becomes both the reported offsets and the returned text.
 */
#include "textboundaries.h"

#include <QTextBoundaryFinder>

#include <optional>

namespace {

// Half-open: `end` is the offset after the last character, and equal ends mean no item.
struct Span
{
    int start;
    int end;
};

// The finder for the items a boundary type names; none for the types that take the whole
// text.
std::optional<QTextBoundaryFinder::BoundaryType> ItemType(QAccessible::TextBoundaryType boundary)
{
    switch (boundary) {
    case QAccessible::CharBoundary:
        return QTextBoundaryFinder::Grapheme;
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return std::nullopt;
    }
}

// Where a text's items start, and its end. Each walk moves on by at least one position per
// step, so it ends within the text.
class ItemStarts
{
public:
    ItemStarts(QTextBoundaryFinder::BoundaryType type, const QString &text)
        : finder_(type, text)
        , length_(static_cast<int>(text.size()))
    {
    }

    // The last start at or before `offset`.
    int AtOrBefore(int offset)
    {
        finder_.setPosition(offset);
        // Offset 0 counts as a start even where the finder reports none, so in "  12" the leading
        // blanks form the item 0..2.
        return offset == 0 || IsStart() ? offset : Before(offset);
    }

    // The last start before `offset`, or the start of the text.
    int Before(int offset)
    {
        finder_.setPosition(offset);
        for (int step = 0; step < length_; ++step) {
            const qsizetype at = finder_.toPreviousBoundary();
            if (at <= 0)
                break;
            // Boundaries that only end an item are passed over: in "12 34", going back from 3
            // skips 2, the end of "12", and arrives at 0.
            if (IsStart())
                return static_cast<int>(at);
        }
        return 0;
    }

    // The first start after `offset`, or the end of the text.
    int After(int offset)
    {
        finder_.setPosition(offset);
        for (int step = 0; step < length_; ++step) {
            const qsizetype at = finder_.toNextBoundary();
            if (at < 0 || at >= length_)
                break;
            if (IsStart())
                return static_cast<int>(at);
        }
        return length_;
    }

private:
    // Judges the finder's current position, so it must follow a setPosition or a step of the walk.
    bool IsStart() const { return finder_.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem); }

    QTextBoundaryFinder finder_;
    int length_;
};

// For 0 <= offset <= the text's length.
Span ItemAt(const QString &text, int offset, QAccessible::TextBoundaryType boundary)
{
    const int length = static_cast<int>(text.size());
    const std::optional<QTextBoundaryFinder::BoundaryType> type = ItemType(boundary);
    if (!type)
        return {0, length};
    // No character lies at the end, but the empty span placed there still lets ItemBefore step
    // back from it to the last character.
    if (offset == length && (length == 0 || *type == QTextBoundaryFinder::Grapheme))
        return {length, length};
    ItemStarts starts(*type, text);
    if (offset == length)
        return {starts.Before(length), length};
    // In "12 34", word offset 4 goes back to 3 and on to the end, giving 3..5; offset 1 gives
    // 0..3, blank included.
    const int start = starts.AtOrBefore(offset);
    return {start, starts.After(start)};
}

Span ItemBefore(const QString &text, int offset, QAccessible::TextBoundaryType boundary)
{
    const std::optional<QTextBoundaryFinder::BoundaryType> type = ItemType(boundary);
    // Types that take the whole text have no edges to step from: offset 0 gets nothing, any later
    // one the whole text. ItemAfter mirrors this at the end.
    if (!type)
        return offset == 0 ? Span{0, 0} : Span{0, static_cast<int>(text.size())};
    const int end = ItemAt(text, offset, boundary).start;
    if (end == 0)
        return {0, 0};
    return {ItemStarts(*type, text).Before(end), end};
}

Span ItemAfter(const QString &text, int offset, QAccessible::TextBoundaryType boundary)
{
    const int length = static_cast<int>(text.size());
    const std::optional<QTextBoundaryFinder::BoundaryType> type = ItemType(boundary);
    if (!type)
        return offset == length ? Span{length, length} : Span{0, length};
    // The end of one item is the start of the next, so from offset 1 in "12 34" the walk begins at
    // 3 and gives 3..5.
    const int start = ItemAt(text, offset, boundary).end;
    if (start == length)
        return {length, length};
    return {start, ItemStarts(*type, text).After(start)};
}

} // namespace

QString TextItem(const QString &text, int caret, TextItemAsk ask, int offset, QAccessible::TextBoundaryType boundary,
                 int *startOffset, int *endOffset)
{
    const auto length = static_cast<int>(text.size());
    if (offset == -2)
        offset = caret;
    else if (offset == -1)
        offset = length;
    Span span{-1, -1};
    // The span functions rely on this range. An offset such as -3, or one past the length, keeps
    // -1..-1 and so returns an empty string.
    if (offset >= 0 && offset <= length) {
        switch (ask) {
        case TextItemAsk::At:
            span = ItemAt(text, offset, boundary);
            break;
        case TextItemAsk::Before:
            span = ItemBefore(text, offset, boundary);
            break;
        case TextItemAsk::After:
            span = ItemAfter(text, offset, boundary);
            break;
        }
    }
    *startOffset = span.start;
    *endOffset = span.end;
    return span.start < span.end ? text.mid(span.start, span.end - span.start) : QString();
}
