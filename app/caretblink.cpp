/*
 * Turns GNOME's and Plasma's blink settings into CaretBlink values and carries such a value out
 * through Qt's cursor flash time. The free functions read a store once, while the watcher reads it
 * again at each notice and lets Changed() decide whether to report the answer. The blinker keeps
 * the last value given to Follow() and applies it anew at each key, click or input method event.
 * Nothing here joins the two: a watcher's answer reaches a blinker only through a call of
 * Follow().
 */
#include "caretblink.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <climits>

namespace {

constexpr char kGnomeSchema[] = "org.gnome.desktop.interface";
constexpr char kGnomeBlink[] = "cursor-blink";
constexpr char kGnomePeriod[] = "cursor-blink-time";
constexpr char kGnomeTimeout[] = "cursor-blink-timeout";
constexpr char kPlasmaFileName[] = "kdeglobals";

// Expects settings opened with all three keys above, as both callers open them.
std::optional<CaretBlink> GnomeBlink(const GnomeSettings &settings)
{
    CaretBlink blink;
    blink.blinks = settings.Boolean(kGnomeBlink);
    // At least 1, because a period of 0 would mean Qt's own cycle.
    blink.periodMs = std::max(settings.Integer(kGnomePeriod), 1);
    // Seconds become milliseconds in 64 bits: 3,000,000 s would be 3,000,000,000 ms, more than an
    // int holds, and is cut to INT_MAX. Zero or less counts as one second.
    const long long timeoutMs = std::max(settings.Integer(kGnomeTimeout), 1) * 1000LL;
    blink.timeoutMs = int(std::min<long long>(timeoutMs, INT_MAX));
    return blink;
}

} // namespace

std::optional<CaretBlink> GnomeCaretBlink()
{
    const std::unique_ptr<GnomeSettings> settings =
        GnomeSettings::Open(kGnomeSchema, {kGnomeBlink, kGnomePeriod, kGnomeTimeout});
    if (!settings)
        return std::nullopt;
    return GnomeBlink(*settings);
}

std::optional<CaretBlink> PlasmaCaretBlink(const QString &configFolder)
{
    const std::optional<QHash<QString, QString>> group =
        KdeConfigGroup(QDir(configFolder).filePath(QString::fromLatin1(kPlasmaFileName)), u"KDE");
    // A missing file is no failure: it comes as an empty group and gets the defaults below.
    if (!group)
        return std::nullopt;
    CaretBlink blink;
    const auto rate = group->constFind(QStringLiteral("CursorBlinkRate"));
    if (rate == group->cend())
        return blink;
    bool number = false;
    const int milliseconds = rate->toInt(&number);
    if (!number)
        return std::nullopt;
    // Decided before the clamp, which would lift 0 to 200. So 0 and -5 give equal values, and a
    // change from one to the other is not reported.
    blink.blinks = milliseconds > 0;
    blink.periodMs = std::clamp(milliseconds, 200, 2000);
    return blink;
}

CaretBlinkWatcher::CaretBlinkWatcher(QObject *parent, const QString &configFolder)
    : QObject(parent)
{
    // Each source is watched before it is read, so that a change while it is read is not lost.
    gnome_ = GnomeSettings::Open(kGnomeSchema, {kGnomeBlink, kGnomePeriod, kGnomeTimeout});
    if (gnome_) {
        gnome_->Watch([this](const QString &key) {
            if (key == QLatin1String(kGnomeBlink) || key == QLatin1String(kGnomePeriod)
                || key == QLatin1String(kGnomeTimeout))
                Changed(GnomeBlink(*gnome_));
        });
    }
    kdeglobals_ = QDir(configFolder).filePath(QString::fromLatin1(kPlasmaFileName));
    WatchConfigFile(this, kdeglobals_, [this, configFolder] { Changed(PlasmaCaretBlink(configFolder)); });

    const bool plasmaSession = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(u"KDE");
    std::optional<CaretBlink> start;
    if (gnome_ && !plasmaSession)
        start = GnomeBlink(*gnome_);
    if (!start)
        start = PlasmaCaretBlink(configFolder);
    // Set without a signal, since nobody can be connected yet.
    current_ = start.value_or(CaretBlink());
}

CaretBlinkWatcher::~CaretBlinkWatcher() = default;

void CaretBlinkWatcher::Changed(const std::optional<CaretBlink> &answer)
{
    // Other programs' settings share both stores; only a new answer counts.
    if (!answer || *answer == current_)
        return;
    // Stored before the signal, so that a slot calling Current() gets the new value.
    current_ = *answer;
    Q_EMIT BlinkChanged(current_);
}

CaretBlinker::CaretBlinker(QObject *parent)
    : QObject(parent)
    , qtPeriodMs_(QGuiApplication::styleHints()->cursorFlashTime())
    , timeout_(this)
{
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
    QCoreApplication::instance()->installEventFilter(this);
    Blink();
}

void CaretBlinker::Follow(const CaretBlink &blink)
{
    // New settings also start the timeout afresh.
    blink_ = blink;
    Blink();
}

bool CaretBlinker::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
        Blink();
        break;
    default:
        break;
    }
    // The event is only noticed, never consumed, so it still reaches its receiver.
    return false;
}

// A Qt detail: a focused line edit restarts its caret's timer whenever the flash time changes
// (QWidgetLineControl::updateCursorBlinking, connected to cursorFlashTimeChanged), and under
// 2 ms runs none and draws the caret shown; checked with Qt 6.4 (tst_caretblink) and in
// Qt 6.8's source.
void CaretBlinker::Blink()
{
    QStyleHints *hints = QGuiApplication::styleHints();
    if (!blink_.blinks) {
        timeout_.stop();
        hints->setCursorFlashTime(0);
        return;
    }
    // Also brings the blinking back after the timeout has set the flash time to 0.
    hints->setCursorFlashTime(blink_.periodMs > 0 ? blink_.periodMs : qtPeriodMs_);
    timeout_.start(blink_.timeoutMs);
}
