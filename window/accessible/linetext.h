#pragma once

#include "textranges.h"

#include <QAccessible>

class TLabel;

// A line's caption as a screen reader reads text: one line, neither edited nor selected,
// without a caret (its offset is 0). A screen reader that reads what a status bar holds
// from the text of the labels in it (Orca 48's read-status-line) passes over a label
// that has only a name. Its characters, words and sentences are those of textboundaries.h;
// its ranges and its attribute run are a field's (textranges.h).
class LineText : public QAccessibleTextInterface
{
public:
    explicit LineText(const TLabel &line);

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

private:
    QString Caption() const;

    const TLabel *line_;
    TextInStep caption_;
};
