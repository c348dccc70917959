#pragma once

// The error box's text: a failure's message as the box shows it, fitted to the box's text
// area whatever the message holds. Text and fonts only, no widget.

#include <QString>
#include <QStringView>

#include <functional>
#include <string>

class QFont;

// The message as the box shows it: a full stop is added when the message is not empty and
// its last character's code is above that of '.' (46). Works on bytes, so a message
// ending in a UTF-8 sequence counts as ending above 46.
//   "'x' is not a valid floating point value" -> "... value."   "1." -> "1."
//   "a-" -> "a-"   "" -> ""   "a/" -> "a/."   "é" -> "é."
std::string WithFullStop(std::string message);

// A share of a quoted text as the box draws it inside an isolation of its own: the
// embeddings (U+202A, U+202B), overrides (U+202D, U+202E) and isolates (U+2066 to U+2068)
// that the share leaves open are closed at its end, innermost first, and a closing isolate
// mark (U+2069) that no isolate of the share opened is left out. A closing embedding mark
// (U+202C) with nothing to close is harmless and stays.
//   "12 \u202Bab" -> "12 \u202Bab\u202C"   "\u2067a\u202Eb" -> "\u2067a\u202Eb\u202C\u2069"
//   "ab\u2069 12" -> "ab 12"                "a\u2066b\u2069c" -> unchanged
QString WithDirectionControlsClosed(QString share);

enum class Seek { Backward, Forward };

// The nearest boundary between characters as a reader sees them (a letter with its marks,
// a surrogate pair, an emoji sequence, a flag) at `position`, or else before or after it.
// Looks only near the position, so that a megabyte is never scanned: of a run of flags, at
// most 8,192 flags before it, a longer run being paired as if it began there. Positions
// outside the text come back clamped to it.
//   ("e\u0301x", 1, Backward) -> 0   ("e\u0301x", 1, Forward) -> 2   ("ab", 1, either) -> 1
qsizetype GraphemeBoundary(QStringView text, qsizetype position, Seek seek);

// The most characters to keep, between 0 and `most`, with which a text still fits, where
// `fits` holds up to some number of characters and not beyond: strides out from `guess`,
// `stride` and then twice as far each time, until the answer is surrounded, then halves what
// is left, until the answer is known to within `precision`; 0 when nothing fits. Asks `fits`
// about twice the binary logarithm of `most` / `precision` times at the most, so that cutting
// a megabyte takes no more layouts than cutting a screenful.
//   fits = (keep <= 137), guess 50, stride 40, precision 5, most 10,000 -> 133 to 137
qsizetype MostThatFits(const std::function<bool(qsizetype keep)> &fits, qsizetype guess, qsizetype stride,
                       qsizetype precision, qsizetype most);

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
// around it, with its direction controls closed on each line (WithDirectionControlsClosed),
// in `lines` only. Each line stands as tall as the fonts that really draw it: a fallback
// font for ideographs, emoji or direction marks may stand taller than `font`. A message whose
// lines stand taller than `height` loses the middle of its quoted text to an ellipsis, cut
// between characters as a reader sees them: the beginning and end of the quoted text, the
// closing quote and the sentence after it stay (a message without a quoted text loses its own
// middle). Only the part that is shown is laid out, so a megabyte costs no more than a
// screenful.
//   "'1x' is not a valid floating point value."  -> shown whole
//   "'" + 1 MB of digits + "x' is not a valid floating point value."
//       -> "'1111…111x' is not a valid floating point value.", broken into lines
//   "'12 שלום" + U+2067 + "' is not a valid floating point value."
//       -> shown whole, U+2067 closed before the box's own isolate ends
FittedMessage FitMessage(const QString &message, const QFont &font, int width, int height);
