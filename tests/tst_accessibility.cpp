#include "controls.h"
#include "errorreporter.h"
#include "numberrules.h"
#include "tform1.h"
#include "trycompare.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using Steps = std::function<void(TForm1 &)>;
Q_DECLARE_METATYPE(Steps)

namespace {

// The announcements of new results, in order, each as "<text> in <the field that had the
// focus when it was sent>". Other events are left out.
QStringList recorded;

QString AnnouncedText(QAccessibleEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement)
        return static_cast<QAccessibleAnnouncementEvent *>(event)->message();
#else
    QAccessibleInterface *shown = event->accessibleInterface();
    if (event->type() == QAccessible::ObjectShow && shown && shown->role() == QAccessible::Notification) {
        QStringList texts;
        for (int i = 0; i < shown->childCount(); ++i)
            texts << shown->child(i)->text(QAccessible::Name);
        return texts.join(u' ');
    }
#endif
    return {};
}

void Record(QAccessibleEvent *event)
{
    const QString announced = AnnouncedText(event);
    if (announced.isNull())
        return;
    const QWidget *focus = QApplication::focusWidget();
    recorded << announced + QStringLiteral(" in ") + (focus ? focus->objectName() : QString());
}

QLineEdit *Field(const QWidget &form, const char *name)
{
    auto *field = form.findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!field)
        qFatal("no field %s", name);
    return field;
}

QAccessibleInterface *Spoken(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

void Type(TForm1 &form, const char *field, const QString &text)
{
    Field(form, field)->selectAll();
    QTest::keyClicks(Field(form, field), text);
}

void Press(TForm1 &form, const char *field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(Field(form, field), key, modifiers);
}

} // namespace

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
    void copyShortcut_data();
    void copyShortcut();

private:
    bool Activate();

    std::unique_ptr<TForm1> form;
    QStringList reports;
    ErrorReporter previousReporter;
};

void tst_Accessibility::initTestCase()
{
    previousReporter =
        SetErrorReporter([this](const std::string &message) { reports << QString::fromStdString(message); });
    QAccessible::installUpdateHandler(Record);
    // The platform's bridge to the screen reader turns on once it has found the
    // accessibility bus; until then Qt sends no events at all.
    TRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
}

void tst_Accessibility::cleanupTestCase()
{
    QAccessible::installUpdateHandler(nullptr);
    SetErrorReporter(previousReporter);
}

void tst_Accessibility::init()
{
    SetDecimalSeparator(U'.');
    reports.clear();
    form = std::make_unique<TForm1>();
}

void tst_Accessibility::cleanup()
{
    form.reset();
}

bool tst_Accessibility::Activate()
{
    form->show();
    if (!QTest::qWaitForWindowActive(form.get()))
        return false;
    const auto *result = form->findChild<QLabel *>(QStringLiteral("Label10"));
    return QTest::qWaitFor([&] { return result->text() == QStringLiteral("NO VECTOR - SAME POINT"); });
}

void tst_Accessibility::announcements_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString first = QStringLiteral("VECTOR = (0.60/0.80/0.00) in Edit6");
    QTest::newRow("start-up") << Steps([](TForm1 &) {}) << QStringList();
    QTest::newRow("typing") << Steps([](TForm1 &f) {
        Type(f, "Edit4", "3");
        Type(f, "Edit5", "4");
    }) << QStringList{};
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
    QTest::newRow("Enter twice, the same result twice") << Steps([](TForm1 &f) {
        Press(f, "Edit1", Qt::Key_Return);
        QTest::qWait(10);
        Press(f, "Edit2", Qt::Key_Return);
    }) << QStringList{"NO VECTOR - SAME POINT in Edit2", "NO VECTOR - SAME POINT in Edit3"};
    QTest::newRow("Enter on a bad text") << Steps([](TForm1 &f) {
        Type(f, "Edit6", "abc");
        Press(f, "Edit6", Qt::Key_Return);
    }) << QStringList{};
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
    QTest::newRow("paste") << Steps([](TForm1 &f) {
        QGuiApplication::clipboard()->setText(QStringLiteral("7"));
        Press(f, "Edit1", Qt::Key_V, Qt::ControlModifier);
    }) << QStringList{};
}

void tst_Accessibility::announcements()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    QVERIFY(Activate());
    QTest::qWait(20);
    recorded.clear();
    steps(*form);
    QTest::qWait(20);
    QCOMPARE(recorded, expected);
}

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
    QCOMPARE(statusBar->rect(), line->rect());
    QCOMPARE(notification->text(QAccessible::Name), QString());

    const int index = window->indexOfChild(statusBar);
    QVERIFY(index >= 0);
    QCOMPARE(window->child(index), statusBar);
    QCOMPARE(window->indexOfChild(line), -1);
    QCOMPARE(window->childCount(), form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
    const QPoint middle = line->rect().center();
    QCOMPARE(window->childAt(middle.x(), middle.y()), statusBar);
    QCOMPARE(statusBar->childAt(middle.x(), middle.y()), notification);

    // The note line stays where it is.
    QAccessibleInterface *note = Spoken(form->findChild<QLabel *>(QStringLiteral("Label11")));
    QCOMPARE(note->parent(), window);
    QVERIFY(window->indexOfChild(note) >= 0);
}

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

void tst_Accessibility::attributeRuns()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, start);
    QFETCH(int, end);

    QLineEdit *field = Field(*form, "Edit3");
    field->setText(text);
    QAccessibleTextInterface *spoken = Spoken(field)->textInterface();
    QVERIFY(spoken);
    int gotStart = -2;
    int gotEnd = -2;
    QCOMPARE(spoken->attributes(offset, &gotStart, &gotEnd), QString());
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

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
    QCOMPARE(text->textAtOffset(6, QAccessible::WordBoundary, &start, &end), QStringLiteral("abc"));
    QCOMPARE(start, 5);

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
        QCOMPARE(text->offsetAtPoint(QPoint(box.left() + 1, box.center().y())), i);
    }
    QCOMPARE(text->characterRect(8), QRect());

    spoken->editableTextInterface()->replaceText(0, 4, QStringLiteral("3"));
    QCOMPARE(field->text(), QStringLiteral("3 abc"));
}

void tst_Accessibility::copyShortcut_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("copied");

    QTest::newRow("Ctrl+Shift+C: the result line")
        << QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_C) << QStringLiteral("VECTOR = (1.00/0.00/0.00)");
    QTest::newRow("Ctrl+C: the field's selection") << QKeyCombination(Qt::CTRL, Qt::Key_C) << QStringLiteral("2.5");
}

void tst_Accessibility::copyShortcut()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, copied);

    QVERIFY(Activate());
    Type(*form, "Edit4", "2.5");
    Press(*form, "Edit4", Qt::Key_Return);
    QLineEdit *field = Field(*form, "Edit4");
    field->setFocus();
    field->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keyClick(field, keys.key(), keys.keyboardModifiers());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(field->text(), QStringLiteral("2.5"));
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(TForm1::CopyResultShortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
