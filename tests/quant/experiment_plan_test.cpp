/*
 * Checks planExperiment, which compares an edited strategy document with the stored experiment,
 * the data source and the current workspace, and answers with an error text or with the binding
 * fields to send along. The tests share one stored experiment whose frozen dataset is accepted,
 * then vary the document, the workspace or the binding. A last test covers experimentBase, which
 * chooses the object that editing starts from.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "quant/experiment_plan.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The adjacent literals join into one JSON text. Its reference version, admission profile and
// estimator fit together, which the accepted row needs; the universe and estimator here must also
// stay equal to those of the document named "same" in the refusals table.
const char* const financialExperiment =
    R"({"id":"e1","version":3,"strategy":{"schemaVersion":2,"universe":{"symbols":["A"]},"model":{"estimator":"ridge"}},)"
    R"("datasetBinding":{"workspaceId":"w1","admissionProfile":"financial_snapshot_view_50_v1","scope":{"x":1},)"
    R"("datasetRef":{"datasetId":"5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b",)"
    R"("datasetRoot":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","version":2,)"
    R"("format":"tovra.quant.research_dataset"}}})";

}  // namespace

class ExperimentPlanTest : public QObject {
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<QString>("error");

        const QByteArray same = R"({"schemaVersion":2,"universe":{"symbols":["A"]},"model":{"estimator":"ridge"}})";
        // An empty workspace is refused like a foreign one; it does not count as matching
        // anything.
        QTest::newRow("page without a workspace") << same << "ready_dataset" << "" << "冻结来源不属于当前量化研究空间。";
        QTest::newRow("another workspace") << same << "ready_dataset" << "w2" << "冻结来源不属于当前量化研究空间。";
        QTest::newRow("universe changed")
            << QByteArray(R"({"schemaVersion":2,"universe":{"symbols":["B"]},"model":{"estimator":"ridge"}})")
            << "ready_dataset" << "w1" << "修改后的股票池或估计器需要重新绑定适用的冻结数据集。";
        QTest::newRow("estimator changed")
            << QByteArray(R"({"schemaVersion":2,"universe":{"symbols":["A"]},"model":{"estimator":"auto"}})")
            << "ready_dataset" << "w1" << "修改后的股票池或估计器需要重新绑定适用的冻结数据集。";
        // No frozen dataset is in play with this source. The refusal arises because the universe
        // is a selection and the stored experiment has no universeScopeRef to go with it.
        QTest::newRow("screening universe without a snapshot")
            << QByteArray(R"({"schemaVersion":2,"universe":{"selection":{}}})") << "tushare" << "w1"
            << "新筛选范围尚未生成冻结快照。";
        QTest::newRow("fits") << same << "ready_dataset" << "w1" << "";
    }

    void refusals()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, source);
        QFETCH(QString, workspace);
        QFETCH(QString, error);
        QCOMPARE(planExperiment(jsonObject(financialExperiment), jsonObject(document.constData()), source, workspace, false).error,
                 error);
    }

    void bindingPartCarriesTheReferenceProfileAndSnapshot()
    {
        QJsonObject experiment = jsonObject(financialExperiment);
        // Adds the snapshot that the shared experiment lacks. The document below is taken from the
        // same experiment, so the universe counts as unchanged and the snapshot may be passed on.
        experiment.insert("universeScopeRef", QJsonObject{{"snapshot", "s1"}});
        const QJsonObject document = experiment.value("strategy").toObject();
        const ExperimentPlan plan = planExperiment(experiment, document, "ready_dataset", "w1", true);
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
        // QJsonObject returns its keys in sorted order, so the expected list has to be written
        // alphabetically.
        QCOMPARE(plan.bindingPart.keys(), (QStringList{"admissionProfile", "datasetRef", "universeScopeRef"}));
        QCOMPARE(plan.bindingPart.value("universeScopeRef").toObject(), QJsonObject({{"snapshot", "s1"}}));

        // Hosted data sends no frozen reference, only the snapshot of an unchanged universe.
        QCOMPARE(planExperiment(experiment, document, "tushare", {}, false).bindingPart.keys(),
                 QStringList{"universeScopeRef"});
    }

    void missingProfileIsRefusedBeforeSending()
    {
        QJsonObject experiment = jsonObject(financialExperiment);
        QJsonObject binding = experiment.value("datasetBinding").toObject();
        binding.insert("admissionProfile", "");
        experiment.insert("datasetBinding", binding);
        // The protocol check names the mismatch first.
        QCOMPARE(planExperiment(experiment, experiment.value("strategy").toObject(), "ready_dataset", "w1", false).error,
                 QStringLiteral("冻结来源的版本、模型或准入协议不匹配。"));
    }

    void baseFallsBackToSpec()
    {
        // The strategy is present but empty, and that is enough to fall back to spec. In the
        // second case it has content and wins over spec.
        QCOMPARE(experimentBase(jsonObject(R"({"strategy":{},"spec":{"a":1}})")), jsonObject(R"({"a":1})"));
        QCOMPARE(experimentBase(jsonObject(R"({"strategy":{"b":2},"spec":{"a":1}})")), jsonObject(R"({"b":2})"));
    }
};

TOVRA_TEST(ExperimentPlanTest)

#include "experiment_plan_test.moc"
