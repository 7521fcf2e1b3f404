/*
 * Checks which combinations of source, binding and strategy document checkFrozenProtocol accepts,
 * and which message it returns when it refuses; an empty string means accepted. The helpers build
 * a passing document and matching bindings, and with() changes one path in a copy, so a row can
 * differ from a passing case by a single value. The ready_dataset rows vary reference, version,
 * profile and model conditions; the ready_market rows vary scope and, when running is true, the
 * run conditions.
 */
#include "support/test_registry.h"

#include "quant/frozen_protocol.h"

#include <QJsonArray>
#include <QTest>

namespace {

// These texts are compared in full, so a wording change in the checker has to be repeated here.
// Separate messages let a row show which check refused it.
const QString invalidRef = QStringLiteral("冻结数据集编号或内容摘要无效。");
const QString mismatch = QStringLiteral("冻结来源的版本、模型或准入协议不匹配。");
const QString autoFails = QStringLiteral("自动基本面模型的时间验证、执行条件或因子数量与冻结协议不符。");
const QString scopeFails = QStringLiteral("冻结市场的证券清单或日期与策略范围不符。");
const QString runFails = QStringLiteral("冻结市场的目标、时间折叠、重拟合间隔或因子上限不符合运行协议。");

QJsonArray factors(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)}});
    return list;
}

// A document meeting every protocol condition.
QJsonObject document(const QString& estimator, const QString& family)
{
    // The auto rows rely on these values being accepted: 20 refit days, two folds and 16 factors
    // pass, while 19, 3 and 17 are refused below. outerFolds is given as a double, which must
    // count as 2 all the same.
    return QJsonObject{{"schemaVersion", 2},
                       {"model", QJsonObject{{"estimator", estimator}, {"family", family}, {"refitDays", 20}}},
                       {"validation", QJsonObject{{"innerFolds", 2}, {"outerFolds", 2.0}}},
                       {"target", QJsonObject{{"kind", "asset_price"}}},
                       {"execution", QJsonObject{{"enabled", false}}},
                       {"factors", factors(16)},
                       {"universe", QJsonObject{{"start", "20200101"}, {"end", "20251231"}, {"symbols", QJsonArray{"A", "B"}}}}};
}

// Yields a reference that passes as it stands: a non-nil UUID and 64 lower-case hex digits. The
// version and profile come from the row because the two have to agree.
QJsonObject financialSource(int version, const QString& profile)
{
    return QJsonObject{{"admissionProfile", profile},
                       {"datasetRef", QJsonObject{{"format", "tovra.quant.research_dataset"},
                                                  {"datasetId", "7b0c7a0e-52d2-4c4f-9f6d-0a2b1c3d4e5f"},
                                                  {"datasetRoot", QString(64, QLatin1Char('a'))},
                                                  {"version", version}}}};
}

// The scope repeats the universe of document() value for value; changing one without the other
// turns the passing market rows into scope failures.
QJsonObject marketSource(const QString& profile)
{
    return QJsonObject{{"admissionProfile", profile},
                       {"scope", QJsonObject{{"start", "20200101"}, {"end", "20251231"}, {"symbols", QJsonArray{"A", "B"}}}}};
}

// Returns a changed copy, as object is taken by value. A dotted path recurses one level per dot:
// for model.refitDays the model object is read, refitDays replaced in it, and the result put back
// under model. A missing parent reads as an empty object and so gets created.
QJsonObject with(QJsonObject object, const QString& path, const QJsonValue& value)
{
    const int dot = int(path.indexOf(u'.'));
    if (dot < 0) {
        // Passing Undefined gives a row where the key is absent, which is not the same as a key
        // holding null or false.
        if (value.isUndefined())
            object.remove(path);
        else
            object.insert(path, value);
        return object;
    }
    const QString head = path.left(dot);
    object.insert(head, with(object.value(head).toObject(), path.mid(dot + 1), value));
    return object;
}

}  // namespace

class FrozenProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void checks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QJsonObject>("binding");
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("answer");

        const QJsonObject ridge = document("ridge", "anything");
        const QJsonObject autoFundamental = document("auto", "fundamental");
        const QString ds = QStringLiteral("ready_dataset");
        const QString rm = QStringLiteral("ready_market");

        // Five inner folds and 40 factors would fail an auto document, yet ridge with this profile
        // is accepted, so those conditions do not reach it.
        QTest::newRow("snapshot view, any family and folds")
            << ds << financialSource(2, "financial_snapshot_view_50_v1")
            << with(with(ridge, "validation.innerFolds", 5), "factors", factors(40)) << false << QString();
        QTest::newRow("compose profile named for version 2") << ds << financialSource(2, "financial_compose_50_v1") << ridge
                                                             << false << mismatch;
        QTest::newRow("version 1 auto meeting every condition") << ds << financialSource(1, "financial_fundamental_auto_50_v1")
                                                                 << autoFundamental << false << mismatch;
        // The binding equals that of the next row, so ridge in place of auto is what causes the
        // refusal.
        QTest::newRow("version 3 ridge") << ds << financialSource(3, "financial_fundamental_graph_auto_50_v1") << ridge << false
                                         << mismatch;
        QTest::newRow("graph auto") << ds << financialSource(3, "financial_fundamental_graph_auto_50_v1") << autoFundamental
                                    << false << QString();
        QTest::newRow("auto with 17 factors") << ds << financialSource(2, "financial_fundamental_auto_50_v1")
                                              << with(autoFundamental, "factors", factors(17)) << false << autoFails;
        QTest::newRow("auto refit 19") << ds << financialSource(2, "financial_fundamental_auto_50_v1")
                                       << with(autoFundamental, "model.refitDays", 19) << false << autoFails;
        QTest::newRow("auto inner folds 3") << ds << financialSource(2, "financial_fundamental_auto_50_v1")
                                            << with(autoFundamental, "validation.innerFolds", 3) << false << autoFails;
        // The string 2 is not converted to a number, so it fails like a wrong fold count.
        QTest::newRow("auto folds as text") << ds << financialSource(2, "financial_fundamental_auto_50_v1")
                                            << with(autoFundamental, "validation.outerFolds", "2") << false << autoFails;
        // Removing enabled leaves an empty execution object; absence is not taken as false.
        QTest::newRow("auto execution absent") << ds << financialSource(2, "financial_fundamental_auto_50_v1")
                                               << with(autoFundamental, "execution.enabled", QJsonValue::Undefined) << false
                                               << autoFails;
        QTest::newRow("auto of another family") << ds << financialSource(2, "financial_fundamental_auto_50_v1")
                                                << document("auto", "trend") << false << autoFails;
        QTest::newRow("root upper case") << ds << with(financialSource(2, "financial_snapshot_view_50_v1"), "datasetRef.datasetRoot",
                                                       QString(64, QLatin1Char('A')))
                                         << ridge << false << invalidRef;
        QTest::newRow("root of 63 digits") << ds << with(financialSource(2, "financial_snapshot_view_50_v1"), "datasetRef.datasetRoot",
                                                         QString(63, QLatin1Char('a')))
                                           << ridge << false << invalidRef;
        // A regular expression ending in $ also matches before a final line feed, so a check
        // written that way would accept these 65 characters.
        QTest::newRow("root with a line feed") << ds << with(financialSource(2, "financial_snapshot_view_50_v1"), "datasetRef.datasetRoot",
                                                             QString(64, QLatin1Char('a')) + u'\n')
                                               << ridge << false << invalidRef;
        // This parses as a UUID but is nil, so a successful parse alone is not enough.
        QTest::newRow("nil dataset id") << ds << with(financialSource(2, "financial_snapshot_view_50_v1"), "datasetRef.datasetId",
                                                      "00000000-0000-0000-0000-000000000000")
                                        << ridge << false << invalidRef;
        // Braces are accepted: the id is judged as a UUID, not by its exact spelling.
        QTest::newRow("dataset id in braces") << ds << with(financialSource(2, "financial_snapshot_view_50_v1"), "datasetRef.datasetId",
                                                            "{7b0c7a0e-52d2-4c4f-9f6d-0a2b1c3d4e5f}")
                                              << ridge << false << QString();
        QTest::newRow("other format") << ds << with(financialSource(2, "financial_snapshot_view_50_v1"), "datasetRef.format", "x")
                                      << ridge << false << invalidRef;

        const QJsonObject reversion = document("ridge", "mean_reversion");
        // With running false, neither the profile none nor 30 factors matters as long as the scope
        // matches.
        QTest::newRow("market save checks the scope only") << rm << marketSource("none")
                                                           << with(reversion, "factors", factors(30)) << false << QString();
        // The symbols are compared in order, so the same two securities swapped count as a
        // different scope.
        QTest::newRow("market symbols reordered") << rm << marketSource("pooled_asset_1000_v1")
                                                  << with(reversion, "universe.symbols", QJsonArray{"B", "A"}) << false
                                                  << scopeFails;
        QTest::newRow("market scope without end") << rm << with(marketSource("pooled_asset_1000_v1"), "scope.end", QJsonValue::Undefined)
                                                  << reversion << false << scopeFails;
        QTest::newRow("market run outside protocol") << rm << marketSource("pooled_asset_1000_v1")
                                                     << with(reversion, "target.kind", "return") << true << runFails;
        QTest::newRow("market run ridge") << rm << marketSource("pooled_asset_1000_v1") << reversion << true << QString();
        QTest::newRow("market run auto trend") << rm << marketSource("pooled_asset_1000_trend_auto_v1") << document("auto", "trend")
                                               << true << QString();
        // The profile must fit estimator and family together: it passes with auto and trend in the
        // row above but not with mean_reversion.
        QTest::newRow("market run auto reversion, wrong profile")
            << rm << marketSource("pooled_asset_1000_trend_auto_v1") << document("auto", "mean_reversion") << true << mismatch;
        QTest::newRow("market run fundamental") << rm << marketSource("pooled_asset_1000_v1") << document("ridge", "fundamental")
                                                << true << mismatch;
    }
    void checks()
    {
        QFETCH(QString, source);
        QFETCH(QJsonObject, binding);
        // In this slot the name document now means the fetched column and hides the helper
        // function of that name.
        QFETCH(QJsonObject, document);
        QFETCH(bool, running);
        QFETCH(QString, answer);
        QCOMPARE(checkFrozenProtocol(source, binding, document, running), answer);
    }
};

TOVRA_TEST(FrozenProtocolTest)
#include "frozen_protocol_test.moc"
