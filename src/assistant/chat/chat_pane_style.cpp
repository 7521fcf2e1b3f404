#include "assistant/chat/chat_pane_style.h"

#include <QStringList>

#include <utility>

namespace {

QString lightSheet()
{
    const QString pane = QStringLiteral("QWidget[tovraChat=\"true\"]");
    const std::pair<const char*, const char*> rules[] = {
        {"", "background:#fff;color:#272727;border:1px solid #dededc;border-radius:11px;font-size:13px"},
        {" QWidget", "font-size:13px;color:#272727;background:transparent"},
        // A dialog or menu opened from inside the pane is a window of its own: it takes the pane's
        // ground, not a transparent one, which the window system shows black under the pane's ink.
        {" QDialog, QWidget[tovraChat=\"true\"] QMenu", "background:#fff;color:#272727"},
        {" QWidget#chatRail", "background:#f7f7f6;border-right:1px solid #e5e5e3"},
        {" QLabel#chatKicker", "color:#6b6b67;font-size:10px;font-weight:600;letter-spacing:1px"},
        {" QLabel#chatMark", "font-size:15px;font-weight:700;letter-spacing:1px"},
        {" QLabel#chatTitle", "font-size:14px;font-weight:600"},
        {" QWidget#chatBar", "border-bottom:1px solid #e5e5e3"},
        {" QWidget#chatCompose", "border:1px solid #cfcfcd;border-radius:12px;background:#fff"},
        {" QPlainTextEdit, QWidget[tovraChat=\"true\"] QTextBrowser",
         "background:transparent;color:#272727;border:0;selection-background-color:#d5d9db"},
        {" QPushButton, QWidget[tovraChat=\"true\"] QComboBox",
         "background:transparent;border:1px solid transparent;border-radius:6px;color:#555;padding:5px 8px;min-height:18px"},
        {" QPushButton:hover, QWidget[tovraChat=\"true\"] QComboBox:hover", "background:#eaeae8;color:#171717"},
        {" QPushButton#chatSubmit",
         "background:#272727;color:white;border:0;border-radius:18px;padding:0;font-size:17px;font-weight:bold;"
         "min-width:36px;max-width:36px;min-height:36px;max-height:36px"},
        {" QPushButton#contextStrip",
         "text-align:left;background:#f8f8f7;border:1px solid #e7e7e5;border-radius:7px;color:#555;font-size:11px;padding:5px 8px"},
        {" QLabel#chatRules", "color:#646464;font-size:10px;border-bottom:1px solid #ededeb;padding:5px 12px"},
        {" QPushButton#chatFooterPop", "text-align:left;border-top:1px solid #ededeb;padding:7px 10px;color:#555;font-size:11px"},
        // Dimmer than an enabled button, still readable on the pane and on the rail.
        {" QPushButton:disabled", "color:#6e6e6b"},
        // Disabled, the send button loses its dark fill: a pale disc with a dim, legible arrow.
        {" QPushButton#chatSubmit:disabled", "background:#e4e4e1;color:#5f5f5c"},
        {" QLabel#chatDraftLimit", "color:#a13a12;font-size:11px;padding:3px 0 1px 0"},
        // A combo box's list is a window of its own: without a ground of its own it would show
        // the pane's text colour on the window theme's. As a plain list it takes none of the
        // window theme's menu colours either.
        {" QComboBox", "combobox-popup:0"},
        {" QComboBox QFrame", "background:#fff"},
        {" QComboBox QAbstractItemView",
         "background:#fff;color:#272727;border:1px solid #dededc;selection-background-color:#e6e6e3;selection-color:#202020"},
        {" QComboBox QAbstractItemView::item", "padding:4px 8px"},
        {" QListWidget", "background:transparent;border:0;outline:0"},
        // No separators: the window's own list rules stop at the pane.
        {" QListWidget::item", "padding:7px 4px;color:#535353;border:0"},
        {" QListWidget::item:selected", "background:#e6e6e3;color:#202020;border-radius:5px"},
    };
    QString sheet;
    for (const auto& [selector, declarations] : rules)
        sheet += pane + QLatin1String(selector) + u'{' + QLatin1String(declarations) + QStringLiteral(";}\n");
    return sheet;
}

}  // namespace

QString chatPaneStyleSheet(bool dark)
{
    QString sheet = lightSheet();
    if (!dark)
        return sheet;
    // In this order: a later rule may meet a colour an earlier one wrote.
    const std::pair<const char*, const char*> swaps[] = {
        {"#fff", "#1e1f20"},    {"#272727", "#f2f2ef"}, {"#555", "#cdcdca"},    {"#6b6b67", "#aaa9a4"},
        {"#f7f7f6", "#202122"}, {"#f8f8f7", "#28292a"}, {"#dededc", "#414245"}, {"#ededeb", "#373839"},
        {"#e5e5e3", "#363739"}, {"#e7e7e5", "#393b3c"}, {"#cfcfcd", "#535557"}, {"#eaeae8", "#393a3b"},
        {"#171717", "#dededc"}, {"#535353", "#b9b9b6"}, {"#e6e6e3", "#48494a"}, {"#202020", "#e8e8e5"},
        {"#646464", "#a6a6a2"}, {"#6e6e6b", "#8d8d8a"}, {"#e4e4e1", "#3a3b3d"}, {"#5f5f5c", "#b0b0ac"},
        {"#a13a12", "#f0a286"},
    };
    for (const auto& [light, darkColour] : swaps)
        sheet.replace(QLatin1String(light), QLatin1String(darkColour));
    sheet += QStringLiteral("QWidget[tovraChat=\"true\"] QPushButton#chatSubmit{background:#ededeb;color:#161616;}\n");
    return sheet;
}

QColor chatPaneInk(bool dark)
{
    return QColor::fromString(dark ? QLatin1String("#f2f2ef") : QLatin1String("#272727"));
}

QColor chatPanePlaceholder(bool dark)
{
    return QColor::fromString(dark ? QLatin1String("#a3a3a0") : QLatin1String("#6b6b68"));
}

QString chatTranscriptStyleSheet(bool dark)
{
    return QStringLiteral("a{color:%1;}").arg(chatPaneInk(dark).name());
}
