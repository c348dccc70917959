#pragma once

// The text at, before and after an offset, as a screen reader asks a field or a line for it
// over AT-SPI: any offset and any boundary type answered at once, in walks bounded by the
// text's length.
//
// The items a boundary type cuts a text into, each reaching to where the next starts:
// - a character: a cluster (both halves of a surrogate pair, a letter with its marks);
// - a word: a word with the blanks and punctuation after it, up to the next word's start,
//   as AT-SPI's WORD_START has it ("12 " and "34" in "12 34"); the blanks before the first
//   word are an item of their own ("  " in "  12"), since a text starts an item;
// - a sentence: a sentence with the blanks after it, up to the next sentence's start;
// - a line, a paragraph, no boundary and any other value: the whole text, which is one line.
//
// The item at an offset is the one the offset lies in; at the end of the text, where the
// caret stands after the last character, the last item ("34" in "12 34"), except for a
// character: there is none there. The item before (after) is the one that ends (starts)
// where the item at the offset starts (ends); nothing at the start (end) of the text.
//
// An offset of -2 is the caret, -1 the end of the text; any other outside the text gets
// nothing, -1..-1.

#include <QAccessible>
#include <QString>

enum class TextItemAsk { At, Before, After };

// The item asked for, with its offsets in *startOffset and *endOffset.
QString TextItem(const QString &text, int caret, TextItemAsk ask, int offset, QAccessible::TextBoundaryType boundary,
                 int *startOffset, int *endOffset);
