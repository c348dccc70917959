/*
 * Checks TextItem, which finds the character, word, sentence or line at, before or after an offset
 * in a text and reports the item's start and end. Both tests go through Asked, which turns one
 * call into an Answer holding the returned text and the two offsets written through pointers. The
 * first test compares single answers with a table of exact results; the second takes short texts
 * and checks that the answers for neighbouring offsets fit together. An item is a half-open range,
 * so its end is the start of the next one, and offsets count UTF-16 units, as QString does.
 */
#include "textboundaries.h"

#include <QTest>

#include <climits>

// QTest stores table cells by metatype, so the ask needs one to serve as a column and be fetched
// again with its own type. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(TextItemAsk)

namespace {

// A text of 32,767 characters, the longest a field holds by default: "12 34 12 34 ... 12 34 1".
QString LongText()
{
    // 5462 repeats of six characters make 32,772, and cutting to 32,767 drops the last five. What
    // is left of the final repeat is its "1", a word of one character at 32766. The rows for the
    // long text rely on that.
    return QStringLiteral("12 34 ").repeated(5462).left(32767);
}

// Holds one result of TextItem, so that a test can compare the text and both offsets together.
struct Answer
{
    QString text;
    // No expected result in the table has -3: an offset out of range gives -1, and the others are
    // 0 or more. If TextItem left an offset unwritten, the comparison would therefore fail instead
    // of passing by chance.
    int start = -3;
    int end = -3;
};

// The boundary comes in as a plain int and is cast here, so rows can also pass numbers that have
// no enumerator, such as 7 or -1. Offset and boundary are both ints, so swapping them in a call
// would still compile.
Answer Asked(const QString &text, int caret, TextItemAsk ask, int offset, int boundary)
{
    Answer answer;
    answer.text = TextItem(text, caret, ask, offset, static_cast<QAccessible::TextBoundaryType>(boundary),
                           &answer.start, &answer.end);
    return answer;
}

} // namespace

// QTest runs the private slots and pairs them by name: items_data fills the table, then items runs
// once for each row, and likewise for the second pair. Renaming one slot of a pair without the
// other breaks that link.
class tst_TextBoundaries : public QObject
{
    Q_OBJECT

private slots:
    void items_data();
    void items();
    void itemsFollowOneAnother_data();
    void itemsFollowOneAnother();
};

void tst_TextBoundaries::items_data()
{
    // Each row below streams its cells in exactly this order, with the boundary before the offset.
    // Asked takes those two the other way round. Both columns are ints, so a swapped pair in a row
    // is not caught by the type check on the cells.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<TextItemAsk>("ask");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    constexpr TextItemAsk at = TextItemAsk::At;
    constexpr TextItemAsk before = TextItemAsk::Before;
    constexpr TextItemAsk after = TextItemAsk::After;
    // The boundaries are kept as int to match the column's type, since QTest checks each streamed
    // cell against its column. For the same reason the rows that name an enumerator directly wrap
    // it in int().
    constexpr int character = QAccessible::CharBoundary;
    constexpr int word = QAccessible::WordBoundary;
    constexpr int sentence = QAccessible::SentenceBoundary;
    constexpr int line = QAccessible::LineBoundary;
    // Offsets in this text: "12" is at 0 to 2, the space at 2, "34" at 3 to 5, and 5 is the end,
    // which is a valid offset too.
    const QString numbers = QStringLiteral("12 34");
    const QString zero = QStringLiteral("0");
    const QString none;
    // Four UTF-16 units: "a" at 0, the two halves of the surrogate pair at 1 and 2, "b" at 3.
    const QString pair = QStringLiteral("a\U0001F600b");
    const QString combining = QStringLiteral("e\u0301t");
    // Four letters, a space and four letters, nine units in all, so the second word starts at 5.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    const QString leading = QStringLiteral("  12 34");
    const QString blanks = QStringLiteral("   ");
    // The point is at 2, "abc" at 5 to 8, the full stop at 8 and "7" at 10; the length is 11.
    const QString punctuated = QStringLiteral("12.5 abc. 7");
    const QString sentences = QStringLiteral("Hi. Yo  x");
    const QString longText = LongText();

    // A word reaches to the next word's start: "12 " and "34".
    QTest::newRow("12 34: word at 0") << numbers << 0 << at << word << 0 << "12 " << 0 << 3;
    // Two negative offsets have a meaning: -1 stands for the end of the text and -2 for the caret.
    // The caret cell matters only in rows with offset -2; elsewhere it is mostly 0.
    QTest::newRow("12 34: word at 1") << numbers << 0 << at << word << 1 << "12 " << 0 << 3;
    QTest::newRow("12 34: word at the space") << numbers << 0 << at << word << 2 << "12 " << 0 << 3;
    QTest::newRow("12 34: word at 3") << numbers << 0 << at << word << 3 << "34" << 3 << 5;
    QTest::newRow("12 34: word at 4") << numbers << 0 << at << word << 4 << "34" << 3 << 5;
    // At the end there is no character to stand on, so the last word answers. Before and after are
    // then counted from that word: before the end gives "12 ", not "34".
    QTest::newRow("12 34: word at the end") << numbers << 0 << at << word << 5 << "34" << 3 << 5;
    QTest::newRow("12 34: word at -1, the end") << numbers << 0 << at << word << -1 << "34" << 3 << 5;
    QTest::newRow("12 34: word at -2, the caret at the end") << numbers << 5 << at << word << -2 << "34" << 3 << 5;
    QTest::newRow("12 34: word at -2, the caret in 12") << numbers << 1 << at << word << -2 << "12 " << 0 << 3;
    QTest::newRow("12 34: word before 0") << numbers << 0 << before << word << 0 << "" << 0 << 0;
    // The space belongs to "12 ", the first item, so nothing lies before it. An item that does not
    // exist is empty and sits at the edge of the text: 0 to 0 before the first, 5 to 5 after the
    // last.
    QTest::newRow("12 34: word before the space") << numbers << 0 << before << word << 2 << "" << 0 << 0;
    QTest::newRow("12 34: word before 3") << numbers << 0 << before << word << 3 << "12 " << 0 << 3;
    QTest::newRow("12 34: word before 4") << numbers << 0 << before << word << 4 << "12 " << 0 << 3;
    QTest::newRow("12 34: word before the end") << numbers << 0 << before << word << 5 << "12 " << 0 << 3;
    QTest::newRow("12 34: word before -2, the caret at the end")
        << numbers << 5 << before << word << -2 << "12 " << 0 << 3;
    QTest::newRow("12 34: word after 0") << numbers << 0 << after << word << 0 << "34" << 3 << 5;
    QTest::newRow("12 34: word after the space") << numbers << 0 << after << word << 2 << "34" << 3 << 5;
    QTest::newRow("12 34: word after the last word") << numbers << 0 << after << word << 3 << "" << 5 << 5;
    QTest::newRow("12 34: word after the end") << numbers << 0 << after << word << 5 << "" << 5 << 5;
    QTest::newRow("0: word at the end") << zero << 0 << at << word << 1 << "0" << 0 << 1;
    QTest::newRow("0: word after 0") << zero << 0 << after << word << 0 << "" << 1 << 1;
    QTest::newRow("12 : the last word with its blank, at the end")
        << QStringLiteral("12 ") << 0 << at << word << 3 << "12 " << 0 << 3;
    // Before the first word, the blanks are an item of their own.
    QTest::newRow("  12 34: word at 0") << leading << 0 << at << word << 0 << "  " << 0 << 2;
    QTest::newRow("  12 34: word at 1") << leading << 0 << at << word << 1 << "  " << 0 << 2;
    QTest::newRow("  12 34: word at 2") << leading << 0 << at << word << 2 << "12 " << 2 << 5;
    QTest::newRow("  12 34: word before 3") << leading << 0 << before << word << 3 << "  " << 0 << 2;
    QTest::newRow("  12 34: word after 0") << leading << 0 << after << word << 0 << "12 " << 2 << 5;
    QTest::newRow("blanks: word at 1") << blanks << 0 << at << word << 1 << blanks << 0 << 3;
    QTest::newRow("blanks: word at the end") << blanks << 0 << at << word << 3 << blanks << 0 << 3;
    QTest::newRow("blanks: word before the end") << blanks << 0 << before << word << 3 << "" << 0 << 0;
    QTest::newRow("blanks: word after 0") << blanks << 0 << after << word << 0 << "" << 3 << 3;
    // A number with its point is one word; punctuation goes with the word before it.
    QTest::newRow("12.5 abc. 7: word at 0") << punctuated << 0 << at << word << 0 << "12.5 " << 0 << 5;
    QTest::newRow("12.5 abc. 7: word at the full stop") << punctuated << 0 << at << word << 8 << "abc. " << 5 << 10;
    QTest::newRow("12.5 abc. 7: word after the point") << punctuated << 0 << after << word << 2 << "abc. " << 5 << 10;
    QTest::newRow("12.5 abc. 7: word before 7") << punctuated << 0 << before << word << 10 << "abc. " << 5 << 10;
    QTest::newRow("12.5 abc. 7: word at the end") << punctuated << 0 << at << word << 11 << "7" << 10 << 11;
    // A sentence reaches to the next sentence's start, its blanks included.
    QTest::newRow("Hi. Yo  x: sentence at 1") << sentences << 0 << at << sentence << 1 << "Hi. " << 0 << 4;
    QTest::newRow("Hi. Yo  x: sentence at the space") << sentences << 0 << at << sentence << 3 << "Hi. " << 0 << 4;
    QTest::newRow("Hi. Yo  x: sentence at 4") << sentences << 0 << at << sentence << 4 << "Yo  x" << 4 << 9;
    QTest::newRow("Hi. Yo  x: sentence at the end") << sentences << 0 << at << sentence << 9 << "Yo  x" << 4 << 9;
    QTest::newRow("Hi. Yo  x: sentence before 2") << sentences << 0 << before << sentence << 2 << "" << 0 << 0;
    QTest::newRow("Hi. Yo  x: sentence before 6") << sentences << 0 << before << sentence << 6 << "Hi. " << 0 << 4;
    QTest::newRow("Hi. Yo  x: sentence before the end")
        << sentences << 0 << before << sentence << 9 << "Hi. " << 0 << 4;
    QTest::newRow("Hi. Yo  x: sentence after 0") << sentences << 0 << after << sentence << 0 << "Yo  x" << 4 << 9;
    QTest::newRow("Hi. Yo  x: sentence after 4") << sentences << 0 << after << sentence << 4 << "" << 9 << 9;
    QTest::newRow("12 34: sentence at the end") << numbers << 0 << at << sentence << 5 << numbers << 0 << 5;
    QTest::newRow("12 34: sentence before the end") << numbers << 0 << before << sentence << 5 << "" << 0 << 0;
    // A character: none at the end; the one before the end is the last.
    QTest::newRow("12 34: character at 3") << numbers << 0 << at << character << 3 << "3" << 3 << 4;
    QTest::newRow("0: character at the end") << zero << 0 << at << character << 1 << "" << 1 << 1;
    // Unlike a word, the character at the end is empty, at 5 to 5. The item before it is thus the
    // last character, 4 to 5.
    QTest::newRow("12 34: character before the end") << numbers << 0 << before << character << 5 << "4" << 4 << 5;
    QTest::newRow("12 34: character after the end") << numbers << 0 << after << character << 5 << "" << 5 << 5;
    // The whole text is one line, and what no item type names takes the whole text too.
    QTest::newRow("12 34: line at 2") << numbers << 0 << at << line << 2 << numbers << 0 << 5;
    QTest::newRow("12 34: line at the end") << numbers << 0 << at << line << 5 << numbers << 0 << 5;
    QTest::newRow("12 34: line before 0") << numbers << 0 << before << line << 0 << "" << 0 << 0;
    // Lines do not follow the rule for words here. Before gives the whole text for an offset
    // inside it and is empty only at 0; after gives the whole text too and is empty only at the
    // end.
    QTest::newRow("12 34: line before 3") << numbers << 0 << before << line << 3 << numbers << 0 << 5;
    QTest::newRow("12 34: line after 0") << numbers << 0 << after << line << 0 << numbers << 0 << 5;
    QTest::newRow("12 34: line after the end") << numbers << 0 << after << line << 5 << "" << 5 << 5;
    QTest::newRow("12 34: paragraph at 2")
        << numbers << 0 << at << int(QAccessible::ParagraphBoundary) << 2 << numbers << 0 << 5;
    QTest::newRow("12 34: no boundary at 2")
        << numbers << 0 << at << int(QAccessible::NoBoundary) << 2 << numbers << 0 << 5;
    QTest::newRow("12 34: boundary 7") << numbers << 0 << at << 7 << 2 << numbers << 0 << 5;
    QTest::newRow("12 34: boundary -1, after") << numbers << 0 << after << -1 << 2 << numbers << 0 << 5;
    QTest::newRow("12 34: boundary INT_MAX, before") << numbers << 0 << before << INT_MAX << 2 << numbers << 0 << 5;
    // Offsets outside the text.
    QTest::newRow("12 34: word at 6") << numbers << 0 << at << word << 6 << "" << -1 << -1;
    QTest::newRow("12 34: word at -3") << numbers << 0 << at << word << -3 << "" << -1 << -1;
    QTest::newRow("12 34: word before INT_MIN") << numbers << 0 << before << word << INT_MIN << "" << -1 << -1;
    QTest::newRow("12 34: word after INT_MAX") << numbers << 0 << after << word << INT_MAX << "" << -1 << -1;
    // The range check applies to lines as well: an offset outside the text gives -1 for both ends,
    // not the whole text.
    QTest::newRow("12 34: line at INT_MAX") << numbers << 0 << at << line << INT_MAX << "" << -1 << -1;
    QTest::newRow("12 34: character at INT_MIN") << numbers << 0 << at << character << INT_MIN << "" << -1 << -1;
    // The empty text: its one offset is its end.
    QTest::newRow("empty: word at 0") << none << 0 << at << word << 0 << "" << 0 << 0;
    // With a length of 0 and the caret at 0, the offsets -1, -2 and 0 all lead to the same place,
    // while 1 is already outside.
    QTest::newRow("empty: sentence at -1") << none << 0 << at << sentence << -1 << "" << 0 << 0;
    QTest::newRow("empty: line at -2") << none << 0 << at << line << -2 << "" << 0 << 0;
    QTest::newRow("empty: word before -1") << none << 0 << before << word << -1 << "" << 0 << 0;
    QTest::newRow("empty: character after 0") << none << 0 << after << character << 0 << "" << 0 << 0;
    QTest::newRow("empty: word at 1") << none << 0 << at << word << 1 << "" << -1 << -1;
    // A character is a whole cluster: both halves of a surrogate pair, a letter with its mark.
    QTest::newRow("pair: character at its first half") << pair << 0 << at << character << 1 << "\U0001F600" << 1 << 3;
    QTest::newRow("pair: character at its second half") << pair << 0 << at << character << 2 << "\U0001F600" << 1 << 3;
    QTest::newRow("pair: character after a") << pair << 0 << after << character << 0 << "\U0001F600" << 1 << 3;
    QTest::newRow("pair: character after its second half") << pair << 0 << after << character << 2 << "b" << 3 << 4;
    QTest::newRow("pair: character before b") << pair << 0 << before << character << 3 << "\U0001F600" << 1 << 3;
    // The emoji starts no word of its own, so it goes with the "a" before it, as punctuation does,
    // and "b" starts the next word at 3.
    QTest::newRow("pair: word at 0") << pair << 0 << at << word << 0 << "a\U0001F600" << 0 << 3;
    QTest::newRow("pair: word at the end") << pair << 0 << at << word << 4 << "b" << 3 << 4;
    QTest::newRow("mark: character at e") << combining << 0 << at << character << 0 << "e\u0301" << 0 << 2;
    QTest::newRow("mark: character at the mark") << combining << 0 << at << character << 1 << "e\u0301" << 0 << 2;
    QTest::newRow("mark: character after e") << combining << 0 << after << character << 0 << "t" << 2 << 3;
    QTest::newRow("mark: word at the end") << combining << 0 << at << word << 3 << combining << 0 << 3;
    // Right to left: offsets run in the text's logical order.
    QTest::newRow("hebrew: word at 0") << hebrew << 0 << at << word << 0 << hebrew.left(5) << 0 << 5;
    // The caret is at 9, the end of the text, so -2 leads to the last word.
    QTest::newRow("hebrew: word at the end") << hebrew << 9 << at << word << -2 << hebrew.mid(5) << 5 << 9;
    QTest::newRow("hebrew: word after 0") << hebrew << 0 << after << word << 0 << hebrew.mid(5) << 5 << 9;
    QTest::newRow("hebrew: word before the end") << hebrew << 0 << before << word << 9 << hebrew.left(5) << 0 << 5;
    // The longest text a field holds by default.
    QTest::newRow("long: word at the end") << longText << 0 << at << word << 32767 << "1" << 32766 << 32767;
    QTest::newRow("long: word at 0") << longText << 0 << at << word << 0 << "12 " << 0 << 3;
    QTest::newRow("long: word after the last word") << longText << 0 << after << word << 32766 << "" << 32767 << 32767;
    // The last word starts at 32766, and the "34 " before it takes three characters: 32766 - 3 =
    // 32763.
    QTest::newRow("long: word before the end") << longText << 0 << before << word << 32767 << "34 " << 32763 << 32766;
    // Nothing in this text ends a sentence, so the search from the middle has to reach both ends.
    QTest::newRow("long: sentence at the middle") << longText << 0 << at << sentence << 16000 << longText << 0 << 32767;
    QTest::newRow("long: line at the middle") << longText << 0 << at << line << 16000 << longText << 0 << 32767;
}

void tst_TextBoundaries::items()
{
    // QFETCH finds a cell by the variable's name, so name and type must match the column declared
    // in items_data.
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(TextItemAsk, ask);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    const Answer got = Asked(text, caret, ask, offset, boundary);
    QCOMPARE(got.text, expected);
    // The offsets need their own comparison because empty answers differ only by them: 0 to 0, 5
    // to 5 and -1 to -1 all come with an empty text.
    QCOMPARE(got.start, start);
    QCOMPARE(got.end, end);
}

void tst_TextBoundaries::itemsFollowOneAnother_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("12 34") << QStringLiteral("12 34");
    QTest::newRow("  12.5 abc. 7 ") << QStringLiteral("  12.5 abc. 7 ");
    QTest::newRow("Hi. Yo  x") << QStringLiteral("Hi. Yo  x");
    QTest::newRow("a surrogate pair") << QStringLiteral("a\U0001F600b");
    QTest::newRow("a combining mark") << QStringLiteral("e\u0301t");
    QTest::newRow("right to left") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    QTest::newRow("blanks") << QStringLiteral("   ");
}

// The items at the offsets cover the text, each once and in order; at every offset the
// item before ends where the item at the offset starts, and the item after starts where it
// ends (nothing at the start and the end of the text).
void tst_TextBoundaries::itemsFollowOneAnother()
{
    QFETCH(QString, text);

    const int length = static_cast<int>(text.size());
    // Lines are left out: before and after may return the same whole text as at does, so line
    // items do not follow one another as checked here.
    for (const int boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary}) {
        // One data row runs through three boundary types and many offsets, so the failure message
        // has to name both.
        const QString where = QStringLiteral("boundary %1").arg(boundary);
        QString covered;
        // Steps from item to item. For the words of "12 34" the offset goes 0, 3, 5 and the loop
        // stops, having gathered "12 " and "34".
        for (int offset = 0; offset < length;) {
            const Answer item = Asked(text, 0, TextItemAsk::At, offset, boundary);
            // The check for an end beyond the offset also keeps the loop moving: an empty item
            // would leave the offset where it is, but here the test returns instead.
            QVERIFY2(item.start == offset && item.end > offset, qPrintable(where));
            covered += item.text;
            offset = item.end;
        }
        QCOMPARE(covered, text);
        // This pass visits every offset, also those inside an item, and includes the end itself,
        // which the walk above does not ask about.
        for (int offset = 0; offset <= length; ++offset) {
            const QString there = where + QStringLiteral(", offset %1").arg(offset);
            const Answer item = Asked(text, 0, TextItemAsk::At, offset, boundary);
            const Answer previous = Asked(text, 0, TextItemAsk::Before, offset, boundary);
            const Answer next = Asked(text, 0, TextItemAsk::After, offset, boundary);
            // The item must contain the offset. The end is excused from the second half, since an
            // item ending there, or an empty character, does not reach past it.
            QVERIFY2(item.start <= offset && (offset < item.end || offset == length), qPrintable(there));
            // Example with words in "12 34" at offset 4: the item is 3 to 5, the one before is 0
            // to 3, and the one after is 5 to 5, empty because the item ends the text.
            QVERIFY2(previous.end == item.start && (previous.start < previous.end || item.start == 0),
                     qPrintable(there));
            QVERIFY2(next.start == item.end && (next.start < next.end || item.end == length), qPrintable(there));
            // Asking again at the neighbour's own start shows that it is exactly one item, not
            // several joined or a part of one. An empty neighbour is skipped: at offset 0 the item
            // before is 0 to 0, but the item at 0 ends further on.
            if (previous.start < previous.end)
                QCOMPARE(Asked(text, 0, TextItemAsk::At, previous.start, boundary).end, item.start);
            if (next.start < next.end)
                QCOMPARE(Asked(text, 0, TextItemAsk::At, next.start, boundary).end, next.end);
        }
    }
}

// The tests run without an application object. The moc output is included below because the class
// with Q_OBJECT is declared in a source file and not in a header.
QTEST_APPLESS_MAIN(tst_TextBoundaries)
#include "tst_textboundaries.moc"
