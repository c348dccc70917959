/*
 * Checks how an error message is completed, cut and fitted into a box, by calling WithFullStop,
 * WithDirectionControlsClosed, GraphemeBoundary, MostThatFits and FitMessage directly. Apart from
 * the fonts check, the tests come in pairs: a `_data` slot fills a table, and the slot of the same
 * name runs once per row and fetches the columns by name. The text functions are compared with
 * exact answers. The search is held to a tolerance and a cap on probes, and the fitting to a
 * width, a height and rules about the cut, because the place of the cut depends on the fonts in
 * use.
 */
#include "boxtext.h"
#include "errortext.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>
#include <QTextBoundaryFinder>

#include <cmath>

Q_DECLARE_METATYPE(Seek)

namespace {

// Whether `position` is a boundary between characters as a reader sees them.
bool AtGraphemeBoundary(const QString &text, qsizetype position)
{
    // The finder gets the whole text, so it sees the context on both sides of the position and the
    // offset needs no shifting. setPosition places it exactly there without moving on to a
    // boundary, which lets isAtBoundary answer for that very offset.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

} // namespace

// Qt Test finds the private slots through the class's meta-object, which is why Q_OBJECT is needed
// and why the generated .moc is included at the end of this source. A column added under one name
// or type and fetched under another stops the run, so change both slots of a pair together.
class tst_ErrorText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots in the order they are declared, so this check goes ahead of the
    // table-driven ones.
    void fontsOfTheRun();

    void fullStop_data();
    void fullStop();
    void directionControlsClosed_data();
    void directionControlsClosed();
    void graphemeBoundary_data();
    void graphemeBoundary();
    void mostThatFits_data();
    void mostThatFits();
    void fitMessage_data();
    void fitMessage();
};

void tst_ErrorText::fontsOfTheRun()
{
    CheckFontsOfTheRun();
}

void tst_ErrorText::fullStop_data()
{
    // The columns are bytes, not QString, so that UTF-8 text reaches the function unconverted and
    // is compared byte for byte.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("conversion failure") << QByteArray("'a' is not a valid floating point value")
                                        << QByteArray("'a' is not a valid floating point value.");
    QTest::newRow("overflow failure") << QByteArray("Floating point overflow")
                                      << QByteArray("Floating point overflow.");
    // With no last byte to judge by, the empty message stays empty instead of becoming a lone ".".
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("ends in full stop") << QByteArray("done.") << QByteArray("done.");
    // The rule turns on the code of the last byte: above 46, the code of '.', a stop is added; at
    // 46 or below the message stays as it is. So '-' (45), space (32) and the apostrophe (39) get
    // nothing, while '/' (47), digits and letters do.
    QTest::newRow("ends in '-' (45)") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("ends in '/' (47)") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("ends in space") << QByteArray("a ") << QByteArray("a ");
    QTest::newRow("ends in digit") << QByteArray("a 1") << QByteArray("a 1.");
    QTest::newRow("ends in apostrophe") << QByteArray("'") << QByteArray("'");
    // The last byte here is 0xA9, or 169 when read as unsigned, and so above 46. Compared as a
    // signed char it would be negative, and the stop would be missing.
    QTest::newRow("ends in non-ASCII letter") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9.");
    QTest::newRow("ends in DEL") << QByteArray("a\x7f") << QByteArray("a\x7f.");
}

void tst_ErrorText::fullStop()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);

    QCOMPARE(QByteArray::fromStdString(WithFullStop(message.toStdString())), shown);
}

void tst_ErrorText::directionControlsClosed_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("drawn");

    QTest::newRow("no controls") << QStringLiteral("12 \u05E9\u05DC") << QStringLiteral("12 \u05E9\u05DC");
    QTest::newRow("empty") << QString() << QString();
    // Each opening control left open, closed by the mark of its kind.
    for (const char16_t control : {u'\u202A', u'\u202B', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068'}) {
        const QString open = QStringLiteral("12 ") + QChar(control) + QStringLiteral("ab");
        // The embeddings and overrides, U+202A to U+202E, end with U+202C; the isolates, U+2066 to
        // U+2068, end with U+2069. The list skips U+202C because it is itself a closing mark.
        const QChar closer = control < 0x2066 ? QChar(0x202C) : QChar(0x2069);
        QTest::newRow(qPrintable(QStringLiteral("open U+") + QString::number(control, 16).toUpper()))
            << open << open + closer;
    }
    // The closers come out in reverse order of opening: the override opened last gets its U+202C
    // first, then the isolate around it gets U+2069. The other way round, the U+2069 would already
    // end both.
    QTest::newRow("nested, the innermost closed first")
        << QStringLiteral("\u2067a\u202Eb") << QStringLiteral("\u2067a\u202Eb\u202C\u2069");
    QTest::newRow("embedding closed in the share")
        << QStringLiteral("\u202Ba\u202Cb") << QStringLiteral("\u202Ba\u202Cb");
    QTest::newRow("isolate closed in the share")
        << QStringLiteral("a\u2066b\u2069c") << QStringLiteral("a\u2066b\u2069c");
    QTest::newRow("closing isolate closes the embedding inside")
        << QStringLiteral("\u2066a\u202Bb\u2069c") << QStringLiteral("\u2066a\u202Bb\u2069c");
    // A U+202C inside an isolate does not reach the embedding opened outside it. Both are
    // therefore still open at the end of the share, and U+2069 and then U+202C are added.
    QTest::newRow("closing embedding stops at an isolate")
        << QStringLiteral("\u202Ba\u2066b\u202C") << QStringLiteral("\u202Ba\u2066b\u202C\u2069\u202C");
    // A U+2069 without a partner is dropped from the text, since it could close an isolate opened
    // before the place where the share is inserted. In the next row the first and the last of
    // three are dropped and the matching one stays.
    QTest::newRow("closing isolate with nothing to close") << QStringLiteral("ab\u2069 12") << QStringLiteral("ab 12");
    QTest::newRow("two closing isolates, one isolate")
        << QStringLiteral("\u2069a\u2067b\u2069\u2069") << QStringLiteral("a\u2067b\u2069");
    // Unlike a stray U+2069, a stray U+202C is kept.
    QTest::newRow("closing embedding with nothing to close")
        << QStringLiteral("a\u202Cb") << QStringLiteral("a\u202Cb");
}

void tst_ErrorText::directionControlsClosed()
{
    QFETCH(QString, share);
    QFETCH(QString, drawn);

    QCOMPARE(WithDirectionControlsClosed(share), drawn);
}

void tst_ErrorText::graphemeBoundary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("position");
    // The two answers are the nearest boundary at or before the position and the nearest at or
    // after it. On a boundary both equal the position itself.
    QTest::addColumn<qsizetype>("backward");
    QTest::addColumn<qsizetype>("forward");

    QTest::newRow("between letters") << QStringLiteral("ab") << qsizetype(1) << qsizetype(1) << qsizetype(1);
    QTest::newRow("start") << QStringLiteral("ab") << qsizetype(0) << qsizetype(0) << qsizetype(0);
    QTest::newRow("end") << QStringLiteral("ab") << qsizetype(2) << qsizetype(2) << qsizetype(2);
    // A position outside the text is first brought to its nearer end, so -3 gives 0 and 9 gives 2,
    // the length of "ab".
    QTest::newRow("before the start") << QStringLiteral("ab") << qsizetype(-3) << qsizetype(0) << qsizetype(0);
    QTest::newRow("beyond the end") << QStringLiteral("ab") << qsizetype(9) << qsizetype(2) << qsizetype(2);
    // Offsets count UTF-16 units: the letter is at 0, its marks at 1 and 2, and "x" at 3. Position
    // 1 thus lies inside a character that runs from 0 to 3.
    QTest::newRow("after a letter, before its marks")
        << QStringLiteral("e\u0301\u0301x") << qsizetype(1) << qsizetype(0) << qsizetype(3);
    QTest::newRow("between two marks") << QStringLiteral("e\u0301\u0301x") << qsizetype(2) << qsizetype(0)
                                       << qsizetype(3);
    QTest::newRow("inside a surrogate pair")
        << QStringLiteral("1\U0001F600") << qsizetype(2) << qsizetype(1) << qsizetype(3);
    // Three emoji of two units each and two joiners of one unit make 8 units, read as one
    // character.
    QTest::newRow("inside an emoji sequence")
        << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << qsizetype(3) << qsizetype(0) << qsizetype(8);
    QTest::newRow("inside a flag") << QStringLiteral("a\U0001F1E9\U0001F1EA") << qsizetype(3) << qsizetype(1)
                                   << qsizetype(5);
    // Regional indicators pair into flags from the start of their run, however far back.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // A flag is two regional indicators of two units each, so the flags start at multiples of 4.
    // The 33rd runs from 32 x 4 = 128 to 132, with its two halves meeting at 130.
    const QString flags = flag.repeated(40);
    QTest::newRow("inside the 33rd flag of 40") << flags << qsizetype(130) << qsizetype(128) << qsizetype(132);
    QTest::newRow("inside the first half of the 33rd flag of 40")
        << flags << qsizetype(129) << qsizetype(128) << qsizetype(132);
    QTest::newRow("inside the 33rd flag of 40, after a letter")
        << QStringLiteral("a") + flags << qsizetype(131) << qsizetype(129) << qsizetype(133);
    // The lone half pairs with the first half of the next flag, which shifts the pairing by one
    // indicator all the way along. Boundaries stay at multiples of 4, so 130 is inside a flag,
    // although one of the repeated strings starts there.
    QTest::newRow("inside the 33rd flag of 40, after a lone half")
        << QStringLiteral("\U0001F1E9") + flags << qsizetype(130) << qsizetype(128) << qsizetype(132);
    // Counted back no further than 8,192 flags, where the run is taken to begin, so that a
    // megabyte of flags is never scanned: the lone half at the start is not seen.
    const QString megabyteOfFlags = QStringLiteral("\U0001F1E9") + flag.repeated(1 << 18);
    // Paired from the true start, 500,002 would be inside a flag, as it is 2 more than a multiple
    // of 4. Counted from 8,192 x 4 = 32,768 units further back, at 467,234, it falls on a
    // boundary, so both answers are the position itself.
    QTest::newRow("a megabyte of flags after a lone half")
        << megabyteOfFlags << qsizetype(500'002) << qsizetype(500'002) << qsizetype(500'002);
    QTest::newRow("inside a Hangul syllable of jamo")
        << QStringLiteral("\u1100\u1161\u11A8") << qsizetype(1) << qsizetype(0) << qsizetype(3);
    // CR and LF together count as one character, from 1 to 3, so a cut may not fall between them.
    QTest::newRow("between CR and LF") << QStringLiteral("a\r\nb") << qsizetype(2) << qsizetype(1) << qsizetype(3);
    // Found near the position, and counted from the start of the whole text.
    QTest::newRow("deep in a megabyte") << QStringLiteral("e\u0301").repeated(1 << 19) << qsizetype(500'001)
                                        << qsizetype(500'000) << qsizetype(500'002);
    // A character longer than the reach is cut where the reach ends: a megabyte is never
    // scanned, even when it is all one character.
    QTest::newRow("a megabyte of marks on one letter")
        << QStringLiteral("e") + QString(1 << 20, QChar(0x0301)) << qsizetype(500'000) << qsizetype(500'000 - 64)
        << qsizetype(500'000 + 64);
}

void tst_ErrorText::graphemeBoundary()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, backward);
    QFETCH(qsizetype, forward);

    QCOMPARE(GraphemeBoundary(text, position, Seek::Backward), backward);
    QCOMPARE(GraphemeBoundary(text, position, Seek::Forward), forward);
}

void tst_ErrorText::mostThatFits_data()
{
    // The most that fits; below zero, not even nothing.
    QTest::addColumn<qsizetype>("answer");
    QTest::addColumn<qsizetype>("guess");
    QTest::addColumn<qsizetype>("stride");
    // `precision` is how far below the best answer the result may stay, and `most` is the upper
    // limit of that answer. Both also set the number of probes allowed.
    QTest::addColumn<qsizetype>("precision");
    QTest::addColumn<qsizetype>("most");

    QTest::newRow("guess below") << qsizetype(137) << qsizetype(50) << qsizetype(40) << qsizetype(5)
                                 << qsizetype(10'000);
    QTest::newRow("guess above") << qsizetype(137) << qsizetype(5000) << qsizetype(40) << qsizetype(5)
                                 << qsizetype(10'000);
    QTest::newRow("guess right") << qsizetype(137) << qsizetype(137) << qsizetype(40) << qsizetype(5)
                                 << qsizetype(10'000);
    // A negative guess must be taken as input without ending up in the result, which has to lie
    // between 9 and 10 here.
    QTest::newRow("guess below zero") << qsizetype(10) << qsizetype(-5) << qsizetype(4) << qsizetype(1)
                                      << qsizetype(100);
    QTest::newRow("to the character") << qsizetype(999) << qsizetype(10) << qsizetype(3) << qsizetype(1)
                                      << qsizetype(1 << 20);
    // Anything from 2993 to 3000 passes, and 524,288 / 7 needs 17 halvings, so at most 2 x 17 + 2
    // = 36 probes are allowed.
    QTest::newRow("a megabyte, a screenful kept")
        << qsizetype(3000) << qsizetype(100) << qsizetype(60) << qsizetype(7) << qsizetype(1 << 19);
    // The predicate would accept far more than `most`, so the best answer is capped at 10,000 and
    // results from 9,995 up to it pass.
    QTest::newRow("everything fits") << qsizetype(1'000'000) << qsizetype(50) << qsizetype(40) << qsizetype(5)
                                     << qsizetype(10'000);
    QTest::newRow("only nothing fits") << qsizetype(0) << qsizetype(50) << qsizetype(40) << qsizetype(5)
                                       << qsizetype(10'000);
    // Here the predicate refuses 0 as well. The result must still be 0, never a negative length.
    QTest::newRow("not even nothing fits")
        << qsizetype(-1) << qsizetype(50) << qsizetype(40) << qsizetype(5) << qsizetype(10'000);
}

void tst_ErrorText::mostThatFits()
{
    QFETCH(qsizetype, answer);
    QFETCH(qsizetype, guess);
    QFETCH(qsizetype, stride);
    QFETCH(qsizetype, precision);
    QFETCH(qsizetype, most);

    // Counts how often the search asks. Each question costs a layout of the text in real use, so
    // the number of questions matters as much as the answer.
    int asked = 0;
    const auto fits = [&](qsizetype keep) {
        ++asked;
        return keep <= answer;
    };
    const qsizetype kept = MostThatFits(fits, guess, stride, precision, most);
    const qsizetype best = std::clamp<qsizetype>(answer, 0, most);
    // The result may fall short of the best by up to `precision` but may not exceed it: one more
    // than the best is either refused by the predicate or beyond `most`.
    QVERIFY2(kept <= best && kept >= std::max<qsizetype>(0, best - precision), qPrintable(QString::number(kept)));
    // Room for two searches by halving, one to enclose the answer and one to narrow it, plus two
    // extra probes. For 10,000 at precision 5, log2(2000) is just under 11, which gives 2 x 11 + 2
    // = 24.
    const int bound = 2 * int(std::ceil(std::log2(double(most) / double(precision)))) + 2;
    QVERIFY2(asked <= bound, qPrintable(QStringLiteral("%1 layouts, at most %2").arg(asked).arg(bound)));
}

void tst_ErrorText::fitMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("maxLines");
    // The message as it reads when it is shown whole; empty when it must be shortened.
    QTest::addColumn<QString>("visible");

    const QString ideographs = QString(3000, QChar(0x4E00));
    QTest::newRow("short") << QStringLiteral("'1x") + kSentence << 5 << QStringLiteral("'1x") + kSentence;
    QTest::newRow("wrapped, whole") << QStringLiteral("'") + QString(100, u'1') + kSentence << 20
                                    << QStringLiteral("'") + QString(100, u'1') + kSentence;
    QTest::newRow("too long") << QStringLiteral("'a") + QString(5000, u'1') + QStringLiteral("z") + kSentence << 6
                              << QString();
    // Without a leading apostrophe the message has no quoted part, so the later check that the
    // whole sentence survives does not apply to this row.
    QTest::newRow("no quoted text") << QString(5000, u'1') + QStringLiteral(" overflow.") << 4 << QString();
    QTest::newRow("one line only") << QStringLiteral("'") + QString(200, u'1') + kSentence << 1 << QString();
    // Drawn with fallback fonts that may stand taller than the font's own lines.
    QTest::newRow("ideographs, whole") << QStringLiteral("'") + ideographs.left(20) + kSentence << 8
                                       << QStringLiteral("'") + ideographs.left(20) + kSentence;
    QTest::newRow("ideographs, too long") << QStringLiteral("'") + ideographs + kSentence << 6 << QString();
    QTest::newRow("emoji, too long") << QStringLiteral("'") + QStringLiteral("1\U0001F600").repeated(2000) + kSentence
                                     << 6 << QString();
    QTest::newRow("marks, too long") << QStringLiteral("'") + QStringLiteral("e\u0301\u0301").repeated(2000) + kSentence
                                     << 6 << QString();
    // Few places where a cut may fall: one in 21 and one in 8.
    QTest::newRow("letters with 20 marks, too long")
        << QStringLiteral("'") + (QStringLiteral("e") + QString(20, QChar(0x0301))).repeated(300) + kSentence << 6
        << QString();
    QTest::newRow("emoji sequences, too long")
        << QStringLiteral("'") + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(700) + kSentence
        << 6 << QString();
    // Cut between flags, not between the two halves of one, wherever the cut falls.
    for (int maxLines = 1; maxLines <= 16; ++maxLines)
        QTest::newRow(qPrintable(QStringLiteral("flags, too long, %1 lines").arg(maxLines)))
            << QStringLiteral("'") + QStringLiteral("\U0001F1E9\U0001F1EA").repeated(1000) + kSentence << maxLines
            << QString();
    QTest::newRow("right-to-left, too long")
        << QStringLiteral("'") + QStringLiteral("\u05E9\u05DC\u05D5\u05DD ").repeated(1000) + kSentence << 6
        << QString();
}

void tst_ErrorText::fitMessage()
{
    QFETCH(QString, message);
    QFETCH(int, maxLines);
    QFETCH(QString, visible);

    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    // Measured in digits of the current font, so that a row wraps at about the same place whatever
    // the size of that font.
    const int width = 30 * metrics.horizontalAdvance(u'0');
    // lineSpacing includes the leading, but there is no gap after the last line. One leading is
    // therefore taken off: n lines need n heights and n - 1 gaps.
    const int height = maxLines * metrics.lineSpacing() - metrics.leading();
    const FittedMessage fitted = FitMessage(message, font, width, height);

    const QStringList lines = fitted.lines.split(u'\n');
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
    // The rectangle is far taller than any text here and no wrap flag is given, so the height
    // comes from the line breaks already in the text and from the fonts used to draw it.
    const auto drawnHeight = [&](const QString &text) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::AlignLeft, text).height();
    };
    if (!visible.isEmpty()) {
        QCOMPARE(fitted.visible, visible);
        QVERIFY(!fitted.shortened);
        QVERIFY2(drawnHeight(fitted.lines) <= height, qPrintable(QString::number(drawnHeight(fitted.lines))));
    } else {
        // An empty `visible` marks a row whose message is too long, so the exact wording is not
        // compared, only the rules that hold wherever the cut falls.
        QVERIFY(fitted.shortened);
        // Kept to its limit unless even the sentence alone stands taller.
        const FittedMessage sentenceOnly = FitMessage(kSentence, font, width, 1 << 20);
        // Fallback fonts or a one-line box can leave less height than the sentence itself needs.
        // The sentence is kept even then, so its own height, measured with ample room, is the
        // second limit.
        QVERIFY2(drawnHeight(fitted.lines) <= std::max(height, drawnHeight(sentenceOnly.lines)),
                 qPrintable(QString::number(drawnHeight(fitted.lines))));
        const qsizetype ellipsis = fitted.visible.indexOf(QChar(0x2026));
        // The messages contain no ellipsis of their own, so the first one found marks the cut. It
        // may not come first: something from the start of the message must stay before it.
        QVERIFY(ellipsis > 0);
        const QString head = fitted.visible.left(ellipsis);
        const QString tail = fitted.visible.mid(ellipsis + 1);
        QVERIFY(message.startsWith(head));
        QVERIFY(message.endsWith(tail));
        // Of a quoted text, the whole sentence after it is kept, and both its ends where
        // there is room for more than the sentence.
        if (message.startsWith(u'\'')) {
            // A tail at least as long as the sentence that also ends the message must contain the
            // whole sentence.
            QVERIFY(tail.size() >= kSentence.size());
            // A head longer than 1 holds more than the opening apostrophe, and a tail longer than
            // the sentence holds some of the quoted text. With a single line there may be no room
            // for either.
            if (maxLines > 1)
                QVERIFY(head.size() > 1 && tail.size() > kSentence.size());
        }
        // Cut between characters as a reader sees them.
        QVERIFY(AtGraphemeBoundary(message, head.size()));
        // The tail's start is counted from the end of the message, because the length left out at
        // the ellipsis is not known here.
        QVERIFY(AtGraphemeBoundary(message, message.size() - tail.size()));
    }
    // Wrapping may change blanks where a line breaks, so these are removed on both sides before
    // comparing. Any other character lost or doubled by the wrapping shows up here.
    QCOMPARE(WithoutBlanks(Read(fitted.lines)), WithoutBlanks(Read(fitted.visible)));
}

// QTEST_MAIN creates the application object that QGuiApplication::font and the font metrics depend
// on.
QTEST_MAIN(tst_ErrorText)
#include "tst_errortext.moc"
