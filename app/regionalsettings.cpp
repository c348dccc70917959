/*
 * Turns locale names from the environment, GNOME's settings and Plasma's file into one decimal
 * separator, and reports later changes of the desktop formats. Both desktop readers return an
 * optional name in which empty is a real answer and nullopt is none. The watcher keeps the last
 * answer of each source as a baseline, and emits only when a new answer differs from it.
 */
#include "regionalsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

constexpr char kGnomeSchema[] = "org.gnome.system.locale";
constexpr char kGnomeKey[] = "region";
constexpr char kPlasmaFileName[] = "plasma-localerc";
// Qt reads any name it does not know as the C locale; only the names of that locale
// themselves may give it.
bool IsLocaleName(const QString &name)
{
    if (QLocale(name).language() != QLocale::C)
        return true;
    return name == u"C" || name.startsWith(u"C.") || name == u"POSIX";
}

std::optional<QString> GnomeRegion(const GnomeSettings &settings)
{
    QString name = settings.String(kGnomeKey);
    if (!name.isEmpty() && !IsLocaleName(name))
        return std::nullopt;
    return name;
}

} // namespace

char32_t RegionalDecimalSeparator(const std::optional<QString> &desktopFormat)
{
    QString name = qEnvironmentVariable("LC_ALL");
    // A desktop format that is present but empty still replaces LC_NUMERIC, so the search goes
    // straight on to LANG; only nullopt lets LC_NUMERIC be read.
    if (name.isEmpty())
        name = desktopFormat ? *desktopFormat : qEnvironmentVariable("LC_NUMERIC");
    if (name.isEmpty())
        name = qEnvironmentVariable("LANG");
    const QString symbol = (name.isEmpty() ? QLocale::c() : QLocale(name)).decimalPoint();
    if (symbol.isEmpty())
        return U'.';
    // Converted to UCS-4 first, so that a symbol stored as a surrogate pair comes back whole;
    // front() needs the check for an empty symbol above.
    return symbol.toUcs4().front();
}

std::optional<QString> GnomeRegionalFormat()
{
    const std::unique_ptr<GnomeSettings> settings = GnomeSettings::Open(kGnomeSchema, {kGnomeKey});
    if (!settings)
        return std::nullopt;
    return GnomeRegion(*settings);
}

std::optional<QString> PlasmaRegionalFormat(const QString &configFolder)
{
    const std::optional<QHash<QString, QString>> formats =
        KdeConfigGroup(QDir(configFolder).filePath(QString::fromLatin1(kPlasmaFileName)), u"Formats");
    if (!formats)
        return std::nullopt;
    // A missing key gives an empty string, so it falls back to LANG just as an empty one does.
    QString name = formats->value(QStringLiteral("LC_NUMERIC"));
    if (name.isEmpty())
        name = formats->value(QStringLiteral("LANG"));
    if (!name.isEmpty() && !IsLocaleName(name))
        return std::nullopt;
    return name;
}

RegionalFormatWatcher::RegionalFormatWatcher(QObject *parent, const QString &configFolder)
    : QObject(parent)
{
    // Each source is watched before it is read, so that a change while it is read is not lost.
    gnome_ = GnomeSettings::Open(kGnomeSchema, {kGnomeKey});
    if (gnome_) {
        gnome_->Watch([this](const QString &key) {
            if (key == QLatin1String(kGnomeKey))
                GnomeChanged();
        });
        gnomeAnswer_ = GnomeRegion(*gnome_);
    }
    // Set before the watch starts, because PlasmaChanged takes the folder to read from this path.
    plasmaFile_ = QDir(configFolder).filePath(QString::fromLatin1(kPlasmaFileName));
    WatchConfigFile(this, plasmaFile_, [this] { PlasmaChanged(); });
    plasmaAnswer_ = PlasmaRegionalFormat(configFolder);
}

RegionalFormatWatcher::~RegionalFormatWatcher() = default;

void RegionalFormatWatcher::GnomeChanged()
{
    // Called only from the callback registered when gnome_ was opened, so the pointer is not null
    // here.
    std::optional<QString> answer = GnomeRegion(*gnome_);
    if (!answer || answer == gnomeAnswer_)
        return;
    gnomeAnswer_ = std::move(answer);
    Q_EMIT FormatChanged(*gnomeAnswer_);
}

void RegionalFormatWatcher::PlasmaChanged()
{
    // The folder changes whenever any program saves its settings; only a new answer counts.
    std::optional<QString> answer = PlasmaRegionalFormat(QFileInfo(plasmaFile_).path());
    // No answer leaves the baseline alone: "de_DE", then an unreadable file, then "de_DE" again
    // emits nothing. After a start without an answer, even an empty name differs from nullopt and
    // is emitted.
    if (!answer || answer == plasmaAnswer_)
        return;
    plasmaAnswer_ = std::move(answer);
    Q_EMIT FormatChanged(*plasmaAnswer_);
}
