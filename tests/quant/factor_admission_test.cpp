/*
 * Checks admitFactor, which tries to add a factor to a strategy or experiment document and returns
 * the new document with flags for a change, for opening the editor, and a message if it was
 * refused. Plain strategies take weighted entries, experiments apply rules on count, expression,
 * availability and frozen states, and return studies may hold a factor repeatedly. The input
 * document is not altered, so tests that add twice pass the returned one on.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "quant/factor_admission.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The ids run g0, g1 and so on, so they never collide with the factor "f" that the tests add, and
// a refusal cannot stem from a duplicate.
QJsonObject experimentWith(int factorCount)
{
    QJsonArray factors;
    for (int i = 0; i < factorCount; ++i)
        factors.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)}});
    return QJsonObject{{"schemaVersion", 2}, {"factors", factors}};
}

// One text covers several causes: a missing expression, a factor that is not available, and a
// document that already has 32 factors.
const QString full = QStringLiteral("此因子缺少就绪表达式，或当前研究已达 32 个因子。");

}  // namespace

class FactorAdmissionTest : public QObject {
    Q_OBJECT

private slots:
    void strategyTakesAWeightedEntryOnce()
    {
        // Schema version 1 marks the plain strategy, whose entries carry a weight. The experiments
        // in the other tests use version 2.
        const QJsonObject strategy{{"schemaVersion", 1}, {"factors", QJsonArray()}};
        const FactorAdmission added = admitFactor(strategy, jsonObject(R"({"id":"f1","direction":2})"), "tushare", {}, "u");
        QVERIFY(added.changed && added.showEditor);
        // The direction of 2 is kept as given and a weight of 1 is added, unlike in an experiment,
        // where the same direction ends up as 1.
        QCOMPARE(added.document.value("factors").toArray(),
                 (QJsonArray{QJsonObject{{"id", "f1"}, {"direction", 2}, {"weight", 1}}}));

        // Only the id is given this time, which is enough to recognise the entry. A repeat is no
        // error: nothing changes and no message appears, but the editor still opens.
        const FactorAdmission again = admitFactor(added.document, jsonObject(R"({"id":"f1"})"), "tushare", {}, "u");
        QVERIFY(!again.changed);
        QVERIFY(again.showEditor);
        QVERIFY(again.message.isEmpty());
    }

    void experimentRules_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QByteArray>("factor");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");

        const QByteArray ready = R"({"id":"f","expression":"roe","availability":"ready"})";
        // The limit counts the factors already present: 31 leave room for one more, 32 do not.
        QTest::newRow("31 factors take a 32nd") << experimentWith(31) << ready << "tushare" << "";
        QTest::newRow("32 factors are full") << experimentWith(32) << ready << "tushare" << full;
        QTest::newRow("no expression") << experimentWith(0) << QByteArray(R"({"id":"f"})") << "tushare" << full;
        // The two fields contradict each other on purpose. Only the status inside the availability
        // object lets the factor in.
        QTest::newRow("availability object wins over status")
            << experimentWith(0) << QByteArray(R"({"id":"f","expression":"e","availability":{"status":"ready"},"status":"unavailable"})")
            << "tushare" << "";
        // An empty object says nothing about availability, so the outer status decides and blocks
        // the factor.
        QTest::newRow("empty availability object falls back to status")
            << experimentWith(0) << QByteArray(R"({"id":"f","expression":"e","availability":{},"status":"unavailable"})")
            << "tushare" << full;
        QTest::newRow("schema only blocks") << experimentWith(0)
                                            << QByteArray(R"({"id":"f","expression":"e","availability":"schema_only"})")
                                            << "tushare" << full;
        // The test passes an empty experiment, so there are no frozen states that could contain
        // "roe". The ready_market row gets the same input and is accepted, which shows that the
        // check depends on the source.
        QTest::newRow("frozen financial states: not among them")
            << experimentWith(0) << ready << "ready_dataset" << QStringLiteral("此因子不属于已冻结财务状态。");
        QTest::newRow("frozen market does not consult the states") << experimentWith(0) << ready << "ready_market" << "";
    }

    void experimentRules()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QByteArray, factor);
        QFETCH(QString, source);
        QFETCH(QString, message);
        const FactorAdmission result = admitFactor(document, jsonObject(factor.constData()), source, {}, "u");
        QCOMPARE(result.message, message);
        // A change and a message exclude each other, so an empty message must mean that the factor
        // was added.
        QCOMPARE(result.changed, message.isEmpty());
        if (result.changed)
            QCOMPARE(result.document.value("factors").toArray().size(), document.value("factors").toArray().size() + 1);
    }

    void frozenStateAdmitsItsExpression()
    {
        const QJsonObject experiment = jsonObject(R"({"datasetBinding":{"selectedStateIds":["roe","pb"]}})");
        // Membership is decided by the expression "pb"; the id "f" is not among the states. The
        // factor also has no availability field, which does not block it.
        const FactorAdmission result = admitFactor(experimentWith(0), jsonObject(R"({"id":"f","expression":"pb","direction":2})"),
                                                   "ready_dataset", experiment, "u");
        QCOMPARE(result.document.value("factors").toArray(),
                 (QJsonArray{QJsonObject{{"id", "f"}, {"expression", "pb"}, {"direction", 1}}}));
    }

    void returnStudyAddsTheSameFactorTwice()
    {
        // The returnStudy entry is what switches to the rules for repeated factors; apart from it
        // the document is an ordinary empty experiment.
        QJsonObject document = experimentWith(0);
        document.insert("research", jsonObject(R"({"returnStudy":{"schema":"asset-return-study/2"}})"));
        const QJsonObject factor = jsonObject(R"({"id":"f","expression":"mom","direction":-1,"version":3})");
        // The last argument becomes the suffix of the entry's id, giving "f_aa" and then "f_bb". A
        // caller needs a different suffix for each addition to keep the ids distinct, while
        // baseFactorId still leads back to "f".
        const FactorAdmission first = admitFactor(document, factor, "tushare", {}, "aa");
        const FactorAdmission second = admitFactor(first.document, factor, "tushare", {}, "bb");
        const QJsonArray factors = second.document.value("factors").toArray();
        QCOMPARE(factors.size(), 2);
        QCOMPARE(factors.at(0).toObject(),
                 jsonObject(R"({"id":"f_aa","expression":"mom","direction":-1,"baseFactorId":"f","version":3,)"
                        R"("role":"predictor","timing":{"anchor":"target_origin","offsetSessions":0}})"));
        QCOMPARE(factors.at(1).toObject().value("id").toString(), QStringLiteral("f_bb"));
        QCOMPARE(factors.at(1).toObject().value("baseFactorId").toString(), QStringLiteral("f"));
    }

    void nothingWithoutADocumentOrId()
    {
        // Without a document or a factor id even the editor stays closed, in contrast to a
        // repeated factor.
        QVERIFY(!admitFactor({}, jsonObject(R"({"id":"f"})"), "tushare", {}, "u").showEditor);
        QVERIFY(!admitFactor(experimentWith(0), jsonObject(R"({"expression":"e"})"), "tushare", {}, "u").showEditor);
    }
};

TOVRA_TEST(FactorAdmissionTest)

#include "factor_admission_test.moc"
