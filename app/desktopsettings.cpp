// GLib's headers use `signals` as a name, which Qt's headers define as a keyword.
#include <gio/gio.h>

#include "desktopsettings.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLibrary>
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
    decltype(&g_settings_get_boolean) settings_get_boolean = nullptr;
    decltype(&g_settings_get_int) settings_get_int = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_signal_connect_data) signal_connect_data = nullptr;
    decltype(&g_signal_handler_disconnect) signal_handler_disconnect = nullptr;
    decltype(&g_main_context_iteration) main_context_iteration = nullptr;
};

// The functions of GIO, or null where it cannot be loaded (then GNOME's settings give no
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
        resolve(functions.settings_get_boolean, "g_settings_get_boolean");
        resolve(functions.settings_get_int, "g_settings_get_int");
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

// GLib's dispatches in one tick of the settings' own run of GLib's loop: far more than a
// change of a setting takes.
constexpr int kGlibDispatchesPerTick = 100;

} // namespace

struct GnomeSettings::Opened
{
    explicit Opened(GSettings *opened)
        : settings(opened)
    {
    }
    ~Opened()
    {
        if (handler)
            LoadGio()->signal_handler_disconnect(settings, handler);
        LoadGio()->object_unref(settings);
    }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;

    static void Changed(GSettings *, const gchar *key, gpointer opened)
    {
        const auto *self = static_cast<Opened *>(opened);
        self->changed(QString::fromUtf8(key));
    }

    GSettings *settings;
    gulong handler = 0;
    std::function<void(const QString &)> changed;
    std::unique_ptr<QTimer> glibLoop;
};

GnomeSettings::GnomeSettings(std::unique_ptr<Opened> opened)
    : opened_(std::move(opened))
{
}

GnomeSettings::~GnomeSettings() = default;

std::unique_ptr<GnomeSettings> GnomeSettings::Open(const char *schemaName, std::initializer_list<const char *> keys)
{
    const Gio *gio = LoadGio();
    if (!gio)
        return nullptr;
    GSettingsSchemaSource *source = gio->schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema *schema = gio->schema_source_lookup(source, schemaName, TRUE);
    if (!schema)
        return nullptr;
    bool complete = true;
    for (const char *key : keys)
        complete = complete && gio->schema_has_key(schema, key);
    GSettings *settings = complete ? gio->settings_new_full(schema, nullptr, nullptr) : nullptr;
    gio->schema_unref(schema);
    if (!settings)
        return nullptr;
    return std::unique_ptr<GnomeSettings>(new GnomeSettings(std::make_unique<Opened>(settings)));
}

QString GnomeSettings::String(const char *key) const
{
    gchar *value = LoadGio()->settings_get_string(opened_->settings, key);
    QString text = QString::fromUtf8(value);
    LoadGio()->free(value);
    return text;
}

bool GnomeSettings::Boolean(const char *key) const
{
    return LoadGio()->settings_get_boolean(opened_->settings, key);
}

int GnomeSettings::Integer(const char *key) const
{
    return LoadGio()->settings_get_int(opened_->settings, key);
}

void GnomeSettings::Watch(std::function<void(const QString &key)> changed)
{
    opened_->changed = std::move(changed);
    opened_->handler =
        LoadGio()->signal_connect_data(opened_->settings, "changed", reinterpret_cast<GCallback>(&Opened::Changed),
                                       opened_.get(), nullptr, GConnectFlags{});
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // QEventDispatcherGlib is Qt's private class of the loop that runs GLib's default
    // context (checked against Qt 6.4 and 6.8's qeventdispatcher_glib_p.h); Qt has no
    // public way to ask whether its loop runs GLib's.
    if (dispatcher && !dispatcher->inherits("QEventDispatcherGlib")) {
        // GSettings' notices wait in GLib's default context until this runs it: a second is
        // soon enough for a change of a setting. A tick runs a bounded number of GLib's
        // dispatches, so that a source that is always ready (an idle source that never
        // ends) cannot keep the window from its own events; GSettings' notices come first,
        // having the higher priority.
        opened_->glibLoop = std::make_unique<QTimer>();
        QObject::connect(opened_->glibLoop.get(), &QTimer::timeout, opened_->glibLoop.get(), [] {
            for (int i = 0; i < kGlibDispatchesPerTick && LoadGio()->main_context_iteration(nullptr, FALSE); ++i) {
            }
        });
        opened_->glibLoop->start(1000);
    }
}

std::optional<QHash<QString, QString>> KdeConfigGroup(const QString &path, QStringView wanted)
{
    // Read by hand rather than through QSettings: its INI reading is not KDE's (a comma
    // makes a list, '%' escapes), and it keeps parsed files in a cache that can hand back
    // the content of a file that has since been replaced.
    QFile file(path);
    if (!file.exists())
        return QHash<QString, QString>();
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
    QHash<QString, QString> keys;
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
        if (group == wanted)
            keys.insert(line.first(equals).trimmed().toString(), line.sliced(equals + 1).trimmed().toString());
    }
    return keys;
}

void WatchConfigFile(QObject *owner, const QString &path, std::function<void()> changed)
{
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir())
        return;
    auto *files = new QFileSystemWatcher(owner);
    files->addPath(folder);
    if (QFileInfo::exists(path))
        files->addPath(path);
    auto check = [files, path, changed = std::move(changed)] {
        // A file replaced by another is no longer watched; the new one is.
        if (!files->files().contains(path) && QFileInfo::exists(path))
            files->addPath(path);
        changed();
    };
    QObject::connect(files, &QFileSystemWatcher::fileChanged, owner, check);
    QObject::connect(files, &QFileSystemWatcher::directoryChanged, owner, check);
}

QString UserConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
