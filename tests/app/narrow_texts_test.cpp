#include "support/fixture_service.h"
#include "support/resting_tool_tip.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include "app/window.h"
#include "terminal/workspace/terminal_workspace.h"
#include "ui/fitting/eliding_button.h"
#include "ui/fitting/eliding_label.h"
#include "ui/fitting/header_fit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Whether a tool tip tells `text` whole, as plain text or escaped in a rich one.
bool tellsWhole(const QString& tip, const QString& text)
{
    return tip.contains(text) || tip.contains(text.toHtmlEscaped());
}

// A tab row that tells the width each tab asks for.
struct TabMeasure : QTabBar {
    using QTabBar::initStyleOption;
    using QTabBar::tabSizeHint;
};

// Every tab shown in the page's tab rows that is cut to fewer than a few letters of its text:
// a row too narrow for its tabs keeps them readable rather than cutting them evenly.
QStringList squeezedTabs(QWidget* page)
{
    constexpr int readable = 6;
    QStringList found;
    for (QTabBar* tabs : page->findChildren<QTabBar*>()) {
        if (!tabs->isVisible())
            continue;
        for (int index = 0; index < tabs->count(); ++index) {
            if (!tabs->isTabVisible(index) || !tabs->rect().intersects(tabs->tabRect(index)))
                continue;
            QStyleOptionTab option;
            (tabs->*(&TabMeasure::initStyleOption))(&option, index);
            const QString text = tabs->tabText(index).replace(QLatin1String("&&"), QLatin1String("&"));
            QString shown = option.text.replace(QLatin1String("&&"), QLatin1String("&"));
            if (shown == text)
                continue;
            shown.chop(1);
            if (shown.size() < std::min<qsizetype>(readable, text.size() - 1))
                found << QStringLiteral("tab \"%1\" reads \"%2\"").arg(text, option.text);
        }
    }
    return found;
}

// Every text on the page that its widget has no room for and that does not end in "…" with
// the whole text in its tool tip; every column narrower than its heading.
QStringList cutTexts(QWidget* page)
{
    QStringList found;
    // A resting pointer runs the event loop, in which a page may rebuild some of its rows.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* widget : page->findChildren<QWidget*>())
        widgets << widget;
    for (const QPointer<QWidget>& held : std::as_const(widgets)) {
        QWidget* widget = held.data();
        if (!widget || !widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model() && header->orientation() == Qt::Horizontal) {
            for (int section = 0; section < header->count(); ++section) {
                if (!header->isSectionHidden(section) && header->sectionSize(section) + 1 < headingWidth(header, section))
                    found << QStringLiteral("column \"%1\" %2 needs %3")
                                 .arg(header->model()->headerData(section, Qt::Horizontal).toString())
                                 .arg(header->sectionSize(section)).arg(headingWidth(header, section));
            }
            continue;
        }
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int index = 0; index < tabs->count(); ++index) {
                const QRect shown = tabs->tabRect(index).intersected(tabs->rect());
                const int needs = (tabs->*(&TabMeasure::tabSizeHint))(index).width();
                if (shown.width() >= needs || !tabs->isTabVisible(index))
                    continue;
                // A row that scrolls lays each tab out whole and shows it as it scrolls to it.
                if (tabs->usesScrollButtons() && tabs->elideMode() == Qt::ElideNone && tabs->tabRect(index).width() >= needs)
                    continue;
                const QString text = tabs->tabText(index).replace(QLatin1String("&&"), QLatin1String("&"));
                // Behind the scroll arrows, or cut without an ellipsis.
                if (tabs->tabRect(index).right() > tabs->width() || tabs->elideMode() != Qt::ElideRight)
                    found << QStringLiteral("tab \"%1\" cut at %2 of %3").arg(text).arg(shown.width()).arg(needs);
                else if (!tellsWhole(restingToolTip(tabs, shown.center()), text))
                    found << QStringLiteral("tab \"%1\" tells no whole text").arg(text);
            }
            continue;
        }
        if (auto* eliding = dynamic_cast<ElidingLabel*>(widget)) {
            if (eliding->shownText() != eliding->text()
                && !(eliding->shownText().endsWith(QStringLiteral("…")) && tellsWhole(restingToolTip(eliding), eliding->text())))
                found << QStringLiteral("label \"%1\" cut to \"%2\"").arg(eliding->text(), eliding->shownText());
            continue;
        }
        if (auto* eliding = dynamic_cast<ElidingButton*>(widget)) {
            const QString text = eliding->text().replace(QLatin1String("&&"), QLatin1String("&"));
            if (eliding->wholeTextWidth() > eliding->width() && !tellsWhole(restingToolTip(eliding), text))
                found << QStringLiteral("button \"%1\" tells no whole text").arg(text);
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap() && label->textFormat() == Qt::PlainText) {
            int needs = 0;
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                needs = std::max(needs, label->fontMetrics().horizontalAdvance(line));
            const int room = label->contentsRect().width() - 2 * label->margin();
            if (room + 1 < needs)
                found << QStringLiteral("label \"%1\" %2 needs %3").arg(label->text().left(40)).arg(room).arg(needs);
            continue;
        }
        if (auto* button = qobject_cast<QPushButton*>(widget); button && !button->text().isEmpty()) {
            if (button->width() + 1 < button->minimumSizeHint().width())
                found << QStringLiteral("button \"%1\" %2 needs %3").arg(button->text().left(40)).arg(button->width())
                             .arg(button->minimumSizeHint().width());
        }
    }
    return found;
}

}  // namespace

// The window at narrow sizes, with the look program's data, in each language: a text with
// too little room ends in "…" and tells its whole text in the tool tip, a column is never
// narrower than its heading, and a record's fields and values stay readable.
class NarrowTextsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void cutTextsEndInAnEllipsis_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        for (const char* language : {"cn", "tw", "en"})
            QTest::addRow("%s 850x600", language) << QString::fromLatin1(language) << QSize(850, 600);
        // Two columns on the home page, the headlines' one narrower than a long headline.
        for (const char* language : {"cn", "en"})
            QTest::addRow("%s 1000x700", language) << QString::fromLatin1(language) << QSize(1000, 700);
        QTest::newRow("en 1470x915") << QStringLiteral("en") << QSize(1470, 915);
    }
    void cutTextsEndInAnEllipsis()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        ServiceFixture fx;
        QVERIFY(fx.start());
        // The records of a security as a signed-in member reads them, the rest as a guest.
        const QString fixtures = QStringLiteral(TOVRA_TEST_SOURCE_DIR "/look/fixtures");
        const FixtureService memberFiles(fixtures + QStringLiteral("/own-member"), fixtures + QStringLiteral("/own-member"));
        const FixtureService ownFiles(fixtures + QStringLiteral("/own"), fixtures + QStringLiteral("/own-member"));
        const FixtureService providerFiles(fixtures + QStringLiteral("/provider"), fixtures + QStringLiteral("/provider"));
        fx.own->fallback([memberFiles, ownFiles](const LoopbackServer::Request& request) {
            const bool records = request.path.startsWith(QLatin1String("/api/terminal/stock-detail"))
                                 || request.path.startsWith(QLatin1String("/api/terminal/equity/"));
            return records ? memberFiles.answer(request) : ownFiles.answer(request);
        });
        fx.provider->fallback([providerFiles](const LoopbackServer::Request& request) { return providerFiles.answer(request); });
        QSettings().setValue(QStringLiteral("appearance/language"), language);
        Window window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), size);
        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        QStringList faults;
        const auto look = [&](const QString& where, auto route) {
            route();
            QTRY_VERIFY(clientIdle(*window.client()));
            QCoreApplication::processEvents();
            for (const QString& fault : cutTexts(stack->currentWidget()) + squeezedTabs(stack->currentWidget()))
                faults << where + QStringLiteral(": ") + fault;
        };
        // The home page's headlines are links that tell their whole text in the tool tip.
        look(QStringLiteral("home"), [&] {
            window.navigate(Window::HomePage);
            const auto headlineShown = [&] {
                const QList<QPushButton*> links = stack->currentWidget()->findChildren<QPushButton*>(QStringLiteral("textLink"));
                return std::any_of(links.cbegin(), links.cend(), [](const QPushButton* link) { return !link->toolTip().isEmpty(); });
            };
            QTRY_VERIFY(headlineShown());
        });
        for (const int page : {Window::WatchPage, Window::MarketsPage})
            look(QStringLiteral("page %1").arg(page), [&] { window.navigate(page); });
        // The records views: the field and value panel shows a typical value whole.
        auto* inspector = window.terminalWorkspace()->findChild<QTreeWidget*>(QStringLiteral("terminalRecordInspector"));
        for (const auto& [area, function] : {std::pair{"stocks", "financials"}, std::pair{"stocks", "news"},
                                             std::pair{"stocks", "ownership"}, std::pair{"supply", "overview"}}) {
            const QString where = QLatin1String(area) + u'/' + QLatin1String(function);
            look(where, [&] { window.routeArea(QLatin1String(area), QLatin1String(function)); });
            if (!inspector->isVisible())
                continue;
            const int valueWidth = inspector->header()->sectionSize(1);
            const int typical = inspector->fontMetrics().horizontalAdvance(QStringLiteral("416,161,000,000")) + 16;
            if (valueWidth < typical)
                faults << where + QStringLiteral(": values %1 wide, a typical one needs %2").arg(valueWidth).arg(typical);
        }
        for (const char* feature : {"hot", "quant", "analysis"})
            look(QLatin1String(feature), [&] { window.routeFeature(QLatin1String(feature)); });
        // Where the window has room, the discovery page's date heading stands whole on one line.
        if (size.width() >= 1400) {
            window.routeFeature(QStringLiteral("hot"));
            auto* heading = window.terminalWorkspace()->findChild<QLabel*>(QStringLiteral("hotTitleLine"));
            QVERIFY(heading && heading->isVisible());
            QVERIFY(!heading->wordWrap());
            QVERIFY2(heading->fontMetrics().horizontalAdvance(heading->text()) <= heading->contentsRect().width(),
                     qPrintable(heading->text()));
        }
        // A long suggestion ends in "…" within the popup, never scrolled sideways.
        auto* search = window.findChild<QLineEdit*>(QStringLiteral("symbolSearch"));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("AAPL"));
        QAbstractItemView* popup = search->completer()->popup();
        // The outside service's row, whose short name it cuts mid-word, under its whole name.
        const QString whole = QStringLiteral("Direxion Daily AAPL Bull 2X Shares");
        if (!TOVRA_WAIT_FOR([&] {
                return popup->isVisible()
                       && popup->model()->match(popup->model()->index(0, 0), Qt::DisplayRole, whole, 1, Qt::MatchContains).size() == 1;
            }))
            faults << QStringLiteral("no suggestion reads \"%1\"").arg(whole);
        QTRY_VERIFY(clientIdle(*window.client()));
        QCoreApplication::processEvents();
        for (int row = 0; row < popup->model()->rowCount(); ++row) {
            const QModelIndex index = popup->model()->index(row, 0);
            const QString text = index.data().toString();
            const QRect shown = popup->visualRect(index);
            if (shown.left() < 0 || shown.right() > popup->viewport()->width())
                faults << QStringLiteral("suggestion \"%1\" lies outside the list").arg(text);
            else if (popup->fontMetrics().horizontalAdvance(text) > shown.width() - 16
                     && !tellsWhole(restingToolTip(popup->viewport(), shown.center()), text))
                faults << QStringLiteral("suggestion \"%1\" tells no whole text").arg(text);
        }
        QVERIFY(popup->horizontalScrollBar()->value() == 0);
        for (const QString& fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" cut texts, listed above")));
    }
};

TOVRA_TEST(NarrowTextsTest)
#include "narrow_texts_test.moc"
