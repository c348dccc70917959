#pragma once

// The two stores where Linux desktops keep a user's settings, read and watched for the
// program's rules (regionalsettings.h, caretblink.h): GNOME's GSettings, through GIO opened
// at run time, and KDE Plasma's configuration files in the user's configuration folder.

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// A schema's settings, opened only where the schema is installed and has every key asked
// for: GSettings aborts the program when asked for a schema or a key it does not know.
// Watching calls `changed` with the key's name whenever the user changes one of the keys;
// the notices come through GLib's main context, which Qt's event loop runs on Linux. Where
// it does not (QT_NO_GLIB=1), watched settings run that context themselves about once a
// second, a bounded number of dispatches at a time.
class GnomeSettings
{
public:
    static std::unique_ptr<GnomeSettings> Open(const char *schema, std::initializer_list<const char *> keys);
    ~GnomeSettings();
    GnomeSettings(const GnomeSettings &) = delete;
    GnomeSettings &operator=(const GnomeSettings &) = delete;

    QString String(const char *key) const;
    bool Boolean(const char *key) const;
    int Integer(const char *key) const;

    void Watch(std::function<void(const QString &key)> changed);

private:
    struct Opened;
    explicit GnomeSettings(std::unique_ptr<Opened> opened);
    std::unique_ptr<Opened> opened_;
};

// The keys of one group of a KDE configuration file (INI-like: "[Group]", "key=value",
// '#' comments), a key given twice with its last value, blanks around keys and values
// removed. Empty when the file is missing. No answer when the file cannot be read, is not
// UTF-8, or has a line that is neither a group, a key=value, a comment nor blank.
std::optional<QHash<QString, QString>> KdeConfigGroup(const QString &file, QStringView group);

// Calls `changed` whenever the file may have changed: KDE replaces a file rather than
// rewriting it when it saves, so its folder is watched as well, and a file that appears
// later is watched from then on. A folder that does not exist at the start is not watched.
// The watch lives as long as `owner`.
void WatchConfigFile(QObject *owner, const QString &file, std::function<void()> changed);

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
QString UserConfigFolder();
