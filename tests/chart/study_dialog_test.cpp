/*
 * Tests the study settings form on three levels: the free functions that turn a setting into field
 * text and typed texts into a patch, the dialog worked through its widgets, and a chart that
 * applies and stores a study. A Fixture owns the settings document, and the dialog reads and
 * changes it only through two callbacks, so a test can compare what was typed with what was
 * stored. The patch builder keeps bad input visible as values, and ChartStudies::update decides
 * whether to accept them. The moc include at the end is needed because the Q_OBJECT class is
 * declared in a source file.
 */
#include "support/test_registry.h"

#include "chart/chart.h"
#include "chart/chart_study_dialog.h"
#include "chart/chart_study_form.h"
#include "chart/cloud_indicators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// A dialog over a settings document of its own, as the chart runs it.
struct Fixture {
    // Members are built in this order, so the document and the counter exist before the dialog,
    // whose callbacks reach them through this. A copied Fixture would still point at the first
    // one's document.
    QJsonObject studies = ChartStudies::defaults();
    int applied = 0;
    ChartStudyDialog dialog{[this] { return studies; },
                            [this](const QString& key, const QJsonObject& patch) {
                                // A refused update is passed back as false and not counted, so
                                // applied holds the number of accepted changes alone.
                                if (!ChartStudies::update(studies, key, patch))
                                    return false;
                                ++applied;
                                return true;
                            }};

    void select(const QString& key)
    {
        auto* picker = dialog.findChild<QComboBox*>("studyPicker");
        // The study key sits in the item data, not in the visible text. An unknown key gives index
        // -1, which clears the selection.
        picker->setCurrentIndex(picker->findData(key));
    }
    QLineEdit* field(const QString& name) { return dialog.findChild<QLineEdit*>("studyField-" + name); }
    QCheckBox* enabled() { return dialog.findChild<QCheckBox*>("studyEnabled"); }
    // Asks the layout about the row, because the dialog is never shown here and isVisible would be
    // false for every field.
    bool rowShown(const QString& name) { return dialog.findChild<QFormLayout*>()->isRowVisible(field(name)); }
};

}  // namespace

class ChartStudyDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a study stored by one
    // chart test cannot reach the next.
    void init() { QSettings().clear(); }

    void fieldTexts()
    {
        const QJsonObject defaults = ChartStudies::defaults();
        QCOMPARE(studyFieldText(defaults.value("sma").toObject().value("periods")), "5, 10, 20, 50, 100, 200");
        QCOMPARE(studyFieldText(2), "2");
        QCOMPARE(studyFieldText(2.5), "2.5");
        // Six significant digits are kept: 1234567 turns into 1.23457e+06, while 2.5 stays as it
        // is.
        QCOMPARE(studyFieldText(1234567.0), "1.23457e+06");
        QCOMPARE(studyFieldText("auto"), "auto");
    }

    void typedFieldsBecomeAPatch_data()
    {
        QTest::addColumn<QString>("study");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("patch");
        QTest::addColumn<bool>("accepted");
        // An empty part becomes 0 instead of being dropped, so the mistake reaches update as
        // [5,10,0,20] and is refused.
        QTest::newRow("empty part between commas") << "sma" << "periods" << "5, 10, , 20" << "[5,10,0,20]" << false;
        QTest::newRow("tight list") << "sma" << "periods" << "5,10,20" << "[5,10,20]" << true;
        QTest::newRow("blanks around numbers") << "sma" << "periods" << " 5 , 10 , 20 " << "[5,10,20]" << true;
        // 99999999999 is above 2147483647, so it becomes 0 and the list is refused.
        QTest::newRow("beyond 32 bits") << "sma" << "periods" << "5, 99999999999" << "[5,0]" << false;
        QTest::newRow("fractional deviations") << "bollinger" << "deviations" << "2.5" << "2.5" << true;
        // The same text passes as deviations in the row above. The patch keeps the fraction in
        // both cases, and the refusal comes from update.
        QTest::newRow("fractional period") << "bollinger" << "period" << "2.5" << "2.5" << false;
        QTest::newRow("letters") << "rsi" << "period" << "abc" << "0" << false;
        // Case is kept and refused, while the blanks around the anchor in the next row are
        // trimmed.
        QTest::newRow("anchor case") << "vwap" << "anchor" << "Session" << "\"Session\"" << false;
        QTest::newRow("anchor") << "vwap" << "anchor" << " session " << "\"session\"" << true;
    }

    void typedFieldsBecomeAPatch()
    {
        QFETCH(QString, study);
        QFETCH(QString, parameter);
        QFETCH(QString, text);
        QFETCH(QString, patch);
        QFETCH(bool, accepted);
        QJsonObject settings = ChartStudies::defaults();
        const QJsonObject object = settings.value(study).toObject();
        QHash<QString, QString> texts;
        // Starts from the default text of each setting and then replaces one, so a refusal can
        // only come from the parameter under test.
        for (auto it = object.begin(); it != object.end(); ++it)
            texts.insert(it.key(), studyFieldText(it.value()));
        texts.insert(parameter, text);
        const QJsonObject built = studyPatch(object, true, texts);
        QCOMPARE(built.value("enabled"), QJsonValue(true));
        QCOMPARE(built.keys(), object.keys());
        // A JSON document holds an array or an object, not a bare value, so 2.5 is parsed as [2.5]
        // and taken out again.
        const QJsonValue expected = QJsonDocument::fromJson("[" + patch.toUtf8() + "]").array().at(0);
        QCOMPARE(built.value(parameter), expected);
        QCOMPARE(ChartStudies::update(settings, study, built), accepted);
    }

    void dialogShowsTheRowsOfTheChosenStudy()
    {
        Fixture f;
        auto* picker = f.dialog.findChild<QComboBox*>("studyPicker");
        QCOMPARE(picker->count(), 10);
        QCOMPARE(picker->itemText(0), QStringLiteral("平均真实波幅  ATR"));
        QCOMPARE(picker->currentData().toString(), "atr");
        QCOMPARE(f.dialog.windowTitle(), QStringLiteral("技术指标"));
        QVERIFY(f.rowShown("period"));
        QVERIFY(!f.rowShown("fast"));
        QCOMPARE(f.field("period")->text(), "14");

        f.select("macd");
        for (const QString& name : QStringList{"fast", "signal", "slow"})
            QVERIFY2(f.rowShown(name), qPrintable(name));
        // Rows of other studies are hidden, not removed, so their fields can still be found by
        // name.
        for (const QString& name : QStringList{"anchor", "deviations", "period", "periods", "smooth"})
            QVERIFY2(!f.rowShown(name), qPrintable(name));
        QCOMPARE(f.field("slow")->text(), "26");

        // This study has no parameters, which leaves just the enabled box to read.
        f.select("obv");
        for (const StudyParameter& parameter : studyParameters())
            QVERIFY(!f.rowShown(parameter.name));
        QVERIFY(!f.enabled()->isChecked());

        // Labels follow the parameter names in ascending order.
        QStringList labels;
        for (const StudyParameter& parameter : studyParameters())
            labels << parameter.label;
        QCOMPARE(labels.first(), QStringLiteral("锚点（auto / session / source）"));
        QCOMPARE(labels.last(), QStringLiteral("平滑周期"));
    }

    void applyChangesOneStudyAndKeepsTheDialog()
    {
        Fixture f;
        f.select("sma");
        f.enabled()->setChecked(true);
        f.field("periods")->setText("5 , 10 , 20");
        QVERIFY(f.dialog.applyChanges());
        QCOMPARE(f.studies.value("sma").toObject(),
                 (QJsonObject{{"enabled", true}, {"periods", QJsonArray{5, 10, 20}}}));

        // A refused apply leaves the last accepted list in the document and the typed text in the
        // field, so the user can correct it.
        f.field("periods")->setText("5, 10, , 20");
        QVERIFY(!f.dialog.applyChanges());
        QCOMPARE(f.studies.value("sma").toObject().value("periods"), QJsonValue(QJsonArray{5, 10, 20}));
        QCOMPARE(f.field("periods")->text(), "5, 10, , 20");

        f.field("periods")->setText("5, 10, 20");
        f.enabled()->setChecked(false);
        QVERIFY(f.dialog.applyChanges());
        QVERIFY(!f.studies.value("sma").toObject().value("enabled").toBool());
        // Two of the three applies were accepted.
        QCOMPARE(f.applied, 2);
    }

    void refusedApplyWarns()
    {
        Fixture f;
        f.select("rsi");
        f.field("period")->setText("abc");
        // The warning is a box shown over the dialog: the click returns while it is open.
        f.dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
        // The search covers children of the dialog, so the box must have the dialog as its parent
        // to be found.
        auto* box = f.dialog.findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->windowTitle() + "|" + box->text(), QStringLiteral("技术指标|参数超出范围，请检查周期或锚点。"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // The text abc becomes the period 0, which update refuses without touching the document.
        QCOMPARE(f.studies, ChartStudies::defaults());
    }

    void chartAppliesAndStoresStudies()
    {
        ChartWidget chart;
        QList<Candle> candles;
        // Thirty daily bars, each one higher than the last: the first runs from 10 to 11, the last
        // from 39 to 40. That is well beyond the period of 5 used below.
        for (int i = 0; i < 30; ++i) {
            Candle c;
            c.time = QDateTime(QDate(2024, 1, 1).addDays(i), QTime(0, 0), Qt::UTC);
            c.open = c.low = 10 + i;
            c.close = c.high = 11 + i;
            c.volume = 100;
            candles << c;
        }
        chart.setSeries(candles, "APPLY");
        QVERIFY(chart.changeStudy("atr", QJsonObject{{"enabled", true}, {"period", 5}}));
        QCOMPARE(chart.lines().size(), 1);
        QCOMPARE(chart.oscillators(), QStringList{"atr"});
        // The name given to setSeries is part of the settings key, so studies are stored per
        // series, as JSON bytes.
        const QJsonObject stored =
            QJsonDocument::fromJson(QSettings().value("chart/APPLY/indicators").toByteArray()).object();
        QCOMPARE(stored.value("atr").toObject().value("period").toInt(), 5);

        // The second chart gets no changeStudy call. Loading the same series name must be enough
        // to bring the studies back, while the first chart still exists.
        ChartWidget again;
        again.setSeries(candles, "APPLY");
        QCOMPARE(again.studySettings(), chart.studySettings());
        QCOMPARE(again.oscillators(), QStringList{"atr"});
    }
};

TOVRA_TEST(ChartStudyDialogTest)
#include "study_dialog_test.moc"
