/*
 * Checks what the window tells an assistive client and how it takes that client's edits:
 * announcements, the tree of roles, text and character geometry. init() builds a new TForm1 for
 * each test function and each data row, and tests that need the window on screen call Activate(),
 * which also waits for the start-up result. Events take one path: Qt passes them to Record(),
 * which stores announced texts in the shared list that announcements() clears and compares. The
 * other tests question the accessible interfaces directly through Spoken(). The error reporter and
 * the update handler are process-wide, so they are installed once before the first test and taken
 * out after the last.
 */
#include "accessibletree.h"
#include "controls.h"
#include "errorreporter.h"
#include "numberrules.h"
#include "tform1.h"
#include "trycompare.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBoundaryFinder>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>

using Steps = std::function<void(TForm1 &)>;
// A row of announcements_data() carries its user actions as a function. Test data travels in
// meta-typed storage, so the type is declared here for addColumn and QFETCH.
Q_DECLARE_METATYPE(Steps)
using Edit = std::function<void(QAccessibleInterface &)>;
// The same for the rows of editing_data(), whose functions work on the field's accessible
// interface and not on the form, so an edit cannot go round that interface.
Q_DECLARE_METATYPE(Edit)

namespace {

// The announcements of new results, in order, each as "<text> in <the field that had the
// focus when it was sent>". Other events are left out.
QStringList recorded;

// Gives the text of an event that announces something, and a null string for other events. Which
// event counts depends on the Qt the test is built with: from 6.8 on it is an Announcement
// carrying its message, before that it is the showing of an object whose role is Notification.
QString AnnouncedText(QAccessibleEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement)
        return static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#else
    // The interface can be null, for instance when the event's object has none, so it is tested
    // before its role is read.
    QAccessibleInterface *shown = event->accessibleInterface();
    if (event->type() == QAccessible::ObjectShow && shown && shown->role() == QAccessible::Notification) {
        QStringList texts;
        for (int i = 0; i < shown->childCount(); ++i)
            texts << shown->child(i)->text(QAccessible::Name);
        // The notification's own name is not used: the words are its children's names, joined by a
        // space when there is more than one.
        return texts.join(u' ');
    }
#endif
    // Null, not merely empty: Record() tells "no announcement" by isNull().
    return {};
}

// The handler installed by initTestCase(). It runs while the event is being sent, so the focus it
// reads is the focus at that moment, which is how the tests can tell an announcement sent before a
// focus move from one sent after it.
void Record(QAccessibleEvent *event)
{
    const QString announced = AnnouncedText(event);
    if (announced.isNull())
        return;
    const QWidget *focus = QApplication::focusWidget();
    // Without a focused widget the entry ends in " in " with no name. It then matches no expected
    // entry, as those name a field.
    recorded << announced + QStringLiteral(" in ") + (focus ? focus->objectName() : QString());
}

// Finds a field by its object name. QVERIFY returns from a void function and so cannot be used
// here. A wrong name ends the whole run through qFatal instead, and callers can use the result
// without a null check.
QLineEdit *Field(const QWidget &form, const char *name)
{
    auto *field = form.findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!field)
        qFatal("no field %s", name);
    return field;
}

// The accessible interface of an object, never null, as a missing one ends the run. Qt keeps the
// interface in its cache and owns it, so callers must not delete it, and asking twice for the same
// object gives the same pointer. roles() relies on that when it compares interfaces with QCOMPARE.
QAccessibleInterface *Spoken(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

// Replaces the field's text by key events, as a user would, and does not press Enter. The
// selection is what makes the first key overwrite the old text. With an empty text no key is sent
// and the old text stays.
void Type(TForm1 &form, const char *field, const QString &text)
{
    Field(form, field)->selectAll();
    QTest::keyClicks(Field(form, field), text);
}

// Sends one key to the named field, whichever field has the focus. Enter may move the focus on, so
// a later step has to name its field again and cannot count on the last one.
void Press(TForm1 &form, const char *field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(Field(form, field), key, modifiers);
}

// The three questions a text interface answers about an item. Test tables carry them as int
// columns, and textItems() casts them back.
enum class Ask { At, Before, After };

// Puts one of the three questions to a text interface, so that a single table or loop can cover
// them. The boundary comes as an int because tests also pass numbers that are no boundary type,
// such as 99. The interface writes the item's range to start and end.
QString Asked(QAccessibleTextInterface &text, Ask ask, int offset, int boundary, int *start, int *end)
{
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    switch (ask) {
    case Ask::At:
        return text.textAtOffset(offset, type, start, end);
    case Ask::Before:
        return text.textBeforeOffset(offset, type, start, end);
    case Ask::After:
        return text.textAfterOffset(offset, type, start, end);
    }
    // Reached only by a value outside Ask; the switch returns for each of the three.
    return {};
}

// A text of 32,767 characters: "12 34 12 34 ... 12 34 1".
QString LongText()
{
    // 5462 repeats of 6 characters make 32,772, and the cut drops the last 5. What remains is 5461
    // whole repeats, 32,766 characters, and a lone "1" at offset 32766. The length is QLineEdit's
    // default maximum, so a field takes the text uncut.
    return QStringLiteral("12 34 ").repeated(5462).left(32767);
}

} // namespace

// Test functions share no window: init() and cleanup() surround each function and each data row.
// Tests that only ask for texts and ranges leave the window hidden, while those that depend on
// focus, key handling, screen positions or visibility call Activate() first.
class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void announcements_data();
    void announcements();
    void roles();
    void attributeRuns_data();
    void attributeRuns();
    void fieldTextAsQtHasIt();
    void textRanges_data();
    void textRanges();
    void textItems_data();
    void textItems();
    void textAnswersEveryOffset_data();
    void textAnswersEveryOffset();
    void characterRectPastTheEnd();
    void characterBoxes_data();
    void characterBoxes();
    void editing_data();
    void editing();
    void resultGroupsFollowTheLine();
    void copyShortcut_data();
    void copyShortcut();

private:
    // Shows the window and waits until it is ready for input; false if that does not happen in
    // time.
    bool Activate();

    // Exists only between init() and cleanup(), so no widget or interface obtained from it may be
    // kept for a later test.
    std::unique_ptr<TForm1> form;
    // The failures reported since the last init(), kept here in place of whatever the previous
    // reporter would do with them.
    QStringList reports;
    // What SetErrorReporter() returned at the start, to be handed back at the end of the run.
    ErrorReporter previousReporter;
};

// Runs once, before the first init(). It fails the run if accessibility does not become active
// within 20 seconds, since without events the rows that expect no announcement would pass without
// showing anything.
void tst_Accessibility::initTestCase()
{
    // The lambda holds this object's address, so it must not stay installed after the object is
    // gone; cleanupTestCase() puts the old reporter back.
    previousReporter =
        SetErrorReporter([this](const std::string &message) { reports << QString::fromStdString(message); });
    QAccessible::installUpdateHandler(Record);
    // The platform's bridge to the screen reader turns on once it has found the
    // accessibility bus; until then Qt sends no events at all.
    TRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
}

// Undoes both process-wide settings of initTestCase(). A null handler returns Qt to its own
// handling of accessibility events.
void tst_Accessibility::cleanupTestCase()
{
    QAccessible::installUpdateHandler(nullptr);
    SetErrorReporter(previousReporter);
}

// The order counts: separator and interfaces are set up before the window is built, and
// MakeAudible() needs the finished window. All of it runs again before each row, so
// InstallAccessibleInterfaces() is called many times in one process.
void tst_Accessibility::init()
{
    // The tests type and expect numbers such as "2.5", so the separator is fixed whatever the
    // locale of the machine.
    SetDecimalSeparator(U'.');
    reports.clear();
    InstallAccessibleInterfaces();
    form = std::make_unique<TForm1>();
    MakeAudible(*form);
}

void tst_Accessibility::cleanup()
{
    form.reset();
}

// A window that is active has not necessarily shown its first result: that text arrives through
// the event loop. Waiting for it gives each test the same starting point and keeps the start-up
// calculation from falling into the middle of a test's steps. It returns a bool so that the
// caller's QVERIFY reports the failure and leaves the test function.
bool tst_Accessibility::Activate()
{
    form->show();
    if (!QTest::qWaitForWindowActive(form.get()))
        return false;
    const auto *result = form->findChild<QLabel *>(QStringLiteral("Label10"));
    return QTest::qWaitFor([&] { return result->text() == QStringLiteral("NO VECTOR - SAME POINT"); });
}

// Enter and a click into a field announce the new result; typing, Tab and paste do not. The field
// named in each expected entry is the one the focus has moved to, not the one where the key was
// pressed.
void tst_Accessibility::announcements_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    // The difference (3, 4, 0) has length 5, which gives 3/5, 4/5 and 0. Enter is pressed in Edit5
    // and the announcement is due once the focus is in Edit6.
    const QString first = QStringLiteral("VECTOR = (0.60/0.80/0.00) in Edit6");
    QTest::newRow("start-up") << Steps([](TForm1 &) {}) << QStringList();
    QTest::newRow("typing") << Steps([](TForm1 &f) {
        Type(f, "Edit4", "3");
        Type(f, "Edit5", "4");
    }) << QStringList{};
    // Tab moves the focus as Enter does, yet asks for no result and so stays silent.
    QTest::newRow("Tab") << Steps([](TForm1 &f) { Press(f, "Edit1", Qt::Key_Tab); }) << QStringList{};
    QTest::newRow("Enter after the focus moved") << Steps([](TForm1 &f) {
        Type(f, "Edit4", "3");
        Type(f, "Edit5", "4");
        Press(f, "Edit5", Qt::Key_Return);
    }) << QStringList{first};
    QTest::newRow("keypad Enter") << Steps([](TForm1 &f) {
        Type(f, "Edit4", "3");
        Type(f, "Edit5", "4");
        Press(f, "Edit5", Qt::Key_Enter, Qt::KeypadModifier);
    }) << QStringList{first};
    // The second result has the same text as the first and must still be announced. The short wait
    // lets the event loop run between the two keys, so that the first announcement can go out
    // while Edit2 has the focus.
    QTest::newRow("Enter twice, the same result twice") << Steps([](TForm1 &f) {
        Press(f, "Edit1", Qt::Key_Return);
        QTest::qWait(10);
        Press(f, "Edit2", Qt::Key_Return);
    }) << QStringList{"NO VECTOR - SAME POINT in Edit2", "NO VECTOR - SAME POINT in Edit3"};
    QTest::newRow("Enter on a bad text") << Steps([](TForm1 &f) {
        Type(f, "Edit6", "abc");
        Press(f, "Edit6", Qt::Key_Return);
    }) << QStringList{};
    // One entry in all: the Enter on "abc" adds none and the one on "5" does. (0, 0, 5) divided by
    // 5 gives 0.00/0.00/1.00, and Enter in the last field takes the focus round to Edit1.
    QTest::newRow("bad text, then a good Enter") << Steps([](TForm1 &f) {
        Type(f, "Edit6", "abc");
        Press(f, "Edit6", Qt::Key_Return);
        Type(f, "Edit6", "5");
        Press(f, "Edit6", Qt::Key_Return);
    }) << QStringList{"VECTOR = (0.00/0.00/1.00) in Edit1"};
    QTest::newRow("click in a field") << Steps([](TForm1 &f) {
        Type(f, "Edit4", "2");
        QTest::mouseClick(Field(f, "Edit2"), Qt::LeftButton);
    }) << QStringList{"VECTOR = (1.00/0.00/0.00) in Edit2"};
    // Here the event loop runs for 50 ms while the button is down. The result must be announced
    // once, neither lost nor repeated on release.
    QTest::newRow("click, the event loop turning between press and release") << Steps([](TForm1 &f) {
        Type(f, "Edit4", "2");
        QTest::mousePress(Field(f, "Edit2"), Qt::LeftButton);
        QTest::qWait(50);
        QTest::mouseRelease(Field(f, "Edit2"), Qt::LeftButton);
    }) << QStringList{"VECTOR = (1.00/0.00/0.00) in Edit2"};
    // A paste changes the text without asking for a result, so it is as silent as typing. The
    // clipboard is set inside the step, just before it is used.
    QTest::newRow("paste") << Steps([](TForm1 &f) {
        QGuiApplication::clipboard()->setText(QStringLiteral("7"));
        Press(f, "Edit1", Qt::Key_V, Qt::ControlModifier);
    }) << QStringList{};
}

// Plays one row's steps on an active window and compares the announcements with the expected list
// in full, so an extra, missing or reordered one fails the row.
void tst_Accessibility::announcements()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    QVERIFY(Activate());
    // Lets what is still pending from start-up arrive, then drops it. The "start-up" row therefore
    // checks that nothing more follows once the window has settled.
    QTest::qWait(20);
    recorded.clear();
    steps(*form);
    // Announcements may come through the event loop after the step has returned. Without this wait
    // the rows that expect one could compare too early, and those that expect none would prove
    // little.
    QTest::qWait(20);
    QCOMPARE(recorded, expected);
}

// Walks the tree from both ends, as clients do: each parent() is matched by the child(),
// indexOfChild() and childAt() that lead back. If the two directions disagreed, a client could
// reach the result line by one way and lose it by the other.
void tst_Accessibility::roles()
{
    QVERIFY(Activate());
    QAccessibleInterface *window = Spoken(form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Orvane"));

    for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"}) {
        QAccessibleInterface *field = Spoken(Field(*form, name));
        QCOMPARE(field->role(), QAccessible::EditableText);
        QVERIFY(field->state().editable);
        QVERIFY(field->state().focusable);
        QVERIFY(field->textInterface());
        QVERIFY(field->editableTextInterface());
        QCOMPARE(field->parent(), window);
    }

    // The result line inside a notification inside a status bar, each the other's one
    // child, and the status bar where the line would stand among the window's children.
    auto *resultLine = form->findChild<QLabel *>(QStringLiteral("Label10"));
    // The two groups around the line are reached through parent(), since they have no widget that
    // Spoken() could be asked for by name.
    QAccessibleInterface *line = Spoken(resultLine);
    QCOMPARE(line->role(), QAccessible::StaticText);
    QAccessibleInterface *notification = line->parent();
    QVERIFY(notification);
    QCOMPARE(notification->role(), QAccessible::Notification);
    QCOMPARE(notification->childCount(), 1);
    QCOMPARE(notification->child(0), line);
    QCOMPARE(notification->indexOfChild(line), 0);
    QAccessibleInterface *statusBar = notification->parent();
    QVERIFY(statusBar);
    QCOMPARE(statusBar->role(), QAccessible::StatusBar);
    QCOMPARE(statusBar->child(0), notification);
    QCOMPARE(statusBar->parent(), window);
    // The status bar covers the same screen area as the line, so a client that outlines or
    // hit-tests it lands on the line.
    QCOMPARE(statusBar->rect(), line->rect());
    // The group itself has no name; the words to speak belong to the line inside it.
    QCOMPARE(notification->text(QAccessible::Name), QString());

    const int index = window->indexOfChild(statusBar);
    QVERIFY(index >= 0);
    QCOMPARE(window->child(index), statusBar);
    // -1 means "not a direct child". The line must be found only through its groups, or a client
    // would meet it twice.
    QCOMPARE(window->indexOfChild(line), -1);
    // The status bar takes the line's place and adds none, so the count still equals that of the
    // window's direct child widgets.
    QCOMPARE(window->childCount(), form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
    const QPoint middle = line->rect().center();
    // childAt() takes screen coordinates and here answers with the direct child only, so the same
    // point is asked again one level down.
    QCOMPARE(window->childAt(middle.x(), middle.y()), statusBar);
    QCOMPARE(statusBar->childAt(middle.x(), middle.y()), notification);

    // The note line stays where it is.
    QAccessibleInterface *note = Spoken(form->findChild<QLabel *>(QStringLiteral("Label11")));
    QCOMPARE(note->parent(), window);
    QVERIFY(window->indexOfChild(note) >= 0);
}

// The whole text is one run, from 0 to its length, for offsets from 0 up to and including the
// length. In "12.5" offset 4 is the length and still gives 0 to 4; in "abc" offset 4 is past the
// length, 3, and gives -1 and -1. An empty text has the run 0 to 0.
void tst_Accessibility::attributeRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    QTest::newRow("12.5 at its start") << QStringLiteral("12.5") << 0 << 0 << 4;
    QTest::newRow("12.5 at the point") << QStringLiteral("12.5") << 2 << 0 << 4;
    QTest::newRow("12.5 at its last character") << QStringLiteral("12.5") << 3 << 0 << 4;
    QTest::newRow("12.5 after its end") << QStringLiteral("12.5") << 4 << 0 << 4;
    QTest::newRow("abc") << QStringLiteral("abc") << 1 << 0 << 3;
    QTest::newRow("one character") << QStringLiteral("0") << 0 << 0 << 1;
    QTest::newRow("empty") << QString() << 0 << 0 << 0;
    QTest::newRow("before the text") << QStringLiteral("abc") << -1 << -1 << -1;
    QTest::newRow("past the end") << QStringLiteral("abc") << 4 << -1 << -1;
}

// The field and the result line give the same run.
void tst_Accessibility::attributeRuns()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);

    QLineEdit *field = Field(*form, "Edit3");
    field->setText(text);
    auto *line = form->findChild<TLabel *>(QStringLiteral("Label10"));
    line->SetCaption(text);
    for (QWidget *widget : {static_cast<QWidget *>(field), static_cast<QWidget *>(line)}) {
        QAccessibleTextInterface *spoken = Spoken(widget)->textInterface();
        QVERIFY(spoken);
        // No row expects -2, so a call that leaves either offset unwritten fails the comparison.
        int gotStart = -2;
        int gotEnd = -2;
        // The attribute string is empty: the run is reported, but with nothing said about its
        // format.
        QCOMPARE(spoken->attributes(offset, &gotStart, &gotEnd), QString());
        QCOMPARE(std::pair(gotStart, gotEnd), std::pair(start, end));
    }
}

// Only an end of -1 stands for the text's length. Other negative numbers, and a start of -1, are
// ordinary positions before the text. After the cut to 0 and 5, a start at or past the end gives
// an empty string.
void tst_Accessibility::textRanges_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");

    // In "12 34". A range is cut to the text, as Qt's own line edit answers.
    QTest::newRow("the whole text") << 0 << 5 << "12 34";
    QTest::newRow("to -1, the end") << 0 << -1 << "12 34";
    QTest::newRow("from 3 to -1") << 3 << -1 << "34";
    QTest::newRow("inside") << 1 << 4 << "2 3";
    QTest::newRow("from before the start") << -5 << 2 << "12";
    // A start of -1 is cut to 0 and does not mean the end, so the range is 0 to 1.
    QTest::newRow("from -1") << -1 << 1 << "1";
    QTest::newRow("from before the start to -1, the end") << -3 << -1 << "12 34";
    QTest::newRow("past the end") << 3 << 99 << "34";
    // The distance between these two does not fit an int, so the ends have to be cut to the text
    // before one is subtracted from the other.
    QTest::newRow("INT_MIN to INT_MAX") << INT_MIN << INT_MAX << "12 34";
    QTest::newRow("the last character to INT_MAX") << 4 << INT_MAX << "4";
    QTest::newRow("empty") << 2 << 2 << "";
    QTest::newRow("reversed") << 4 << 1 << "";
    QTest::newRow("the end to 0") << 5 << 0 << "";
    QTest::newRow("wholly past the end") << 6 << 9 << "";
    // An end of -2 has no special meaning here, unlike in the questions about an offset, where -2
    // is the caret.
    QTest::newRow("wholly before the start") << -9 << -2 << "";
    QTest::newRow("INT_MAX to INT_MIN") << INT_MAX << INT_MIN << "";
}

// The field and the result line answer a range alike.
void tst_Accessibility::textRanges()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);

    const QString numbers = QStringLiteral("12 34");
    QLineEdit *field = Field(*form, "Edit3");
    field->setText(numbers);
    auto *line = form->findChild<TLabel *>(QStringLiteral("Label10"));
    line->SetCaption(numbers);
    QCOMPARE(Spoken(field)->textInterface()->text(start, end), expected);
    QCOMPARE(Spoken(line)->textInterface()->text(start, end), expected);
}

// Checks the field's name, value, selection, caret, geometry and editing through its interface
// against the widget itself, in both directions: a change made on one side must be seen on the
// other. The window is shown because the boxes are screen positions.
void tst_Accessibility::fieldTextAsQtHasIt()
{
    QVERIFY(Activate());
    QLineEdit *field = Field(*form, "Edit4");
    field->setText(QStringLiteral("12.5 abc"));
    QAccessibleInterface *spoken = Spoken(field);
    QAccessibleTextInterface *text = spoken->textInterface();

    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("To X"));
    QCOMPARE(spoken->text(QAccessible::Value), QStringLiteral("12.5 abc"));
    QCOMPARE(text->characterCount(), 8);
    QCOMPARE(text->text(0, 4), QStringLiteral("12.5"));
    int start = 0;
    int end = 0;
    QCOMPARE(text->textAtOffset(2, QAccessible::LineBoundary, &start, &end), QStringLiteral("12.5 abc"));
    // In "12.5 abc" the word starts at 5, after the space at 4.
    QCOMPARE(text->textAtOffset(6, QAccessible::WordBoundary, &start, &end), QStringLiteral("abc"));
    QCOMPARE(start, 5);

    // QLineEdit takes a start and a length, the accessible interface a start and an end: 3
    // characters from 1 are the range 1 to 4.
    field->setSelection(1, 3);
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(1, 4));
    QCOMPARE(text->cursorPosition(), field->cursorPosition());
    text->setSelection(0, 5, 8);
    QCOMPARE(field->selectedText(), QStringLiteral("abc"));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    text->setCursorPosition(2);
    QCOMPARE(field->cursorPosition(), 2);

    // Each character's box lies inside the field, left to right.
    const QRect fieldOnScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
    int previousLeft = -1;
    for (int i = 0; i < 8; ++i) {
        const QRect box = text->characterRect(i);
        QVERIFY2(fieldOnScreen.contains(box.center()), qPrintable(QString::number(i)));
        QVERIFY(box.left() > previousLeft);
        previousLeft = box.left();
        // The point lies one pixel inside the box's left edge, at mid height, and has to lead back
        // to the same offset: characterRect() and offsetAtPoint() must agree.
        QCOMPARE(text->offsetAtPoint(QPoint(box.left() + 1, box.center().y())), i);
    }
    // Offset 8 is the length: a caret can stand there, but no character does, so there is no box.
    QCOMPARE(text->characterRect(8), QRect());

    spoken->editableTextInterface()->replaceText(0, 4, QStringLiteral("3"));
    QCOMPARE(field->text(), QStringLiteral("3 abc"));
}

// The two shortcuts differ only in Shift and are pressed with the same selection, so each row also
// shows that one does not take over the other. 2.5 along X alone gives the vector 1.00/0.00/0.00.
void tst_Accessibility::copyShortcut_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("copied");

    QTest::newRow("Ctrl+Shift+C: the result line")
        << QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_C) << QStringLiteral("VECTOR = (1.00/0.00/0.00)");
    QTest::newRow("Ctrl+C: the field's selection") << QKeyCombination(Qt::CTRL, Qt::Key_C) << QStringLiteral("2.5");
}

// Presses a copy shortcut inside a field and checks that only the clipboard changes: the field
// keeps its text and its focus.
void tst_Accessibility::copyShortcut()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, copied);

    QVERIFY(Activate());
    Type(*form, "Edit4", "2.5");
    Press(*form, "Edit4", Qt::Key_Return);
    QLineEdit *field = Field(*form, "Edit4");
    // Enter has moved the focus to another field, so it is brought back before the selection is
    // made.
    field->setFocus();
    field->selectAll();
    // A known text goes in first, so a shortcut that copies nothing shows up as "before" and
    // cannot pass on an older copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keyClick(field, keys.key(), keys.keyboardModifiers());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(field->text(), QStringLiteral("2.5"));
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(TForm1::CopyResultShortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
}

// Each row is one question: the item at, before or after an offset, with the text and the range
// expected. An offset within the text that has no such item gives an empty range inside it, such
// as 5 to 5, while an offset outside the text gives -1 and -1. The caret column matters only to
// the field.
void tst_Accessibility::textItems_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("ask");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    constexpr int at = static_cast<int>(Ask::At);
    constexpr int before = static_cast<int>(Ask::Before);
    constexpr int after = static_cast<int>(Ask::After);
    constexpr int character = QAccessible::CharBoundary;
    constexpr int word = QAccessible::WordBoundary;
    constexpr int sentence = QAccessible::SentenceBoundary;
    constexpr int line = QAccessible::LineBoundary;
    const QString field = QStringLiteral("Edit3");
    const QString result = QStringLiteral("Label10");
    const QString numbers = QStringLiteral("12 34");
    const QString longText = LongText();

    // A word reaches to the next word's start, so that the word at the caret before a move by
    // word reaches the caret after it. The word at the caret after the last character is
    // the last word, not a hang. (tst_textboundaries holds the whole table.)
    QTest::newRow("field: word at 0") << field << numbers << 0 << at << word << 0 << "12 " << 0 << 3;
    // The space at 2 belongs to the word before it, so the answer is the same as at 0: "12 " from
    // 0 to 3.
    QTest::newRow("field: word at the space") << field << numbers << 0 << at << word << 2 << "12 " << 0 << 3;
    QTest::newRow("field: word at the end") << field << numbers << 0 << at << word << 5 << "34" << 3 << 5;
    QTest::newRow("field: word at -2, the caret at the end")
        << field << numbers << 5 << at << word << -2 << "34" << 3 << 5;
    QTest::newRow("field: word at -2, the caret in 12") << field << numbers << 1 << at << word << -2 << "12 " << 0 << 3;
    QTest::newRow("field: word at -1, the end") << field << numbers << 0 << at << word << -1 << "34" << 3 << 5;
    QTest::newRow("field: word before -2, the caret at the end")
        << field << numbers << 5 << before << word << -2 << "12 " << 0 << 3;
    QTest::newRow("field: word before the end") << field << numbers << 0 << before << word << 5 << "12 " << 0 << 3;
    QTest::newRow("field: word after 0") << field << numbers << 0 << after << word << 0 << "34" << 3 << 5;
    // The caret is in the last word, so nothing follows: an empty range at the end, 5 to 5, and
    // not -1.
    QTest::newRow("field: word after -2, the caret in 34")
        << field << numbers << 4 << after << word << -2 << "" << 5 << 5;
    QTest::newRow("field: sentence before the end") << field << numbers << 0 << before << sentence << 5 << "" << 0 << 0;
    QTest::newRow("field: character at -2, the caret at the end")
        << field << numbers << 5 << at << character << -2 << "" << 5 << 5;
    QTest::newRow("field: line at 2") << field << numbers << 0 << at << line << 2 << numbers << 0 << 5;
    // The length, 5, is the last offset that has an answer; 6 is outside the text.
    QTest::newRow("field: word at 6") << field << numbers << 0 << at << word << 6 << "" << -1 << -1;
    QTest::newRow("field: word after INT_MAX") << field << numbers << 0 << after << word << INT_MAX << "" << -1 << -1;
    QTest::newRow("field, empty: word at -2") << field << QString() << 0 << at << word << -2 << "" << 0 << 0;
    QTest::newRow("field, long: word at the end")
        << field << longText << 0 << at << word << 32767 << "1" << 32766 << 32767;
    // The word at the end is the lone "1" from 32766, so the one before it is "34 ", from 32763 to
    // 32766.
    QTest::newRow("field, long: word before -2, the caret at the end")
        << field << longText << 32767 << before << word << -2 << "34 " << 32763 << 32766;
    // The result line: the same items; its caret, -2, is its start.
    const QString prompt = QStringLiteral("PRESS ENTER");
    QTest::newRow("result: word at 0") << result << prompt << 0 << at << word << 0 << "PRESS " << 0 << 6;
    QTest::newRow("result: word at -2, its start") << result << prompt << 0 << at << word << -2 << "PRESS " << 0 << 6;
    QTest::newRow("result: word at the end") << result << prompt << 0 << at << word << 11 << "ENTER" << 6 << 11;
    QTest::newRow("result: word at -1, the end") << result << prompt << 0 << at << word << -1 << "ENTER" << 6 << 11;
    QTest::newRow("result: word before the end") << result << prompt << 0 << before << word << 11 << "PRESS " << 0 << 6;
    QTest::newRow("result: word before 3") << result << prompt << 0 << before << word << 3 << "" << 0 << 0;
    QTest::newRow("result: word after the space") << result << prompt << 0 << after << word << 5 << "ENTER" << 6 << 11;
    QTest::newRow("result: word after the end") << result << prompt << 0 << after << word << 11 << "" << 11 << 11;
    QTest::newRow("result: sentence at the end") << result << prompt << 0 << at << sentence << 11 << prompt << 0 << 11;
    QTest::newRow("result: character before the end")
        << result << prompt << 0 << before << character << 11 << "R" << 10 << 11;
    QTest::newRow("result: line at 3") << result << prompt << 0 << at << line << 3 << prompt << 0 << 11;
    QTest::newRow("result: word at 12") << result << prompt << 0 << at << word << 12 << "" << -1 << -1;
    QTest::newRow("result: word before INT_MIN")
        << result << prompt << 0 << before << word << INT_MIN << "" << -1 << -1;
    // A number that is no boundary type is answered with the whole text, even for "after".
    QTest::newRow("result: a boundary outside the types")
        << result << prompt << 0 << after << 99 << 3 << prompt << 0 << 11;
}

// Sets the row's text on the field or the result line and puts the question through the interface
// both kinds offer. The window stays hidden, as no position on screen is involved.
void tst_Accessibility::textItems()
{
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, ask);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    QWidget *widget = form->findChild<QWidget *>(object);
    QVERIFY(widget);
    if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        field->setText(text);
        // Must follow setText(), which moves the caret to the end.
        field->setCursorPosition(caret);
    } else {
        auto *line = qobject_cast<TLabel *>(widget);
        QVERIFY(line);
        line->SetCaption(text);
    }
    QAccessibleTextInterface *spoken = Spoken(widget)->textInterface();
    QVERIFY(spoken);
    // -3 is expected by no row, so an offset the call does not write is noticed.
    int gotStart = -3;
    int gotEnd = -3;
    QCOMPARE(Asked(*spoken, static_cast<Ask>(ask), offset, boundary, &gotStart, &gotEnd), expected);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

// Texts chosen for their edges: none at all, a single character, several words and sentences,
// characters made of more than one UTF-16 unit, right-to-left letters and the longest text a field
// takes by default. Offsets count UTF-16 units, so the surrogate pair between "a" and "b" makes a
// text of length 4, and offset 2 falls inside the pair.
void tst_Accessibility::textAnswersEveryOffset_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("0") << QStringLiteral("0");
    QTest::newRow("12 34") << QStringLiteral("12 34");
    QTest::newRow("12.5 abc. 7") << QStringLiteral("12.5 abc. 7");
    QTest::newRow("a surrogate pair") << QStringLiteral("a\U0001F600b");
    QTest::newRow("a combining mark") << QStringLiteral("e\u0301t");
    QTest::newRow("right to left") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    QTest::newRow("32,767 characters") << LongText();
}

// Every question at every kind of offset gets an answer (the test's time-out is the hang
// guard), and the answer is the text between the offsets it gives: both -1 outside the
// text, else 0 <= start <= end <= length. -2 is the caret, -1 the end.
void tst_Accessibility::textAnswersEveryOffset()
{
    QFETCH(QString, text);

    QLineEdit *field = Field(*form, "Edit3");
    field->setText(text);
    QAccessibleTextInterface *spoken = Spoken(field)->textInterface();
    const int length = static_cast<int>(text.size());
    // Both ends of int, both sides of each edge of the text, and its middle. With an empty text
    // several of these coincide, and length - 1 becomes -1.
    const QList<int> offsets = {INT_MIN, -3, 0, 1, length / 2, length - 1, length, length + 1, INT_MAX};
    for (const int caret : {0, length / 2, length}) {
        field->setCursorPosition(caret);
        for (const Ask ask : {Ask::At, Ask::Before, Ask::After}) {
            // The boundary types end at 5, NoBoundary; 6 and 7 are included so that numbers beyond
            // the enum are asked as well.
            for (int boundary = QAccessible::CharBoundary; boundary <= 7; ++boundary) {
                // Returns the text and both offsets together, so that two answers are equal only
                // if all three parts are.
                const auto answer = [&](int offset) {
                    int start = -3;
                    int end = -3;
                    const QString got = Asked(*spoken, ask, offset, boundary, &start, &end);
                    return std::tuple(got, start, end);
                };
                QCOMPARE(answer(-2), answer(caret));
                QCOMPARE(answer(-1), answer(length));
                for (const int offset : offsets) {
                    // Arises from length - 1 when the text is empty. It means the end there, not
                    // an offset outside the text, and has been checked just above.
                    if (offset == -1)
                        continue;
                    const auto [got, start, end] = answer(offset);
                    const QString where = QStringLiteral("ask %1, boundary %2, offset %3, caret %4")
                                              .arg(int(ask))
                                              .arg(boundary)
                                              .arg(offset)
                                              .arg(caret);
                    if (offset < 0 || offset > length) {
                        QVERIFY2(start == -1 && end == -1 && got.isEmpty(), qPrintable(where));
                        continue;
                    }
                    QVERIFY2(0 <= start && start <= end && end <= length, qPrintable(where));
                    QVERIFY2(got == text.mid(start, end - start), qPrintable(where));
                }
            }
        }
    }
}

// Offsets without a character give a null rectangle. The negative ones are included because -1 and
// -2 stand for the end and the caret in the text questions but have no such meaning here.
void tst_Accessibility::characterRectPastTheEnd()
{
    QVERIFY(Activate());
    QLineEdit *field = Field(*form, "Edit1");
    field->setText(QStringLiteral("12 34"));
    QAccessibleTextInterface *spoken = Spoken(field)->textInterface();
    for (const int offset : {5, 6, INT_MAX, -1, -2, INT_MIN})
        QCOMPARE(spoken->characterRect(offset), QRect());
    // The same boxes whichever way they are asked for, also after the field has changed.
    const QRect second = spoken->characterRect(1);
    QVERIFY(second.isValid());
    QCOMPARE(spoken->characterRect(1), second);
    // The new text is one character shorter: offset 4 held the "4" before and is now the length. A
    // box remembered from the old text would show here.
    field->setText(QStringLiteral("1234"));
    QCOMPARE(spoken->characterRect(4), QRect());
    QVERIFY(spoken->characterRect(3).isValid());
}

// The same text is measured with the caret in different places, since a box must not depend on it.
// Carets count UTF-16 units: 1 stands just before the surrogate pair, and 4 is the end of that
// text.
void tst_Accessibility::characterBoxes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");

    const QString numbers = QStringLiteral("12.5 abc");
    QTest::newRow("12.5 abc, the caret at 0") << numbers << 0;
    QTest::newRow("12.5 abc, the caret in the middle") << numbers << 4;
    QTest::newRow("12.5 abc, the caret at the end") << numbers << 8;
    QTest::newRow("one character, the caret at the end") << QStringLiteral("0") << 1;
    QTest::newRow("a surrogate pair, the caret in the middle") << QStringLiteral("a\U0001F600b") << 1;
    QTest::newRow("a surrogate pair, the caret at the end") << QStringLiteral("a\U0001F600b") << 4;
    QTest::newRow("a combining mark, the caret at the end") << QStringLiteral("e\u0301t") << 3;
}

// Each character's box, wherever the caret stands, as Qt's own tests measure a text's boxes:
// as wide as QFontMetrics' advance of its character and as high as the font, starting where
// the advance of the text before it ends, from where Qt's caret stands before the first.
// The texts fit the field, which therefore does not scroll.
void tst_Accessibility::characterBoxes()
{
    QFETCH(QString, text);
    QFETCH(int, caret);

    QVERIFY(Activate());
    QLineEdit *field = Field(*form, "Edit1");
    field->setText(text);
    const QFontMetrics metrics(field->font());
    // Room to spare for the frame and the margins (a few pixels each side).
    QVERIFY(metrics.horizontalAdvance(text) < field->width() - 16);
    // The caret goes to 0 only to read where the text begins on screen, and then to the row's
    // place before any box is asked for.
    field->setCursorPosition(0);
    const QRect caretAtStart = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint start = field->mapToGlobal(QPoint(caretAtStart.center().x(), caretAtStart.top()));
    field->setCursorPosition(caret);
    QAccessibleTextInterface *spoken = Spoken(field)->textInterface();

    // Goes through the text by what a reader sees as one character. toNextBoundary() gives -1
    // after the last one, which is less than any position and ends the loop.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0, next = characters.toNextBoundary(); next > at;
         at = next, next = characters.toNextBoundary()) {
        const QString where = QStringLiteral("the character at %1").arg(at);
        const QString character = text.mid(at, next - at);
        // Each unit of a character must give the box of the whole character: for "e" with its
        // combining mark, offsets 0 and 1 share one.
        for (auto offset = at; offset < next; ++offset) {
            const QRect box = spoken->characterRect(static_cast<int>(offset));
            QCOMPARE(box.size(), QSize(metrics.horizontalAdvance(character), metrics.height()));
            QCOMPARE(box.top(), start.y());
            // Advances are rounded one character at a time, or for the whole text before.
            const int left = start.x() + metrics.horizontalAdvance(text.left(at));
            QVERIFY2(std::abs(box.left() - left) <= 1,
                     qPrintable(where + QStringLiteral(": left %1, not %2").arg(box.left()).arg(left)));
        }
    }
}

// Each row edits "12" through the interface and names the text expected and whether the prompt
// must appear. A refused edit leaves both the text and the result line alone. Ranges for deleting
// and replacing are not cut to the text, as ranges for reading are, but refused as a whole when an
// end lies outside it or they are reversed.
void tst_Accessibility::editing_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("caret");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("prompt");

    // This and the next three build the row's edit. They capture by value because the edit runs in
    // editing(), after this function and its local variables are gone.
    const auto insert = [](int offset, const QString &text) {
        return Edit([=](QAccessibleInterface &f) { f.editableTextInterface()->insertText(offset, text); });
    };
    const auto remove = [](int start, int end) {
        return Edit([=](QAccessibleInterface &f) { f.editableTextInterface()->deleteText(start, end); });
    };
    const auto replace = [](int start, int end, const QString &text) {
        return Edit([=](QAccessibleInterface &f) { f.editableTextInterface()->replaceText(start, end, text); });
    };
    const auto set = [](const QString &text) {
        return Edit([=](QAccessibleInterface &f) { f.setText(QAccessible::Value, text); });
    };
    const int unlimited = INT_MAX;
    const QString unchanged = QStringLiteral("12");
    // In "12".
    const int atStart = 0;
    const int inMiddle = 1;
    const int atEnd = 2;

    QTest::newRow("insert inside") << unlimited << atEnd << insert(1, "5") << "152" << true;
    QTest::newRow("insert at the end") << unlimited << atEnd << insert(2, "3") << "123" << true;
    QTest::newRow("insert past the end: at the end, no spaces")
        << unlimited << atEnd << insert(99, "3") << "123" << true;
    QTest::newRow("insert at INT_MAX") << unlimited << atEnd << insert(INT_MAX, "3") << "123" << true;
    QTest::newRow("insert past the end, the caret at 0") << unlimited << atStart << insert(99, "3") << "123" << true;
    QTest::newRow("insert past the end, the caret in the middle")
        << unlimited << inMiddle << insert(99, "3") << "123" << true;
    QTest::newRow("insert at INT_MAX, the caret at 0") << unlimited << atStart << insert(INT_MAX, "3") << "123" << true;
    QTest::newRow("insert at the start, the caret at the end") << unlimited << atEnd << insert(0, "3") << "312" << true;
    QTest::newRow("insert inside, the caret at 0") << unlimited << atStart << insert(1, "5") << "152" << true;
    QTest::newRow("insert at the end, the caret in the middle")
        << unlimited << inMiddle << insert(2, "3") << "123" << true;
    QTest::newRow("insert at a negative offset") << unlimited << atEnd << insert(-1, "3") << unchanged << false;
    QTest::newRow("insert nothing") << unlimited << atEnd << insert(1, "") << unchanged << false;
    // With a limit of 3, "12" has room for one more character, so only the "a" of "abc" goes in at
    // 1.
    QTest::newRow("insert beyond the length limit") << 3 << atEnd << insert(1, "abc") << "1a2" << true;
    QTest::newRow("delete") << unlimited << atEnd << remove(0, 1) << "2" << true;
    QTest::newRow("delete, the caret at 0") << unlimited << atStart << remove(1, 2) << "1" << true;
    QTest::newRow("delete reversed") << unlimited << atEnd << remove(1, 0) << unchanged << false;
    QTest::newRow("delete past the end") << unlimited << atEnd << remove(0, 99) << unchanged << false;
    QTest::newRow("delete from before the start") << unlimited << atEnd << remove(-1, 1) << unchanged << false;
    QTest::newRow("delete INT_MIN to INT_MAX") << unlimited << atEnd << remove(INT_MIN, INT_MAX) << unchanged << false;
    QTest::newRow("replace") << unlimited << atEnd << replace(0, 1, "7.") << "7.2" << true;
    QTest::newRow("replace, the caret at 0") << unlimited << atStart << replace(1, 2, "7") << "17" << true;
    QTest::newRow("replace reversed") << unlimited << atEnd << replace(2, 0, "7") << unchanged << false;
    // Taking out the "1" leaves "2" and room for two under the limit of 3, so two of the four
    // nines go in: "992".
    QTest::newRow("replace beyond the length limit") << 3 << atEnd << replace(0, 1, "9999") << "992" << true;
    // The text ends up the same, yet the replacement counts as an edit and brings up the prompt.
    QTest::newRow("replace with the same text") << unlimited << atEnd << replace(0, 2, "12") << unchanged << true;
    QTest::newRow("set the value") << unlimited << atEnd << set("4.5") << "4.5" << true;
    QTest::newRow("set the value beyond the length limit") << 3 << atEnd << set("12345") << "123" << true;
}

// An edit by an assistive client obeys the field's rules, wherever the caret stands, and a
// change shows the prompt as typing does.
void tst_Accessibility::editing()
{
    QFETCH(int, maxLength);
    QFETCH(int, caret);
    QFETCH(Edit, edit);
    QFETCH(QString, expected);
    QFETCH(bool, prompt);

    QVERIFY(Activate());
    QLineEdit *field = Field(*form, "Edit2");
    // Set before the text; the rows' limits, 3 and INT_MAX, both leave "12" whole.
    field->setMaxLength(maxLength);
    field->setText(QStringLiteral("12"));
    const auto *result = form->findChild<QLabel *>(QStringLiteral("Label10"));
    // Puts a result back on the line after the text was set, so that a prompt seen at the end can
    // only come from the edit.
    form->Calculate();
    field->setCursorPosition(caret);
    // Read after the calculation: it is what the line must still show if the edit is refused.
    const QString before = result->text();

    // No wait follows, so text and prompt have to be in place when the call returns.
    edit(*Spoken(field));
    QCOMPARE(field->text(), expected);
    QVERIFY(field->text().size() <= maxLength);
    QCOMPARE(result->text(), prompt ? QStringLiteral("PRESS ENTER") : before);
}

// The status bar and the notification around the result line are shown and hidden with it.
void tst_Accessibility::resultGroupsFollowTheLine()
{
    // Needed because a window that is not shown would have its parts reported invisible from the
    // start.
    QVERIFY(Activate());
    auto *resultLine = form->findChild<QLabel *>(QStringLiteral("Label10"));
    QAccessibleInterface *notification = Spoken(resultLine)->parent();
    QAccessibleInterface *statusBar = notification->parent();
    QVERIFY(!statusBar->state().invisible);
    QVERIFY(!notification->state().invisible);
    // The two interfaces were fetched before this and are asked again after it, so their state has
    // to be worked out from the line at each call and not kept from the first.
    resultLine->hide();
    QVERIFY(statusBar->state().invisible);
    QVERIFY(notification->state().invisible);
    resultLine->show();
    QVERIFY(!statusBar->state().invisible);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
