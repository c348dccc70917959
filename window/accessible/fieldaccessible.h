#pragma once

// A field as a screen reader reads and edits it: as Qt's own line edit is exposed, except
// where that falls short.
//
// - The text attributes: the whole text is one run of (default) attributes, so a screen
//   reader that reads a field up to the end of the run at the caret reads "12.5" and "abc"
//   whole.
// - The text at, before and after an offset: the characters, words and sentences of
//   textboundaries.h, whatever the offset, at once; a word is a word with the blanks after
//   it, as AT-SPI's WORD_START has it.
// - Editing: an insert past the end appends; a reversed range, or one that reaches outside
//   the text, changes nothing; the field's length limit holds; each change is reported as
//   typing is.

class QAccessibleInterface;
class QLineEdit;

// A new accessible interface for `field`, for the accessibility factory to hand to Qt.
QAccessibleInterface *NewFieldAccessible(QLineEdit *field);
