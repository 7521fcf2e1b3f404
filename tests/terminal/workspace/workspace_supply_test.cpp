/*
 * Drives the supply area of a workspace against a loopback server, from the dataset request to the
 * graph, selectors, record table, inspector, CSV export and operator calls. init() starts the
 * fixture and registers a published dataset; a test that wants another reply registers it on the
 * same path before opening the area. openSupply() opens a function and waits until the dataset has
 * arrived, after which the widgets can be read directly. Save dialogs are replaced by a picker
 * callback that hands the test the answer function, so a test decides when and with which path the
 * export goes on.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"
#include "terminal/workspace/workspace_fixture.h"

#include "market/terminal_controls.h"
#include "ui/dialogs/save_path.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtMath>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using Reply = LoopbackServer::Reply;

namespace {

// The entities are chosen for the lookups further down. The code 600001 occurs in the tickers of
// both e1 and e3, so it names no single node; e3 spells Phone in full-width letters; e2 has a
// Chinese name beside its plain one. The single relationship supplies both years of the year
// selector.
const QByteArray supplyReply = R"({"source":"Tovra supply","data":{"status":"published","financials":{},
  "layers":[{"id":"A","label":"Chips"},{"id":"B","label":"Devices"}],
  "entities":[{"id":"e1","name":"Wafer Co","layer":"A","ticker":"600001 SH"},
              {"id":"e2","name":"Phone Co","layer":"B","ticker":"AAPL/US","names":{"cn":"手机公司"}},
              {"id":"e3","name":"Ｐｈｏｎｅ Parts","layer":"B","ticker":"600001"}],
  "sources":[],"relationships":[{"from":"e1","to":"e2","validCanonicalYears":[2023,2022]}]}})";

// Takes the nested part of an answer that holds the outcome. An empty answer gives an empty object
// here, whose members read as false or as an empty string, so tests for a refused read compare the
// whole answer with QJsonObject() instead.
QJsonObject control(const QJsonObject& observation)
{
    return observation.value("control").toObject();
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test slot and each data row, so every run
// begins with a newly started fixture, the standard reply and an empty route log.
class WorkspaceSupplyTest : public QObject {
    Q_OBJECT

    WorkspaceFixture fx;
    // Area and function of each route change, in the order of the callbacks; last() is therefore
    // the route reached most recently.
    QList<QPair<QString, QString>> reported;

    // Suits only replies that yield a dataset, because it waits for a non-empty one. QTRY_VERIFY
    // returns from this helper alone when it times out: the failure is recorded, but the calling
    // test runs on.
    void openSupply(const char* function)
    {
        fx.ws->open("supply", function);
        QTRY_VERIFY(!fx.ws->supplyDataset().isEmpty());
    }
    // The value is a QJsonValue rather than a string so that a test can send "2022" and the number
    // 2022 as different arguments.
    QJsonObject read(const char* key, const QJsonValue& value)
    {
        return fx.ws->operatorTerminal("read_terminal_native",
                                       {{"key", QString::fromLatin1(key)}, {"args", QJsonObject{{"value", value}}}});
    }

private slots:
    void init()
    {
        // A failure here makes Qt Test skip the test slot, so no test runs against a fixture that
        // did not start.
        QVERIFY(fx.start());
        reported.clear();
        fx.ws->routeChanged = [this](const QString& area, const QString& function) { reported.append({area, function}); };
        // Registered before any test opens the area. A later on() for the same path takes its
        // place, which is how single tests serve their own dataset.
        fx.service.own->on("GET", "/api/terminal/market", Reply::json(200, supplyReply));
    }
    void cleanup()
    {
        // The pickers of the export tests capture locals of the test by reference, and those are
        // gone by now. An empty picker keeps a later save from calling into them.
        setSavePathPicker({});
        fx.stop();
    }

    void datasetShowsGraphAndSelectors()
    {
        fx.ws->setLanguage("en");
        openSupply("overview");
        // The raw query is compared as sent, so the order of the parameters counts too, and the
        // market request has to be the first one the server records.
        QCOMPARE(fx.service.own->requests().first().rawQuery, QByteArray("domain=Supply&limit=1000"));
        auto* graph = fx.child<QGraphicsView>("terminalSupplyGraph");
        QVERIFY(graph->isVisible());
        // The rows keep the order of the reply. In English e2 shows its plain name, not the one
        // under "cn".
        QCOMPARE(fx.column(0), (QStringList{"Wafer Co", "Phone Co", "Ｐｈｏｎｅ Parts"}));
        auto* years = fx.child<QComboBox>("supplyYear");
        // Both years come from validCanonicalYears of the one relationship. 2023 is the first
        // listed as well as the latest, so the preselected year fits either reading.
        QCOMPARE(years->count(), 2);
        QCOMPARE(years->currentText(), QStringLiteral("2023"));
        // Nothing has been chosen yet, so the first entity of the reply is the current one.
        QCOMPARE(fx.ws->supplyEntity(), QStringLiteral("e1"));
        QCOMPARE(fx.child<QLabel>("terminalSource")->text(), QStringLiteral("Tovra supply"));

        // Clicking a node selects its entity's row.
        for (QGraphicsItem* item : graph->scene()->items()) {
            // Graph items that stand for an entity carry its id in data(0). One selected item is
            // enough to move the table, so the loop stops at the first match.
            if (item->data(0).toString() == QLatin1String("e2")) {
                item->setSelected(true);
                break;
            }
        }
        // Rows count from 0: e1 is row 0, e2 row 1 and e3 row 2.
        QCOMPARE(fx.currentRow(), 1);

        // Opening an entity row chooses it and shows its X-ray.
        fx.doubleClick(2);
        // The function has to change within the double click itself, whereas the chosen entity may
        // arrive a little later and is waited for.
        QCOMPARE(fx.ws->currentFunction(), QStringLiteral("xray"));
        QTRY_COMPARE(fx.ws->supplyEntity(), QStringLiteral("e3"));
        QCOMPARE(reported.last(), (QPair<QString, QString>{"supply", "xray"}));
    }

    // A theme switch gives the page a new palette: the entity labels take its text colour.
    void entityLabelsTakeTheTextColourOfANewPalette()
    {
        openSupply("overview");
        auto* graph = fx.child<QGraphicsView>("terminalSupplyGraph");
        // Collects the distinct colours of the entity labels. Items of other kinds fail the cast,
        // and texts without an entity id in data(0) are left out. Being a set, the result has one
        // element exactly when all labels agree.
        const auto labelColours = [graph] {
            QSet<QRgb> colours;
            for (QGraphicsItem* item : graph->scene()->items()) {
                auto* label = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item);
                if (label && label->data(0).isValid())
                    colours.insert(label->brush().color().rgb());
            }
            return colours;
        };
        // Makes sure there are labels before the switch, so that a failure below concerns their
        // colour and not a missing graph.
        QVERIFY(!labelColours().isEmpty());
        QPalette palette = fx.ws->palette();
        palette.setColor(QPalette::Text, QColor(0x12, 0x34, 0x56));
        fx.ws->setPalette(palette);
        // Equality with a set of one colour means that no label kept the old one: a single label
        // left behind would add a second element.
        QTRY_COMPARE(labelColours(), QSet<QRgb>{QColor(0x12, 0x34, 0x56).rgb()});
    }

    // In the page room of the smallest window the graph keeps a usable height and the records
    // page scrolls instead; a tall window gives the graph more.
    void shortWindowScrollsRatherThanSqueezingTheGraph()
    {
        openSupply("overview");
        auto* graph = fx.child<QGraphicsView>("terminalSupplyGraph");
        QScrollArea* scroll = nullptr;
        // Climbs from the graph through its ancestors and stops at the first scroll area named
        // pageScroll. An ancestor with another name leaves the pointer null, and so the climb goes
        // on.
        for (QWidget* up = graph->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = up->objectName() == QLatin1String("pageScroll") ? qobject_cast<QScrollArea*>(up) : nullptr;
        QVERIFY(scroll);
        fx.ws->resize(630, 530);
        // Waits for the layout to settle at the new size before the heights are read; a maximum
        // above 0 means the page is taller than its viewport.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY2(graph->height() >= 240, qPrintable(QString::number(graph->height())));
        // The page may overflow downwards but not sideways at a width of 630.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        fx.ws->resize(1200, 1000);
        // At a height of 1000 the whole page fits, so its scroll range shrinks to 0, and the graph
        // must have grown beyond the 240 pixels it is held to above.
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(graph->height() > 240);
    }

    // Each redraw gives the scene a new rectangle; the view must take it, or the map sits
    // where the previous view's rectangle put it and cannot be dragged across its width.
    void viewFollowsTheSceneRectangleOfEachView()
    {
        // Three layers and given positions, with x running from 0 to 800, replace the standard
        // reply so that the views have scenes of some width.
        fx.service.own->on("GET", "/api/terminal/market",
                           Reply::json(200, R"({"data":{"status":"published","financials":{},
              "layers":[{"id":"A","label":"Chips"},{"id":"B","label":"Devices"},{"id":"C","label":"Shops"}],
              "entities":[{"id":"e1","name":"Wafer Co","layer":"A","x":0,"y":0},
                          {"id":"e2","name":"Phone Co","layer":"B","x":400,"y":10},
                          {"id":"e3","name":"Shop Co","layer":"C","x":800,"y":300}],
              "sources":[],"relationships":[{"from":"e1","to":"e2","validCanonicalYears":[2023]}]}})"));
        openSupply("overview");
        auto* graph = fx.child<QGraphicsView>("terminalSupplyGraph");
        // The view's scroll range is what the scene's rectangle overflows its viewport by.
        const auto follows = [graph] {
            const QScrollBar* bar = graph->horizontalScrollBar();
            // A scene 7200 wide in a viewport of 600 should leave a scroll range of 6600, and one
            // narrower than the viewport a range of 0. The tolerance of 2 pixels below allows for
            // rounding.
            const int overflow = qMax(0, qCeil(graph->scene()->sceneRect().width()) - graph->viewport()->width());
            return qAbs(bar->maximum() - bar->minimum() - overflow) <= 2;
        };
        QTRY_VERIFY(follows());
        // Network comes twice, so the rectangle is checked both on leaving the network for the
        // chain and on coming back to it.
        for (const char* function : {"network", "chain", "network"}) {
            fx.ws->open("supply", function);
            QTRY_VERIFY(graph->isVisible());
            QVERIFY2(follows(), function);
        }
        // The network spans 7200 pixels, so dragging has a range to pan across.
        QTRY_VERIFY(graph->horizontalScrollBar()->maximum() > 0);
        const int before = graph->horizontalScrollBar()->value();
        QWidget* viewport = graph->viewport();
        const QPoint start = viewport->rect().center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Dragging 120 pixels to the left pulls the map along with the pointer, which uncovers
        // what lies to its right, so the value of the scroll bar has to grow.
        QTest::mouseMove(viewport, start + QPoint(-120, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(-120, 0));
        QVERIFY(graph->horizontalScrollBar()->value() > before);
    }

    void invalidDatasetIsRefused()
    {
        // Here financials is an array, where the accepted replies have an object, although the
        // status is still published.
        fx.service.own->on("GET", "/api/terminal/market",
                           Reply::json(200, R"({"data":{"status":"published","financials":[],"entities":[],"layers":[],
                                               "sources":[],"relationships":[]}})"));
        fx.ws->setLanguage("en");
        // Opened directly, because openSupply() would wait for a dataset that this reply must not
        // produce.
        fx.ws->open("supply", "chain");
        QTRY_COMPARE(fx.notice()->text(), QStringLiteral("Invalid supply chain dataset"));
        QVERIFY(fx.ws->supplyDataset().isEmpty());
    }

    void assistantReadsAndSetsTheSelectors()
    {
        // The reads below are answered for a member; the account id given here comes back in their
        // answers, and the end of the test takes the membership away again.
        fx.ws->setMember(true, "acc-1");
        openSupply("chain");
        QCOMPARE(control(read("tovra-search-and-data:supply-year", "2022")).value("available").toBool(), true);
        // The year has to be a string: the number 2022 is refused although "2022" was accepted
        // just before. The string "1999" is refused because the dataset does not have that year.
        QCOMPARE(control(read("tovra-search-and-data:supply-year", 2022)).value("available").toBool(), false);
        QCOMPARE(control(read("tovra-search-and-data:supply-year", "1999")).value("available").toBool(), false);

        // Surrounding blanks, letter case and full-width letters make no difference to the lookup,
        // so this finds "Ｐｈｏｎｅ Parts", which is e3.
        const QJsonObject byWideName = read("tovra-search-and-data:supply-node", "  phone parts ");
        QCOMPARE(control(byWideName).value("materializedValue").toString(), QStringLiteral("e3"));
        QCOMPARE(byWideName["accountId"].toString(), QStringLiteral("acc-1"));
        // The Chinese name finds e2 as well, and its ticker "AAPL/US" is reported as the symbol
        // AAPL, without the market after the slash.
        const QJsonObject byChinese = read("tovra-search-and-data:supply-node", QStringLiteral("手机公司"));
        QCOMPARE(control(byChinese).value("symbolAfter").toString(), QStringLiteral("AAPL"));
        // 600001 is the whole ticker of e3 and the code in "600001 SH" of e1. The answer must be
        // unavailable with no value filled in, rather than a pick of one of them.
        const QJsonObject shared = read("tovra-search-and-data:supply-node", "600001");
        QCOMPARE(control(shared).value("available").toBool(), false);
        QCOMPARE(control(shared).value("materializedValue").toString(), QString());
        QCOMPARE(control(shared).value("nodeViewApplied").toBool(), false);
        // A key that belongs to another page gets an empty object, not an observation marked
        // unavailable.
        QCOMPARE(read("tovra-search-and-data:core-year", "2023"), QJsonObject());

        // A planned target that matches what the page computes is applied.
        const QJsonObject args{{"value", "Phone Co"}};
        const QJsonObject observation = read("tovra-search-and-data:supply-node", "Phone Co");
        const QJsonObject target = TerminalControls::target("tovra-search-and-data:supply-node", args, observation);
        QVERIFY(!target.isEmpty());
        const QJsonObject command{{"canonicalActionKey", "tovra-search-and-data:supply-node"}, {"args", args}};
        // The target that does not fit is sent first. It must return an empty object, so the node
        // checked afterwards can be credited to the matching target.
        QCOMPARE(fx.ws->operatorTerminal("apply_terminal_native", {{"command", command}, {"target", QJsonObject{{"x", 1}}}}),
                 QJsonObject());
        QCOMPARE(fx.ws->operatorTerminal("apply_terminal_native", {{"command", command}, {"target", target}}),
                 QJsonObject({{"acted", true}}));
        QCOMPARE(fx.ws->supplyEntity(), QStringLiteral("e2"));
        QCOMPARE(fx.ws->currentFunction(), QStringLiteral("xray"));
        QCOMPARE(fx.ws->terminalRoute()["symbol"].toString(), QStringLiteral("AAPL"));
        // The id is accepted as a value too, and the flag is now true because the X-ray of e2 is
        // the view on show.
        QCOMPARE(control(read("tovra-search-and-data:supply-node", "e2")).value("nodeViewApplied").toBool(), true);

        // Without membership the same read that succeeded at the top of the test returns nothing
        // at all.
        fx.ws->setMember(false, "");
        QCOMPARE(read("tovra-search-and-data:supply-year", "2022"), QJsonObject());
    }

    void exportWritesTheVisibleRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.csv");
        QString proposed;
        // Stands in for the save dialog: it notes the proposed name and answers at once with a
        // path inside the temporary folder.
        setSavePathPicker([&](QWidget*, const QString&, const QString& name, const QString&, SavePathAnswer chosen) {
            proposed = name;
            chosen(path);
        });
        fx.ws->setLanguage("en");
        openSupply("overview");
        // The search ignores case: "co" is found in Wafer Co and Phone Co but not in the third
        // entity, which leaves two records.
        fx.child<QLineEdit>("terminalSearch")->setText("co");
        QCOMPARE(fx.status()->text(), QStringLiteral("2 records"));
        fx.child<QPushButton>("terminalExport")->click();
        QCOMPARE(proposed, QDir(documentsFolder()).filePath(QStringLiteral("tovra-supply-overview.csv")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One header and two rows make three line ends, so the last row is terminated as well and
        // the row filtered out is not counted.
        QCOMPARE(bytes.count("\r\n"), 3);
        QVERIFY(!bytes.contains("Parts"));
        QVERIFY(bytes.contains("Wafer"));
        // The column order is part of the expected file. The names column is present although just
        // one of the two rows has that member.
        QVERIFY(bytes.startsWith("\"ticker\",\"name\",\"id\",\"layer\",\"names\"\r\n"));

        fx.child<QLineEdit>("terminalSearch")->setText("nothing matches");
        QCOMPARE(fx.status()->text(), QStringLiteral("No matching records"));
        QVERIFY(fx.child<QGraphicsView>("terminalSupplyGraph")->isVisible());

        // The folder "absent" does not exist and QFile creates no folders, so this path cannot be
        // opened for writing.
        const QString missing = dir.filePath("absent/out.csv");
        setSavePathPicker([&](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer chosen) {
            chosen(missing);
        });
        // The search text still matches nothing. Clearing it brings the rows back, so the missing
        // folder is what the export meets.
        fx.child<QLineEdit>("terminalSearch")->clear();
        fx.child<QPushButton>("terminalExport")->click();
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!fx.status()->text().isEmpty());
    }

    // The supply overview stays on the data page while it loads, and says so.
    void overviewSaysItIsLoading()
    {
        // A held reply is kept back until releaseAll(), which freezes the page in its loading
        // state for as long as the check needs.
        Reply held = Reply::json(200, "{}");
        held.hold = true;
        fx.service.own->on("GET", "/api/terminal/front-page", held);
        fx.service.own->on("GET", "/api/terminal/market", held);
        fx.ws->open("supply", "overview");
        // No language is set in this test, hence the Chinese text.
        QCOMPARE(fx.status()->text(), QStringLiteral("正在读取…"));
        fx.service.own->releaseAll();
    }

    // The save dialog answers after the rows changed: the file holds the rows shown when
    // Export was clicked.
    void exportWritesTheRowsOfTheClick_data()
    {
        QTest::addColumn<QJsonArray>("later");
        // With no later rows the file must still contain the old ones; with a replacement it must
        // also be free of the new name.
        QTest::newRow("rows cleared") << QJsonArray();
        QTest::newRow("rows replaced") << QJsonArray{QJsonObject{{"name", "Later Co"}}};
    }
    void exportWritesTheRowsOfTheClick()
    {
        QFETCH(QJsonArray, later);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.csv");
        // Keeps the answer function instead of calling it, as a dialog left open would. The rows
        // are changed before it is finally called.
        SavePathAnswer pending;
        setSavePathPicker([&](QWidget*, const QString&, const QString&, const QString&, SavePathAnswer chosen) {
            pending = chosen;
        });
        fx.ws->setLanguage("en");
        openSupply("overview");
        fx.child<QPushButton>("terminalExport")->click();
        QVERIFY(pending);
        // Replaces the rows on show between the click and the answer; an export that read the
        // table on answering would write these.
        fx.ws->showRecords(later, QString());
        pending(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("Wafer"));
        QVERIFY(!bytes.contains("Later Co"));
    }

    void inspectorListsAndCopiesTheRecord()
    {
        fx.ws->setLanguage("en");
        openSupply("overview");
        auto* inspector = fx.child<QTreeWidget>("terminalRecordInspector");
        QCOMPARE(inspector->topLevelItem(0)->text(0), QStringLiteral("Name"));
        // The fields come first and the complete record is the last top-level item.
        QTreeWidgetItem* whole = inspector->topLevelItem(inspector->topLevelItemCount() - 1);
        QCOMPARE(whole->text(0), QStringLiteral("Original record"));
        whole->setExpanded(true);
        // The first entity has four members: id, name, layer and ticker.
        QVERIFY(whole->childCount() >= 4);
        inspector->setFocus();
        inspector->setCurrentItem(whole);
        // Copying the whole record gives its JSON text, with a blank after the colon, while a
        // single field further down is copied as label, tab and value.
        QTest::keySequence(inspector, QKeySequence::Copy);
        QVERIFY(QApplication::clipboard()->text().contains("\"ticker\": \"600001 SH\""));
        inspector->setCurrentItem(inspector->topLevelItem(0));
        QTest::keySequence(inspector, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Name\tWafer Co"));
    }
};

TOVRA_TEST(WorkspaceSupplyTest)
#include "workspace_supply_test.moc"
