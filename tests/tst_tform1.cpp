/*
 * Drives a real TForm1 through QtTest with synthetic keys, mouse events and clipboard pastes, then
 * checks its two output lines, the focus, selections, painted pixels and reported errors. The form
 * takes six number fields, a "from" point in Edit1 to Edit3 and a "to" point in Edit4 to Edit6,
 * and shows the unit vector between them. A fresh form is built before each test or data row, and
 * an installed error reporter collects messages into a list instead of showing them. Tests that
 * need a live window call Activate first, act through the small helpers below, and then compare.
 * The decimal separator and the clipboard are state shared across tests, so the tests set them
 * before relying on them.
 */
#include "controls.h"
#include "errorreporter.h"
#include "numberrules.h"
#include "tform1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>

using Steps = std::function<void(TForm1 &)>;
// Lets a step function travel through a test table: QtTest stores column values by meta type, so
// addColumn<Steps> and QFETCH need the type declared.
Q_DECLARE_METATYPE(Steps)

namespace {

// Shown when both points are equal, where the distance is zero and no direction exists.
const QString kSamePoint = QStringLiteral("NO VECTOR - SAME POINT");
// Shown after an edit, meaning the last result no longer belongs to the text in the fields.
const QString kPrompt = QStringLiteral("PRESS ENTER");
// Goes in the note line beside a vector. With the prompt or the same-point text, the note line
// holds a single space instead.
const QString kRounded = QStringLiteral("Rounded To 2 Decimal Places");

// Finds a field by object name and never returns null: a wrong name ends the whole test program
// through qFatal, so callers can dereference the result directly.
QLineEdit *Field(const QWidget &form, const QString &name)
{
    auto *field = form.findChild<QLineEdit *>(name);
    if (!field)
        qFatal("no field %s", qPrintable(name));
    return field;
}

// Same contract as Field, for labels: a missing name aborts the run rather than returning null.
QLabel *Label(const QWidget &form, const QString &name)
{
    auto *label = form.findChild<QLabel *>(name);
    if (!label)
        qFatal("no label %s", qPrintable(name));
    return label;
}

// Returns an empty string when no widget has the focus, so a comparison with a field name then
// fails cleanly instead of dereferencing null.
QString FocusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// What a user does, always into the field named, as the keyboard and mouse deliver it.
void SelectAllAndType(TForm1 &form, const char *field, const QString &text)
{
    // The keys go straight to the named widget, whether or not it has the focus, and they do not
    // move the focus there. Typing replaces the selection, so the old text is gone after the first
    // character.
    QLineEdit *edit = Field(form, field);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void Press(TForm1 &form, const char *field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(Field(form, field), key, modifiers);
}

// Clicks the centre of the field, press and release both inside it, which is the kind of click
// that makes the form recalculate.
void Click(TForm1 &form, const char *field)
{
    QTest::mouseClick(Field(form, field), Qt::LeftButton);
}

// Overwrites the clipboard and sends Ctrl+V, so the text arrives as one edit. It replaces the
// selection if there is one; callers that want the whole text replaced select it first.
void Paste(TForm1 &form, const char *field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    Press(form, field, Qt::Key_V, Qt::ControlModifier);
}

// Selects characters [from, to) of a label's text by dragging the mouse across them.
void DragSelect(QLabel *label, int from, int to)
{
    // Character indexes become pixels by measuring the text before them, starting at the left of
    // the contents. With from 15 and to 19 the drag starts one pixel into character 15 and ends
    // one pixel into character 19, so 15 to 18 are selected. An index equal to the text length has
    // no character to step into and uses the bare end.
    const QString text = label->text();
    const int y = label->height() / 2;
    const auto edge = [&](int index) {
        const int left = label->contentsRect().left() + label->fontMetrics().horizontalAdvance(text.left(index));
        // Just inside the character that starts there, so the hit test lands before it.
        return QPoint(index < text.size() ? left + 1 : left, y);
    };
    QTest::mousePress(label, Qt::LeftButton, {}, edge(from));
    QTest::mouseMove(label, edge(to));
    QTest::mouseRelease(label, Qt::LeftButton, {}, edge(to));
}

// The open context menu, once it is shown.
QMenu *OpenMenu()
{
    QMenu *menu = nullptr;
    // The menu may appear some time after the click, so this processes events until a popup is
    // visible. On a timeout, or if the popup is not a QMenu, the result is null and the caller has
    // to check it.
    const bool shown = QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return shown ? menu : nullptr;
}

// Accepts any shade from black to full red, because smoothed red text on a black background blends
// between the two. A completely black area passes too, so callers also count pure red pixels.
bool IsRed(QRgb pixel)
{
    return qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

} // namespace

// QtTest runs the private slots as tests, in the order declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init and cleanup around
// each of those runs.
class tst_TForm1 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void creationRunsNoHandler();
    void startUp();
    void onlyTheFirstActivationRecalculates();
    void spokenNames();
    void fieldsTakeAnyText_data();
    void fieldsTakeAnyText();
    void fonts();
    void windowGeometry();
    void icon();

    void resultLine_data();
    void resultLine();
    void oneEventEndToEnd();

    void enterRecalculatesAndMovesOn_data();
    void enterRecalculatesAndMovesOn();
    void keypadDecimalKeyTypesTheSeparator_data();
    void keypadDecimalKeyTypesTheSeparator();
    void failedEnterChangesNothing_data();
    void failedEnterChangesNothing();
    void tabWalk_data();
    void tabWalk();
    void tabReachesOnlyTheFields();
    void outputLinesNeverTakeTheFocus_data();
    void outputLinesNeverTakeTheFocus();
    void copyFromTheContextMenu_data();
    void copyFromTheContextMenu();

    void clickKinds_data();
    void clickKinds();
    void clickKeepsCaretAndSelectsNothing();
    void clickReportsBadTextInAnotherField();

    void rendering();
    void noteLineCoversResultLine();

    void dispatchReportsFailures_data();
    void dispatchReportsFailures();

private:
    // Call it while both points are still equal, as they are in a new form; it waits for the
    // same-point text and would time out with other values in the fields.
    bool Activate();
    QString ResultLine() const { return Label(*form, "Label10")->text(); }
    QString NoteLine() const { return Label(*form, "Label11")->text(); }

    // Rebuilt by init for each row, so text, focus and undo history never carry over from one row
    // to the next.
    std::unique_ptr<TForm1> form;
    // Messages in the order reported since init. Comparing the whole list checks the text and also
    // that nothing was reported twice.
    QStringList reports;
    // The reporter that was in place before the tests, kept so that cleanupTestCase can put it
    // back.
    ErrorReporter previousReporter;
};

void tst_TForm1::initTestCase()
{
    // The reporter captures this test object, so it must not stay installed after the object is
    // gone; cleanupTestCase removes it.
    previousReporter =
        SetErrorReporter([this](const std::string &message) { reports << QString::fromStdString(message); });
}

void tst_TForm1::cleanupTestCase()
{
    SetErrorReporter(previousReporter);
}

void tst_TForm1::init()
{
    // The separator is set before the form is built, so the form starts with a point whatever an
    // earlier test chose.
    SetDecimalSeparator(U'.');
    // Cleared before construction, so that a message reported while the form is being created is
    // still in the list when a test looks.
    reports.clear();
    form = std::make_unique<TForm1>();
}

void tst_TForm1::cleanup()
{
    // The form goes first, then the separator is put back, which keeps a comma or other character
    // chosen by a test from leaking into the next one.
    form.reset();
    SetDecimalSeparator(U'.');
}

// Shows the window and waits for its first activation to have recalculated.
bool tst_TForm1::Activate()
{
    form->show();
    if (!QTest::qWaitForWindowActive(form.get()))
        return false;
    // A second wait is needed because the window can be active before the recalculation has run. A
    // new form shows "(0.00/0.00/0.00)", so seeing the same-point text proves that the
    // recalculation happened: with "0" in all six fields the two points coincide.
    return QTest::qWaitFor([this] { return ResultLine() == kSamePoint; });
}

void tst_TForm1::creationRunsNoHandler()
{
    // The form has not been shown, so no activation has run. The placeholder result and the empty
    // note would both be different if building the form had triggered a change or recalculation
    // handler.
    QCOMPARE(ResultLine(), QStringLiteral("(0.00/0.00/0.00)"));
    QCOMPARE(NoteLine(), QString());
    for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"})
        QCOMPARE(Field(*form, name)->text(), QStringLiteral("0"));
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Orvane"));
    QVERIFY(reports.isEmpty());
}

void tst_TForm1::startUp()
{
    QVERIFY(Activate());
    QCOMPARE(ResultLine(), kSamePoint);
    // One space, not an empty string: the recalculation has replaced the empty note that a new
    // form starts with.
    QCOMPARE(NoteLine(), QStringLiteral(" "));
    QCOMPARE(FocusName(), QStringLiteral("Edit1"));
    QCOMPARE(Field(*form, "Edit1")->selectedText(), QStringLiteral("0"));
    QVERIFY(reports.isEmpty());
}

void tst_TForm1::onlyTheFirstActivationRecalculates()
{
    QVERIFY(Activate());
    // Leaves the prompt on screen as a marker. A second recalculation would turn it into a vector,
    // since Edit4 now holds 3.
    SelectAllAndType(*form, "Edit4", "3");
    QCOMPARE(ResultLine(), kPrompt);

    // Another top-level window takes the activation away, so that activating the form again is a
    // real second activation.
    QWidget other;
    other.setGeometry(400, 400, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Gives a recalculation that might be queued by the activation time to run; without the pause
    // the checks below could pass too early.
    QTest::qWait(50);

    QCOMPARE(ResultLine(), kPrompt);
    // Still Edit1, since the typing above was sent to Edit4 without focusing it, and coming back
    // to the window leaves the focus where it was.
    QCOMPARE(FocusName(), QStringLiteral("Edit1"));
}

void tst_TForm1::spokenNames()
{
    const std::pair<const char *, const char *> fields[] = {
        {"Edit1", "From X"}, {"Edit2", "From Y"}, {"Edit3", "From Z"},
        {"Edit4", "To X"},   {"Edit5", "To Y"},   {"Edit6", "To Z"},
    };
    for (const auto &[name, spoken] : fields)
        QCOMPARE(Field(*form, name)->accessibleName(), QString::fromLatin1(spoken));
    for (QLabel *label : form->findChildren<QLabel *>()) {
        // The spoken name has to follow the visible text. The checks after activation repeat this
        // for a label whose caption changes while the form is running.
        QCOMPARE(label->accessibleName(), label->text());
        // Selectable or not, a screen reader meets a line of static text it cannot focus.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(label);
        QVERIFY(spoken);
        QCOMPARE(spoken->role(), QAccessible::StaticText);
        QVERIFY(!spoken->state().focusable);
    }

    QVERIFY(Activate());
    SelectAllAndType(*form, "Edit4", "3");
    QCOMPARE(Label(*form, "Label10")->accessibleName(), kPrompt);
    Press(*form, "Edit4", Qt::Key_Return);
    QCOMPARE(Label(*form, "Label10")->accessibleName(), QStringLiteral("VECTOR = (1.00/0.00/0.00)"));
    QCOMPARE(Label(*form, "Label11")->accessibleName(), kRounded);
}

void tst_TForm1::fieldsTakeAnyText_data()
{
    QTest::addColumn<QString>("text");

    // 32767 is the default maximum length of a QLineEdit, so 40000 characters would be cut short
    // if the form left that default in place.
    QTest::newRow("beyond 32767 characters") << QString(40000, QLatin1Char('7'));
    QTest::newRow("letters, blanks, tab") << QStringLiteral(" 1,5 x\t");
    QTest::newRow("non-ASCII") << QStringLiteral("\u00e9\u20ac\u4e2d");
}

void tst_TForm1::fieldsTakeAnyText()
{
    QFETCH(QString, text);

    QVERIFY(Activate());
    // Selecting first makes the paste replace the "0", so the field must end up equal to the row's
    // text exactly, tab and blanks included.
    Field(*form, "Edit3")->selectAll();
    Paste(*form, "Edit3", text);
    QCOMPARE(Field(*form, "Edit3")->text(), text);
    QCOMPARE(Field(*form, "Edit3")->maxLength(), INT_MAX);
}

void tst_TForm1::fonts()
{
    for (QLabel *label : form->findChildren<QLabel *>()) {
        // QFontInfo describes the font that was actually matched, not the one asked for, so a
        // silent substitution for a missing family makes the comparison fail.
        const QFontInfo font(label->font());
        QCOMPARE(font.family(), QStringLiteral("Comic Neue"));
        QCOMPARE(font.pixelSize(), 13);
        QVERIFY(font.bold());
    }
    for (QLineEdit *field : form->findChildren<QLineEdit *>()) {
        const QFontInfo font(field->font());
        QCOMPARE(font.pixelSize(), 11);
        QVERIFY(font.bold());
    }
}

void tst_TForm1::windowGeometry()
{
    QVERIFY(Activate());
    // The client area the classic frame leaves inside the outer size of 235 x 177, with
    // the offscreen platform's 2-pixel frame around it (see tst_highdpi for the rule under
    // every frame and scale).
    QCOMPARE(form->size(), QSize(227, 150));
    // The frame adds 2 pixels on each side: 227 + 4 = 231 wide and 150 + 4 = 154 high. The client
    // area therefore starts at (206, 112).
    QCOMPARE(form->frameGeometry(), QRect(204, 110, 231, 154));
    // Differing limits mean the window is not locked to one size, which the resize below depends
    // on.
    QVERIFY(form->minimumSize() != form->maximumSize());
    for (QWidget *child : form->findChildren<QWidget *>())
        QVERIFY2(form->rect().contains(child->geometry()), qPrintable(child->objectName()));

    // Enlarging the window must not move or stretch the fields: they sit at fixed positions rather
    // than in a layout that follows the size.
    const QRect edit6 = Field(*form, "Edit6")->geometry();
    form->resize(400, 300);
    QCOMPARE(Field(*form, "Edit6")->geometry(), edit6);
}

void tst_TForm1::icon()
{
    const QImage image = form->windowIcon().pixmap(32, 32).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // Collects the distinct colours of the pixels that are not fully transparent, with alpha
    // forced to opaque so that one colour counts once. Comparing sets fails on a missing colour as
    // well as on an extra one, such as a blend left by scaling.
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                colours << (image.pixel(x, y) | 0xff000000);
    QCOMPARE(colours, (QSet<QRgb>{qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)}));
}

// Each row is a sequence of user steps run on an activated form, followed by the expected result
// line, note line and reported messages. Rows start from six zeros and the same-point text.
void tst_TForm1::resultLine_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QStringList>("failures");

    const QString vectorX = QStringLiteral("VECTOR = (1.00/0.00/0.00)");

    // The new value plays no part: any edit drops the old result in favour of the prompt until
    // Enter or a click recalculates.
    QTest::newRow("typing: same point -> prompt")
        << Steps([](TForm1 &f) { SelectAllAndType(f, "Edit2", "5"); }) << kPrompt << " " << QStringList();
    // The text ends as it began, yet the prompt stays. The form reacts to the edits themselves and
    // does not compare the final text with what was last calculated.
    QTest::newRow("typed and deleted again -> prompt") << Steps([](TForm1 &f) {
        Press(f, "Edit1", Qt::Key_End);
        QTest::keyClicks(Field(f, "Edit1"), "5");
        Press(f, "Edit1", Qt::Key_Backspace);
        // A failing QCOMPARE returns from this lambda only, not from the test, but the failure is
        // still recorded against the row.
        QCOMPARE(Field(f, "Edit1")->text(), QStringLiteral("0"));
    }) << kPrompt << " " << QStringList();
    QTest::newRow("same text typed over itself -> prompt")
        << Steps([](TForm1 &f) { SelectAllAndType(f, "Edit6", "0"); }) << kPrompt << " " << QStringList();
    QTest::newRow("same text pasted over itself -> prompt") << Steps([](TForm1 &f) {
        Field(f, "Edit5")->selectAll();
        Paste(f, "Edit5", "0");
    }) << kPrompt << " " << QStringList();
    // Ctrl+Z reaches Edit4 although Enter has already moved the focus to Edit5. Undo brings back
    // "0" and counts as an edit, so the vector gives way to the prompt.
    QTest::newRow("undo after a recalculation -> prompt") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "3");
        Press(f, "Edit4", Qt::Key_Return);
        Press(f, "Edit4", Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Field(f, "Edit4")->text(), QStringLiteral("0"));
    }) << kPrompt << " " << QStringList();
    QTest::newRow("Enter: prompt -> vector") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "3");
        Press(f, "Edit4", Qt::Key_Return);
    }) << vectorX << kRounded << QStringList();
    // Moving the "from" point to (3, 0, 0) makes it equal to the "to" point, so the second Enter
    // finds no distance and the rounding note is cleared to a space.
    QTest::newRow("Enter: vector -> same point") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "3");
        Press(f, "Edit4", Qt::Key_Return);
        SelectAllAndType(f, "Edit1", "3");
        Press(f, "Edit1", Qt::Key_Return);
    }) << kSamePoint << " " << QStringList();
    // The difference (-3, 0, 0) has length 3, and -3 / 3 = -1: the sign of the direction survives
    // the division by the length.
    QTest::newRow("click: prompt -> vector") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "-3");
        Click(f, "Edit2");
    }) << "VECTOR = (-1.00/0.00/0.00)" << kRounded
                                             << QStringList();
    // The difference becomes (0, 2, 2) with length about 2.83, and 2 / 2.83 rounds to 0.71. The
    // click happens in a field other than the edited one, and still all the fields are read.
    QTest::newRow("click: vector -> vector") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit6", "2");
        Press(f, "Edit6", Qt::Key_Return);
        SelectAllAndType(f, "Edit5", "2");
        Click(f, "Edit1");
    }) << "VECTOR = (0.00/0.71/0.71)" << kRounded
                                             << QStringList();
    QTest::newRow("change: vector -> prompt") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "3");
        Press(f, "Edit4", Qt::Key_Return);
        // Enter has left the "0" in Edit5 selected, so this types the same digit over it. The
        // value is unchanged but the vector is dropped all the same.
        QTest::keyClicks(Field(f, "Edit5"), "0");
    }) << kPrompt << " " << QStringList();
    // None of these keys asks for a recalculation: some move the caret, and Space and Backspace
    // edit the text, which leaves the prompt where it already was.
    QTest::newRow("other keys leave the prompt") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "3");
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Left, Qt::Key_Home, Qt::Key_Space, Qt::Key_Backspace})
            Press(f, "Edit4", key);
    }) << kPrompt << " " << QStringList();
    QTest::newRow("failed Enter leaves the prompt") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit2", "x");
        Press(f, "Edit2", Qt::Key_Return);
    }) << kPrompt << " " << QStringList{"'x' is not a valid floating point value"};
    // Changing the separator makes the accepted "3.5" unreadable without editing a field, so no
    // prompt appears. The failing Enter then has a vector on screen to preserve, and it stays as
    // first formatted.
    QTest::newRow("failed Enter leaves a vector") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit4", "3.5");
        Press(f, "Edit4", Qt::Key_Return);
        SetDecimalSeparator(U',');
        Press(f, "Edit5", Qt::Key_Return);
    }) << vectorX << kRounded << QStringList{"'3.5' is not a valid floating point value"};
    // Both coordinates fit in a double on their own, but the difference, 2e308, exceeds the
    // largest finite value of about 1.8e308. The failure therefore comes from the calculation, not
    // from reading the text.
    QTest::newRow("overflowing distance leaves the prompt") << Steps([](TForm1 &f) {
        SelectAllAndType(f, "Edit1", "-1e308");
        SelectAllAndType(f, "Edit4", "1e308");
        Press(f, "Edit4", Qt::Key_Return);
    }) << kPrompt << " " << QStringList{"Floating point overflow"};
}

void tst_TForm1::resultLine()
{
    QFETCH(Steps, steps);
    QFETCH(QString, result);
    QFETCH(QString, note);
    QFETCH(QStringList, failures);

    QVERIFY(Activate());
    // The steps need the activated form: its first recalculation replaces the result line, which
    // would overwrite a prompt produced earlier.
    steps(*form);
    QCOMPARE(ResultLine(), result);
    QCOMPARE(NoteLine(), note);
    QCOMPARE(reports, failures);
}

// Unlike the table rows, keys here go to whichever widget has the focus, so the test also proves
// that each step leaves the focus where the next one needs it.
void tst_TForm1::oneEventEndToEnd()
{
    QVERIFY(Activate());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Edit4"));
    // Arriving by Tab selected the old "0", so the digit replaces it and the field reads "3"
    // rather than "03".
    QTest::keyClicks(QApplication::focusWidget(), "3");
    QCOMPARE(ResultLine(), kPrompt);
    QCOMPARE(NoteLine(), QStringLiteral(" "));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(ResultLine(), QStringLiteral("VECTOR = (1.00/0.00/0.00)"));
    QCOMPARE(NoteLine(), kRounded);
    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    QCOMPARE(Field(*form, "Edit5")->selectedText(), QStringLiteral("0"));
}

void tst_TForm1::enterRecalculatesAndMovesOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("next");

    const std::pair<Qt::Key, const char *> keys[] = {{Qt::Key_Return, "Return"}, {Qt::Key_Enter, "keypad Enter"}};
    // Edit1 appears again at the end so that ring[i + 1] is valid for the sixth field and
    // expresses the wrap from Edit6 to Edit1.
    const char *const ring[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit1"};
    for (const auto &[key, keyName] : keys)
        for (int i = 0; i < 6; ++i)
            QTest::addRow("%s in %s", keyName, ring[i]) << int(key) << ring[i] << ring[i + 1];
}

void tst_TForm1::enterRecalculatesAndMovesOn()
{
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(QString, next);

    QVERIFY(Activate());
    // From (1.5, 2.25, -3) to (4.5, 6.25, 2): the difference (3, 4, 5).
    const char *const texts[] = {"1.5", "2.25", "-3", "4.5", "6.25", "2"};
    for (int i = 0; i < 6; ++i)
        Field(*form, QStringLiteral("Edit%1").arg(i + 1))->setText(texts[i]);
    // setText on the fields has already brought up the prompt, so the vector checked below can
    // only come from the Enter key.
    Field(*form, field)->setFocus(Qt::TabFocusReason);
    QCOMPARE(ResultLine(), kPrompt);
    QSignalSpy fieldHandledKey(Field(*form, field), &QLineEdit::returnPressed);

    QTest::keyClick(Field(*form, field), Qt::Key(key));

    // The length is the square root of 9 + 16 + 25 = 50, about 7.07. Dividing gives 0.424, 0.566
    // and 0.707, shown as 0.42, 0.57 and 0.71.
    QCOMPARE(ResultLine(), QStringLiteral("VECTOR = (0.42/0.57/0.71)"));
    QCOMPARE(NoteLine(), kRounded);
    QCOMPARE(FocusName(), next);
    QCOMPARE(Field(*form, next)->selectedText(), Field(*form, next)->text());
    // The field emitted its own returnPressed once, so a successful Enter is passed on to the
    // field and not swallowed. A failed Enter, tested further down, gives a count of 0.
    QCOMPARE(fieldHandledKey.count(), 1);
    QVERIFY(reports.isEmpty());
}

// The keypad's decimal key should type the configured separator whichever of the two characters
// the layout reports. The rows cross both characters with both formats, and then show that other
// keys are left alone.
void tst_TForm1::keypadDecimalKeyTypesTheSeparator_data()
{
    QTest::addColumn<char32_t>("separator");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");

    const int keypad = Qt::KeypadModifier;
    // Layouts put KP_Decimal (a point) or KP_Separator (a comma) on the keypad's key.
    QTest::newRow("keypad point, comma format") << U',' << int(Qt::Key_Period) << keypad << QStringLiteral("0,5");
    QTest::newRow("keypad comma, point format") << U'.' << int(Qt::Key_Comma) << keypad << QStringLiteral("0.5");
    QTest::newRow("keypad point, point format") << U'.' << int(Qt::Key_Period) << keypad << QStringLiteral("0.5");
    QTest::newRow("keypad comma, comma format") << U',' << int(Qt::Key_Comma) << keypad << QStringLiteral("0,5");
    QTest::newRow("keypad point, non-ASCII separator") << U'\u066B' << int(Qt::Key_Period) << keypad
                                                       << QStringLiteral("0\u066B"
                                                                         "5");
    // Every other key types what the layout says.
    QTest::newRow("main point key, comma format") << U',' << int(Qt::Key_Period) << 0 << QStringLiteral("0.5");
    QTest::newRow("main comma key, point format") << U'.' << int(Qt::Key_Comma) << 0 << QStringLiteral("0,5");
    // The keypad modifier alone must not cause a replacement: a minus from the keypad stays a
    // minus.
    QTest::newRow("keypad minus, comma format") << U',' << int(Qt::Key_Minus) << keypad << QStringLiteral("0-5");
}

void tst_TForm1::keypadDecimalKeyTypesTheSeparator()
{
    QFETCH(char32_t, separator);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);

    SetDecimalSeparator(separator);
    QVERIFY(Activate());
    auto *field = form->findChild<TEdit *>(QStringLiteral("Edit4"));
    QVERIFY(field);
    QString pressed;
    // The form's own handler is wrapped, not replaced. The wrapper notes each character and passes
    // it on, so the form behaves as usual while the test sees what the event received.
    const TKeyPressEvent handler = field->OnKeyPress;
    field->OnKeyPress = [&](char32_t c) {
        pressed += QString::fromUcs4(&c, 1);
        handler(c);
    };
    // Focus by Tab selects the initial "0", so the first key pressed below replaces it and the
    // field ends as exactly three characters.
    field->setFocus(Qt::TabFocusReason);

    QTest::keyClick(field, Qt::Key_0);
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(field, Qt::Key_5);

    QCOMPARE(field->text(), typed);
    // The handler must be given the character that lands in the field: for a keypad point in comma
    // format it sees ',' and not '.'.
    QCOMPARE(pressed, typed);
    QCOMPARE(ResultLine(), kPrompt);

    // Enter still reads the fields, and moves on when they are numbers.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    const QString sep = QString::fromUcs4(&separator, 1);
    // The text is a number only if its middle character is the current separator. "0,5" in comma
    // format gives 0.5 / 0.5 = 1, shown as "1,00" with the same separator. "0.5" in that format is
    // rejected, and the focus stays in Edit4.
    if (typed == u'0' + sep + u'5') {
        QCOMPARE(ResultLine(), "VECTOR = (1" + sep + "00/0" + sep + "00/0" + sep + "00)");
        QVERIFY(reports.isEmpty());
        QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    } else {
        QCOMPARE(reports, QStringList{QStringLiteral("'%1' is not a valid floating point value").arg(typed)});
        QCOMPARE(FocusName(), QStringLiteral("Edit4"));
    }
}

// The bad text may be in the field where Enter is pressed or in another one. Both kinds must fail
// alike, since a recalculation reads all six fields.
void tst_TForm1::failedEnterChangesNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("badField");
    QTest::addColumn<QString>("badText");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    QTest::newRow("Return, comma in Edit2, Enter in Edit5") << int(Qt::Key_Return) << "Edit2"
                                                            << "1,5"
                                                            << "Edit5"
                                                            << "'1,5' is not a valid floating point value";
    QTest::newRow("keypad Enter, comma in Edit2, Enter in Edit5") << int(Qt::Key_Enter) << "Edit2"
                                                                  << "1,5"
                                                                  << "Edit5"
                                                                  << "'1,5' is not a valid floating point value";
    QTest::newRow("empty Edit3, Enter in Edit6") << int(Qt::Key_Return) << "Edit3"
                                                 << ""
                                                 << "Edit6"
                                                 << "'' is not a valid floating point value";
    // The message quotes the text as typed, with leading and trailing blanks, so the user can
    // recognise it.
    QTest::newRow("blanks kept in the message") << int(Qt::Key_Enter) << "Edit1"
                                                << "  - "
                                                << "Edit1"
                                                << "'  - ' is not a valid floating point value";
    // Well-formed but too large for a double, whose limit is about 1.8e308, so it is reported as
    // an overflow and not as an invalid number.
    QTest::newRow("overflowing coordinate in Edit4") << int(Qt::Key_Return) << "Edit4"
                                                     << "1e309"
                                                     << "Edit4"
                                                     << "Floating point overflow";
}

void tst_TForm1::failedEnterChangesNothing()
{
    QFETCH(int, key);
    QFETCH(QString, badField);
    QFETCH(QString, badText);
    QFETCH(QString, field);
    QFETCH(QString, message);

    QVERIFY(Activate());
    Field(*form, badField)->setText(badText);
    Field(*form, field)->setFocus(Qt::TabFocusReason);
    QSignalSpy fieldHandledKey(Field(*form, field), &QLineEdit::returnPressed);

    QTest::keyClick(Field(*form, field), Qt::Key(key));

    // One message for one key press, even though the recalculation was abandoned halfway.
    QCOMPARE(reports, QStringList{message});
    QCOMPARE(FocusName(), field);
    QCOMPARE(ResultLine(), kPrompt);
    QCOMPARE(NoteLine(), QStringLiteral(" "));
    // The failed key never reaches the field's own handling, so returnPressed is not emitted.
    QCOMPARE(fieldHandledKey.count(), 0);
    // The faulty text is left in place for the user to correct.
    QCOMPARE(Field(*form, badField)->text(), badText);
}

void tst_TForm1::tabWalk_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("to");

    QTest::newRow("Tab to the next") << "Edit1" << int(Qt::Key_Tab) << 0 << 1 << "Edit2";
    QTest::newRow("Tab across the columns") << "Edit3" << int(Qt::Key_Tab) << 0 << 1 << "Edit4";
    QTest::newRow("Tab wraps") << "Edit6" << int(Qt::Key_Tab) << 0 << 1 << "Edit1";
    QTest::newRow("six Tabs come round") << "Edit2" << int(Qt::Key_Tab) << 0 << 6 << "Edit2";
    QTest::newRow("Shift+Tab back") << "Edit4" << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << 1 << "Edit3";
    QTest::newRow("Shift+Tab wraps") << "Edit1" << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << 1 << "Edit6";
    // Two presses back from Edit1 go to Edit6 and then Edit5.
    QTest::newRow("Backtab wraps") << "Edit1" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 2 << "Edit5";
}

void tst_TForm1::tabWalk()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QFETCH(QString, to);

    QVERIFY(Activate());
    for (int i = 1; i <= 6; ++i)
        Field(*form, QStringLiteral("Edit%1").arg(i))->setText(QStringLiteral("%1.25").arg(i));
    // A bad text that any recalculation would report.
    Field(*form, "Edit3")->setText("x");
    // Focus by mouse does not select the text, and setText has dropped the selection Edit1 had
    // from start-up. The selection found at the end must therefore come from the Tab key.
    Field(*form, from)->setFocus(Qt::MouseFocusReason);
    QVERIFY(!Field(*form, from)->hasSelectedText());

    for (int i = 0; i < presses; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(FocusName(), to);
    QCOMPARE(Field(*form, to)->selectedText(), Field(*form, to)->text());
    QCOMPARE(ResultLine(), kPrompt);
    QVERIFY(reports.isEmpty());
}

void tst_TForm1::tabReachesOnlyTheFields()
{
    QVERIFY(Activate());
    QStringList visited;
    // Six presses go once round the fields; the seventh lands on Edit2 again, which shows that the
    // ring closes without stopping at a label.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << FocusName();
    }
    QCOMPARE(visited, (QStringList{"Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit1", "Edit2"}));
}

void tst_TForm1::outputLinesNeverTakeTheFocus_data()
{
    QTest::addColumn<QString>("label");

    QTest::newRow("result line") << "Label10";
    QTest::newRow("note line") << "Label11";
}

// Selecting a line's text with the mouse leaves the focus, and the focused field's
// selection, where they were; Tab then goes on from that field.
void tst_TForm1::outputLinesNeverTakeTheFocus()
{
    QFETCH(QString, label);

    QVERIFY(Activate());
    SelectAllAndType(*form, "Edit4", "3");
    Press(*form, "Edit4", Qt::Key_Return);
    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    Field(*form, "Edit5")->setText("12345");
    // Selects "234", only part of the text. Losing and regaining the focus by Tab would select all
    // of "12345", so a brief change of focus would also be noticed.
    Field(*form, "Edit5")->setSelection(1, 3);

    QLabel *line = Label(*form, label);
    QVERIFY(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(line->focusPolicy(), Qt::NoFocus);
    DragSelect(line, 0, 5);
    // The drag covers "VECTO" in the result line or "Round" in the note line, depending on the
    // row.
    QCOMPARE(line->selectedText(), line->text().left(5));
    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    QCOMPARE(Field(*form, "Edit5")->selectedText(), QStringLiteral("234"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Edit6"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    QVERIFY(reports.isEmpty());
}

void tst_TForm1::copyFromTheContextMenu_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<bool>("chooseCopy");
    QTest::addColumn<QString>("clipboard");

    const QString vector = QStringLiteral("VECTOR = (0.60/0.80/0.00)");
    QTest::newRow("result line, nothing selected") << "Label10" << 0 << 0 << true << vector;
    // "VECTOR = (" takes indexes 0 to 9, "0.60" 10 to 13 and the slash 14, so the second component
    // is 15 to 18. The end index 19 is exclusive, and the whole line is 25 characters long.
    QTest::newRow("result line, one component selected") << "Label10" << 15 << 19 << true << QStringLiteral("0.80");
    QTest::newRow("result line, all selected") << "Label10" << 0 << 25 << true << vector;
    QTest::newRow("note line, nothing selected") << "Label11" << 0 << 0 << true << kRounded;
    QTest::newRow("note line, a word selected") << "Label11" << 0 << 7 << true << QStringLiteral("Rounded");
    // Expects the marker text placed on the clipboard beforehand, which shows that opening and
    // closing the menu copies nothing.
    QTest::newRow("menu closed with Escape") << "Label10" << 0 << 0 << false << QStringLiteral("untouched");
}

void tst_TForm1::copyFromTheContextMenu()
{
    QFETCH(QString, label);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(bool, chooseCopy);
    QFETCH(QString, clipboard);

    QVERIFY(Activate());
    // The difference (3, 4, 0) has length 5, giving 0.60 and 0.80. Typing "3.0" rather than "3"
    // leaves enough text in Edit4 to select a part of it later.
    SelectAllAndType(*form, "Edit4", "3.0");
    Press(*form, "Edit4", Qt::Key_Return);
    QTest::keyClicks(Field(*form, "Edit5"), "4");
    Press(*form, "Edit5", Qt::Key_Return);
    QCOMPARE(ResultLine(), QStringLiteral("VECTOR = (0.60/0.80/0.00)"));
    // The focus in a field with part of its text selected, as a click and a drag leave it.
    Click(*form, "Edit4");
    // Selects ".0". Placed after the click, because the click itself clears any selection in the
    // field.
    Field(*form, "Edit4")->setSelection(1, 2);
    // A known value, so that each row can tell a copy from no copy. It is set last, just before
    // the menu is used.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

    QLabel *line = Label(*form, label);
    // Equal bounds stand for no selection, so the drag is skipped; in that case Copy is expected
    // to take the whole line.
    if (selectTo > selectFrom)
        DragSelect(line, selectFrom, selectTo);
    QCOMPARE(line->hasSelectedText(), selectTo > selectFrom);

    // Through the window, as the platform delivers it, so that Qt makes the press a
    // context menu request.
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {},
                      line->mapTo(form.get(), QPoint(10, line->height() / 2)));
    QMenu *menu = OpenMenu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QAction *copy = menu->actions().constFirst();
    // The '&' that marks the keyboard shortcut is removed before the comparison, so the test does
    // not depend on where it is placed.
    QCOMPARE(copy->text().remove(QLatin1Char('&')), QStringLiteral("Copy"));
    QVERIFY(copy->isEnabled());
    if (chooseCopy)
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    else
        QTest::keyClick(menu, Qt::Key_Escape);
    // The open popup grabs input, so the focus checks and the Tab below have to wait until it has
    // closed.
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));

    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(FocusName(), QStringLiteral("Edit4"));
    QCOMPARE(Field(*form, "Edit4")->selectedText(), QStringLiteral(".0"));
    // Neither the drag, the menu nor the copy recalculates or counts as an edit, so the vector is
    // still on screen.
    QCOMPARE(ResultLine(), QStringLiteral("VECTOR = (0.60/0.80/0.00)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    QVERIFY(reports.isEmpty());
}

void tst_TForm1::clickKinds_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<bool>("recalculates");

    // A click counts when the primary button is pressed and released inside the field. The other
    // rows each break one of these conditions and must leave the prompt.
    QTest::newRow("primary, released inside") << int(Qt::LeftButton) << QPoint(40, 10) << true;
    QTest::newRow("primary, released outside") << int(Qt::LeftButton) << QPoint(40, 40) << false;
    QTest::newRow("secondary button") << int(Qt::RightButton) << QPoint(40, 10) << false;
    QTest::newRow("middle button") << int(Qt::MiddleButton) << QPoint(40, 10) << false;
}

void tst_TForm1::clickKinds()
{
    QFETCH(int, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, recalculates);

    QVERIFY(Activate());
    SelectAllAndType(*form, "Edit6", "4");
    QLineEdit *edit2 = Field(*form, "Edit2");
    // Press and release are sent separately so that the release can be at a different point: y =
    // 40 lies below the field, while y = 10 is within it.
    QTest::mousePress(edit2, Qt::MouseButton(button), {}, QPoint(40, 10));
    QTest::mouseRelease(edit2, Qt::MouseButton(button), {}, releaseAt);

    // The only difference is 4 in Z, so a recalculation gives 4 / 4 = 1.00 there and zeros
    // elsewhere.
    QCOMPARE(ResultLine(), recalculates ? QStringLiteral("VECTOR = (0.00/0.00/1.00)") : kPrompt);
}

void tst_TForm1::clickKeepsCaretAndSelectsNothing()
{
    QVERIFY(Activate());
    QLineEdit *edit5 = Field(*form, "Edit5");
    edit5->setText("123456");
    int x = 0;
    // Searches from the left for the first pixel whose caret position is 3, so the test does not
    // depend on the font's character widths. The comparison after the loop catches a scan that
    // reached the field's right edge without finding it.
    while (x < edit5->width() && edit5->cursorPositionAt(QPoint(x, 10)) < 3)
        ++x;
    QCOMPARE(edit5->cursorPositionAt(QPoint(x, 10)), 3);

    QTest::mouseClick(edit5, Qt::LeftButton, {}, QPoint(x, 10));

    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    // A click differs from Tab and Enter here: it puts the caret where the mouse was and does not
    // select the whole text.
    QVERIFY(!edit5->hasSelectedText());
    QCOMPARE(edit5->cursorPosition(), 3);
    QCOMPARE(ResultLine(), QStringLiteral("VECTOR = (0.00/1.00/0.00)"));
}

void tst_TForm1::clickReportsBadTextInAnotherField()
{
    QVERIFY(Activate());
    SelectAllAndType(*form, "Edit2", "abc");
    Click(*form, "Edit5");

    QCOMPARE(reports, QStringList{"'abc' is not a valid floating point value"});
    // The focus moves to the clicked field even though the recalculation failed, whereas a failed
    // Enter leaves the focus in place.
    QCOMPARE(FocusName(), QStringLiteral("Edit5"));
    QCOMPARE(ResultLine(), kPrompt);
    QCOMPARE(NoteLine(), QStringLiteral(" "));
    QCOMPARE(Field(*form, "Edit2")->text(), QStringLiteral("abc"));
}

void tst_TForm1::rendering()
{
    QVERIFY(Activate());
    SelectAllAndType(*form, "Edit4", "3");
    Press(*form, "Edit4", Qt::Key_Return);
    const QRect result = Label(*form, "Label10")->geometry();
    const QRect note = Label(*form, "Label11")->geometry();
    QCOMPARE(result.topLeft(), QPoint(8, 112));
    QCOMPARE(note.topLeft(), QPoint(8, 128));

    const QImage image = form->grab().toImage();
    // Equal sizes mean one image pixel per window coordinate, so the label rectangles can be used
    // to index the image directly.
    QCOMPARE(image.size(), form->size());
    int pureRed = 0;
    // Stops at the top of the note line, because rows shared by the two labels show the note
    // line's pixels.
    for (int y = result.top(); y < std::min(result.bottom() + 1, note.top()); ++y)
        for (int x = result.left(); x <= result.right(); ++x) {
            QVERIFY2(IsRed(image.pixel(x, y)), qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            pureRed += image.pixel(x, y) == qRgb(255, 0, 0);
        }
    // The shade check above would accept an empty black label; requiring some fully red pixels
    // proves that text was drawn.
    QVERIFY(pureRed > 20);
    int pureMagenta = 0;
    for (int y = note.top(); y <= note.bottom(); ++y)
        for (int x = note.left(); x <= note.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Magenta blended with black keeps red and blue equal and green at zero, so smoothed
            // edges pass while stray red or white does not.
            QVERIFY2(qGreen(pixel) == 0 && qRed(pixel) == qBlue(pixel),
                     qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            pureMagenta += pixel == qRgb(255, 0, 255);
        }
    QVERIFY(pureMagenta > 20);
    // The window's own background: between the columns, and after the result line.
    QCOMPARE(image.pixel(112, 40), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(result.right() + 3, result.center().y()), qRgb(0, 0, 0));
}

void tst_TForm1::noteLineCoversResultLine()
{
    QVERIFY(Activate());
    SelectAllAndType(*form, "Edit4", "3");
    Press(*form, "Edit4", Qt::Key_Return);
    // A taller result line reaches down into the note line, as it does with fonts whose
    // line is taller than 16 pixels.
    auto *resultLine = static_cast<TLabel *>(Label(*form, "Label10"));
    QFont tall = resultLine->font();
    tall.setPixelSize(32);
    resultLine->setFont(tall);
    resultLine->SetCaption(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWW"));
    const QRect note = Label(*form, "Label11")->geometry();
    // Precondition for the rest: the enlarged label has to reach past the bottom of the note line,
    // or there would be no overlap to examine.
    QVERIFY(resultLine->geometry().bottom() > note.bottom());
    QCOMPARE(resultLine->height(), resultLine->fontMetrics().height());

    const QImage image = form->grab().toImage();
    int redBelowNote = 0;
    for (int x = note.left(); x <= note.right(); ++x) {
        for (int y = note.top(); y <= note.bottom(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            // Red text showing through the note line would have more red than blue. Equal values
            // mean the note line is painted on top, with a background that hides what is beneath.
            QVERIFY2(qRed(pixel) == qBlue(pixel), qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
        }
    }
    // Outside the note line the result line's text shows: the check above saw real overlap.
    for (int x = note.right() + 1; x <= std::min(resultLine->geometry().right(), image.width() - 1); ++x)
        for (int y = note.top(); y <= note.bottom(); ++y)
            redBelowNote += qRed(image.pixel(x, y)) > 0 && qBlue(image.pixel(x, y)) == 0;
    QVERIFY(redBelowNote > 0);
}

void tst_TForm1::dispatchReportsFailures_data()
{
    QTest::addColumn<Steps>("throwing");
    QTest::addColumn<QString>("message");

    // Each row throws a different kind of failure from inside an event. The two error types supply
    // their own text, with the rejected input quoted for a conversion.
    QTest::newRow("conversion") << Steps([](TForm1 &) { throw ConversionError("1..2"); })
                                << "'1..2' is not a valid floating point value";
    QTest::newRow("overflow") << Steps([](TForm1 &) { throw OverflowError(); }) << "Floating point overflow";
    QTest::newRow("empty message") << Steps([](TForm1 &) { throw std::runtime_error(""); }) << "";
    // A thrown int carries no text, so it is reported with an empty message; it must still be
    // caught and reported once.
    QTest::newRow("not an exception class") << Steps([](TForm1 &) { throw 42; }) << "";
}

void tst_TForm1::dispatchReportsFailures()
{
    QFETCH(Steps, throwing);
    QFETCH(QString, message);

    bool ranOn = false;
    // DispatchEvent runs the handler, turns an exception into one report and returns false, so
    // nothing propagates into Qt's event loop. The flag confirms that the rest of the handler was
    // skipped.
    const bool completed = DispatchEvent([&] {
        throwing(*form);
        ranOn = true;
    });
    QVERIFY(!completed);
    QVERIFY(!ranOn);
    QCOMPARE(reports, QStringList{message});
    // A failure leaves no lasting effect: the next event succeeds, returns true and adds no
    // report.
    QVERIFY(DispatchEvent([] {}));
    QCOMPARE(reports.size(), 1);
}

// Supplies main with an application object and runs the class. The moc output is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_TForm1)
#include "tst_tform1.moc"
