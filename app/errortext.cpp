#include "errortext.h"

#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kRightToLeftIsolate(0x2067);
constexpr QChar kPopDirectionalIsolate(0x2069);
constexpr QChar kLeftToRightMark(0x200E);

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Whether a text can turn the direction of what surrounds it: right-to-left letters,
// Arabic digits, and explicit embeddings, overrides and isolates.
bool ChangesDirection(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The message in three parts: an opening quote, the quoted text, and the closing quote
// with the sentence after it. A message that does not open with a quoted text is all
// middle.
struct MessageParts
{
    QStringView opening;
    QStringView quoted;
    QStringView closing;
    bool hasQuote = false;
};

MessageParts SplitMessage(QStringView message)
{
    const qsizetype close = message.lastIndexOf(u'\'');
    if (message.startsWith(u'\'') && close > 0)
        return {message.first(1), message.sliced(1, close - 1), message.sliced(close), true};
    return {{}, message, {}, false};
}

// One way of showing the message: its quoted text whole, or cut to its two ends. `laid` is
// what is laid out: the text with the quoted part between isolation marks (when it needs
// them) and line breaks as the layout knows them.
struct Candidate
{
    QString laid;
    QString visible;
    qsizetype quotedBegin = 0;
    qsizetype quotedEnd = 0;
    QChar isolate;
};

Candidate MakeCandidate(const MessageParts &parts, QStringView head, QStringView tail, bool cut, QChar isolate)
{
    Candidate candidate;
    candidate.isolate = isolate;
    QString quoted = head.toString();
    if (cut)
        quoted += kEllipsis;
    quoted.append(tail);
    candidate.visible = parts.opening.toString();
    candidate.visible.append(quoted).append(parts.closing);

    candidate.laid = parts.opening.toString();
    if (!isolate.isNull())
        candidate.laid += isolate;
    candidate.quotedBegin = candidate.laid.size();
    candidate.laid += quoted;
    candidate.quotedEnd = candidate.laid.size();
    if (!isolate.isNull())
        candidate.laid += kPopDirectionalIsolate;
    candidate.laid.append(parts.closing);
    // The label draws a tab as a space, where a layout would jump to a tab stop.
    for (QChar &c : candidate.laid) {
        if (IsLineBreak(c))
            c = QChar::LineSeparator;
        else if (c == u'\t')
            c = u' ';
    }
    return candidate;
}

// The text of one laid-out line as a line of its own: without the break or the blanks it
// ends in, and with its share of the quoted text isolated again, since a line break ends
// every isolation.
QString LineText(const Candidate &candidate, qsizetype begin, qsizetype end)
{
    const QString &laid = candidate.laid;
    while (end > begin && (laid[end - 1] == QChar::LineSeparator || laid[end - 1].isSpace()))
        --end;
    if (candidate.isolate.isNull())
        return laid.sliced(begin, end - begin);

    const auto part = [&](qsizetype from, qsizetype to) {
        from = std::max(from, begin);
        to = std::min(to, end);
        return from < to ? laid.sliced(from, to - from) : QString();
    };
    // The label takes a line's direction from its first letter, isolated or not: the mark
    // makes every line left-to-right.
    QString line = kLeftToRightMark + part(0, candidate.quotedBegin - 1);
    const QString quoted = part(candidate.quotedBegin, candidate.quotedEnd);
    if (!quoted.isEmpty())
        line += candidate.isolate + WithDirectionControlsClosed(quoted) + kPopDirectionalIsolate;
    line += part(candidate.quotedEnd + 1, laid.size());
    return line;
}

// The height a line of text stands when drawn alone, with the fonts that really draw it: a
// character the font lacks (an ideograph, an emoji, a direction mark) comes from a fallback
// font, which may stand taller.
qreal LineHeight(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.height() : QFontMetricsF(font).height();
}

// The lines of a candidate in a text area `width` wide, or nothing when they stand taller
// than `height` pixels. Each line is measured as the label draws it, set on whole pixels
// below the one before with the font's leading between them. Lays out no more than one
// line beyond the limit.
std::optional<QStringList> BreakIntoLines(const Candidate &candidate, const QFont &font, qreal width, qreal height)
{
    const qreal leading = QFontMetricsF(font).leading();
    QTextLayout layout(candidate.laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    QStringList lines;
    qreal bottom = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = LineText(candidate, line.textStart(), line.textStart() + line.textLength());
        const qreal top = lines.isEmpty() ? 0 : std::ceil(bottom + leading);
        bottom = top + LineHeight(text, font);
        if (bottom > height) {
            layout.endLayout();
            return std::nullopt;
        }
        lines.append(std::move(text));
    }
    layout.endLayout();
    return lines;
}

// Whether one of the regional indicators (U+1F1E6 to U+1F1FF), two of which make a flag,
// ends at `end`.
bool IsRegionalIndicatorBefore(QStringView text, qsizetype end)
{
    return end >= 2 && text[end - 2] == QChar(0xD83C) && text[end - 1] >= QChar(0xDDE6)
           && text[end - 1] <= QChar(0xDDFF);
}

} // namespace

std::string WithFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

// Left open, the field's controls would close the box's isolate in place of their own, or the
// box's closing mark would close the field's isolate, and the sentence after the quoted text
// would be drawn in the field's direction.
QString WithDirectionControlsClosed(QString share)
{
    constexpr char16_t kPopDirectionalFormatting = 0x202C;
    QList<char16_t> closers; // what closes each control still open, the innermost last
    for (qsizetype i = 0; i < share.size();) {
        switch (share[i].unicode()) {
        case 0x202A: // embeddings and overrides
        case 0x202B:
        case 0x202D:
        case 0x202E:
            closers.append(kPopDirectionalFormatting);
            break;
        case 0x2066: // isolates
        case 0x2067:
        case 0x2068:
            closers.append(kPopDirectionalIsolate.unicode());
            break;
        case kPopDirectionalFormatting:
            // Closes the last embedding, unless an isolate was opened after it.
            if (!closers.isEmpty() && closers.back() == kPopDirectionalFormatting)
                closers.removeLast();
            break;
        case kPopDirectionalIsolate.unicode():
            // Closes the last isolate and whatever was opened inside it.
            if (!closers.contains(kPopDirectionalIsolate.unicode())) {
                share.remove(i, 1);
                continue;
            }
            while (closers.takeLast() != kPopDirectionalIsolate.unicode()) {
            }
            break;
        default:
            break;
        }
        ++i;
    }
    for (qsizetype i = closers.size(); i-- > 0;)
        share += QChar(closers[i]);
    return share;
}

qsizetype GraphemeBoundary(QStringView text, qsizetype position, Seek seek)
{
    if (position <= 0 || position >= text.size())
        return std::clamp<qsizetype>(position, 0, text.size());
    constexpr qsizetype kReach = 64;
    qsizetype from = std::max<qsizetype>(0, position - kReach);
    if (text[from].isLowSurrogate() && from > 0 && text[from - 1].isHighSurrogate())
        --from;
    // Flags pair their regional indicators from the start of the run, so the window starts
    // after an even number of them. A run is counted back no further than 8,192 flags, and
    // taken to begin there: a cut costs the same in a megabyte of flags.
    constexpr qsizetype kFlagReach = qsizetype(4) << 13;
    qsizetype runStart = from;
    while (from - runStart < kFlagReach && IsRegionalIndicatorBefore(text, runStart))
        runStart -= 2;
    if ((from - runStart) % 4 != 0)
        from -= 2;
    const qsizetype to = std::min(text.size(), position + kReach);
    const QString window = text.sliced(from, to - from).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(position - from);
    if (finder.isAtBoundary())
        return position;
    const qsizetype found = seek == Seek::Forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (found < 0)
        return position;
    return from + found;
}

qsizetype MostThatFits(const std::function<bool(qsizetype keep)> &fits, qsizetype guess, qsizetype stride,
                       qsizetype precision, qsizetype most)
{
    qsizetype low = 0;
    qsizetype high = most;
    qsizetype keep = std::clamp<qsizetype>(guess, 0, high);
    bool fitted = false;
    bool overflowed = false;
    while (high - low > precision) {
        if (fits(keep)) {
            low = keep;
            fitted = true;
        } else {
            high = keep - 1;
            overflowed = true;
        }
        if (fitted && overflowed) {
            keep = low + (high - low + 1) / 2;
        } else {
            keep = fitted ? std::min(high, low + stride) : std::max<qsizetype>(0, high - stride);
            stride *= 2;
        }
    }
    return low;
}

FittedMessage FitMessage(const QString &message, const QFont &font, int width, int height)
{
    const QFontMetrics metrics(font);
    width = std::max(width, metrics.horizontalAdvance(u'W') * 4);
    // No line stands lower than the font's own, whatever else draws in it.
    const int lineStep = std::max(1, metrics.height() + std::max(0, metrics.leading()));
    const int maxLines = std::max(1, (height + std::max(0, metrics.leading())) / lineStep);

    const MessageParts parts = SplitMessage(message);
    const QStringView quoted = parts.quoted;
    // The quoted text as a whole decides its direction, as its first letter does.
    QChar isolate;
    if (parts.hasQuote && ChangesDirection(quoted))
        isolate = quoted.isRightToLeft() ? kRightToLeftIsolate : kLeftToRightIsolate;

    // No more characters fit in the area than the narrowest of them fill: a longer message
    // is not even tried whole.
    int narrowest = width;
    for (const QChar c : QStringView(u" .'1il|"))
        narrowest = std::min(narrowest, std::max(1, metrics.horizontalAdvance(c)));
    const qsizetype roomInCharacters = qsizetype(maxLines) * (width / narrowest + 1);

    // A line may come out a little wider laid out alone than within the paragraph (joined
    // letters at its ends); such a layout is redone a little narrower.
    qreal layoutWidth = width;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::optional<QStringList> lines;
        Candidate shown;
        bool shortened = false;
        if (message.size() <= roomInCharacters) {
            shown = MakeCandidate(parts, quoted, {}, false, isolate);
            lines = BreakIntoLines(shown, font, layoutWidth, height);
        }
        if (!lines) {
            // About the most characters kept at each end of the quoted text with which the
            // message still fits, to within an eighth of a line: a guess from the width of
            // the text's beginning, and strides of a line.
            shortened = true;
            const auto cutTo = [&](qsizetype keep) {
                const qsizetype headEnd = GraphemeBoundary(quoted, keep, Seek::Backward);
                const qsizetype tailBegin =
                    std::max(headEnd, GraphemeBoundary(quoted, quoted.size() - keep, Seek::Forward));
                return MakeCandidate(parts, quoted.first(headEnd), quoted.sliced(tailBegin), true, isolate);
            };
            const QString sample = quoted.first(std::min<qsizetype>(quoted.size(), 256)).toString();
            const qreal sampleWidth = std::max<qreal>(1, QFontMetricsF(font).horizontalAdvance(sample));
            const auto perLine = std::max<qsizetype>(1, qsizetype(layoutWidth * qreal(sample.size()) / sampleWidth));
            const qsizetype closingLines = metrics.horizontalAdvance(parts.closing.toString()) / width + 1;
            const auto fits = [&](qsizetype keep) {
                return BreakIntoLines(cutTo(keep), font, layoutWidth, height).has_value();
            };
            shown = cutTo(MostThatFits(fits, (maxLines - closingLines - 1) * perLine / 2, perLine,
                                       std::max<qsizetype>(1, perLine / 8),
                                       std::min((quoted.size() - 1) / 2, roomInCharacters)));
            lines = BreakIntoLines(shown, font, layoutWidth, height);
            // Even the sentence alone is too long for the area: it is shown whole anyway, as
            // no height is too much.
            if (!lines)
                lines = BreakIntoLines(shown, font, layoutWidth, std::numeric_limits<qreal>::infinity())
                            .value_or(QStringList());
        }

        int widest = 0;
        for (const QString &line : std::as_const(*lines))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest <= width || attempt == 3)
            return {lines->join(u'\n'), shown.visible, shortened};
        layoutWidth -= widest - width + 1;
    }
    return {};
}
