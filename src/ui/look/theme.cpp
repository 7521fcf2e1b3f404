#include "ui/look/theme.h"

ThemeColours themeColours(bool dark)
{
    const auto c = [](const char* hex) { return QColor::fromString(QLatin1String(hex)); };
    if (dark)
        return {c("#151713"), c("#20231e"), c("#2d302a"), c("#f0f0e9"), c("#b1b3a9"), c("#41453c"), c("#3e4339")};
    return {c("#f8f8f5"), c("#ffffff"), c("#eeeee8"), c("#1a1b18"), c("#64675e"), c("#ddded6"), c("#e7e9df")};
}

QString fillThemeColours(QString sheet, bool dark)
{
    const ThemeColours colours = themeColours(dark);
    const auto hex = [](const QColor& colour) { return colour.name(QColor::HexRgb); };
    // The accent takes the text colour: checked, focused and selected states draw in it.
    sheet.replace(QLatin1String("@surface"), hex(colours.surface));
    sheet.replace(QLatin1String("@mode"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    sheet.replace(QLatin1String("@bg"), hex(colours.background));
    sheet.replace(QLatin1String("@raised"), hex(colours.raised));
    sheet.replace(QLatin1String("@txt"), hex(colours.text));
    sheet.replace(QLatin1String("@muted"), hex(colours.muted));
    sheet.replace(QLatin1String("@edge"), hex(colours.edge));
    sheet.replace(QLatin1String("@blue"), hex(colours.text));
    sheet.replace(QLatin1String("@selected"), hex(colours.selected));
    return sheet;
}

QPalette themePalette(bool dark)
{
    const ThemeColours colours = themeColours(dark);
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor& colour) {
        palette.setBrush(QPalette::All, role, QBrush(colour));
    };
    set(QPalette::Window, colours.background);
    set(QPalette::WindowText, colours.text);
    set(QPalette::Text, colours.text);
    set(QPalette::Base, colours.surface);
    set(QPalette::AlternateBase, colours.raised);
    set(QPalette::Button, colours.raised);
    set(QPalette::ButtonText, colours.text);
    set(QPalette::Highlight, colours.selected);
    set(QPalette::HighlightedText, colours.text);
    set(QPalette::PlaceholderText, colours.muted);
    // Links in text views take the accent, the text colour, so they stay readable in either
    // theme (the platform's dark blue vanishes on the dark surface); their underline marks them.
    set(QPalette::Link, colours.text);
    set(QPalette::LinkVisited, colours.muted);
    // Disabled controls read dimmed, and their text is not etched: the styles draw the etch
    // in the light role, a white that stands out on the dark surface and makes a disabled
    // entry look bolder than an enabled one.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setBrush(QPalette::Disabled, role, QBrush(colours.muted));
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(Qt::transparent));
    return palette;
}
