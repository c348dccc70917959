// GLib's headers first: GIO's use `signals` as a name, which Qt's headers define.
#include <glib.h>

#include "localevariables.h"
#include "regionalsettings.h"
#include "trycompare.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Run by ctest under a private D-Bus session with a private HOME (see CMakeLists.txt); the
// GSettings cases change the region there through the real dconf service.
bool InPrivateSession()
{
    return qEnvironmentVariableIsSet("ORVANE_PRIVATE_SESSION");
}

// Saved as KDE saves: written beside the old file, then renamed over it.
void SavePlasmaFile(const QString &folder, const QByteArray &content)
{
    QSaveFile file(QDir(folder).filePath(QStringLiteral("plasma-localerc")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
}

// gsettings is started with posix_spawn rather than QProcess, whose way of forking user-mode
// emulation (the arm64 build's test run) refuses.
void SetRegion(const QString &region)
{
    const QByteArray value = region.toUtf8();
    char program[] = "gsettings", set[] = "set", schema[] = "org.gnome.system.locale", key[] = "region";
    char *const arguments[] = {program, set, schema, key, const_cast<char *>(value.constData()), nullptr};
    pid_t child = 0;
    QCOMPARE(posix_spawnp(&child, program, nullptr, nullptr, arguments, environ), 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QString Describe(const std::optional<QString> &answer)
{
    return answer ? QLatin1Char('"') + *answer + QLatin1Char('"') : QStringLiteral("no answer");
}

} // namespace

class tst_RegionalSettings : public QObject
{
    Q_OBJECT

private slots:
    void separator_data();
    void separator();

    void plasmaFormat_data();
    void plasmaFormat();
    void plasmaFileWithoutAccess();
    void watcherFollowsPlasmaFile();
    void watcherFollowsPlasmaFileThatWasThere();
    void watcherSeesChangeWhileReading();
    void glibLoopLeavesRoomForQt();

    void gnomeSource();
};

void tst_RegionalSettings::separator_data()
{
    QTest::addColumn<QByteArray>("all");
    QTest::addColumn<QByteArray>("numeric");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<std::optional<QString>>("format");
    QTest::addColumn<char32_t>("separator");

    const QByteArray german("de_DE.UTF-8");
    const QByteArray english("en_US.UTF-8");
    const std::optional<QString> noChange;
    const auto format = [](const char *name) { return std::optional<QString>(QString::fromLatin1(name)); };

    // Before any change of the desktop's format: the environment's numeric category.
    QTest::newRow("LANG") << QByteArray() << QByteArray() << german << noChange << U',';
    QTest::newRow("LC_NUMERIC over LANG") << QByteArray() << QByteArray("fr_FR.UTF-8") << english << noChange << U',';
    QTest::newRow("LC_ALL over LC_NUMERIC") << QByteArray("en_GB.UTF-8") << german << german << noChange << U'.';
    QTest::newRow("C") << QByteArray("C") << QByteArray() << QByteArray() << noChange << U'.';
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << noChange << U'.';
    QTest::newRow("non-ASCII separator") << QByteArray() << QByteArray() << QByteArray("ar_EG.UTF-8") << noChange
                                         << U'\u066B';

    // After one: the desktop changed last decides, unless LC_ALL is set.
    QTest::newRow("format over LANG") << QByteArray() << QByteArray() << english << format("de_DE.UTF-8") << U',';
    QTest::newRow("format over LANG, back") << QByteArray() << QByteArray() << german << format("en_US.UTF-8") << U'.';
    QTest::newRow("format over LC_NUMERIC") << QByteArray() << german << german << format("en_US.UTF-8") << U'.';
    QTest::newRow("empty format is the language") << QByteArray() << QByteArray() << german << format("") << U',';
    QTest::newRow("empty format is LANG, not LC_NUMERIC") << QByteArray() << german << english << format("") << U'.';
    QTest::newRow("LC_ALL over format") << english << QByteArray() << QByteArray() << format("de_DE.UTF-8") << U'.';
    QTest::newRow("LC_ALL over empty format") << german << QByteArray() << english << format("") << U',';
    QTest::newRow("nothing at all") << QByteArray() << QByteArray() << QByteArray() << format("") << U'.';
    QTest::newRow("non-ASCII separator in the format")
        << QByteArray() << QByteArray() << english << format("ar_EG.UTF-8") << U'\u066B';
}

void tst_RegionalSettings::separator()
{
    QFETCH(QByteArray, all);
    QFETCH(QByteArray, numeric);
    QFETCH(QByteArray, lang);
    QFETCH(std::optional<QString>, format);
    QFETCH(char32_t, separator);

    const LocaleVariables variables(all, numeric, lang);
    QCOMPARE(RegionalDecimalSeparator(format), separator);
}

void tst_RegionalSettings::plasmaFormat_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> german = QStringLiteral("de_DE.UTF-8");
    const std::optional<QString> english = QStringLiteral("en_US.UTF-8");
    const std::optional<QString> language = QString();
    const std::optional<QString> none;

    QTest::newRow("LANG") << QByteArray("[Formats]\nLANG=de_DE.UTF-8\n") << german;
    QTest::newRow("LC_NUMERIC over LANG, after it")
        << QByteArray("[Formats]\nLANG=de_DE.UTF-8\nLC_NUMERIC=en_US.UTF-8\n") << english;
    QTest::newRow("LC_NUMERIC over LANG, before it")
        << QByteArray("[Formats]\nLC_NUMERIC=en_US.UTF-8\nLANG=de_DE.UTF-8\n") << english;
    QTest::newRow("LC_NUMERIC only") << QByteArray("[Formats]\nLC_NUMERIC=de_DE.UTF-8\n") << german;
    QTest::newRow("empty LC_NUMERIC is no LC_NUMERIC")
        << QByteArray("[Formats]\nLC_NUMERIC=\nLANG=de_DE.UTF-8\n") << german;
    QTest::newRow("as the settings write it")
        << QByteArray("[Formats]\nLANG=en_US.UTF-8\nLC_MONETARY=en_GB.UTF-8\nLC_NUMERIC=de_DE.UTF-8\n"
                      "useDetailed=true\n\n[Translations]\nLANGUAGE=en_US\n")
        << german;
    QTest::newRow("the last value counts") << QByteArray("[Formats]\nLANG=en_US.UTF-8\nLANG=de_DE.UTF-8\n") << german;
    QTest::newRow("group given twice") << QByteArray(
        "[Formats]\nLANG=en_US.UTF-8\n[Translations]\nLANG=fr_FR.UTF-8\n[Formats]\nLANG=de_DE.UTF-8\n")
                                       << german;
    QTest::newRow("blanks, comments, CRLF")
        << QByteArray("# settings\r\n\r\n  [Formats]  \r\n  LANG =  de_DE.UTF-8 \r\n") << german;
    QTest::newRow("C locale") << QByteArray("[Formats]\nLANG=C\n") << std::optional<QString>(QStringLiteral("C"));

    QTest::newRow("missing group") << QByteArray("[Translations]\nLANGUAGE=de\nLANG=de_DE.UTF-8\n") << language;
    QTest::newRow("keys before any group") << QByteArray("LANG=de_DE.UTF-8\n[Formats]\n") << language;
    QTest::newRow("group without the keys") << QByteArray("[Formats]\nuseDetailed=false\n") << language;
    QTest::newRow("empty file") << QByteArray("") << language;

    QTest::newRow("group not closed") << QByteArray("[Formats\nLANG=de_DE.UTF-8\n") << none;
    QTest::newRow("line without '='") << QByteArray("[Formats]\nLANG de_DE.UTF-8\n") << none;
    QTest::newRow("line without a key") << QByteArray("[Formats]\n=de_DE.UTF-8\n") << none;
    QTest::newRow("not UTF-8") << QByteArray("[Formats]\nLANG=de_DE\xff\xfe\n") << none;
    QTest::newRow("no locale name") << QByteArray("[Formats]\nLANG=garbage\n") << none;
    QTest::newRow("no locale name in LC_NUMERIC")
        << QByteArray("[Formats]\nLANG=de_DE.UTF-8\nLC_NUMERIC=xx_YY\n") << none;
}

void tst_RegionalSettings::plasmaFormat()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QString>, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SavePlasmaFile(folder.path(), content);
    QCOMPARE(Describe(PlasmaRegionalFormat(folder.path())), Describe(expected));
}

void tst_RegionalSettings::plasmaFileWithoutAccess()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QCOMPARE(Describe(PlasmaRegionalFormat(folder.path())), Describe(QString()));
    // A folder of that name cannot be read as a file (permissions would not stop root).
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("plasma-localerc")));
    QCOMPARE(Describe(PlasmaRegionalFormat(folder.path())), Describe(std::nullopt));
}

void tst_RegionalSettings::watcherFollowsPlasmaFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    RegionalFormatWatcher watcher(nullptr, folder.path());
    QSignalSpy changes(&watcher, &RegionalFormatWatcher::FormatChanged);

    // No file at the start: the folder tells when one appears.
    SavePlasmaFile(folder.path(), "[Formats]\nLANG=de_DE.UTF-8\n");
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("de_DE.UTF-8"));

    SavePlasmaFile(folder.path(), "[Formats]\nLANG=de_DE.UTF-8\nLC_NUMERIC=en_US.UTF-8\n");
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("en_US.UTF-8"));

    // Written in place, which only the watch on the replaced file itself can see.
    {
        QFile file(QDir(folder.path()).filePath(QStringLiteral("plasma-localerc")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Formats]\nLANG=fr_FR.UTF-8\n");
    }
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("fr_FR.UTF-8"));

    // Neither a malformed file nor another program's file in the folder is a change; the
    // next real change still arrives, and alone.
    SavePlasmaFile(folder.path(), "[Formats\nLANG=en_US.UTF-8\n");
    {
        QSaveFile other(QDir(folder.path()).filePath(QStringLiteral("otherrc")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[General]\n");
        QVERIFY(other.commit());
    }
    SavePlasmaFile(folder.path(), "[Translations]\nLANGUAGE=de\n");
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.takeFirst().at(0).toString(), QString());
    QTest::qWait(200);
    QCOMPARE(changes.size(), 0);
}

void tst_RegionalSettings::watcherFollowsPlasmaFileThatWasThere()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SavePlasmaFile(folder.path(), "[Formats]\nLANG=de_DE.UTF-8\n");
    RegionalFormatWatcher watcher(nullptr, folder.path());
    QSignalSpy changes(&watcher, &RegionalFormatWatcher::FormatChanged);

    // Written in place, which the folder does not tell: the file itself is watched from the
    // start.
    {
        QFile file(QDir(folder.path()).filePath(QStringLiteral("plasma-localerc")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Formats]\nLANG=ar_EG.UTF-8\n");
    }
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("ar_EG.UTF-8"));
}

void tst_RegionalSettings::watcherSeesChangeWhileReading()
{
    // The file is replaced while the watcher reads it at creation: what it read is out of
    // date at once, and the change must still arrive. A named pipe stands in for the file,
    // so that the replacement falls inside the reading for certain: the reading waits for
    // the writer below, which replaces the file before it writes the old content.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath(QStringLiteral("plasma-localerc")));
    const QByteArray replacement = path + ".new";
    {
        QFile file(QString::fromLocal8Bit(replacement));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Formats]\nLANG=fr_FR.UTF-8\n");
    }
    QCOMPARE(mkfifo(path.constData(), 0600), 0);

    bool replaced = false;
    std::thread writer([&] {
        // Waits, ten seconds at most, for the watcher to open the pipe for reading.
        int pipe = -1;
        for (int attempt = 0; attempt < 1000 && pipe < 0; ++attempt) {
            pipe = open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (pipe < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pipe < 0)
            return;
        replaced = rename(replacement.constData(), path.constData()) == 0;
        const char old[] = "[Formats]\nLANG=de_DE.UTF-8\n";
        const bool written = write(pipe, old, sizeof old - 1) == ssize_t(sizeof old - 1);
        close(pipe);
        replaced = replaced && written;
    });
    RegionalFormatWatcher watcher(nullptr, folder.path());
    writer.join();
    QVERIFY(replaced);
    QSignalSpy changes(&watcher, &RegionalFormatWatcher::FormatChanged);
    TRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("fr_FR.UTF-8"));
    QTest::qWait(200);
    QCOMPARE(changes.size(), 0);
}

void tst_RegionalSettings::glibLoopLeavesRoomForQt()
{
    if (!InPrivateSession())
        QSKIP("needs the private session bus and HOME that ctest gives it");
    // Qt's private class of the loop that runs GLib's (Qt 6.4 and 6.8).
    if (QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        QSKIP("Qt's loop runs GLib's here; the watcher does not");
    if (!GnomeRegionalFormat())
        QSKIP("without GSettings the watcher has no GLib loop to run");

    // A GLib idle source that is always ready. Each call notes whether Qt's loop has turned
    // since the last one; ten thousand calls in one turn count as Qt's loop kept waiting,
    // and end the source, so that the test ends too.
    struct Starving
    {
        int qtTurns = 0;
        int seenTurn = -1;
        int callsThisTurn = 0;
        int turnsWithCalls = 0;
        bool starved = false;
    } state;
    QTimer qtTurn;
    connect(&qtTurn, &QTimer::timeout, [&state] { ++state.qtTurns; });
    qtTurn.start(0);
    const guint source = g_idle_add(
        [](gpointer data) -> gboolean {
            auto *s = static_cast<Starving *>(data);
            if (s->qtTurns != s->seenTurn) {
                s->seenTurn = s->qtTurns;
                s->callsThisTurn = 0;
                ++s->turnsWithCalls;
            }
            if (++s->callsThisTurn > 10000) {
                s->starved = true;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &state);

    {
        QTemporaryDir folder;
        RegionalFormatWatcher watcher(nullptr, folder.path());
        TRY_VERIFY_WITH_TIMEOUT(state.turnsWithCalls >= 2 || state.starved, 10000);
    }
    if (!state.starved)
        g_source_remove(source);
    QVERIFY2(!state.starved, "one run of GLib's loop kept Qt's waiting");
}

void tst_RegionalSettings::gnomeSource()
{
    if (!InPrivateSession())
        QSKIP("needs the private session bus and HOME that ctest gives it");

    // Without the schema there is no answer; without a session bus dconf's file is still
    // read (and holds nothing here). Either way nothing is said, and the watcher still
    // follows the other desktop.
    const bool noSchema = qEnvironmentVariableIsSet("ORVANE_NO_GNOME_SCHEMA");
    if (noSchema || qEnvironmentVariableIsSet("ORVANE_NO_SESSION_BUS")) {
        QCOMPARE(Describe(GnomeRegionalFormat()), Describe(noSchema ? std::nullopt : std::optional(QString())));
        QTemporaryDir folder;
        RegionalFormatWatcher watcher(nullptr, folder.path());
        QSignalSpy changes(&watcher, &RegionalFormatWatcher::FormatChanged);
        SavePlasmaFile(folder.path(), "[Formats]\nLANG=de_DE.UTF-8\n");
        TRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("de_DE.UTF-8"));
        return;
    }

    SetRegion(QString());
    QCOMPARE(Describe(GnomeRegionalFormat()), Describe(QString()));

    QTemporaryDir folder;
    RegionalFormatWatcher watcher(nullptr, folder.path());
    QSignalSpy changes(&watcher, &RegionalFormatWatcher::FormatChanged);

    SetRegion(QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(Describe(GnomeRegionalFormat()), Describe(QStringLiteral("de_DE.UTF-8")));
    TRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("de_DE.UTF-8"));

    // A name that is no locale is no answer; the next real change still arrives, alone.
    SetRegion(QStringLiteral("garbage"));
    QCOMPARE(Describe(GnomeRegionalFormat()), Describe(std::nullopt));
    SetRegion(QStringLiteral("en_US.UTF-8"));
    TRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
    QCOMPARE(changes.takeFirst().at(0).toString(), QStringLiteral("en_US.UTF-8"));

    SetRegion(QString());
    TRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 10000);
    QCOMPARE(changes.takeFirst().at(0).toString(), QString());
}

QTEST_GUILESS_MAIN(tst_RegionalSettings)
#include "tst_regionalsettings.moc"
