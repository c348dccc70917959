#include "boxtext.h"
#include "errorbox.h"
#include "errorreporter.h"
#include "localevariables.h"
#include "numberrules.h"
#include "regionalsettings.h"
#include "shell.h"
#include "tform1.h"
#include "trycompare.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

QLabel *MessageLabel(ErrorBox &box)
{
    return box.findChild<QLabel *>(QStringLiteral("Message"));
}

QDialogButtonBox *Buttons(ErrorBox &box)
{
    return box.findChild<QDialogButtonBox *>(QStringLiteral("Buttons"));
}

// How many embeddings, overrides and isolates are open at `position` of a line, matched as
// the bidirectional algorithm matches them: a closing isolate mark closes the last open
// isolate and all that was opened inside it, a closing embedding mark the last embedding
// opened since the last isolate, and a closing mark with nothing to close counts for
// nothing.
qsizetype OpenDirectionControls(QStringView line, qsizetype position)
{
    QList<bool> open; // true: an isolate
    for (qsizetype i = 0; i < position; ++i) {
        switch (line[i].unicode()) {
        case 0x202A:
        case 0x202B:
        case 0x202D:
        case 0x202E:
            open.append(false);
            break;
        case 0x2066:
        case 0x2067:
        case 0x2068:
            open.append(true);
            break;
        case 0x202C:
            if (!open.isEmpty() && !open.back())
                open.removeLast();
            break;
        case 0x2069:
            if (open.contains(true)) {
                while (!open.takeLast()) {
                }
            }
            break;
        default:
            break;
        }
    }
    return open.size();
}

// The box's text as it reads on screen (its label's accessible text).
QString Shown(ErrorBox &box)
{
    QLabel *label = MessageLabel(box);
    return label ? label->accessibleName() : QStringLiteral("(no label)");
}

// Calls `inspect` with the box once the box is up, running modally and holding the keyboard's
// focus, as a user sees it before pressing anything; then presses `key` where the focus is.
// The window system may activate the box well after it is shown (under emulation, say), so
// the focus is waited for too. Gives up after a few seconds so that a missing box cannot hang
// the run.
void WhenBoxShows(std::function<void(ErrorBox &)> inspect, Qt::Key key = Qt::Key_Return)
{
    auto *poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, inspect, key]() {
        auto *box = qobject_cast<ErrorBox *>(QApplication::activeModalWidget());
        const QWidget *focused = QApplication::focusWidget();
        if (box && box->isVisible() && focused && (focused == box || box->isAncestorOf(focused))) {
            poll->deleteLater();
            inspect(*box);
            QWidget *target = QApplication::focusWidget();
            QTest::keyClick(target ? target : box, key);
        } else if (++*waited > 500) {
            poll->deleteLater();
            QFAIL("no box showed up holding the keyboard's focus");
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
    void fontsOfTheRun();

    void errorBox_data();
    void errorBox();
    void errorBoxShowsMarkupAsText_data();
    void errorBoxShowsMarkupAsText();
    void boxReadsRight_data();
    void boxReadsRight();
    void copyInTheBoxGivesTheWholeMessage();

    void boxClosesWithItsKeys_data();
    void boxClosesWithItsKeys();
    void boxIsModalAndGivesBackTheFocus();
    void boxBelongsToTheWindowWhenNoneIsActive();
    void reporterShowsTheBox();

    void followerWatchesEveryEventOnlyUntilTheFirstDrawing();

    void windowFollowsDesktopChange();
    void closingTheWindowEndsTheProgram();

    void applicationIdentity();

private:
    // The user's configuration folder for the run, where the desktop's format is changed.
    QTemporaryDir configFolder_;
};

void tst_Shell::initTestCase()
{
    QVERIFY(configFolder_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder_.path()));
    SetUpApplication(*qApp);
}

void tst_Shell::fontsOfTheRun()
{
    CheckFontsOfTheRun();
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

    const std::unique_ptr<ErrorBox> box = CreateErrorBox(message.toStdString());
    QCOMPARE(box->windowTitle(), QStringLiteral("Orvane"));
    QLabel *label = MessageLabel(*box);
    QVERIFY(label);
    QCOMPARE(Shown(*box), text);
    QCOMPARE(WithoutBlanks(label->text()), WithoutBlanks(text));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->Message(), text);

    // The style's stop icon at the size of a message box's icon.
    auto *icon = box->findChild<QLabel *>(QStringLiteral("Icon"));
    QVERIFY(icon);
    const int iconSize = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
    const QPixmap stop = box->style()
                             ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, box.get())
                             .pixmap(QSize(iconSize, iconSize), box->devicePixelRatio());
    QCOMPARE(icon->pixmap().toImage(), stop.toImage());

    QDialogButtonBox *buttons = Buttons(*box);
    QVERIFY(buttons);
    QCOMPARE(buttons->buttons().size(), 1);
    QCOMPARE(buttons->standardButton(buttons->buttons().front()), QDialogButtonBox::Ok);

    // A screen reader meets an alert named after the program, not a dialog to explore.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::AlertMessage);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Orvane"));
}

void tst_Shell::errorBoxShowsMarkupAsText_data()
{
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("bold") << QByteArray("'<b>1</b>' is not a valid floating point value");
    QTest::newRow("image") << QByteArray(
        "'<img src=\"/nonexistent.png\" width=900>' is not a valid floating point value");
    QTest::newRow("entity") << QByteArray("'&lt;&amp;' is not a valid floating point value");
}

void tst_Shell::errorBoxShowsMarkupAsText()
{
    QFETCH(QByteArray, message);

    const std::unique_ptr<ErrorBox> box = CreateErrorBox(message.toStdString());
    box->show();
    QLabel *label = MessageLabel(*box);
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->accessibleName(), QString::fromUtf8(message + '.'));
    QCOMPARE(WithoutBlanks(label->text()), WithoutBlanks(QString::fromUtf8(message + '.')));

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

void tst_Shell::boxReadsRight_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("rightToLeft");
    // Where the quoted text's digits stand beside its letters, "left" or "right", where a
    // row says.
    QTest::addColumn<QString>("digits");

    // A long number with a stray letter: a run without spaces.
    const auto number = [](qsizetype length) { return QString(length - 1, u'7').append(u'x'); };
    const qsizetype megabyte = 1 << 20;
    QTest::newRow("10 characters") << number(10) << false << QString();
    QTest::newRow("100 characters") << number(100) << false << QString();
    QTest::newRow("300 characters") << number(300) << false << QString();
    QTest::newRow("1,000 characters") << number(1000) << false << QString();
    QTest::newRow("1,000 spaces") << QString(1000, u' ') << false << QString();
    QTest::newRow("1 MB without spaces") << number(megabyte) << false << QString();
    QTest::newRow("1 MB with spaces") << QStringLiteral("12 345 ").repeated(megabyte / 7) << false << QString();
    // The quotation ends at the last apostrophe, so that its middle can be left out.
    QTest::newRow("apostrophe, then 1 MB") << QStringLiteral("x'") + number(megabyte) << false << QString();
    QTest::newRow("1 MB of lines") << QStringLiteral("1\n").repeated(megabyte / 2) << false << QString();
    QTest::newRow("1 MB of wide characters")
        << QStringLiteral("\U0001F600\u4E00").repeated(megabyte / 4) << false << QString();
    QTest::newRow("Hebrew") << QStringLiteral("12 \u05E9\u05DC\u05D5\u05DD") << true << QStringLiteral("right");
    QTest::newRow("Arabic") << QStringLiteral("\u0661\u066B\u0665 \u0639\u062F\u062F") << true << QString();
    QTest::newRow("1 MB of Arabic") << QStringLiteral("\u0639\u062F\u062F ").repeated(megabyte / 4) << true
                                    << QString();
    QTest::newRow("mixed directions") << QStringLiteral("abc \u05D0\u05D1\u05D2 12 def \u0645\u0631\u062D\u0628\u0627")
                                      << true << QString();
    QTest::newRow("right-to-left override") << QStringLiteral("1\u202E23") << true << QString();
    QTest::newRow("emoji") << QStringLiteral("1\U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(200)
                           << false << QString();
    QTest::newRow("combining marks") << QStringLiteral("e\u0301\u0301").repeated(400) << false << QString();
    QTest::newRow("markup") << QStringLiteral("<b>1</b><img src=\"/nonexistent.png\" width=900>&amp;") << false
                            << QString();
    QTest::newRow("tab") << QStringLiteral("\t1") << false << QString();
    QTest::newRow("control characters") << QStringLiteral("\x01\x08\x1b\x7f\u00a0\ufeff1") << false << QString();
    QTest::newRow("newline") << QStringLiteral("1\n2") << false << QString();
    QTest::newRow("empty") << QString() << false << QString();

    // A direction control the field leaves open, which the box's own isolation must not
    // close: embeddings (U+202A, U+202B), overrides (U+202D, U+202E) and isolates (U+2066
    // to U+2068), at the start, in the middle and at the end of the text.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    for (const char16_t control : {u'\u202A', u'\u202B', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068'}) {
        const QString mark(QChar{control});
        const QByteArray name = "open U+" + QByteArray::number(control, 16).toUpper();
        QTest::newRow(name + " at the start") << mark + QStringLiteral("12 ") + hebrew << true << QString();
        QTest::newRow(name + " in the middle") << QStringLiteral("12 ") + mark + hebrew << true << QString();
        QTest::newRow(name + " at the end") << QStringLiteral("12 ") + hebrew + mark << true << QStringLiteral("right");
    }
    QTest::newRow("closing isolate without an opening one")
        << hebrew + QStringLiteral("\u2069 12") << true << QStringLiteral("left");
}

void tst_Shell::boxReadsRight()
{
    QFETCH(QString, field);
    QFETCH(bool, rightToLeft);
    QFETCH(QString, digits);

    const QString message = QLatin1Char('\'') + field + QStringLiteral("' is not a valid floating point value");
    const QString whole = message + QLatin1Char('.');
    const std::unique_ptr<ErrorBox> box = CreateErrorBox(message.toStdString());
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QLabel *label = MessageLabel(*box);
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);

    // Every line fits the label, and the label holds every line.
    const QFontMetrics metrics(label->font());
    const QStringList lines = label->text().split(u'\n');
    for (const QString &line : lines) {
        QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 pixels in %2: %3")
                                .arg(metrics.horizontalAdvance(line))
                                .arg(label->contentsRect().width())
                                .arg(line.left(100))));
    }
    // Measured as the label draws them, with the fonts that draw each character.
    const int drawnHeight =
        metrics.boundingRect(label->contentsRect(), int(label->alignment()), label->text()).height();
    QVERIFY2(label->contentsRect().height() >= drawnHeight,
             qPrintable(QStringLiteral("%1 lines of %2 pixels in %3 pixels")
                            .arg(lines.size())
                            .arg(drawnHeight)
                            .arg(label->contentsRect().height())));

    // The box fits the screen's available area.
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(screen.contains(box->frameGeometry()), qPrintable(QStringLiteral("%1x%2+%3+%4 on %5x%6")
                                                                   .arg(box->frameGeometry().width())
                                                                   .arg(box->frameGeometry().height())
                                                                   .arg(box->frameGeometry().x())
                                                                   .arg(box->frameGeometry().y())
                                                                   .arg(screen.width())
                                                                   .arg(screen.height())));

    // What is drawn reads as the accessible text; that is the message, or its quoted text
    // with the middle left out and both ends and the whole sentence kept.
    const QString visible = label->accessibleName();
    QCOMPARE(WithoutBlanks(Read(label->text())), WithoutBlanks(Read(visible)));
    // Whatever direction controls the field leaves open are closed on the line that opens
    // them: the sentence around the quoted text stands outside all of them.
    for (const QString &line : lines)
        QVERIFY2(OpenDirectionControls(line, line.size()) == 0, qPrintable(line.left(100)));
    QVERIFY2(visible.endsWith(kSentence), qPrintable(visible.right(100)));
    QVERIFY2(Read(label->text()).endsWith(kSentence), qPrintable(label->text().right(100)));
    if (visible != whole) {
        const qsizetype ellipsis = visible.lastIndexOf(QChar(0x2026), visible.size() - kSentence.size());
        QVERIFY2(ellipsis > 1, qPrintable(visible.left(100)));
        const QString head = visible.mid(1, ellipsis - 1);
        const QString tail = visible.mid(ellipsis + 1, visible.size() - kSentence.size() - ellipsis - 1);
        QVERIFY(!head.isEmpty() && !tail.isEmpty());
        QVERIFY(field.startsWith(head));
        QVERIFY(field.endsWith(tail));
        QVERIFY(head.size() + tail.size() < field.size());
        QVERIFY(!head.back().isHighSurrogate() && !tail.front().isLowSurrogate());
    }

    // The whole message is one copy away.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), whole);

    if (rightToLeft) {
        // Laid out as the label lays out its text, a document of plain text with a block
        // for each line, the sentence runs left to right: the opening quote at the left
        // end, then the closing quote, the words and the full stop in order. Inside, a run
        // of right-to-left letters keeps its own direction: its first letter is drawn
        // right of its last.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setPlainText(label->text());
        document.documentLayout()->documentSize();
        QCOMPARE(document.blockCount(), lines.size());
        const auto positions = [&](qsizetype lineIndex) {
            const QTextBlock block = document.findBlockByNumber(int(lineIndex));
            return [block](qsizetype position) { return block.layout()->lineAt(0).cursorToX(int(position)); };
        };
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            QCOMPARE(block.textDirection(), Qt::LeftToRight);
        if (!digits.isEmpty()) {
            const QString &first = lines.front();
            const QTextLayout *layout = document.firstBlock().layout();
            const auto centre = [&](qsizetype position) {
                const QList<QGlyphRun> runs = layout->glyphRuns(int(position), 1);
                return runs.isEmpty() ? qreal(-1) : runs.front().boundingRect().center().x();
            };
            const qreal digit = centre(first.indexOf(u'1'));
            const qreal letter = centre(first.indexOf(QChar(0x05E9)));
            QVERIFY2(digit >= 0 && letter >= 0, qPrintable(first));
            QCOMPARE(digit > letter ? QStringLiteral("right") : QStringLiteral("left"), digits);
        }
        // A label that draws its text itself takes the direction of its whole text.
        QVERIFY(!label->text().isRightToLeft());
        const QString first = lines.front();
        const qsizetype opening = first.indexOf(u'\'');
        QVERIFY(opening >= 0);
        QVERIFY(Read(first.left(opening)).isEmpty());
        QCOMPARE(positions(0)(opening), 0.0);

        const QString last = lines.back();
        const auto x = positions(lines.size() - 1);
        QStringList words = QStringLiteral("' is not a valid floating point value .").split(u' ');
        qsizetype from = last.lastIndexOf(u'\'');
        if (from < 0)
            from = 0;
        qreal previous = -1;
        for (const QString &word : words) {
            const qsizetype at = last.indexOf(word, from);
            if (at < 0)
                continue;
            QVERIFY2(x(at) > previous, qPrintable(QStringLiteral("'%1' out of order in %2").arg(word, last)));
            previous = x(at);
            from = at + word.size();
        }
        QVERIFY(previous > 0);

        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString &line = lines[index];
            qsizetype begin = 0;
            while (begin < line.size() && line[begin].direction() != QChar::DirR
                   && line[begin].direction() != QChar::DirAL)
                ++begin;
            qsizetype end = begin;
            while (end < line.size() && (line[end].direction() == QChar::DirR || line[end].direction() == QChar::DirAL))
                ++end;
            // The cursor between two runs stands where the left-to-right run puts it, so
            // the first letter is measured from its second.
            if (end - begin >= 3 && !line.contains(QChar(0x202E)) && !line.contains(QChar(0x202D))) {
                const auto lineX = positions(index);
                QVERIFY2(lineX(begin + 1) > lineX(end - 1), qPrintable(line));
            }
        }
    }
}

void tst_Shell::copyInTheBoxGivesTheWholeMessage()
{
    // Wherever the keys go in the box, a copy is the message, not the text as shown.
    const QString message =
        QLatin1Char('\'') + QString(5000, u'5') + QStringLiteral("' is not a valid floating point value");
    const std::unique_ptr<ErrorBox> box = CreateErrorBox(message.toStdString());
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QLabel *label = MessageLabel(*box);
    QVERIFY(label);
    QVERIFY(label->text() != message + QLatin1Char('.'));
    for (QWidget *target : {static_cast<QWidget *>(label), static_cast<QWidget *>(Buttons(*box)->buttons().front()),
                            static_cast<QWidget *>(box.get())}) {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), message + QLatin1Char('.'));
    }
}

void tst_Shell::boxBelongsToTheWindowWhenNoneIsActive()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Another window takes the activation and closes: none of the program's is active.
    {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), nullptr);

    const std::unique_ptr<ErrorBox> box = CreateErrorBox("'x' is not a valid floating point value");
    QCOMPARE(box->parentWidget(), &window);
    QVERIFY(box->isWindow());
}

void tst_Shell::boxClosesWithItsKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    // The button's text where a row says, as some desktops' themes write it.
    QTest::addColumn<QString>("buttonText");

    QTest::newRow("Return") << Qt::Key_Return << QString();
    QTest::newRow("Enter") << Qt::Key_Enter << QString();
    QTest::newRow("Space") << Qt::Key_Space << QString();
    QTest::newRow("Escape") << Qt::Key_Escape << QString();
    QTest::newRow("mnemonic without Alt") << Qt::Key_O << QStringLiteral("&OK");
}

void tst_Shell::boxClosesWithItsKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, buttonText);

    // The box comes up with the keyboard's focus on its OK button, which the key reaches.
    QWidget *focused = nullptr;
    QAbstractButton *ok = nullptr;
    WhenBoxShows(
        [&](ErrorBox &box) {
            ok = Buttons(box)->buttons().front();
            if (!buttonText.isEmpty())
                ok->setText(buttonText);
            static_cast<void>(QTest::qWaitFor([&] { return QApplication::focusWidget() == ok; }));
            focused = QApplication::focusWidget();
        },
        key);
    // A key that leaves the box open would leave it running for ever.
    bool stayedOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<ErrorBox *>(QApplication::activeModalWidget())) {
            stayedOpen = true;
            box->reject();
        }
    });
    guard.start(10'000);
    ShowErrorBox("Floating point overflow");

    QVERIFY(ok);
    QCOMPARE(focused, ok);
    QVERIFY(!stayedOpen);
    QVERIFY(!QApplication::activeModalWidget());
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
    TRY_COMPARE(QApplication::focusWidget(), second);

    bool inspected = false;
    WhenBoxShows([&](ErrorBox &box) {
        inspected = true;
        QCOMPARE(Shown(box), QStringLiteral("'x' is not a valid floating point value."));
        TRY_COMPARE(QApplication::activeWindow(), &box);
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
    TRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_5);
    QCOMPARE(second->text(), QStringLiteral("25"));
}

void tst_Shell::reporterShowsTheBox()
{
    // SetUpApplication made the box the one error reporter.
    QString shown;
    WhenBoxShows([&](ErrorBox &box) { shown = Shown(box); });
    ReportError("Floating point overflow");
    QCOMPARE(shown, QStringLiteral("Floating point overflow."));

    shown = QStringLiteral("none");
    WhenBoxShows([&](ErrorBox &box) { shown = Shown(box); });
    ReportError("");
    QCOMPARE(shown, QString());
}

void tst_Shell::followerWatchesEveryEventOnlyUntilTheFirstDrawing()
{
    // Counts the events the follower is shown.
    class CountingFollower : public DesktopSettingsFollower
    {
    public:
        using DesktopSettingsFollower::DesktopSettingsFollower;
        int seen = 0;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            ++seen;
            return DesktopSettingsFollower::eventFilter(watched, event);
        }
    };
    const auto follower = std::make_unique<CountingFollower>();
    qApp->installEventFilter(follower.get());

    QLineEdit field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.repaint();
    QVERIFY(follower->seen > 0);
    QCoreApplication::processEvents();
    const int seen = follower->seen;

    // Typing, drawing and the desktop's settings opened since: none of it passes the
    // follower any more.
    QTest::keyClick(&field, Qt::Key_5);
    field.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(field.text(), QStringLiteral("5"));
    QCOMPARE(follower->seen, seen);
}

void tst_Shell::windowFollowsDesktopChange()
{
    // Started with an English language and no other setting; the desktop then saves KDE
    // Plasma's settings with a German format.
    const LocaleVariables variables({}, {}, "en_US.UTF-8");
    SetDecimalSeparator(RegionalDecimalSeparator());
    const auto saveFormat = [this](const QByteArray &language) {
        QSaveFile file(QDir(configFolder_.path()).filePath(QStringLiteral("plasma-localerc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Formats]\nLANG=" + language + '\n');
        QVERIFY(file.commit());
    };

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *resultLine = form.findChild<QLabel *>(QStringLiteral("Label10"));
    auto *noteLine = form.findChild<QLabel *>(QStringLiteral("Label11"));
    QVERIFY(resultLine && noteLine);
    TRY_COMPARE(resultLine->text(), QStringLiteral("NO VECTOR - SAME POINT"));
    // The follower watches the desktop once a window has been drawn.
    TRY_VERIFY_WITH_TIMEOUT(qApp->findChild<RegionalFormatWatcher *>(), 5000);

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

    saveFormat("de_DE.UTF-8");
    TRY_COMPARE(DecimalSeparator(), U',');
    // Texts already on screen stay as they are.
    QCOMPARE(resultLine->text(), QStringLiteral("PRESS ENTER"));
    QCOMPARE(toX->text(), QStringLiteral("0,5"));

    QTest::keyClick(toY, Qt::Key_Return);
    SetErrorReporter(previous);
    QCOMPARE(reported.size(), size_t(1));
    QCOMPARE(resultLine->text(), QStringLiteral("VECTOR = (0,71/0,71/0,00)"));
    QCOMPARE(noteLine->text(), QStringLiteral("Rounded To 2 Decimal Places"));

    saveFormat("en_US.UTF-8");
    TRY_COMPARE(DecimalSeparator(), U'.');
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
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral(ORVANE_VERSION));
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
