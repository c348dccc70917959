#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <utility>

// Sets the locale variables for one test, an empty value unsetting its variable, and puts
// back afterwards what the run had.
class LocaleVariables
{
public:
    LocaleVariables(const QByteArray &all, const QByteArray &numeric, const QByteArray &lang)
    {
        const std::array values{all, numeric, lang};
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            saved_[i] = qEnvironmentVariableIsSet(kNames[i]) ? qgetenv(kNames[i]) : QByteArray();
            Set(kNames[i], values[i]);
        }
    }
    ~LocaleVariables()
    {
        for (std::size_t i = 0; i < kNames.size(); ++i)
            Set(kNames[i], saved_[i]);
    }
    LocaleVariables(const LocaleVariables &) = delete;
    LocaleVariables &operator=(const LocaleVariables &) = delete;

private:
    static constexpr std::array kNames{"LC_ALL", "LC_NUMERIC", "LANG"};

    static void Set(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    std::array<QByteArray, kNames.size()> saved_;
};
