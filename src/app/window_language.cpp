/*
 * Switches the running window between simplified Chinese, traditional Chinese and English.
 * setLanguage settles the code in lang and in the kit first, because the texts are picked by it
 * while everything relabels, and then goes through the rail, the pages and the dialogs.
 * relabelFrame covers the frame's widgets from a table of object names, and also runs alone when
 * the quote page is built late. Refitting and the route come last, once the new texts are in
 * place.
 */
#include "app/window.h"
#include "terminal/workspace/terminal_workspace.h"

#include "app/account_dialog.h"
#include "app/application_identity.h"
#include "app/area_title.h"
#include "app/stored_setting.h"
#include "market/language_text.h"
#include "market/terminal_catalog.h"
#include "portfolio/portfolio.h"
#include "quote/news_list_page.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "terminal/overview/terminal_home.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/restyle.h"
#include "ui/widget_kit.h"
#include "updater/update_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

enum class Slot { Text, ToolTip };

// One row for relabelFrame: name is matched against Qt object names, and slot decides whether the
// chosen text becomes the caption or the tooltip.
struct FrameText {
    const char* name;
    Slot slot;
    const char* cn;
    const char* tw;
    const char* en;
};

// Texts of the frame that are found by object name; a widget that is not built is skipped.
const FrameText frameTexts[] = {
    {"navWatch", Slot::Text, "自选列表", "自選清單", "Watchlist"},
    {"navMarketsTitle", Slot::Text, "市场", "市場", "MARKETS"},
    {"navResearchTitle", Slot::Text, "研究", "研究", "RESEARCH"},
    {"navPersonalTitle", Slot::Text, "个人工作台", "個人工作台", "PERSONAL"},
    {"openPortal", Slot::Text, "打开 Tovra 网页版", "開啟 Tovra 網頁版", "Open Tovra website"},
    {"navPortfolio", Slot::Text, "模拟交易", "模擬交易", "Paper trade"},
    {"preferences", Slot::ToolTip, "设置与帮助", "設定與說明", "Settings and help"},
    {"chartPreferences", Slot::Text, "图表设置", "圖表設定", "Chart"},
    {"chatWindow", Slot::ToolTip, "在新窗口打开 Chat", "在新視窗開啟 Chat", "Open Chat in a new window"},
    {"guide", Slot::Text, "操作指引", "操作指引", "Guide"},
    {"feedback", Slot::Text, "意见反馈", "意見反饋", "Feedback"},
    {"themeButton", Slot::Text, "浅色 / 深色", "淺色 / 深色", "Light / Dark"},
};

// A widget that is neither a button nor a label is left as it is. Buttons take their own path
// because Qt reads an ampersand in their text as a mnemonic mark.
void setWidgetText(QWidget* widget, const QString& text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(literalButtonText(text));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
}

}  // namespace

QString Window::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    return pickLanguage(lang, cn, tw, en);
}

void Window::setLanguage(QString language)
{
    // An unknown or empty code falls back to cn, so the steps below and the stored setting see one
    // of three codes; "zh" becomes "cn".
    if (language != QLatin1String("tw") && language != QLatin1String("cn") && language != QLatin1String("en"))
        language = QStringLiteral("cn");
    lang = language;
    // Pages read the language from the kit while they relabel below.
    setDesktopLanguage(lang, nullptr);
    // Widgets styled by the style sheet keep the family list they were polished with: a new
    // Han face reaches them only by polishing them again.
    if (setInterfaceFont() && !qApp->styleSheet().isEmpty())
        restyleShownWidgets();

    home->setLanguage(lang);
    navToggle->setToolTip(tr3(QStringLiteral("显示或收起导航"), QStringLiteral("顯示或收起導覽"), QStringLiteral("Toggle navigation")));
    navToggle->setAccessibleName(navToggle->toolTip());
    storeSetting(QStringLiteral("appearance/language"), lang);
    // The update control picks its texts in the kit's language, set above.
    if (auto* update = findChild<UpdateControl*>())
        update->refresh();
    // All three buttons are set, so the old choice is released too: with lang "en", lang_en is
    // checked and the other two are not.
    for (const char* code : {"tw", "cn", "en"}) {
        if (auto* choice = findChild<QPushButton*>(QStringLiteral("lang_") + QLatin1String(code)))
            choice->setChecked(lang == QLatin1String(code));
    }
    search->relabel();
    chat.setLanguage(lang);

    for (QPushButton* link : std::as_const(areaButtons)) {
        const TerminalArea* known = terminalArea(link->property("area").toString());
        if (!known)
            continue;
        const QString name = areaTitle(known->id, AreaPlace::Rail, lang);
        link->setText(literalButtonText(name));
        link->setToolTip(known->code + QStringLiteral("  ·  ") + name);
    }
    const QList<TerminalFeature>& features = terminalFeatures();
    // Buttons and features are paired by position, so featureButtons must keep the catalog's
    // order; the double bound covers lists of unequal length.
    for (int i = 0; i < featureButtons.size() && i < features.size(); ++i) {
        QString name = features.at(i).names.text(lang);
        // routeFeature refuses this entry, so its name says that it is not open yet.
        if (features.at(i).id == QLatin1String("reports"))
            name += tr3(QStringLiteral("  待开放"), QStringLiteral("  待開放"), QStringLiteral("  Soon"));
        featureButtons.at(i)->setText(literalButtonText(name));
    }
    accountFlow->relabel();
    relabelFrame();
    if (auto* signIn = findChild<SignInDialog*>(QStringLiteral("tovraSignIn")))
        signIn->relabel();
    // A null page has not been built yet; it takes the language when its builder runs, so a switch
    // builds nothing.
    if (quote)
        quote->relabel();
    if (searchPage)
        searchPage->relabel();
    if (watchPage)
        watchPage->relabel();
    if (marketsPage)
        marketsPage->relabel();
    if (portfolio)
        portfolio->relabel();
    if (newsPage)
        newsPage->relabel();
    if (workspace)
        workspace->setLanguage(lang);

    // The first call passed no window and only set the language; the window follows now that the
    // pages have their new texts.
    setDesktopLanguage(lang, this);
    // Boxes and menus measured for the texts they had at first show fit the new ones.
    refitWidgetTree(this);
    // Before the window is shown its entries are not styled yet; the first resize sets it.
    if (isVisible())
        fitRail(width() >= 1080);
    updateRoute();
}

void Window::relabelFrame()
{
    for (const FrameText& entry : frameTexts) {
        auto* widget = findChild<QWidget*>(QLatin1String(entry.name));
        if (!widget)
            continue;
        const QString text = languageText(lang, entry.cn, entry.tw, entry.en);
        if (entry.slot == Slot::ToolTip)
            widget->setToolTip(text);
        else
            setWidgetText(widget, text);
    }
    // findChild above stops at the first match; several buttons may share this name, so all of
    // them are collected.
    const QList<QPushButton*> tradeButtons = findChildren<QPushButton*>(QStringLiteral("tradeButton"));
    for (QPushButton* trade : tradeButtons)
        trade->setText(tr3(QStringLiteral("模拟交易"), QStringLiteral("模擬交易"), QStringLiteral("Paper trade")));
}
