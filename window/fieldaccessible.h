#pragma once

// A field as a screen reader reads and edits it: as Qt's own line edit is exposed, except
// for the text attributes. The fields give their whole text as one run of (default) text
// attributes; a screen reader that reads a field up to the end of the run at the caret
// then reads "12.5" and "abc" whole. Everything else about a field is as a Qt line edit
// has it: the caret, the selection, editing, the name.

class QAccessibleInterface;
class QLineEdit;

// A new accessible interface for `field`, for the accessibility factory to hand to Qt.
QAccessibleInterface *NewFieldAccessible(QLineEdit *field);
