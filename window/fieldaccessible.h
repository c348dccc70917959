#pragma once

// A field as a screen reader reads and edits it: as Qt's own line edit is exposed, except
// where that falls short.
//
// - The text attributes: the whole text is one run of (default) attributes, so a screen
//   reader that reads a field up to the end of the run at the caret reads "12.5" and "abc"
//   whole.
// - The text at, before and after an offset: inside the text as Qt answers; at the end of
//   the text, where the caret stands after the last character, the word (or sentence) at
//   the offset is the one that ends there ("12 34", 5 -> "34", 3..5), or nothing after a
//   space. An offset of -2 is the caret, -1 the end; any other outside the text gets
//   nothing, -1..-1. Every answer comes at once, whatever the arguments.
// - Editing: an insert past the end appends; a reversed range, or one that reaches outside
//   the text, changes nothing; the field's length limit holds; each change is reported as
//   typing is.

class QAccessibleInterface;
class QLineEdit;

// A new accessible interface for `field`, for the accessibility factory to hand to Qt.
QAccessibleInterface *NewFieldAccessible(QLineEdit *field);
