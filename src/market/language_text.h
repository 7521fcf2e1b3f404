#pragma once

#include <QLatin1String>
#include <QString>

// Picks one of three variants by the interface language code: "en" and "tw" pick theirs,
// every other code the Simplified Chinese one.
template <class T>
const T& pickLanguage(const QString& language, const T& cn, const T& tw, const T& en)
{
    if (language == QLatin1String("en"))
        return en;
    if (language == QLatin1String("tw"))
        return tw;
    return cn;
}

// The UTF-8 variant of the language, as a QString.
inline QString languageText(const QString& language, const char* cn, const char* tw, const char* en)
{
    return QString::fromUtf8(pickLanguage(language, cn, tw, en));
}
