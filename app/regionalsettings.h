#pragma once

// The user's regional settings, as far as they give the decimal separator: the one rule
// between the environment and the desktops, where Linux desktops keep the user's regional
// format, and a watcher that reports when the user changes it while the program runs.
//
// Each source answers with a locale name ("de_DE.UTF-8"); with an empty name when the
// desktop leaves the format to the language; or with no answer when the source is absent,
// cannot be read or holds something that is no locale name. No answer changes nothing.

#include "desktopsettings.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The program's decimal separator: the first character of the decimal symbol of the locale
// that the settings below name, as Qt knows that locale, or '.' when the name is empty or
// the locale has none. LC_ALL in the program's environment wins, because it was set for this
// run on purpose. Then the format of the desktop the user changed last, once the program
// has seen one change (an empty format leaves it to the language: LANG). Until then the
// environment's numeric category: LC_NUMERIC, else LANG.
//   LANG=en_US.UTF-8:                      no change -> '.'   "de_DE.UTF-8" -> ','   "" -> '.'
//   LC_NUMERIC=de_DE.UTF-8, LANG=en_US:    no change -> ','   "" -> '.'
//   LC_ALL=en_US.UTF-8:                    no change -> '.'   "de_DE.UTF-8" -> '.'
//   LANG=ar_EG.UTF-8:                      no change -> U+066B
char32_t RegionalDecimalSeparator(const std::optional<QString> &desktopFormat = std::nullopt);

// GNOME, and desktops that use its settings: the key "region" of the schema
// org.gnome.system.locale, read through GSettings. No answer when the schema is not
// installed.
std::optional<QString> GnomeRegionalFormat();

// KDE Plasma: the group [Formats] of plasma-localerc in the given configuration folder,
// key LC_NUMERIC, else LANG; a key given twice counts with its last value. Empty when the
// file, the group or both keys are missing or empty. No answer when the file cannot be read,
// is not UTF-8, has a line that is neither a group, a key=value, a comment nor blank, or
// when the key names no locale.
//   "[Formats]\nLANG=de_DE.UTF-8\n"                        -> "de_DE.UTF-8"
//   "[Formats]\nLANG=de_DE.UTF-8\nLC_NUMERIC=en_US.UTF-8\n" -> "en_US.UTF-8"
//   "[Translations]\nLANGUAGE=de\n"                         -> ""
//   "[Formats\nLANG=de_DE.UTF-8\n"                          -> no answer
std::optional<QString> PlasmaRegionalFormat(const QString &configFolder);

// Watches both desktop sources from its creation on, and emits FormatChanged with a
// source's new answer whenever that answer changes. Whichever source changed last is the
// one the user just used, so its answer is the one reported; the other source is not
// consulted. Nothing is emitted for the answers found at creation, and a source without an
// answer stays silent.
//
// How each source is watched: desktopsettings.h.
class RegionalFormatWatcher : public QObject
{
    Q_OBJECT

public:
    explicit RegionalFormatWatcher(QObject *parent = nullptr, const QString &configFolder = UserConfigFolder());
    ~RegionalFormatWatcher() override;

Q_SIGNALS:
    void FormatChanged(const QString &format);

private:
    void GnomeChanged();
    void PlasmaChanged();

    std::unique_ptr<GnomeSettings> gnome_;
    std::optional<QString> gnomeAnswer_;
    QString plasmaFile_;
    std::optional<QString> plasmaAnswer_;
};
