#pragma once

// What a field and the result line answer alike about the ranges of their text, so that a
// screen reader gets the same answer from both to the same question: the characters of a
// range, the run of attributes around an offset, and the text's length, kept in step with
// the text.

#include <QObject>
#include <QString>

// `offset` taken into a text of `length` characters: before the start is the start, past
// the end is the end.
int OffsetInText(int offset, int length);

// The characters of `text` from `startOffset` to `endOffset`, the range cut to the text;
// -1 as the end is the end of the text. A range that is reversed, or empty once cut, gives
// "". As Qt's own line edit answers: in "12 34", (-5, 2) gives "12", (3, 99) "34",
// (INT_MIN, INT_MAX) the whole text, (4, 1) "".
QString TextInRange(const QString &text, int startOffset, int endOffset);

// The run of attributes that holds `offset` in a text of `length` characters, its offsets in
// *startOffset and *endOffset, and its attributes: the whole text is one run of default
// attributes, none of them named (""). The end of the text belongs to the run too, so that
// a screen reader at the caret after the last character, reading up to the end of the run
// there, reads "12.5" and "abc" whole. Outside the text there is no run: -1..-1.
QString AttributeRun(int length, int offset, int *startOffset, int *endOffset);

// A text as its owner last announced it, kept in step by the owner's signal for each
// change. An answer past the end must cost no more than a comparison with its length: no
// call into the widget, no copy of its text.
// Qt 6.4, 6.8: the bridge's GetRangeExtents asks for each offset of a range, however far past the end.
class TextInStep
{
public:
    // `text` reads the owner's text; `changed` is the owner's signal for each change.
    template <typename Owner, typename Signal>
    TextInStep(const Owner &owner, Signal changed, QString (Owner::*text)() const)
        : text_((owner.*text)())
        , length_(static_cast<int>(text_.size()))
    {
        QObject::connect(&owner, changed, &inStep_, [this, &owner, text] {
            text_ = (owner.*text)();
            length_ = static_cast<int>(text_.size());
        });
    }

    const QString &Text() const { return text_; }
    int Length() const { return length_; }
    // Whether a character starts at `offset`: 0 <= offset < Length().
    bool HasCharacterAt(int offset) const { return offset >= 0 && offset < length_; }

private:
    QString text_;
    int length_;
    // The connection's context: it ends with this object, whichever of the two goes first.
    QObject inStep_;
};
