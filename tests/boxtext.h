// The error box's text as the tests read it, and the fonts a run of the box's tests sees.
#pragma once

#include <QByteArray>
#include <QFontDatabase>
#include <QString>
#include <QTest>

// What follows the quoted text of a conversion failure, with the box's full stop.
inline const QString kSentence = QStringLiteral("' is not a valid floating point value.");

// A text as it reads: without direction marks and controls, its lines joined by spaces.
inline QString Read(const QString &shown)
{
    QString text = shown;
    text.replace(u'\n', u' ');
    for (const char16_t mark :
         {u'\u200E', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        text.remove(QChar(mark));
    return text;
}

inline QString WithoutBlanks(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// ctest runs the box's tests with the fonts of a common desktop, whose fallback fonts for
// ideographs, emoji and direction marks stand taller than the label's font, and with those of
// a minimal one (ORVANE_FONTS names which); each run makes sure it sees the fonts it is meant
// to.
inline void CheckFontsOfTheRun()
{
    const QByteArray fonts = qgetenv("ORVANE_FONTS");
    if (fonts.isEmpty())
        QSKIP("the run names no fonts");
    const bool ideographs = !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
    QCOMPARE(ideographs, fonts == "fallback");
}
