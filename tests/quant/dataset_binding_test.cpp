/*
 * Exercises the DatasetBinding functions that take a user's choice from request to experiment:
 * planRequest builds a request or gives a refusal text, validRef judges a dataset reference,
 * admission picks a research profile, and experiment builds a strategy with its binding. The
 * helpers at the top produce input that is accepted, and many cases then change one detail of it.
 * No state is shared between tests, since every helper returns a fresh value.
 */
#include "quant/dataset_binding.h"
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Meets both conditions the reference rows probe: 64 digits long and lower case. Those rows use 63
// digits or capital letters instead.
const QString root64 = QString(64, QLatin1Char('a'));

// The default id and root are both acceptable, so a caller that passes only a version tests the
// version, and one that overrides an argument tests that argument.
QJsonObject ref(int version, const QString& id = QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"),
                const QString& root = root64)
{
    return QJsonObject{{QStringLiteral("datasetId"), id},
                       {QStringLiteral("datasetRoot"), root},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("format"), QStringLiteral("tovra.quant.research_dataset")}};
}

// The scope holds three symbols in an order that is not sorted. choice() picks the same three in
// yet another order, so a result in sorted order can come from neither input by chance.
QJsonObject market()
{
    return jsonObject(R"({"sourceRef":{"runId":"r1"},
                      "scope":{"start":"20240101","end":"20241231","symbols":["600000.SH","000001.SZ","600519.SH"]}})");
}

// With an empty symbol list the input names no security, so it cannot clash with the chosen
// symbols. Rows that are about dates or the number of inputs rely on that.
QJsonObject financial(const char* start, const char* end, const QStringList& symbols)
{
    return QJsonObject{{QStringLiteral("financialRef"), QJsonObject{{QStringLiteral("preparationId"), QStringLiteral("p1")}}},
                       {QStringLiteral("selection"), QJsonObject{{QStringLiteral("start"), QString::fromLatin1(start)},
                                                                 {QStringLiteral("end"), QString::fromLatin1(end)},
                                                                 {QStringLiteral("symbols"), QJsonArray::fromStringList(symbols)}}}};
}

// This choice must pass every check, because the planChecks rows each start from it. 2024 is a
// leap year, so the range from 20240101 to 20241231 covers 366 days counting both ends, exactly
// the most a graph plan may have. The blanks around the name are there to show that it gets
// trimmed.
DatasetBinding::Choice choice()
{
    DatasetBinding::Choice made;
    made.name = QStringLiteral(" Set ");
    made.market = market();
    made.symbols = {QStringLiteral("600519.SH"), QStringLiteral("600000.SH"), QStringLiteral("000001.SZ")};
    made.start = QStringLiteral("20240101");
    made.end = QStringLiteral("20241231");
    made.financial = {financial("20240101", "20241231", {QStringLiteral("600000.SH")})};
    made.graph = true;
    made.profile = QStringLiteral("financial_snapshot_graph_50_v1");
    return made;
}

// The preferred profile is also the sole entry of the admissions list, with the same estimator and
// both flags true. A test can therefore withdraw one condition and attribute an empty result to
// it.
QJsonObject admittedDetail(int version, const QString& profile, const QString& estimator)
{
    QJsonObject detail{{QStringLiteral("datasetRef"), ref(version)},
                       {QStringLiteral("status"), QStringLiteral("ready")},
                       {QStringLiteral("researchBindingEnabled"), true},
                       {QStringLiteral("sourceEvidenceClosure"), QStringLiteral("separate_research_dataset_v3")},
                       {QStringLiteral("preferredResearchAdmission"), QJsonObject{{QStringLiteral("profile"), profile}}}};
    detail.insert(QStringLiteral("researchAdmissions"),
                  QJsonArray{QJsonObject{{QStringLiteral("profile"), profile},
                                         {QStringLiteral("estimator"), estimator},
                                         {QStringLiteral("configurationEligible"), true},
                                         {QStringLiteral("runnerAvailable"), true}}});
    return detail;
}

}  // namespace

using Mutation = std::function<void(DatasetBinding::Choice&)>;
// Qt Test keeps table cells in QVariant, which can hold a custom type only after this declaration.
// It has to stand at global scope and ahead of the addColumn and QFETCH calls that use the alias.
Q_DECLARE_METATYPE(Mutation)

class DatasetBindingTest : public QObject {
    Q_OBJECT

private slots:
    void planChecks_data()
    {
        QTest::addColumn<Mutation>("mutate");
        QTest::addColumn<QString>("error");
        const QString scope = QStringLiteral("输入名称，并选择原始范围内的 1–50 个证券和有效日期。");
        const QString listed = QStringLiteral("图协议只接受沪深证券。");
        const QString days = QStringLiteral("图协议最多 366 日。");
        const QString inputs = QStringLiteral("财务输入的日期必须完全一致，证券必须在所选范围内。");
        const QString count = QStringLiteral("请选择 1–8 个财务输入。");
        // An empty error text stands for an accepted plan, here and in the check that reads the
        // table.
        QTest::newRow("valid") << Mutation([](auto&) {}) << QString();
        // Two blanks are not an empty string, so this row holds only if the name is trimmed before
        // it is tested.
        QTest::newRow("blank name") << Mutation([](auto& c) { c.name = QStringLiteral("  "); }) << scope;
        QTest::newRow("no symbols") << Mutation([](auto& c) { c.symbols.clear(); }) << scope;
        QTest::newRow("51 symbols") << Mutation([](auto& c) {
            c.symbols.clear();
            // The index is padded to five digits behind the 6, so the codes run from 600000.SH to
            // 600050.SH, all distinct and one more than the 50 allowed.
            for (int i = 0; i < 51; ++i)
                c.symbols << QStringLiteral("6%1.SH").arg(i, 5, 10, QLatin1Char('0'));
        }) << scope;
        QTest::newRow("start before scope") << Mutation([](auto& c) { c.start = QStringLiteral("20231231"); }) << scope;
        QTest::newRow("end before start") << Mutation([](auto& c) { c.end = QStringLiteral("20231231"); c.start = QStringLiteral("20240101"); }) << scope;
        // The financial input of choice() names 600000.SH, which is no longer chosen here or in
        // the next row. The exchange message is still the one expected, so that check has to be
        // reported ahead of the one on financial inputs.
        QTest::newRow("SS suffix") << Mutation([](auto& c) { c.symbols = {QStringLiteral("600000.SS")}; }) << listed;
        QTest::newRow("AAPL") << Mutation([](auto& c) { c.symbols = {QStringLiteral("AAPL")}; }) << listed;
        // Scope, end date and financial input are all moved to 20250102 together, so that neither
        // the scope check nor the input check can refuse first. The range is then 368 days
        // counting both ends, or 367 as a plain difference, so it is over the limit by either
        // count.
        QTest::newRow("over 366 days") << Mutation([](auto& c) {
            c.market.insert(QStringLiteral("scope"), jsonObject(R"({"start":"20240101","end":"20250102","symbols":["600000.SH"]})"));
            c.symbols = {QStringLiteral("600000.SH")};
            c.end = QStringLiteral("20250102");
            c.financial = {financial("20240101", "20250102", {})};
        }) << days;
        // The input begins one day after the chosen range. Lying inside the range is not enough;
        // both dates must be equal.
        QTest::newRow("other input dates") << Mutation([](auto& c) { c.financial = {financial("20240102", "20241231", {})}; }) << inputs;
        // The financial input of choice() names 600000.SH, so taking that symbol out of the
        // selection leaves the input pointing outside it.
        QTest::newRow("input names an unticked symbol") << Mutation([](auto& c) {
            c.symbols.removeAll(QStringLiteral("600000.SH"));
        }) << inputs;
        QTest::newRow("no inputs") << Mutation([](auto& c) { c.financial.clear(); }) << count;
        // Eight are added to the one already in choice(), which makes nine. Their dates match and
        // they name no symbols, so only their number is wrong.
        QTest::newRow("nine inputs") << Mutation([](auto& c) {
            for (int i = 0; i < 8; ++i)
                c.financial.append(financial("20240101", "20241231", {}));
        }) << count;
    }

    void planChecks()
    {
        QFETCH(Mutation, mutate);
        QFETCH(QString, error);
        DatasetBinding::Choice made = choice();
        mutate(made);
        QString refusal;
        const QJsonObject request = DatasetBinding::planRequest(made, &refusal);
        QCOMPARE(refusal, error);
        // Ties the two results together: a refusal comes with an empty request, and a request
        // comes with no refusal text.
        QCOMPARE(request.isEmpty(), !error.isEmpty());
    }

    // The mode depends on whether the chosen symbols cover the whole market scope. All three of
    // three give "exact", whatever order they were picked in; two of three give "explicit_subset".
    void planModeFollowsTheScope()
    {
        DatasetBinding::Choice made = choice();
        QString error;
        QJsonObject request = DatasetBinding::planRequest(made, &error);
        const QJsonObject transform = request.value(QLatin1String("marketSource")).toObject().value(QLatin1String("transform")).toObject();
        QCOMPARE(request.value(QLatin1String("name")).toString(), QStringLiteral("Set"));
        QCOMPARE(transform.value(QLatin1String("mode")).toString(), QStringLiteral("exact"));
        // 000001.SZ is last in the choice and second in the market scope, so finding it first
        // shows that the request carries the symbols in sorted order.
        QCOMPARE(transform.value(QLatin1String("symbols")).toArray().first().toString(), QStringLiteral("000001.SZ"));
        QCOMPARE(request.value(QLatin1String("marketSource")).toObject().value(QLatin1String("runId")).toString(), QStringLiteral("r1"));
        made.symbols.removeAll(QStringLiteral("600519.SH"));
        request = DatasetBinding::planRequest(made, &error);
        QCOMPARE(request.value(QLatin1String("marketSource")).toObject().value(QLatin1String("transform")).toObject()
                     .value(QLatin1String("mode")).toString(),
                 QStringLiteral("explicit_subset"));
    }

    void referenceCheck_data()
    {
        QTest::addColumn<QJsonObject>("reference");
        QTest::addColumn<bool>("graph");
        QTest::addColumn<bool>("valid");
        // Version and graph flag are judged together: version 3 passes only as a graph, version 2
        // passes without one, and version 1 is refused as a graph.
        QTest::newRow("version 2 dataset") << ref(2) << false << true;
        QTest::newRow("version 3 dataset") << ref(3) << false << false;
        QTest::newRow("version 3 graph") << ref(3) << true << true;
        QTest::newRow("version 1 graph") << ref(1) << true << false;
        QTest::newRow("upper-case root") << ref(1, QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"), QString(64, QLatin1Char('A'))) << false << false;
        QTest::newRow("63 digits") << ref(1, QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"), QString(63, QLatin1Char('a'))) << false << false;
        // A nil UUID is well formed, so checking the syntax alone would let this row through.
        QTest::newRow("nil id") << ref(1, QStringLiteral("00000000-0000-0000-0000-000000000000")) << false << false;
        QJsonObject format = ref(1);
        format.insert(QStringLiteral("format"), QStringLiteral("other"));
        QTest::newRow("other format") << format << false << false;
    }

    void referenceCheck()
    {
        QFETCH(QJsonObject, reference);
        QFETCH(bool, graph);
        QFETCH(bool, valid);
        QCOMPARE(DatasetBinding::validRef(reference, graph), valid);
    }

    void admissions()
    {
        using DatasetBinding::admission;
        // The result is the name of the admitted profile, and an empty string means that none
        // applies to the estimator asked for.
        QCOMPARE(admission(admittedDetail(2, QStringLiteral("financial_snapshot_view_50_v1"), QStringLiteral("ridge")),
                           QStringLiteral("ridge")),
                 QStringLiteral("financial_snapshot_view_50_v1"));
        QJsonObject detail = admittedDetail(2, QStringLiteral("financial_fundamental_auto_50_v1"), QStringLiteral("auto"));
        QCOMPARE(admission(detail, QStringLiteral("auto")), QStringLiteral("financial_fundamental_auto_50_v1"));
        // The admissions list still holds an eligible entry for the same estimator. Without a
        // preferred profile it is not used as a fallback.
        detail.insert(QStringLiteral("preferredResearchAdmission"), QJsonObject{});
        QVERIFY(admission(detail, QStringLiteral("auto")).isEmpty());
        // The detail itself is consistent, with both flags true and the estimator equal to the one
        // asked for. The refusal therefore has to come from the function's own rules on how
        // version, profile and estimator combine.
        QVERIFY(admission(admittedDetail(1, QStringLiteral("financial_compose_50_v1"), QStringLiteral("auto")),
                          QStringLiteral("auto")).isEmpty());
        detail = admittedDetail(3, QStringLiteral("financial_fundamental_graph_auto_50_v1"), QStringLiteral("auto"));
        QCOMPARE(admission(detail, QStringLiteral("auto")), QStringLiteral("financial_fundamental_graph_auto_50_v1"));
        // The version 3 detail was admitted a step earlier, so the empty result below is due to
        // this one field.
        detail.remove(QStringLiteral("sourceEvidenceClosure"));
        QVERIFY(admission(detail, QStringLiteral("auto")).isEmpty());
        detail = admittedDetail(1, QStringLiteral("financial_compose_50_v1"), QStringLiteral("ridge"));
        // toArray and toObject return copies. The entry has to be taken out, changed and inserted
        // again in a new array, otherwise the detail would keep its old flag.
        QJsonArray admissions = detail.value(QLatin1String("researchAdmissions")).toArray();
        QJsonObject first = admissions.first().toObject();
        first.insert(QStringLiteral("runnerAvailable"), false);
        detail.insert(QStringLiteral("researchAdmissions"), QJsonArray{first});
        QVERIFY(admission(detail, QStringLiteral("ridge")).isEmpty());
    }

    void experiments_data()
    {
        QTest::addColumn<QByteArray>("scope");
        QTest::addColumn<QByteArray>("selected");
        QTest::addColumn<QString>("testStart");  // "-" for none; "x" for a refusal
        // The test period starts after four fifths of the range. From 20240101 to 20241231 there
        // are 365 days between the ends; 292 days after the start is 20241019. In the next row 10
        // days give 8, hence 20240109.
        QTest::newRow("a year") << QByteArray(R"({"start":"20240101","end":"20241231","symbols":["a"]})")
                                << QByteArray(R"(["a","b"])") << "20241019";
        QTest::newRow("ten days") << QByteArray(R"({"start":"20240101","end":"20240111","symbols":["a"]})")
                                  << QByteArray(R"(["a"])") << "20240109";
        // Start and end coincide, so there is nothing to split. The experiment is still made, just
        // without a test start.
        QTest::newRow("one day") << QByteArray(R"({"start":"20240101","end":"20240101","symbols":["a"]})")
                                 << QByteArray(R"(["a"])") << "-";
        QTest::newRow("reversed") << QByteArray(R"({"start":"20240102","end":"20240101","symbols":["a"]})")
                                  << QByteArray(R"(["a"])") << "x";
        QTest::newRow("no symbols") << QByteArray(R"({"start":"20240101","end":"20240102","symbols":[]})")
                                    << QByteArray(R"(["a"])") << "x";
        // The repeated id is not next to its first occurrence, so comparing neighbours would not
        // be enough to find it.
        QTest::newRow("duplicate state") << QByteArray(R"({"start":"20240101","end":"20240102","symbols":["a"]})")
                                         << QByteArray(R"(["a","b","a"])") << "x";
        QTest::newRow("empty state id") << QByteArray(R"({"start":"20240101","end":"20240102","symbols":["a"]})")
                                        << QByteArray(R"(["a",""])") << "x";
    }

    void experiments()
    {
        QFETCH(QByteArray, scope);
        QFETCH(QByteArray, selected);
        QFETCH(QString, testStart);
        const QJsonObject detail{{QStringLiteral("datasetRef"), ref(2)},
                                 {QStringLiteral("scope"), QJsonDocument::fromJson(scope).object()},
                                 {QStringLiteral("summary"), QJsonObject{{QStringLiteral("selectedStateIds"), QJsonDocument::fromJson(selected).array()}}}};
        // Only "b" can match a selected state, and "z" is never selected. The number of
        // definitions that reach the binding thus shows whether they were filtered by the
        // selection.
        const QJsonArray definitions = QJsonDocument::fromJson(R"([{"id":"b","name":"B"},{"id":"z","name":"Z"}])").array();
        const QJsonObject made = DatasetBinding::experiment(detail, QStringLiteral("ridge"), QStringLiteral("p"),
                                                            QStringLiteral("w"), definitions);
        if (testStart == QLatin1String("x")) {
            QVERIFY(made.isEmpty());
            return;
        }
        const QJsonObject strategy = made.value(QLatin1String("strategy")).toObject();
        QCOMPARE(strategy.value(QLatin1String("schemaVersion")).toInt(), 2);
        // The detail has no name to put in front, so only the separator and the fixed ending are
        // left.
        QCOMPARE(strategy.value(QLatin1String("name")).toString(), QStringLiteral(" · 财务预测"));
        QCOMPARE(strategy.value(QLatin1String("model")).toObject().value(QLatin1String("estimator")).toString(), QStringLiteral("ridge"));
        QCOMPARE(strategy.value(QLatin1String("model")).toObject().value(QLatin1String("trainWindow")).toInt(), 504);
        const QJsonObject validation = strategy.value(QLatin1String("validation")).toObject();
        // A missing key also reads as an empty string, so the row marked "-" accepts either an
        // absent or an empty test start.
        QCOMPARE(validation.value(QLatin1String("testStart")).toString(), testStart == QLatin1String("-") ? QString() : testStart);
        QCOMPARE(validation.value(QLatin1String("innerFolds")).toInt(), 2);
        const QJsonArray factors = strategy.value(QLatin1String("factors")).toArray();
        const QJsonObject binding = made.value(QLatin1String("datasetBinding")).toObject();
        QCOMPARE(factors.size(), QJsonDocument::fromJson(selected).array().size());
        QCOMPARE(binding.value(QLatin1String("workspaceId")).toString(), QStringLiteral("w"));
        // Two factors mean that "a" and "b" were selected, so the definition of "b" is kept and
        // "z" dropped. With "a" alone neither definition applies and the array is empty.
        QCOMPARE(binding.value(QLatin1String("stateDefinitions")).toArray().size(), factors.size() == 2 ? 1 : 0);
    }
};

TOVRA_TEST(DatasetBindingTest)

#include "dataset_binding_test.moc"
