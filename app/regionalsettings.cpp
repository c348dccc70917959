// GLib's headers use `signals` as a name, which Qt's headers define as a keyword.
#include <gio/gio.h>

#include "regionalsettings.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLibrary>
#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringTokenizer>
#include <QTimer>

#include <type_traits>

namespace {

// GIO is opened when a desktop setting is first read, after the window's first drawing,
// rather than linked: loading it and what it pulls in (GObject's type system, libmount,
// libselinux) would add some milliseconds to every start. The package's dependencies,
// worked out from what the program links, cannot see it: debian/control names GLib's
// library package, which holds it.
struct Gio
{
    decltype(&g_settings_schema_source_get_default) schema_source_get_default = nullptr;
    decltype(&g_settings_schema_source_lookup) schema_source_lookup = nullptr;
    decltype(&g_settings_schema_has_key) schema_has_key = nullptr;
    decltype(&g_settings_schema_unref) schema_unref = nullptr;
    decltype(&g_settings_new_full) settings_new_full = nullptr;
    decltype(&g_settings_get_string) settings_get_string = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_signal_connect_data) signal_connect_data = nullptr;
    decltype(&g_signal_handler_disconnect) signal_handler_disconnect = nullptr;
    decltype(&g_main_context_iteration) main_context_iteration = nullptr;
};

// The functions of GIO, or null where it cannot be loaded (then GNOME's setting gives no
// answer). Loaded once and never unloaded.
const Gio *LoadGio()
{
    static const std::optional<Gio> gio = []() -> std::optional<Gio> {
        QLibrary library(QStringLiteral("gio-2.0"), 0);
        if (!library.load())
            return std::nullopt;
        Gio functions;
        bool complete = true;
        // GObject's and GLib's functions are found through GIO, which depends on them.
        const auto resolve = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            complete = complete && function;
        };
        resolve(functions.schema_source_get_default, "g_settings_schema_source_get_default");
        resolve(functions.schema_source_lookup, "g_settings_schema_source_lookup");
        resolve(functions.schema_has_key, "g_settings_schema_has_key");
        resolve(functions.schema_unref, "g_settings_schema_unref");
        resolve(functions.settings_new_full, "g_settings_new_full");
        resolve(functions.settings_get_string, "g_settings_get_string");
        resolve(functions.free, "g_free");
        resolve(functions.object_unref, "g_object_unref");
        resolve(functions.signal_connect_data, "g_signal_connect_data");
        resolve(functions.signal_handler_disconnect, "g_signal_handler_disconnect");
        resolve(functions.main_context_iteration, "g_main_context_iteration");
        if (!complete)
            return std::nullopt;
        return functions;
    }();
    return gio ? &*gio : nullptr;
}

constexpr char kGnomeSchema[] = "org.gnome.system.locale";
constexpr char kGnomeKey[] = "region";
constexpr char kPlasmaFileName[] = "plasma-localerc";
// GLib's dispatches in one tick of the watcher's own run of GLib's loop: far more than a
// change of format takes.
constexpr int kGlibDispatchesPerTick = 100;

// Qt reads any name it does not know as the C locale; only the names of that locale
// themselves may give it.
bool IsLocaleName(const QString &name)
{
    if (QLocale(name).language() != QLocale::C)
        return true;
    return name == u"C" || name.startsWith(u"C.") || name == u"POSIX";
}

// The settings that hold the region, or null where the schema is not installed. GSettings
// aborts the program when asked for a schema by a name it does not know, so the schema is
// looked up first.
GSettings *OpenGnomeSettings()
{
    const Gio *gio = LoadGio();
    if (!gio)
        return nullptr;
    GSettingsSchemaSource *source = gio->schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema *schema = gio->schema_source_lookup(source, kGnomeSchema, TRUE);
    if (!schema)
        return nullptr;
    GSettings *settings = nullptr;
    if (gio->schema_has_key(schema, kGnomeKey))
        settings = gio->settings_new_full(schema, nullptr, nullptr);
    gio->schema_unref(schema);
    return settings;
}

std::optional<QString> GnomeRegion(GSettings *settings)
{
    const Gio *gio = LoadGio();
    gchar *region = gio->settings_get_string(settings, kGnomeKey);
    QString name = QString::fromUtf8(region);
    gio->free(region);
    if (!name.isEmpty() && !IsLocaleName(name))
        return std::nullopt;
    return name;
}

} // namespace

char32_t RegionalDecimalSeparator(const std::optional<QString> &desktopFormat)
{
    QString name = qEnvironmentVariable("LC_ALL");
    if (name.isEmpty())
        name = desktopFormat ? *desktopFormat : qEnvironmentVariable("LC_NUMERIC");
    if (name.isEmpty())
        name = qEnvironmentVariable("LANG");
    const QString symbol = (name.isEmpty() ? QLocale::c() : QLocale(name)).decimalPoint();
    if (symbol.isEmpty())
        return U'.';
    return symbol.toUcs4().front();
}

std::optional<QString> GnomeRegionalFormat()
{
    GSettings *settings = OpenGnomeSettings();
    if (!settings)
        return std::nullopt;
    std::optional<QString> answer = GnomeRegion(settings);
    LoadGio()->object_unref(settings);
    return answer;
}

std::optional<QString> PlasmaRegionalFormat(const QString &configFolder)
{
    // Read by hand rather than through QSettings: its INI reading is not KDE's (a comma
    // makes a list, '%' escapes), and it keeps parsed files in a cache that can hand back
    // the content of a file that has since been replaced.
    QFile file(QDir(configFolder).filePath(QString::fromLatin1(kPlasmaFileName)));
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;

    QStringView group;
    QString numeric;
    QString language;
    for (QStringView line : qTokenize(text, u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return std::nullopt;
            group = line.sliced(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        if (group != u"Formats")
            continue;
        const QStringView key = line.first(equals).trimmed();
        const QStringView value = line.sliced(equals + 1).trimmed();
        if (key == u"LC_NUMERIC")
            numeric = value.toString();
        else if (key == u"LANG")
            language = value.toString();
    }
    QString name = numeric.isEmpty() ? language : numeric;
    if (!name.isEmpty() && !IsLocaleName(name))
        return std::nullopt;
    return name;
}

QString UserConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

struct RegionalFormatWatcher::Gnome
{
    Gnome(GSettings *opened, RegionalFormatWatcher *watcher)
        : settings(opened)
    {
        handler = LoadGio()->signal_connect_data(settings, "changed::region", reinterpret_cast<GCallback>(&Changed),
                                                 watcher, nullptr, GConnectFlags{});
    }
    ~Gnome()
    {
        LoadGio()->signal_handler_disconnect(settings, handler);
        LoadGio()->object_unref(settings);
    }
    Gnome(const Gnome &) = delete;
    Gnome &operator=(const Gnome &) = delete;

    static void Changed(GSettings *, const gchar *, gpointer watcher)
    {
        static_cast<RegionalFormatWatcher *>(watcher)->GnomeChanged();
    }

    GSettings *settings;
    gulong handler;
};

RegionalFormatWatcher::RegionalFormatWatcher(QObject *parent, const QString &configFolder)
    : QObject(parent)
{
    if (GSettings *settings = OpenGnomeSettings()) {
        gnome_ = std::make_unique<Gnome>(settings, this);
        gnomeAnswer_ = GnomeRegion(settings);
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (gnome_ && dispatcher && !dispatcher->inherits("QEventDispatcherGlib")) {
        // Qt runs without GLib's main loop here (QT_NO_GLIB=1, or a Qt built without it), so
        // GSettings' notices wait in GLib's default context until this runs it: a second is
        // soon enough for a change of format. A tick runs a bounded number of GLib's
        // dispatches, so that a source that is always ready (an idle source that never
        // ends) cannot keep the window from its own events; GSettings' notices come first,
        // having the higher priority.
        auto *glibLoop = new QTimer(this);
        connect(glibLoop, &QTimer::timeout, this, [] {
            for (int i = 0; i < kGlibDispatchesPerTick && LoadGio()->main_context_iteration(nullptr, FALSE); ++i) {
            }
        });
        glibLoop->start(1000);
    }

    // Watched before it is read, so that a change while it is read is not lost.
    plasmaFile_ = QDir(configFolder).filePath(QString::fromLatin1(kPlasmaFileName));
    if (QFileInfo(configFolder).isDir()) {
        auto *files = new QFileSystemWatcher(this);
        files->addPath(configFolder);
        if (QFileInfo::exists(plasmaFile_))
            files->addPath(plasmaFile_);
        auto changed = [this, files] {
            // A file replaced by another is no longer watched; the new one is.
            if (!files->files().contains(plasmaFile_) && QFileInfo::exists(plasmaFile_))
                files->addPath(plasmaFile_);
            PlasmaChanged();
        };
        connect(files, &QFileSystemWatcher::fileChanged, this, changed);
        connect(files, &QFileSystemWatcher::directoryChanged, this, changed);
    }
    plasmaAnswer_ = PlasmaRegionalFormat(configFolder);
}

RegionalFormatWatcher::~RegionalFormatWatcher() = default;

void RegionalFormatWatcher::GnomeChanged()
{
    std::optional<QString> answer = GnomeRegion(gnome_->settings);
    if (!answer || answer == gnomeAnswer_)
        return;
    gnomeAnswer_ = std::move(answer);
    Q_EMIT FormatChanged(*gnomeAnswer_);
}

void RegionalFormatWatcher::PlasmaChanged()
{
    // The folder changes whenever any program saves its settings; only a new answer counts.
    std::optional<QString> answer = PlasmaRegionalFormat(QFileInfo(plasmaFile_).path());
    if (!answer || answer == plasmaAnswer_)
        return;
    plasmaAnswer_ = std::move(answer);
    Q_EMIT FormatChanged(*plasmaAnswer_);
}
