#include "support/fixture_service.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "support/theme_restore.h"

#include "app/window.h"
#include "market/market_model.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"
#include "ui/fitting/eliding_button.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

namespace {

// Every control on the page that is narrower than its own text needs, or covers its neighbour:
// a squeezed button, box, label or table heading cuts its text. Buttons that end their texts
// with an ellipsis by design pass.
QStringList squeezed(QWidget* page)
{
    QStringList found;
    if (page->minimumSizeHint().width() > page->width())
        found << QStringLiteral("page %1 needs %2, has %3").arg(QString::fromLatin1(page->metaObject()->className()))
                     .arg(page->minimumSizeHint().width()).arg(page->width());
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page) || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Stretched table headings: the table scrolls sideways before it cuts one.
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->orientation() == Qt::Horizontal) {
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section) || header->sectionResizeMode(section) != QHeaderView::Stretch)
                    continue;
                QStyleOptionHeader option;
                option.initFrom(header);
                option.text = header->model()->headerData(section, Qt::Horizontal).toString();
                const QSize text(header->fontMetrics().horizontalAdvance(option.text), header->fontMetrics().height());
                const int needs = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, header).width();
                if (header->sectionSize(section) + 2 < needs)
                    found << QStringLiteral("heading \"%1\" %2 needs %3").arg(option.text).arg(header->sectionSize(section)).arg(needs);
            }
            continue;
        }
        // Pages that scroll when the window is short still fit its width: their rows wrap.
        if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->objectName() == QLatin1String("pageScroll")) {
            if (area->horizontalScrollBar()->maximum() > 0)
                found << QStringLiteral("%1 scrolls sideways by %2").arg(QString::fromLatin1(area->parentWidget()->metaObject()->className()))
                             .arg(area->horizontalScrollBar()->maximum());
            continue;
        }
        if (dynamic_cast<ElidingButton*>(widget))
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            text = box->currentText();
        else if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap())
            text = label->text();
        else
            continue;
        if (text.isEmpty() && !qobject_cast<QComboBox*>(widget))
            continue;
        // Controls side by side in one parent never cover each other.
        for (QWidget* sibling : widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling == widget || !sibling->isVisibleTo(page) || sibling->objectName().startsWith(QLatin1String("qt_"))
                || !(qobject_cast<QAbstractButton*>(sibling) || qobject_cast<QComboBox*>(sibling) || qobject_cast<QLabel*>(sibling)))
                continue;
            if (sibling->geometry().intersects(widget->geometry()))
                found << QStringLiteral("%1 \"%2\" overlaps %3").arg(QString::fromLatin1(widget->metaObject()->className()), text.left(30),
                                                                      QString::fromLatin1(sibling->metaObject()->className()));
        }
        int needs = widget->minimumSizeHint().width();
        // A box shows its current text only, whatever its other items; it measures its items
        // once, so one refilled later may need more than it says.
        if (auto* box = qobject_cast<QComboBox*>(widget); box && !box->isEditable()) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.currentText = box->currentText();
            const QSize content(box->fontMetrics().horizontalAdvance(box->currentText()), box->fontMetrics().height());
            // Within a few pixels: the style's measure and the box's own round differently.
            needs = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, box).width() - 4;
        }
        if (widget->width() + 1 < needs || widget->height() + 1 < widget->minimumSizeHint().height())
            found << QStringLiteral("%1#%2 \"%3\" %4x%5 needs %6x%7")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(30))
                         .arg(widget->width()).arg(widget->height()).arg(needs).arg(widget->minimumSizeHint().height());
    }
    return found;
}

// The scroll areas on screen that scroll their page sideways, with the width they lack.
QStringList sidewaysScrolls(QWidget* window)
{
    QStringList found;
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0)
            found << QStringLiteral("%1#%2 scrolls sideways by %3")
                         .arg(QString::fromLatin1(area->metaObject()->className()), area->objectName())
                         .arg(area->horizontalScrollBar()->maximum());
    }
    return found;
}

// Runs the layout requests that changed texts and sizes posted, and those their running posts
// in turn, up the widget tree: what is measured then is what the window shows.
void settleLayouts()
{
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A button's text as it reads, without the marks that escape an ampersand.
QString wholeText(const QAbstractButton* button)
{
    return QString(button->text()).replace(QLatin1String("&&"), QLatin1String("&"));
}

// The tool tip a button shows when the pointer rests on it.
QString shownToolTip(QWidget* button)
{
    QToolTip::hideText();
    QHelpEvent rest(QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
    QCoreApplication::sendEvent(button, &rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace

// The window at its minimum size, 850 × 600, in every language: every page keeps its
// controls whole, wrapping a row or scrolling where it must, and squeezes none of them.
class MinimumWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void everyPageFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("cn") << "cn";
        QTest::newRow("tw") << "tw";
        QTest::newRow("en") << "en";
    }
    void everyPageFits()
    {
        QFETCH(QString, language);
        QSettings().setValue(QStringLiteral("appearance/language"), language);
        Window window;
        window.resize(window.minimumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(850, 600));
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        QStringList faults;
        const auto look = [&](const QString& where) {
            QCoreApplication::processEvents();
            QWidget* page = stack->currentWidget();
            for (const QString& fault : squeezed(page))
                faults << where + QStringLiteral(": ") + fault;
        };
        // The frame around the pages: header and rail.
        for (const QString& fault : squeezed(&window)) {
            if (!fault.startsWith(QLatin1String("page ")))
                faults << QStringLiteral("frame: ") + fault;
        }
        for (const int page : {Window::HomePage, Window::QuotePage, Window::MarketsPage, Window::NewsPage, Window::WatchPage,
                               Window::PortfolioPage, Window::ResearchPage, Window::SearchPage}) {
            window.navigate(page);
            look(QStringLiteral("page %1").arg(page));
        }
        // The quote chart stays large enough for its drawing rail; the page scrolls instead.
        window.navigate(Window::QuotePage);
        auto* chart = window.quotePage()->findChild<QWidget*>(QStringLiteral("chart"));
        QVERIFY(chart->width() >= 400 && chart->height() >= 245);
        for (const char* area : {"market", "stocks", "debt", "supply", "etf", "derivatives", "money"}) {
            window.routeArea(QLatin1String(area), QString());
            look(QLatin1String(area));
        }
        for (const char* feature : {"hot", "news", "analysis", "quant", "ipo", "picker"}) {
            window.routeFeature(QLatin1String(feature));
            look(QLatin1String(feature));
        }
        for (const QString& fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" squeezed, listed above")));
    }

    // With the look program's data in every page, in each language and theme: no page scrolls
    // sideways and the rail keeps its width; a rail entry longer than the rail has room for is
    // cut with an ellipsis and tells its whole text in its tool tip and accessible name.
    void noPageScrollsSideways_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        for (const char* language : {"cn", "tw", "en"}) {
            QTest::addRow("%s light", language) << QString::fromLatin1(language) << false;
            QTest::addRow("%s dark", language) << QString::fromLatin1(language) << true;
        }
    }
    void noPageScrollsSideways()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        const auto restore = restoreThemeAtEnd();
        ServiceFixture fx;
        QVERIFY(fx.start());
        const QString fixtures = QStringLiteral(TOVRA_TEST_SOURCE_DIR "/look/fixtures");
        const FixtureService ownFiles(fixtures + QStringLiteral("/own"), fixtures + QStringLiteral("/own-member"));
        const FixtureService providerFiles(fixtures + QStringLiteral("/provider"), fixtures + QStringLiteral("/provider"));
        fx.own->fallback([ownFiles](const LoopbackServer::Request& request) { return ownFiles.answer(request); });
        fx.provider->fallback([providerFiles](const LoopbackServer::Request& request) { return providerFiles.answer(request); });
        QSettings().setValue(QStringLiteral("appearance/language"), language);
        QSettings().setValue(QStringLiteral("appearance/dark"), dark);
        Window window;
        window.resize(window.minimumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(850, 600));
        auto* rail = window.findChild<QFrame*>(QStringLiteral("rail"));
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        QStringList faults;
        // A step measures once its page has applied what it read (`loaded`) and laid itself out.
        const auto look = [&](const QString& where, auto route, auto loaded) {
            route();
            QTRY_VERIFY(loaded() && clientIdle(*window.client()));
            settleLayouts();
            for (const QString& fault : sidewaysScrolls(&window))
                faults << where + QStringLiteral(": ") + fault;
            for (const QString& fault : squeezed(stack->currentWidget()))
                faults << where + QStringLiteral(": ") + fault;
            if (rail->width() != 156)
                faults << where + QStringLiteral(": rail %1 wide").arg(rail->width());
        };
        const auto anyway = [] { return true; };
        for (const int page : {Window::HomePage, Window::QuotePage, Window::MarketsPage, Window::NewsPage, Window::WatchPage,
                               Window::PortfolioPage, Window::ResearchPage, Window::SearchPage})
            look(QStringLiteral("page %1").arg(page), [&] { window.navigate(page); }, anyway);
        // A stock's quote page, with its actions and session, once it shows the stock's prices.
        look(QStringLiteral("quote AAPL"), [&] { window.choose(findInstrument(universe(), QStringLiteral("AAPL"))); },
             [&] {
                 const QuotePage* quote = window.quotePage();
                 return quote->instrument().symbol == QLatin1String("AAPL") && !quote->displayedPrices().isEmpty();
             });
        for (const char* area : {"market", "stocks", "debt", "supply", "etf", "derivatives", "money"})
            look(QLatin1String(area), [&] { window.routeArea(QLatin1String(area), QString()); }, anyway);
        for (const char* feature : {"hot", "news", "analysis", "quant", "ipo", "picker"})
            look(QLatin1String(feature), [&] { window.routeFeature(QLatin1String(feature)); }, anyway);
        for (const QString& fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" faults, listed above")));

        int cut = 0;
        for (ElidingButton* entry : rail->findChildren<ElidingButton*>()) {
            if (!entry->isVisible() || entry->wholeTextWidth() <= entry->width())
                continue;
            ++cut;
            const QString text = wholeText(entry);
            QVERIFY2(shownToolTip(entry).contains(text), qPrintable(text));
            QCOMPARE(QAccessible::queryAccessibleInterface(entry)->text(QAccessible::Name), text);
        }
        // Most English names are longer than the narrow rail has room for.
        if (language == QLatin1String("en"))
            QVERIFY(cut > 5);
    }

    // The search box shows its full placeholder where the header has room for it and a
    // shorter one of the same language where it would be cut.
    void searchPlaceholderFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("cn minimum") << "cn" << 850 << QStringLiteral("搜索公司、代码、拼音或功能");
        QTest::newRow("en minimum, shorter") << "en" << 850 << QString();
        QTest::newRow("en wide") << "en" << 1600 << QStringLiteral("Search companies, tickers or functions");
    }
    void searchPlaceholderFits()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(QString, placeholder);
        Window window;
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* search = window.findChild<QLineEdit*>(QStringLiteral("symbolSearch"));
        QVERIFY(search);
        window.setLanguage(language);
        // Which shorter text fits depends on the installed faces: any of the shorter ones, not the full one.
        const QStringList shorter{QStringLiteral("Search tickers or functions"), QStringLiteral("Search tickers")};
        if (placeholder.isEmpty())
            QTRY_VERIFY(shorter.contains(search->placeholderText()));
        else
            QTRY_COMPARE(search->placeholderText(), placeholder);
        // Beside the glyph and left of the shortcut hint.
        QVERIFY(search->fontMetrics().horizontalAdvance(search->placeholderText()) + search->textMargins().right() + 30 <= search->width());
        // Back to a language whose full text fits: it returns.
        window.setLanguage(QStringLiteral("cn"));
        QTRY_COMPARE(search->placeholderText(), QStringLiteral("搜索公司、代码、拼音或功能"));
    }

    // Function tabs take the width of their new texts after a run-time language switch,
    // whether their page is on screen or not: no cut tab, no scroll arrows beside room.
    void functionTabsFitAfterALanguageSwitch_data()
    {
        QTest::addColumn<bool>("quote");
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("quote page shown") << true << true;
        QTest::newRow("quote page hidden") << true << false;
        QTest::newRow("terminal shown") << false << true;
        QTest::newRow("terminal hidden") << false << false;
    }
    void functionTabsFitAfterALanguageSwitch()
    {
        QFETCH(bool, quote);
        QFETCH(bool, onScreen);
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto open = [&] {
            if (quote)
                window.navigate(Window::QuotePage);
            else
                window.routeArea(QStringLiteral("stocks"), QString());
        };
        open();
        QTabBar* tabs = quote ? window.quotePage()->findChild<QTabBar*>(QStringLiteral("securityFunctions"))
                              : window.terminalWorkspace()->findChild<QTabBar*>(QStringLiteral("terminalFunctionTabs"));
        QVERIFY(tabs && tabs->count() > 1);
        for (const char* language : {"en", "tw", "en", "cn"}) {
            if (!onScreen)
                window.navigate(Window::HomePage);
            window.setLanguage(QLatin1String(language));
            open();
            QTRY_VERIFY2(tabs->width() >= tabs->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 for %3").arg(QLatin1String(language)).arg(tabs->width()).arg(tabs->sizeHint().width())));
            QVERIFY(tabs->tabRect(tabs->count() - 1).right() < tabs->width());
        }
    }
};

TOVRA_TEST(MinimumWindowTest)
#include "minimum_window_test.moc"
