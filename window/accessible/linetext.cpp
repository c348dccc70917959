/*
 * Answers text queries about a label by handing its current caption, with a caret fixed at 0, to
 * the shared range and boundary functions. Counts, attribute runs and the bounds check for
 * rectangles use the length kept in step with the caption instead. Screen positions come from
 * measuring the caption in the label's font.
 */
#include "linetext.h"

#include "controls.h"
#include "textboundaries.h"

#include <QFontMetrics>

// The label is not owned. Its caption must change through SetCaption, whose signal refreshes
// caption_; a bare setText would leave the kept length behind.
LineText::LineText(const TLabel &line)
    : line_(&line)
    , caption_(line, &TLabel::CaptionSet, &TLabel::Caption)
{
}

QString LineText::Caption() const
{
    return line_->Caption();
}

QString LineText::text(int startOffset, int endOffset) const
{
    return TextInRange(Caption(), startOffset, endOffset);
}

int LineText::characterCount() const
{
    return caption_.Length();
}

QString LineText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                                   int *endOffset) const
{
    return TextItem(Caption(), 0, TextItemAsk::Before, offset, boundary, startOffset, endOffset);
}

QString LineText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                                  int *endOffset) const
{
    return TextItem(Caption(), 0, TextItemAsk::After, offset, boundary, startOffset, endOffset);
}

QString LineText::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                               int *endOffset) const
{
    return TextItem(Caption(), 0, TextItemAsk::At, offset, boundary, startOffset, endOffset);
}

QString LineText::attributes(int offset, int *startOffset, int *endOffset) const
{
    return AttributeRun(caption_.Length(), offset, startOffset, endOffset);
}

QRect LineText::characterRect(int offset) const
{
    if (!caption_.HasCharacterAt(offset))
        return {};
    // Drawn from the top left of the contents, after the margin and the indent.
    const QString caption = Caption();
    const QFontMetrics metrics(line_->font());
    int indent = line_->indent();
    // A negative indent leaves the choice to QLabel: half an x with a frame, nothing without.
    // Following it keeps the rectangles on the drawn characters.
    if (indent < 0)
        indent = line_->frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 : 0;
    const QRect box = line_->contentsRect().adjusted(line_->margin() + indent, line_->margin(), 0, 0);
    const QRect rect(box.left() + metrics.horizontalAdvance(caption.left(offset)), box.top(),
                     metrics.horizontalAdvance(caption.mid(offset, 1)), metrics.height());
    return rect.translated(line_->mapToGlobal(QPoint(0, 0)));
}

// Expects screen coordinates, as characterRect gives them, and tries each offset in turn; -1 when
// no rectangle holds the point or the caption is empty.
int LineText::offsetAtPoint(const QPoint &point) const
{
    for (int offset = 0; offset < caption_.Length(); ++offset) {
        if (characterRect(offset).contains(point))
            return offset;
    }
    return -1;
}

void LineText::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}
