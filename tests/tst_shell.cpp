#include "errorreporter.h"
#include "numberrules.h"
#include "shell.h"
#include "tform1.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleVariables
{
public:
    LocaleVariables(const QByteArray &all, const QByteArray &numeric, const QByteArray &lang)
    {
        Set("LC_ALL", all);
        Set("LC_NUMERIC", numeric);
        Set("LANG", lang);
    }
    ~LocaleVariables()
    {
        for (const auto &[name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        RereadDecimalSeparator();
    }

private:
    void Set(const char *name, const QByteArray &value)
    {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    std::vector<std::pair<const char *, QByteArray>> saved_;
};

void AnnounceLocaleChange()
{
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}

QLabel *MessageLabel(QMessageBox &box)
{
    // The one label whose text is the message; the icon is a label without text.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            return label;
    }
    return nullptr;
}

// Calls `inspect` with the box once the box is up and running modally, then presses OK
// on it. Gives up after a few seconds so that a missing box cannot hang the run.
void WhenBoxShows(std::function<void(QMessageBox &)> inspect)
{
    auto *poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, inspect]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            poll->deleteLater();
            inspect(*box);
            QTest::keyClick(box, Qt::Key_Return);
        } else if (++*waited > 500) {
            poll->deleteLater();
            QFAIL("no box showed up");
        }
    });
    poll->start(10);
}

} // namespace

class tst_Shell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fullStop_data();
    void fullStop();

    void errorBox_data();
    void errorBox();
    void errorBoxShowsMarkupAsText_data();
    void errorBoxShowsMarkupAsText();
    void hugeMessageFitsTheScreen_data();
    void hugeMessageFitsTheScreen();
    void fitText_data();
    void fitText();

    void boxIsModalAndGivesBackTheFocus();
    void boxBelongsToTheWindowWhenNoneIsActive();
    void reporterShowsTheBox();

    void separatorFromRegionalSettings_data();
    void separatorFromRegionalSettings();
    void separatorFollowsAnnouncedChange();
    void otherLocaleChangesAreIgnored();

    void windowFollowsAnnouncedChange();
    void closingTheWindowEndsTheProgram();

    void applicationIdentity();
};

void tst_Shell::initTestCase()
{
    SetUpApplication(*qApp);
}

void tst_Shell::fullStop_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("conversion failure") << QByteArray("'a' is not a valid floating point value")
                                        << QByteArray("'a' is not a valid floating point value.");
    QTest::newRow("overflow failure") << QByteArray("Floating point overflow")
                                      << QByteArray("Floating point overflow.");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("ends in full stop") << QByteArray("done.") << QByteArray("done.");
    QTest::newRow("ends in '-' (45)") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("ends in '/' (47)") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("ends in space") << QByteArray("a ") << QByteArray("a ");
    QTest::newRow("ends in digit") << QByteArray("a 1") << QByteArray("a 1.");
    QTest::newRow("ends in apostrophe") << QByteArray("'") << QByteArray("'");
    QTest::newRow("ends in non-ASCII letter") << QByteArray("caf\xc3\xa9") << QByteArray("caf\xc3\xa9.");
    QTest::newRow("ends in DEL") << QByteArray("a\x7f") << QByteArray("a\x7f.");
}

void tst_Shell::fullStop()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);

    QCOMPARE(QByteArray::fromStdString(WithFullStop(message.toStdString())), shown);
}

void tst_Shell::errorBox_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");

    QTest::newRow("conversion failure") << QByteArray("'1,5' is not a valid floating point value")
                                        << QStringLiteral("'1,5' is not a valid floating point value.");
    QTest::newRow("overflow failure") << QByteArray("Floating point overflow")
                                      << QStringLiteral("Floating point overflow.");
    QTest::newRow("empty message") << QByteArray() << QString();
    QTest::newRow("UTF-8 text") << QByteArray("'\xc2\xbd' is not a valid floating point value")
                                << QStringLiteral("'\u00bd' is not a valid floating point value.");
}

void tst_Shell::errorBox()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);

    const std::unique_ptr<QMessageBox> box = CreateErrorBox(message.toStdString());
    QCOMPARE(box->windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    QCOMPARE(box->property("message").toString(), text);
}

void tst_Shell::errorBoxShowsMarkupAsText_data()
{
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("bold") << QByteArray("'<b>1</b>' is not a valid floating point value");
    QTest::newRow("image") << QByteArray("'<img src=\"/nonexistent.png\" width=900>' is not a valid floating point value");
    QTest::newRow("entity") << QByteArray("'&lt;&amp;' is not a valid floating point value");
}

void tst_Shell::errorBoxShowsMarkupAsText()
{
    QFETCH(QByteArray, message);

    const std::unique_ptr<QMessageBox> box = CreateErrorBox(message.toStdString());
    box->show();
    QLabel *label = MessageLabel(*box);
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QString::fromUtf8(message + '.'));

    // Drawn as rich text, the tags would vanish (or the image would take 900 pixels); the
    // box draws its text exactly as a plain-text label of its size does.
    const auto drawnAs = [&](Qt::TextFormat format) {
        QLabel reference;
        reference.setFont(label->font());
        reference.setWordWrap(label->wordWrap());
        reference.setAlignment(label->alignment());
        reference.setContentsMargins(label->contentsMargins());
        reference.setMargin(label->margin());
        reference.setIndent(label->indent());
        reference.setTextFormat(format);
        reference.setText(label->text());
        reference.resize(label->size());
        return reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QVERIFY2(drawnAs(Qt::RichText) != drawnAs(Qt::PlainText),
             "the markup would look the same either way: the case tests nothing");
    QCOMPARE(label->grab().toImage().convertToFormat(QImage::Format_RGB32), drawnAs(Qt::PlainText));
}

void tst_Shell::hugeMessageFitsTheScreen_data()
{
    QTest::addColumn<QString>("field");

    const qsizetype megabyte = 1 << 20;
    QTest::newRow("one long word") << QString(megabyte, u'1');
    QTest::newRow("words") << QStringLiteral("12 345 ").repeated(megabyte / 7);
    QTest::newRow("lines") << QStringLiteral("1\n").repeated(megabyte / 2);
    QTest::newRow("wide characters") << QStringLiteral("\U0001F600\u4E00").repeated(megabyte / 4);
}

void tst_Shell::hugeMessageFitsTheScreen()
{
    QFETCH(QString, field);

    const QString message = QLatin1Char('\'') + field + QStringLiteral("' is not a valid floating point value");
    const std::unique_ptr<QMessageBox> box = CreateErrorBox(message.toStdString());

    QCOMPARE(box->property("message").toString(), message + QLatin1Char('.'));
    QVERIFY2(box->text().size() < 20000, qPrintable(QString::number(box->text().size())));
    QVERIFY(box->text().endsWith(QChar(0x2026)));
    QVERIFY(message.startsWith(box->text().section(u'\n', 0, 0)));

    box->show();
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->width() <= screen.width() && box->height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(box->width()).arg(box->height())
                            .arg(screen.width()).arg(screen.height())));

    // The whole message is one copy away.
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text().size(), message.size() + 1);
    box->accept();
}

void tst_Shell::fitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<bool>("cut");

    QTest::newRow("short text") << QStringLiteral("'x' is not a valid floating point value.") << 10 << false;
    QTest::newRow("empty") << QString() << 10 << false;
    QTest::newRow("long word") << QString(500, u'7') << 3 << true;
    QTest::newRow("long word that fits in lines") << QString(60, u'7') << 20 << false;
    QTest::newRow("words") << QStringLiteral("one two three four five six ").repeated(20) << 4 << true;
    QTest::newRow("line breaks") << QStringLiteral("a\nb\r\nc\n") << 10 << false;
    QTest::newRow("too many lines") << QStringLiteral("a\n").repeated(50) << 5 << true;
    QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600").repeated(300) << 3 << true;
}

void tst_Shell::fitText()
{
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(bool, cut);

    const QFontMetrics metrics(QApplication::font());
    const int maxWidth = 20 * metrics.horizontalAdvance(u'0');
    bool wasCut = !cut;
    const QString fitted = FitText(text, metrics, maxWidth, maxLines, &wasCut);

    QCOMPARE(wasCut, cut);
    const QStringList lines = fitted.split(u'\n');
    QVERIFY(lines.size() <= maxLines);
    for (const QString &line : lines) {
        QVERIFY2(metrics.horizontalAdvance(line) <= maxWidth + 2, qPrintable(line));
        QVERIFY2(!line.endsWith(QChar(0xD83D)), "a character was split in two");
    }
    if (cut)
        QVERIFY(fitted.endsWith(QChar(0x2026)));

    // What is shown is the text itself, in order: only line breaks (and the spaces they
    // replace) and the cut-off end differ.
    const auto content = [](QString text) {
        return text.remove(u'\n').remove(u'\r').remove(u' ');
    };
    QString shown = content(fitted);
    if (cut) {
        shown.chop(1);
        QVERIFY(!shown.isEmpty());
        QVERIFY2(content(text).startsWith(shown), qPrintable(fitted));
        QVERIFY(shown.size() < content(text).size());
    } else {
        QCOMPARE(shown, content(text));
    }
}

void tst_Shell::boxBelongsToTheWindowWhenNoneIsActive()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(nullptr);
    QCOMPARE(QApplication::activeWindow(), nullptr);

    const std::unique_ptr<QMessageBox> box = CreateErrorBox("'x' is not a valid floating point value");
    QCOMPARE(box->parentWidget(), &window);
    QVERIFY(box->isWindow());
}

void tst_Shell::boxIsModalAndGivesBackTheFocus()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit(QStringLiteral("1"), &window);
    auto *second = new QLineEdit(QStringLiteral("2"), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    second->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), second);

    bool inspected = false;
    WhenBoxShows([&](QMessageBox &box) {
        inspected = true;
        QCOMPARE(box.text(), QStringLiteral("'x' is not a valid floating point value."));
        QTRY_COMPARE(QApplication::activeWindow(), &box);
        // Input meant for the window while the box is up never reaches it.
        QTest::keyClick(window.windowHandle(), Qt::Key_5);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, first->geometry().center());
        QCOMPARE(second->text(), QStringLiteral("2"));
        QCOMPARE(first->text(), QStringLiteral("1"));
        QVERIFY(QApplication::focusWidget() != first);
    });
    ShowErrorBox("'x' is not a valid floating point value");

    QVERIFY(inspected);
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_5);
    QCOMPARE(second->text(), QStringLiteral("25"));
}

void tst_Shell::reporterShowsTheBox()
{
    // SetUpApplication made the box the one error reporter.
    QString shown;
    WhenBoxShows([&](QMessageBox &box) { shown = box.text(); });
    ReportError("Floating point overflow");
    QCOMPARE(shown, QStringLiteral("Floating point overflow."));

    shown = QStringLiteral("none");
    WhenBoxShows([&](QMessageBox &box) { shown = box.text(); });
    ReportError("");
    QCOMPARE(shown, QString());
}

void tst_Shell::separatorFromRegionalSettings_data()
{
    QTest::addColumn<QByteArray>("all");
    QTest::addColumn<QByteArray>("numeric");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<char32_t>("separator");

    QTest::newRow("LANG") << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << U',';
    QTest::newRow("LC_NUMERIC over LANG") << QByteArray() << QByteArray("fr_FR.UTF-8")
                                          << QByteArray("en_US.UTF-8") << U',';
    QTest::newRow("LC_ALL over LC_NUMERIC") << QByteArray("en_GB.UTF-8") << QByteArray("de_DE.UTF-8")
                                            << QByteArray("de_DE.UTF-8") << U'.';
    QTest::newRow("C") << QByteArray("C") << QByteArray() << QByteArray() << U'.';
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << U'.';
    QTest::newRow("non-ASCII separator") << QByteArray() << QByteArray() << QByteArray("ar_EG.UTF-8")
                                         << U'\u066B';
}

void tst_Shell::separatorFromRegionalSettings()
{
    QFETCH(QByteArray, all);
    QFETCH(QByteArray, numeric);
    QFETCH(QByteArray, lang);
    QFETCH(char32_t, separator);

    const LocaleVariables variables(all, numeric, lang);
    AnnounceLocaleChange();
    QCOMPARE(DecimalSeparator(), separator);
    QCOMPARE(SystemDecimalSeparator(), separator);
}

void tst_Shell::separatorFollowsAnnouncedChange()
{
    const LocaleVariables variables("en_US.UTF-8", {}, {});
    AnnounceLocaleChange();
    QCOMPARE(DecimalSeparator(), U'.');

    qputenv("LC_ALL", "de_DE.UTF-8");
    QCOMPARE(DecimalSeparator(), U'.');
    AnnounceLocaleChange();
    QCOMPARE(DecimalSeparator(), U',');
    QVERIFY(ReadCoordinate("0,5") == 0.5L);
    QCOMPARE(QByteArray::fromStdString(FormatComponent(0.7071L)), QByteArray("0,71"));

    qputenv("LC_ALL", "en_US.UTF-8");
    AnnounceLocaleChange();
    QCOMPARE(DecimalSeparator(), U'.');
}

void tst_Shell::otherLocaleChangesAreIgnored()
{
    // Qt sends the same event to a widget whose own locale changes; that is no change of
    // the user's settings.
    const LocaleVariables variables("en_US.UTF-8", {}, {});
    AnnounceLocaleChange();
    qputenv("LC_ALL", "de_DE.UTF-8");
    QWidget widget;
    widget.setLocale(QLocale(QLocale::German));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&widget, &change);
    QCOMPARE(DecimalSeparator(), U'.');
}

void tst_Shell::windowFollowsAnnouncedChange()
{
    const LocaleVariables variables("en_US.UTF-8", {}, {});
    AnnounceLocaleChange();

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *resultLine = form.findChild<QLabel *>(QStringLiteral("Label10"));
    auto *noteLine = form.findChild<QLabel *>(QStringLiteral("Label11"));
    QVERIFY(resultLine && noteLine);
    QTRY_COMPARE(resultLine->text(), QStringLiteral("NO VECTOR - SAME POINT"));

    std::vector<std::string> reported;
    const ErrorReporter previous = SetErrorReporter([&](const std::string &message) { reported.push_back(message); });
    auto *toX = form.findChild<QLineEdit *>(QStringLiteral("Edit4"));
    auto *toY = form.findChild<QLineEdit *>(QStringLiteral("Edit5"));
    toX->setText(QStringLiteral("0,5"));
    toY->setText(QStringLiteral("0,5"));
    toY->setFocus();
    QTest::keyClick(toY, Qt::Key_Return);
    QCOMPARE(reported, std::vector<std::string>{"'0,5' is not a valid floating point value"});
    QCOMPARE(resultLine->text(), QStringLiteral("PRESS ENTER"));

    qputenv("LC_ALL", "de_DE.UTF-8");
    AnnounceLocaleChange();
    // Texts already on screen stay as they are.
    QCOMPARE(resultLine->text(), QStringLiteral("PRESS ENTER"));
    QCOMPARE(toX->text(), QStringLiteral("0,5"));

    QTest::keyClick(toY, Qt::Key_Return);
    SetErrorReporter(previous);
    QCOMPARE(reported.size(), size_t(1));
    QCOMPARE(resultLine->text(), QStringLiteral("VECTOR = (0,71/0,71/0,00)"));
    QCOMPARE(noteLine->text(), QStringLiteral("Rounded To 2 Decimal Places"));
}

void tst_Shell::closingTheWindowEndsTheProgram()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *fromX = form.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    auto *resultLine = form.findChild<QLabel *>(QStringLiteral("Label10"));
    QTest::keyClick(fromX, Qt::Key_7);
    QCOMPARE(resultLine->text(), QStringLiteral("PRESS ENTER"));

    // With the prompt showing nothing is asked: the event loop simply ends.
    bool boxShown = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] {
        boxShown = QApplication::activeModalWidget() != nullptr;
        QCoreApplication::exit(1);
    });
    watchdog.start(5000);
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!boxShown);
    QVERIFY(!form.isVisible());
}

void tst_Shell::applicationIdentity()
{
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Orvane"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Orvane"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.orvane.Orvane"));

    // The application icon: the window's picture on a solid purple field.
    const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.pixelColor(0, 0), QColor(0x80, 0x00, 0x80));
    QCOMPARE(icon.pixelColor(31, 31), QColor(0x80, 0x00, 0x80));
    QCOMPARE(icon.pixelColor(15, 12), QColor(0x00, 0x00, 0xFF));
}

QTEST_MAIN(tst_Shell)
#include "tst_shell.moc"
