#pragma once

// The one error box: how a failure's message is shown to the user, fitted to the screen
// whatever the message holds.

#include <QString>

#include <memory>
#include <string>

class QFont;
class QMessageBox;

// The message as the box shows it: a full stop is added when the message is not empty and
// its last character's code is above that of '.' (46). Works on bytes, so a message
// ending in a UTF-8 sequence counts as ending above 46.
//   "'x' is not a valid floating point value" -> "... value."   "1." -> "1."
//   "a-" -> "a-"   "" -> ""   "a/" -> "a/."   "é" -> "é."
std::string WithFullStop(std::string message);

// The message as the box lays it out in a text area `width` pixels wide and at most
// `height` pixels high, in `font`.
struct FittedMessage
{
    // What the box shows: its lines joined by '\n', each at most `width` pixels wide, with
    // the marks that keep each line's directions.
    QString lines;
    // The same text as it reads: the message, or the message with the middle of its
    // quoted text left out, without added line breaks or marks.
    QString visible;
    bool shortened = false;
};

// Fits a message to a text area. Lines break at spaces, and inside a run without spaces that
// is wider than the area. The sentence reads left to right whatever the message quotes; a
// quoted text with right-to-left letters keeps its own direction, isolated from the sentence
// around it; embeddings, overrides and isolates that the quoted text leaves open are closed
// where its share of a line ends, and a closing isolate mark with nothing to close is left
// out, in `lines` only. Each line stands as tall as the fonts that really draw it: a fallback
// font for ideographs, emoji or direction marks may stand taller than `font`. A message whose
// lines stand taller than `height` loses the middle of its quoted text to an ellipsis: the
// beginning and end of the quoted text, the closing quote and the sentence after it stay (a
// message without a quoted text loses its own middle). Only the part that is shown is laid
// out, so a megabyte costs no more than a screenful.
//   "'1x' is not a valid floating point value."  -> shown whole
//   "'" + 1 MB of digits + "x' is not a valid floating point value."
//       -> "'1111…111x' is not a valid floating point value.", broken into lines
//   "'12 שלום" + U+2067 + "' is not a valid floating point value."
//       -> shown whole, U+2067 closed before the box's own isolate ends
FittedMessage FitMessage(const QString &message, const QFont &font, int width, int height);

// Builds the error box for a failure's message without showing it: caption "Orvane", the
// message with its full stop as plain text, fitted to the screen's available area, the
// critical icon and a single OK button, application-modal over the active window. The
// whole message stays in the box's "message" property and Ctrl+C copies all of it; the
// label's accessible name is the text as it reads on screen.
std::unique_ptr<QMessageBox> CreateErrorBox(const std::string &message);

// Shows the error box and returns when it is dismissed, with the window and the field
// that were active before active again.
void ShowErrorBox(const std::string &message);
