#include "shell.h"

#include "errorreporter.h"
#include "numberrules.h"
#include "regionalsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {

// Room the box needs besides its text: the icon, the margins and spacing, the OK button
// row, and the frame and title bar that the window manager adds.
constexpr int kBoxChromeWidth = 120;
constexpr int kBoxChromeHeight = 160;

const char kMessageProperty[] = "message";

class ErrorBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The text shown may be cut to the screen; a copy gets the whole message.
        if (event->matches(QKeySequence::Copy)) {
            QApplication::clipboard()->setText(property(kMessageProperty).toString());
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

BoxRunner &CurrentBoxRunner()
{
    static BoxRunner runner = [](QMessageBox &box) { box.exec(); };
    return runner;
}

// The window a box belongs to: the active one or, when a failing event came while no
// window of the program was active, the program's window, so that the box is still placed
// over it and gives the activation back to it.
QWidget *OwnerWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !qobject_cast<QMessageBox *>(widget))
            return widget;
    return nullptr;
}

QScreen *ScreenForBox()
{
    if (QWidget *owner = OwnerWindow())
        return owner->screen();
    return QGuiApplication::primaryScreen();
}

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

char32_t SystemDecimalSeparator()
{
    // The numeric category of the regional settings, by the variables' precedence. This is
    // how Qt finds its system locale too, but Qt looks only once per run, and the
    // separator has to follow a change.
    QString name;
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            break;
    }
    return DecimalSeparatorOf(name);
}

void RereadDecimalSeparator()
{
    SetDecimalSeparator(SystemDecimalSeparator());
}

bool RegionalSettingsFollower::eventFilter(QObject *watched, QEvent *event)
{
    // Qt passes the notice on to every window and widget as well; reading once is enough.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance())
        RereadDecimalSeparator();
    // Opening the desktop's settings takes a few milliseconds, which the first drawing of
    // the window does not wait for.
    if (event->type() == QEvent::Paint && !std::exchange(followingDesktop_, true))
        QMetaObject::invokeMethod(this, [this] { FollowDesktop(); }, Qt::QueuedConnection);
    return false;
}

void RegionalSettingsFollower::FollowDesktop()
{
    connect(new RegionalFormatWatcher(this), &RegionalFormatWatcher::FormatChanged, this,
            [](const QString &format) { SetDecimalSeparator(DecimalSeparatorForFormat(format)); });
}

std::string WithFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

QString FitText(const QString &text, const QFontMetrics &metrics, int maxWidth, int maxLines, bool *cut)
{
    maxWidth = std::max(maxWidth, metrics.horizontalAdvance(u'W') * 2);
    maxLines = std::max(maxLines, 1);

    QString fitted;
    qsizetype lineStart = 0;
    int lines = 0;
    const qsizetype size = text.size();
    while (lineStart < size && lines < maxLines) {
        qsizetype end = lineStart;
        qsizetype lastSpace = -1;
        int width = 0;
        while (end < size && !IsLineBreak(text[end])) {
            const qsizetype next = end + (text[end].isHighSurrogate() && end + 1 < size ? 2 : 1);
            const int advance = metrics.horizontalAdvance(text.mid(end, next - end));
            if (width + advance > maxWidth && end > lineStart)
                break;
            if (text[end] == u' ')
                lastSpace = end;
            width += advance;
            end = next;
        }
        qsizetype nextStart = end;
        if (end < size && IsLineBreak(text[end])) {
            nextStart = end + (text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n' ? 2 : 1);
        } else if (end < size && lastSpace > lineStart) {
            end = lastSpace;
            nextStart = lastSpace + 1;
        }
        if (lines > 0)
            fitted += u'\n';
        fitted += QStringView(text).mid(lineStart, end - lineStart);
        lineStart = nextStart;
        ++lines;
    }

    if (cut)
        *cut = lineStart < size;
    if (lineStart < size) {
        const QString ellipsis(QChar(0x2026));
        qsizetype lastLine = fitted.lastIndexOf(u'\n') + 1;
        while (fitted.size() > lastLine
               && metrics.horizontalAdvance(fitted.mid(lastLine)) + metrics.horizontalAdvance(ellipsis) > maxWidth) {
            fitted.chop(fitted.size() >= 2 && fitted.back().isLowSurrogate() ? 2 : 1);
        }
        fitted += ellipsis;
    }
    return fitted;
}

std::unique_ptr<QMessageBox> CreateErrorBox(const std::string &message)
{
    const QString text = QString::fromStdString(WithFullStop(message));

    auto box = std::make_unique<ErrorBox>(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                                          QString(), QMessageBox::Ok, OwnerWindow());
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setProperty(kMessageProperty, text);

    // The box lays out its text at its full length and grows to hold it, which takes
    // seconds for a megabyte and ends far below the screen's edge. Text that would not fit
    // is cut here, and only the part shown is ever laid out. The width keeps the box below
    // the width at which it starts wrapping on its own.
    const QRect screen = ScreenForBox()->availableGeometry();
    const QFontMetrics metrics(box->font());
    const int maxWidth = std::min(screen.width() / 2, 500) - kBoxChromeWidth;
    const int maxLines = (screen.height() - kBoxChromeHeight) / metrics.lineSpacing();
    bool cut = false;
    const QString fitted = FitText(text, metrics, maxWidth, maxLines, &cut);
    box->setText(cut ? fitted : text);
    return box;
}

BoxRunner SetBoxRunner(BoxRunner runner)
{
    if (!runner)
        runner = [](QMessageBox &box) { box.exec(); };
    return std::exchange(CurrentBoxRunner(), std::move(runner));
}

void ShowErrorBox(const std::string &message)
{
    const QPointer<QWidget> previousWindow = OwnerWindow();
    const QPointer<QWidget> previousField = QApplication::focusWidget();

    const std::unique_ptr<QMessageBox> box = CreateErrorBox(message);
    CurrentBoxRunner()(*box);

    if (previousWindow) {
        previousWindow->activateWindow();
        if (previousField && previousField->window() == previousWindow)
            previousField->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void SetUpApplication(QApplication &app)
{
    app.setApplicationName(QString::fromLatin1(kApplicationTitle));
    app.setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    app.setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
    app.setWindowIcon(QIcon(QStringLiteral(":/orvane/orvane.xpm")));

    SetErrorReporter(ShowErrorBox);
    app.installEventFilter(new RegionalSettingsFollower(&app));
}
