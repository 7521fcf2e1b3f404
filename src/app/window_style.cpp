/*
 * Holds the application's style sheet as one template and applies a theme from it.
 * themeStyleTemplate gives the text with names such as @bg and @txt still in it, themeStyleSheet
 * fills them in for the light or dark theme, and applyApplicationLook sets the font, the palette
 * and the sheet in that order, the last two only when they differ from what QApplication holds. No
 * current theme is remembered here: the dark argument decides the look, and the state to compare
 * with is read back from QApplication.
 */
#include "app/window_style.h"

#include "app/application_identity.h"
#include "ui/look/restyle.h"

#include <QApplication>

namespace {

// One rule per line. Later rules override earlier ones of equal specificity, which is why a
// few selectors appear twice: the later declarations win where they overlap.
// Text keeps to one type scale, 12, 14, 18, 24 and 32 pixels, in two weights, 400 and 700:
// each distinct family, size and weight the window shows costs a font engine of its own (two
// where the text is Chinese) to match and load at start-up. The interface faces (the
// platform's Latin face and Noto Sans CJK) draw every weight from 600 up in their bold face
// and 500 in their regular one, so those weights looked the same. One family, the interface
// font, sets all text but the dormant area badge: a first family of its own costs fontconfig
// a fallback search per script. The home page's title named the Simplified Chinese face,
// which drew Traditional text in Simplified glyph forms; the date beside it and the clock were
// monospace, whose digits are of one width as the interface face's are, and the date's
// Chinese fell back to the Japanese glyph forms.
const char* const styleTemplate = R"qss(
QWidget { color: @txt; }
QWidget:disabled { color: @muted; }
QMainWindow, QDialog, QWidget#root { background: @bg; }
#header, #navBar, QFrame#rail { background: @surface; border: 0; border-bottom: 1px solid @edge; }
QFrame#rail { border-right: 1px solid @edge; }
QLabel#pageTitle { font-size: 24px; font-weight: 700; }
QLabel#eyebrow { font-size: 12px; font-weight: 700; color: @muted; }
QLabel#muted { font-size: 12px; color: @muted; }
QLabel#lastPrice { font-size: 32px; font-weight: 700; }
QLabel#stat { font-size: 18px; font-weight: 700; }
QFrame#card { background: @surface; border: 1px solid @edge; border-radius: 7px; }
QPushButton,QComboBox,QLineEdit,QSpinBox,QDoubleSpinBox,QDateEdit { background: @surface; border: 1px solid @edge; border-radius: 4px; padding: 6px 10px; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus { border: 1px solid @blue; }
QComboBox { padding-right: 26px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; border: 0; background: transparent; }
QComboBox::down-arrow { image: url(:/assets/chevron-@mode.png); width: 12px; height: 7px; }
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button, QDateEdit::up-button, QDateEdit::down-button { subcontrol-origin: border; width: 20px; border: 0; background: transparent; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow { image: url(:/assets/chevron-up-@mode.png); width: 10px; height: 6px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateEdit::down-arrow { image: url(:/assets/chevron-@mode.png); width: 10px; height: 6px; }
QDateEdit { padding-right: 26px; }
QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; border: 0; background: transparent; }
QCheckBox::indicator, QGroupBox::indicator { width: 13px; height: 13px; border: 1px solid @muted; border-radius: 3px; background: @surface; }
QCheckBox::indicator:checked, QGroupBox::indicator:checked { image: url(:/assets/check-@mode.png); }
QCheckBox::indicator:disabled, QGroupBox::indicator:disabled { border-color: @edge; background: @raised; }
QAbstractItemView::indicator { width: 13px; height: 13px; border: 1px solid @muted; border-radius: 3px; background: @surface; }
QAbstractItemView::indicator:checked { image: url(:/assets/check-@mode.png); }
QAbstractItemView::indicator:disabled { border-color: @edge; background: @raised; }
QListView#searchSuggestions::item { padding: 5px 8px; }
QComboBox QAbstractItemView { color: @txt; background: @surface; selection-background-color: @selected; selection-color: @txt; border: 1px solid @edge; }
QPushButton:focus { border-color: @muted; }
QPushButton:hover { background: @raised; border-color: @muted; }
QPushButton:checked { background: @selected; color: @blue; border-color: @blue; }
QPushButton:disabled { color: @muted; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QDateEdit:disabled { color: @muted; background: @raised; }
QPushButton[quickAction="true"] { background: transparent; border: 0; padding: 7px 9px; color: @txt; font-weight: 700; }
QPushButton[quickAction="true"]:hover { background: @raised; }
QPushButton[quickAction="true"]:disabled { color: @muted; }
QPushButton[nav="true"] { font-weight: 700; border: 0; border-radius: 0; background: transparent; padding: 10px 14px; }
QPushButton[nav="true"]:checked { color: @blue; border-bottom: 2px solid @blue; }
QPushButton#sector { font-size: 12px; border: none; background: transparent; font-weight: 700; }
QPushButton#sector:checked { background: @selected; color: @blue; border-radius: 4px; }
QPushButton#periodButton { padding: 4px 10px; border: 0; }
QPushButton#primary,QPushButton#accountButton { background: @selected; color: @blue; border: 1px solid @edge; font-weight: 700; }
QTabWidget::pane { background: @bg; border: 0; border-top: 1px solid @edge; }
QTabBar::tab { padding: 11px 16px; border: 0; background: transparent; color: @muted; font-weight: 400; }
QTabBar::tab:selected { border-bottom: 2px solid @blue; color: @blue; font-weight: 700; }
QTableView,QTreeView,QListView { background: @surface; alternate-background-color: @bg; border: 1px solid @edge; border-radius: 4px; selection-background-color: @selected; selection-color: @blue; }
QTextBrowser { background: @surface; selection-background-color: @selected; selection-color: @blue; }
QHeaderView::section { background: @raised; color: @muted; font-size: 12px; border: 0; padding: 7px 5px; }
QListWidget::item { padding: 9px 8px; border-bottom: 1px solid @edge; }
QListWidget { outline: 0; }
QListWidget::item:selected { background: @selected; color: @blue; border-left: 3px solid @blue; padding-left: 5px; }
QSplitter::handle { background: @edge; width: 1px; }
#featureBar { background: @surface; border-bottom: 1px solid @edge; }
QFrame#rule { background: @edge; border: 0; }
QPushButton[rail="true"] { font-size: 12px; border: 0; background: transparent; border-radius: 0; font-weight: 700; padding: 4px 0; }
QPushButton[rail="true"]:checked { background: #155aeb; color: #fff; }
QPushButton#brandButton { font-size: 14px; letter-spacing: 1.3px; font-weight: 700; border: 0; background: transparent; padding: 0 10px 0 0; }
#areaBadge { border: 1px solid @edge; padding: 3px 6px; font-size: 12px; font-family: monospace; font-weight: 700; }
#areaLabel { font-size: 14px; font-weight: 700; }
QPushButton[lang="true"] { padding: 6px 7px; border-radius: 0; font-size: 12px; }
QPushButton[lang="true"]:checked { background: @txt; color: @bg; border: 1px solid @txt; }
QPushButton#chatWindow { background: transparent; border: none; text-decoration: underline; letter-spacing: 1px; font-size: 12px; font-weight: 700; padding: 6px 5px; }
QPushButton#chatDock,QPushButton#openPortal,QPushButton#themeButton { font-weight: 700; border-radius: 1px; }
QPushButton#navPortfolio { background: #14233e; color: white; border: 1px solid #35496d; border-bottom: 3px solid #3377ee; border-radius: 5px; font-weight: 700; }
QPushButton[feature] { font-size: 14px; font-weight: 700; padding: 9px 13px; border-radius: 2px; }
QPushButton[feature]:disabled { color: @muted; background: @raised; }
QPushButton#accountButton { background: @surface; color: @txt; border-radius: 12px; }
QLineEdit#symbolSearch { border-radius: 2px; background: @bg; font-size: 14px; }
QFrame#deskPreview { border: 1px solid @edge; background: @surface; }
QPushButton#deskPreviewTitle { text-align: left; background: transparent; border: 0; font-size: 18px; font-weight: 700; padding: 8px 1px; }
QFrame#blueBar { background: #155aeb; border: 0; }
QWidget#homeSheet { background: @bg; }
QLabel#homeSection { font-size: 24px; font-weight: 700; }
QLabel#periodBadge { font-weight: 700; font-size: 12px; color: @blue; background: @selected; padding: 4px 7px; }
QPushButton#focusName { background: transparent; border: 0; text-align: left; font-size: 18px; font-weight: 700; padding: 0; }
QLabel#focusPrice { font-size: 32px; font-weight: 700; letter-spacing: -1.4px; }
QLabel#focusChange { font-size: 14px; font-weight: 700; }
QPushButton#textLink,QPushButton#legendLink { background: transparent; border: 0; text-align: left; padding: 6px 1px; font-weight: 700; border-radius: 0; }
QPushButton#textLink:hover,QPushButton#legendLink:hover,QPushButton#focusName:hover { color: @blue; }
QLabel#legendValue { font-size: 14px; font-weight: 700; }
QLabel#volumeDetail { font-size: 14px; font-weight: 700; }
QFrame#card,QTabWidget::pane { border-radius: 0; }
QPushButton#commandKey { color: @muted; }
QToolTip { background: @surface; color: @txt; border: 1px solid @edge; padding: 5px; }
QFrame#rail, QWidget#navigation, QScrollArea#navScroll { background: @bg; border: 0; }
QFrame#rail { border-right: 1px solid @edge; }
QScrollArea#navScroll QScrollBar:vertical { width: 4px; background: @bg; }
QScrollArea#navScroll QScrollBar::handle:vertical { background: @edge; min-height: 24px; }
QPushButton#brandButton { padding: 0; border: 0; background: transparent; text-align: left; }
QLabel[navSection="true"] { color: @muted; font-size: 12px; font-weight: 700; padding: 6px 10px; }
QFrame#rail QPushButton[sideLink="true"] { background: transparent; color: @txt; border: 0; border-radius: 6px; text-align: left; padding: 4px 10px; font-size: 14px; font-weight: 400; }
QFrame#rail QPushButton[sideLink="true"]:hover { background: @raised; }
QFrame#rail QPushButton[sideLink="true"]:checked { background: @selected; color: @txt; font-weight: 700; }
QFrame#rail QPushButton[sideLink="true"]:disabled { color: @muted; background: transparent; }
QPushButton#preferences, QPushButton#accountButton { background: @surface; color: @txt; border: 1px solid @edge; border-radius: 6px; min-height: 20px; }
QPushButton#preferences::menu-indicator { width: 0; }
QWidget#header { background: @bg; border: 0; border-bottom: 1px solid @edge; }
#areaLabel { color: @txt; font-size: 14px; font-weight: 700; padding: 0 12px 0 4px; }
QPushButton#toggleNavigation, QPushButton#historyBack, QPushButton#historyForward, QPushButton#chatWindow { background: transparent; color: @muted; border: 0; text-decoration: none; font-size: 18px; font-weight: 700; padding: 3px 5px; }
QPushButton#toggleNavigation:hover, QPushButton#historyBack:hover, QPushButton#historyForward:hover, QPushButton#chatWindow:hover { background: @raised; }
QPushButton#chatDock, QPushButton[role="primary"] { color: @bg; background: @txt; border: 0; border-radius: 7px; font-weight: 700; padding: 10px 19px; }
QPushButton#chatDock:hover, QPushButton[role="primary"]:hover { background: @muted; }
QPushButton#primary:disabled, QPushButton[role="primary"]:disabled, QPushButton#chatDock:disabled { background: @raised; color: @muted; border: 1px solid @edge; }
QLineEdit#symbolSearch { background: @surface; border: 1px solid @edge; border-radius: 7px; font-size: 14px; padding: 8px; }
QLabel#hintKey { background: transparent; color: @muted; font-size: 12px; }
QLabel#terminalBreadcrumb { color: @muted; font-size: 12px; font-weight: 700; letter-spacing: 1px; }
QLabel#terminalTitle { font-size: 32px; font-weight: 700; }
QWidget#preferencesPanel { background: @surface; }
QTreeWidget#workbenchCatalogList::item, QTreeWidget#quantRecords::item { padding: 7px 4px; }
QPushButton#researchDestination { background: @surface; border: 1px solid @edge; border-radius: 8px; text-align: left; }
QPushButton#researchDestination:hover { border: 1px solid @muted; background: @raised; }
QTabWidget::tab-bar { alignment: left; }
QPlainTextEdit { background: @surface; border: 1px solid @edge; border-radius: 6px; padding: 6px; }
#hkt, QLabel#editionDate { color: @muted; font-size: 12px; }
QLabel#homeHero { font-size: 32px; font-weight: 700; letter-spacing: -1px; }
QFrame#quoteTicker, QFrame[role="panel"] { background: @surface; border: 1px solid @edge; border-radius: 7px; }
QLabel#homeSection, QLabel[role="sectionTitle"] { font-size: 18px; font-weight: 700; }
QLabel[role="muted"] { color: @muted; font-size: 12px; }
QLabel[role="metric"] { font-size: 24px; font-weight: 700; }
QWidget[role="toolbar"] { background: @surface; }
QPushButton#focusName { font-size: 18px; font-weight: 700; }
QLabel#focusPrice { font-size: 32px; font-weight: 700; letter-spacing: -1px; }
QLabel#focusChange { font-size: 14px; }
QLabel#volumeDetail { font-size: 14px; }
QLabel#periodBadge { background: transparent; color: @muted; font-size: 12px; }
QTabBar::tab { padding: 8px 13px; }
QHeaderView::section { background: @surface; border: 0; border-bottom: 1px solid @edge; padding: 7px 8px; }
QScrollBar:vertical { background: @bg; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: @edge; min-height: 24px; border-radius: 3px; }
QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical { height: 0; }
QTabBar[secondaryActive="true"]::tab:selected { color: @muted; border-bottom: 0; font-weight: 400; }
QPushButton#chartPreferences,QPushButton#dateBounds,QPushButton#expandChart,QPushButton#refreshPrices { background: @raised; color: @txt; border: 0; border-radius: 5px; padding: 5px 8px; }
QPushButton#chartPreferences::menu-indicator { width: 0; }
QPushButton#periodButton { border-radius: 4px; font-size: 12px; padding: 5px 6px; color: @muted; }
QPushButton#periodButton:checked { background: @selected; color: @blue; font-weight: 700; }
QFrame#quoteSummary { background: #20231e; border: 0; border-radius: 9px; }
QFrame#quoteSummary QLabel { color: #edf1f9; }
QFrame#quoteSummary QLabel#muted { color: #c0c4b6; font-size: 12px; }
QFrame#quoteSummary QLabel#lastPrice { color: white; font-size: 32px; font-weight: 700; }
QFrame#quoteSummary QLabel#stat { color: white; font-size: 18px; font-weight: 700; }
)qss";

}  // namespace

// A later rule in the template overrides only the properties it names. QHeaderView::section
// appears twice: the second rule changes the background from @raised to @surface, adds a bottom
// border and widens the side padding from 5 to 8 pixels, while the muted colour and the 12 pixel
// size still come from the first. Look for a selector's other uses before editing it, and keep
// their order: QFrame#rail gets border: 0 and then border-right, and swapping those two would
// remove the line at the rail's edge.
const QString& themeStyleTemplate()
{
    // Converted on the first call and kept until the program ends, so the returned reference stays
    // valid and the conversion runs once, however often the theme changes. The language makes this
    // first initialisation thread-safe. The literal is a raw string, so selectors such as
    // QFrame[role="panel"] need no escaped quotes, and line breaks in the template are kept as
    // they stand.
    static const QString text = QString::fromUtf8(styleTemplate);
    // Callers get the shared text as const, because the placeholders in it must survive for the
    // next theme change. A caller that wants to alter the text has to work on its own copy.
    return text;
}

// Only the @ names follow the theme. Colours written out in the template are the same in both: the
// quoteSummary frame keeps its #20231e background, and its labels therefore have fixed light
// colours instead of @txt, which could become unreadable on it in one of the themes. A new rule
// inside that frame needs a fixed text colour too, and one elsewhere should use the names unless
// it also fixes its background.
QString themeStyleSheet(bool dark)
{
    // Filled from the template each time and not from the sheet in use: once @bg has become a
    // colour, no name is left to replace, so the other theme could not be made from the result.
    // @mode is part of picture names, chevron-@mode.png, chevron-up-@mode.png and check-@mode.png,
    // so each value it takes needs all three pictures in the resources. No placeholder name begins
    // with another one, which keeps plain text replacement unambiguous; a new name should keep to
    // that.
    return fillThemeColours(themeStyleTemplate(), dark);
}

// Needs a QApplication, since qApp is used directly, and belongs on the GUI thread like other
// widget work. A second call with the same value of dark finds an equal palette and an equal sheet
// and sets neither. It still builds both in order to compare them, which costs far less than
// restyling the widgets.
void applyApplicationLook(bool dark)
{
    // Takes no theme argument and is not guarded by a comparison here, so it runs on each call. It
    // comes first because the sheet gives sizes and weights but almost no family: the widgets take
    // that from the application font, and their text is measured with it.
    setInterfaceFont();
    const QPalette palette = themePalette(dark);
    // The sheet does not replace the palette. Its QWidget rule gives a text colour to widgets in
    // general, but backgrounds are set only for the kinds it lists; a QMenu, for example, has no
    // rule of its own and takes its background from the palette. Both must therefore come from the
    // same value of dark, or text of one theme would stand on the background of the other. Setting
    // a palette sends change events to the widgets, so an equal one is left alone.
    if (QApplication::palette() != palette)
        QApplication::setPalette(palette);
    const QString sheet = themeStyleSheet(dark);
    // Compares the whole text and not just a dark flag, so a sheet that was set elsewhere, or none
    // at all at start-up, also counts as different and is replaced. The test matters because a new
    // application sheet makes Qt work out the style of the widgets again, which is slow in a
    // window with many of them.
    if (qApp->styleSheet() != sheet)
        replaceApplicationStyleSheet(sheet);
}
