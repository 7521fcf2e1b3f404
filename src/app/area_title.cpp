/*
 * Turns an area id into its title: fixed names are tried first, and the terminal catalog answers
 * for the other ids.
 */
#include "app/area_title.h"

#include "market/language_text.h"
#include "market/terminal_catalog.h"

// Three areas are named after what the rail shows rather than the catalog's title.
QString areaTitle(const QString& area, AreaPlace place, const QString& language)
{
    if (area == QLatin1String("market"))
        return pickLanguage(language, QStringLiteral("全球市场"), QStringLiteral("全球市場"), QStringLiteral("Global markets"));
    if (area == QLatin1String("debt"))
        return pickLanguage(language, QStringLiteral("固定收益"), QStringLiteral("固定收益"), QStringLiteral("Fixed income"));
    // The only area where `place` counts, and only in the English text.
    if (area == QLatin1String("money"))
        return pickLanguage(language, QStringLiteral("外汇与利率"), QStringLiteral("外匯與利率"),
                            place == AreaPlace::Header ? QStringLiteral("FX & Rates") : QStringLiteral("FX & rates"));
    const TerminalArea* known = terminalArea(area);
    // An id the catalog lacks comes back as null.
    return known ? known->names.text(language) : QString();
}
