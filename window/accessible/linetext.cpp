#include "linetext.h"

#include "controls.h"
#include "textboundaries.h"

#include <QFontMetrics>

LineText::LineText(const TLabel &line)
    : line_(&line)
    , length_(static_cast<int>(line.Caption().size()))
{
    // Qt's bridge asks for a range's extents one offset at a time, up to any end it is
    // given: past the end of the text, an answer costs no more than a comparison.
    QObject::connect(&line, &TLabel::CaptionSet, &captionWatcher_,
                     [this] { length_ = static_cast<int>(Caption().size()); });
}

QString LineText::Caption() const
{
    return line_->Caption();
}

QString LineText::text(int startOffset, int endOffset) const
{
    if (startOffset < 0 || startOffset > endOffset)
        return {};
    return Caption().mid(startOffset, endOffset - startOffset);
}

int LineText::characterCount() const
{
    return length_;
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
    const bool inside = offset >= 0 && offset <= length_;
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? length_ : -1;
    return {};
}

QRect LineText::characterRect(int offset) const
{
    if (offset < 0 || offset >= length_)
        return {};
    // Drawn from the top left of the contents, after the margin and the indent.
    const QString caption = Caption();
    const QFontMetrics metrics(line_->font());
    int indent = line_->indent();
    if (indent < 0)
        indent = line_->frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 : 0;
    const QRect box = line_->contentsRect().adjusted(line_->margin() + indent, line_->margin(), 0, 0);
    const QRect rect(box.left() + metrics.horizontalAdvance(caption.left(offset)), box.top(),
                     metrics.horizontalAdvance(caption.mid(offset, 1)), metrics.height());
    return rect.translated(line_->mapToGlobal(QPoint(0, 0)));
}

int LineText::offsetAtPoint(const QPoint &point) const
{
    for (int offset = 0; offset < length_; ++offset) {
        if (characterRect(offset).contains(point))
            return offset;
    }
    return -1;
}

void LineText::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}
