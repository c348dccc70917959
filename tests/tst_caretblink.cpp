/*
 * Tests how caret blink settings are read from a kdeglobals file and from GNOME's GSettings, how a
 * watcher reports their changes, and how a blinker turns them into Qt's cursor flash time.
 * Expected and actual settings are built as CaretBlink values and compared as text. The flash time
 * is shared by the whole application, so it is set afresh before each test. The change tests take
 * a starting value, attach a signal spy, alter the settings and then wait for the signal. The
 * widget tests count running timers to tell whether a caret still blinks.
 */
#include "caretblink.h"
#include "trycompare.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets the optional serve as a column of a QTest data table, for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<CaretBlink>)

namespace {

// Run by ctest under a private D-Bus session with a private HOME (see CMakeLists.txt); the
// GSettings cases change the settings there through the real dconf service.
bool InPrivateSession()
{
    // Only the variable's presence counts, so an empty value is enough.
    return qEnvironmentVariableIsSet("ORVANE_PRIVATE_SESSION");
}

// gsettings is started with posix_spawn rather than QProcess, whose way of forking user-mode
// emulation refuses.
void Gsettings(std::initializer_list<QByteArray> words)
{
    // Owns the bytes that the argument pointers refer to, so it must outlive the spawn call.
    QList<QByteArray> held{"gsettings"};
    for (const QByteArray &word : words)
        held.append(word);
    // Filled only once the list is complete, since appending to the list could move its elements.
    // The closing null ends the argument vector.
    std::vector<char *> arguments;
    for (QByteArray &word : held)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    // The result is an error number, 0 on success. The child gets this process's environment and
    // so reaches the same D-Bus session and HOME.
    QCOMPARE(posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ), 0);
    int status = 0;
    // Waiting makes the call synchronous: the command has ended before the test goes on.
    QCOMPARE(waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child exited normally, so this check comes first.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

constexpr char kSchema[] = "org.gnome.desktop.interface";

void ResetGnomeCaret()
{
    for (const char *key : {"cursor-blink", "cursor-blink-time", "cursor-blink-timeout"})
        Gsettings({"reset", kSchema, key});
}

void SaveKdeglobals(const QString &folder, const QByteArray &content)
{
    // The content goes to a temporary file that commit() puts in place, so a reader never meets a
    // half-written kdeglobals. A failed write also makes commit() fail.
    QSaveFile file(QDir(folder).filePath(QStringLiteral("kdeglobals")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
}

// A period of 0 with blinking on means that the desktop names no cycle and Qt's own is kept.
CaretBlink Blink(bool blinks, int periodMs, int timeoutMs)
{
    CaretBlink blink;
    blink.blinks = blinks;
    blink.periodMs = periodMs;
    blink.timeoutMs = timeoutMs;
    return blink;
}

QString Describe(const std::optional<CaretBlink> &blink)
{
    // Comparing text lets a failed check print readable values, such as "still, 200 ms, stops
    // after 10000 ms", and keeps a missing answer apart from all settings.
    if (!blink)
        return QStringLiteral("no answer");
    return QStringLiteral("%1, %2 ms, stops after %3 ms")
        .arg(blink->blinks ? QStringLiteral("blinks") : QStringLiteral("still"))
        .arg(blink->periodMs)
        .arg(blink->timeoutMs);
}

// The timers that an object and its children run: a field's blinking caret is one of them.
int Timers(QObject &object)
{
    // The dispatcher lists timers by the object that owns them, so descendants are asked one by
    // one.
    int timers = int(QAbstractEventDispatcher::instance()->registeredTimers(&object).size());
    for (QObject *child : object.findChildren<QObject *>())
        timers += int(QAbstractEventDispatcher::instance()->registeredTimers(child).size());
    return timers;
}

} // namespace

class tst_CaretBlink : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void plasmaBlink_data();
    void plasmaBlink();

    void gnomeChangeWhileRunning_data();
    void gnomeChangeWhileRunning();
    void plasmaChangeWhileRunning();

    void caretStopsAfterTimeout();
    void blinkingOff();
};

void tst_CaretBlink::init()
{
    // Earlier tests leave other flash times behind, such as 0 or 400, and blinkingOff() counts on
    // 1000 at its start.
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
}

void tst_CaretBlink::plasmaBlink_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<CaretBlink>>("expected");

    const std::optional<CaretBlink> none;
    QTest::newRow("no key: Qt's cycle") << QByteArray("[General]\nColorScheme=BreezeDark\n")
                                        << std::optional(Blink(true, 0, 10000));
    QTest::newRow("no file") << QByteArray() << std::optional(Blink(true, 0, 10000));
    QTest::newRow("another cycle") << QByteArray("[KDE]\nCursorBlinkRate=600\n")
                                   << std::optional(Blink(true, 600, 10000));
    // 0 turns blinking off, yet the period is still raised to the lower bound of 200.
    QTest::newRow("never blinks") << QByteArray("[KDE]\nCursorBlinkRate=0\n")
                                  << std::optional(Blink(false, 200, 10000));
    // Rates are held between 200 and 2000 ms: 50 becomes 200, and 5000 in the next row becomes
    // 2000.
    QTest::newRow("too fast") << QByteArray("[KDE]\nCursorBlinkRate=50\n") << std::optional(Blink(true, 200, 10000));
    QTest::newRow("too slow") << QByteArray("[KDE]\nCursorBlinkRate=5000\n") << std::optional(Blink(true, 2000, 10000));
    QTest::newRow("another group's key") << QByteArray("[General]\nCursorBlinkRate=0\n[KDE]\nwidgetStyle=Fusion\n")
                                         << std::optional(Blink(true, 0, 10000));
    QTest::newRow("the last value counts")
        << QByteArray("[KDE]\nCursorBlinkRate=0\nCursorBlinkRate=800\n") << std::optional(Blink(true, 800, 10000));
    // A value or file that can't be parsed gives no answer, unlike a missing key or file, which
    // gives the defaults.
    QTest::newRow("no number") << QByteArray("[KDE]\nCursorBlinkRate=fast\n") << none;
    QTest::newRow("malformed file") << QByteArray("[KDE\nCursorBlinkRate=0\n") << none;
}

void tst_CaretBlink::plasmaBlink()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<CaretBlink>, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!content.isEmpty())
        SaveKdeglobals(folder.path(), content);
    QCOMPARE(Describe(PlasmaCaretBlink(folder.path())), Describe(expected));
}

void tst_CaretBlink::gnomeChangeWhileRunning_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<CaretBlink>("expected");

    // GNOME's defaults: 1200 ms, 10 s.
    QTest::newRow("blinking off") << QByteArray("cursor-blink") << QByteArray("false") << Blink(false, 1200, 10000);
    QTest::newRow("another period") << QByteArray("cursor-blink-time") << QByteArray("400") << Blink(true, 400, 10000);
    // This key counts seconds while CaretBlink holds milliseconds, so 3 becomes 3000.
    QTest::newRow("a timeout") << QByteArray("cursor-blink-timeout") << QByteArray("3") << Blink(true, 1200, 3000);
}

void tst_CaretBlink::gnomeChangeWhileRunning()
{
    if (!InPrivateSession())
        QSKIP("needs the private session bus and HOME that ctest gives it");
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(CaretBlink, expected);

    // Values written for an earlier row persist in dconf, so they are cleared before the watcher
    // exists and could count the reset as a change.
    ResetGnomeCaret();
    QCOMPARE(Describe(GnomeCaretBlink()), Describe(Blink(true, 1200, 10000)));
    QTemporaryDir folder;
    CaretBlinkWatcher watcher(nullptr, folder.path());
    QCOMPARE(Describe(watcher.Current()), Describe(Blink(true, 1200, 10000)));
    QSignalSpy changes(&watcher, &CaretBlinkWatcher::BlinkChanged);

    Gsettings({"set", kSchema, key, value});
    TRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
    QCOMPARE(Describe(changes.takeFirst().at(0).value<CaretBlink>()), Describe(expected));
    QCOMPARE(Describe(watcher.Current()), Describe(expected));
    QCOMPARE(Describe(GnomeCaretBlink()), Describe(expected));

    // Another key of the same schema is no change of the caret's.
    Gsettings({"set", kSchema, "cursor-size", "48"});
    // Had the cursor-size change been signalled, its entry would come first and still carry the
    // row's value, for example 400 instead of 1200.
    Gsettings({"reset", kSchema, key});
    TRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
    QCOMPARE(Describe(changes.takeFirst().at(0).value<CaretBlink>()), Describe(Blink(true, 1200, 10000)));
    Gsettings({"reset", kSchema, "cursor-size"});
    // Gives a stray signal from the last reset time to arrive before the count is checked.
    QTest::qWait(200);
    QCOMPARE(changes.size(), 0);
}

void tst_CaretBlink::plasmaChangeWhileRunning()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // KDE is named only while the watcher is constructed; it must go on following kdeglobals after
    // the variable is put back.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    CaretBlinkWatcher watcher(nullptr, folder.path());
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    QCOMPARE(Describe(watcher.Current()), Describe(Blink(true, 0, 10000)));
    QSignalSpy changes(&watcher, &CaretBlinkWatcher::BlinkChanged);

    // The folder had no kdeglobals until now, so the file's creation must be noticed as well as
    // its later replacement.
    SaveKdeglobals(folder.path(), "[KDE]\nCursorBlinkRate=0\n");
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(Describe(changes.takeFirst().at(0).value<CaretBlink>()), Describe(Blink(false, 200, 10000)));
    SaveKdeglobals(folder.path(), "[KDE]\nCursorBlinkRate=700\n");
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(Describe(changes.takeFirst().at(0).value<CaretBlink>()), Describe(Blink(true, 700, 10000)));
    // Another setting saved: no change of the caret's.
    SaveKdeglobals(folder.path(), "[KDE]\nCursorBlinkRate=700\nSingleClick=false\n");
    QTest::qWait(300);
    QCOMPARE(changes.size(), 0);
}

void tst_CaretBlink::caretStopsAfterTimeout()
{
    QLineEdit field(QStringLiteral("12.5"));
    field.show();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    // A picture without the caret, to compare with the one taken after the timeout.
    const QImage unfocused = [&] {
        field.clearFocus();
        return field.grab().toImage();
    }();
    field.setFocus();
    QVERIFY(field.hasFocus());

    CaretBlinker blinker;
    blinker.Follow(Blink(true, 400, 600));
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 400);
    QCOMPARE(Timers(field), 1);

    // Once the timeout has passed without a key, the field runs no timer and shows its caret.
    TRY_COMPARE_WITH_TIMEOUT(QGuiApplication::styleHints()->cursorFlashTime(), 0, 3000);
    QCOMPARE(Timers(field), 0);
    QCOMPARE(Timers(blinker), 0);
    const QImage still = field.grab().toImage();
    QVERIFY2(still != unfocused, "the caret is not drawn");
    // The pause is longer than one 400 ms cycle, and the picture must be unchanged after it.
    QTest::qWait(500);
    QCOMPARE(field.grab().toImage(), still);

    // A key starts the blinking again, until the next timeout.
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 400);
    QCOMPARE(Timers(field), 1);
    TRY_COMPARE_WITH_TIMEOUT(QGuiApplication::styleHints()->cursorFlashTime(), 0, 3000);

    // So does a click.
    QTest::mouseClick(&field, Qt::LeftButton);
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 400);
    QCOMPARE(Timers(field), 1);
}

void tst_CaretBlink::blinkingOff()
{
    QLineEdit field;
    field.show();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    field.setFocus();

    // Qt's own cycle, kept while the desktop names none.
    CaretBlinker blinker;
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000);
    blinker.Follow(Blink(false, 400, 600));
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    QCOMPARE(Timers(field), 0);
    // Nothing waits to stop a caret that does not blink, and a key does not start it.
    QCOMPARE(Timers(blinker), 0);
    QTest::keyClick(&field, Qt::Key_5);
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    QCOMPARE(Timers(blinker), 0);

    // The previous settings left the flash time at 0, so getting 1000 back requires the blinker to
    // have remembered Qt's own value.
    blinker.Follow(Blink(true, 0, 600));
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000);
    QCOMPARE(Timers(field), 1);
}

QTEST_MAIN(tst_CaretBlink)
#include "tst_caretblink.moc"
