/*
 * Checks how a "#quant" hash is parsed, given a tab with its stage or catalog, and compared with
 * the tab on screen, and also tests the operation keys and the fingerprint of a draft. The slots
 * parse and places run once for each row of the _data slot named after them; the other slots keep
 * their inputs inline. No slot leaves state for another, so they can run alone.
 */
#include "support/test_registry.h"

#include "quant/quant_routes.h"

#include <QTest>

class QuantRoutesTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("step");
        QTest::newRow("studio datasets") << "#quant/studio/datasets/source" << "studio" << "datasets";
        QTest::newRow("easy alone") << "#quant/easy" << "guided" << "";
        QTest::newRow("bare") << "#quant" << "guided" << "";
        QTest::newRow("guided") << "#quant/researches" << "guided" << "researches";
        // The empty segment between the two slashes is itself the step, so the "x" behind it must
        // not move up into its place.
        QTest::newRow("empty segment kept") << "#quant//x" << "guided" << "";
    }

    void parse()
    {
        QFETCH(QString, hash);
        QFETCH(QString, mode);
        QFETCH(QString, step);
        const QJsonObject route = QuantRoutes::parse(hash);
        QCOMPARE(route, (QJsonObject{{"hash", hash}, {"view", "quant"}, {"mode", mode}, {"step", step}}));
    }

    // A tab of -1 means that the hash has no place. In these rows a stage comes with tab 1 and a
    // catalog with tab 4; elsewhere both are empty.
    void places_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("catalog");
        QTest::newRow("overview") << "#quant/statistical" << 0 << "" << "";
        QTest::newRow("easy universe") << "#quant/easy/universe" << 1 << "universe" << "";
        // The mode decides the stage: the step "universe" opens "universe" under easy but "graph"
        // under studio.
        QTest::newRow("studio universe") << "#quant/studio/universe" << 1 << "graph" << "";
        QTest::newRow("state") << "#quant/studio/state" << 1 << "research" << "";
        QTest::newRow("community") << "#quant/community" << 2 << "" << "";
        QTest::newRow("researches") << "#quant/researches" << 3 << "" << "";
        QTest::newRow("recipes") << "#quant/recipes" << 4 << "" << "research-presets";
        QTest::newRow("compare") << "#quant/compare" << 4 << "" << "statistical-quant/comparisons";
        QTest::newRow("financial") << "#quant/studio/financial" << 4 << "" << "financial/inputs";
        QTest::newRow("code") << "#quant/studio/code" << 4 << "" << "code/projects";
        QTest::newRow("datasets") << "#quant/studio/datasets/source" << 4 << "" << "datasets";
        QTest::newRow("modes") << "#quant/modes" << 5 << "" << "";
        QTest::newRow("studio alone") << "#quant/studio" << -1 << "" << "";
        QTest::newRow("easy alone") << "#quant/easy" << -1 << "" << "";
        QTest::newRow("other case") << "#quant/Modes" << -1 << "" << "";
        // The line end counts as part of the hash. A pattern closed with $ would match just before
        // it and let the hash through.
        QTest::newRow("trailing line end") << "#quant/modes\n" << -1 << "" << "";
    }

    void places()
    {
        QFETCH(QString, hash);
        QFETCH(int, tab);
        QFETCH(QString, stage);
        QFETCH(QString, catalog);
        const QuantRoutes::Place place = QuantRoutes::place(hash);
        QCOMPARE(place.tab, tab);
        QCOMPARE(place.stage, stage);
        QCOMPARE(place.catalog, catalog);
        QCOMPARE(QuantRoutes::accepted(hash), tab >= 0);
    }

    void shownPlaceComparesTheStepOnly()
    {
        // On tab 4 the step must equal the catalog asked for, and the segment "source" plays no
        // part. On tab 1 both routes match without a catalog, though their stages differ.
        const QJsonObject datasets = QuantRoutes::parse("#quant/studio/datasets/source");
        QVERIFY(QuantRoutes::shows(datasets, 4, "datasets"));
        QVERIFY(!QuantRoutes::shows(datasets, 4, "universes"));
        QVERIFY(!QuantRoutes::shows(datasets, 1, "datasets"));
        QVERIFY(QuantRoutes::shows(QuantRoutes::parse("#quant/studio/state"), 1, {}));
        QVERIFY(QuantRoutes::shows(QuantRoutes::parse("#quant/easy/universe"), 1, {}));
    }

    void operationKeys()
    {
        QCOMPARE(QuantRoutes::operationRoute("quant-workspaces:model-function"), QStringLiteral("#quant/studio/code"));
        // An empty route does not mean an unknown key: this key is known and still has no route of
        // its own.
        QVERIFY(QuantRoutes::operationRoute("quant-workspaces:universe").isEmpty());
        QVERIFY(QuantRoutes::knownOperation("quant-workspaces:universe"));
        QVERIFY(!QuantRoutes::knownOperation("quant-workspaces:Overview"));
    }

    void fingerprintFollowsTheDraftOnly()
    {
        const QString base = QuantRoutes::draftFingerprint("{}", {}, "tushare", {}, 0, {});
        QCOMPARE(base.size(), 64);
        QCOMPARE(QuantRoutes::draftFingerprint("{}", {}, "tushare", {}, 0, {}), base);
        // Each variant changes one of the six arguments, so an argument left out of the
        // fingerprint would make its variant equal to base. The first differs by a trailing space:
        // the text counts as typed, not as parsed JSON.
        for (const QString& other : {QuantRoutes::draftFingerprint("{} ", {}, "tushare", {}, 0, {}),
                                     QuantRoutes::draftFingerprint("{}", {{"id", "e"}}, "tushare", {}, 0, {}),
                                     QuantRoutes::draftFingerprint("{}", {}, "demo", {}, 0, {}),
                                     QuantRoutes::draftFingerprint("{}", {}, "tushare", "s1", 0, {}),
                                     QuantRoutes::draftFingerprint("{}", {}, "tushare", {}, 1, {}),
                                     QuantRoutes::draftFingerprint("{}", {}, "tushare", {}, 0, "/m.json")})
            QVERIFY(other != base);
    }
};

TOVRA_TEST(QuantRoutesTest)

#include "quant_routes_test.moc"
