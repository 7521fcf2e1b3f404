/*
 * Checks the strategy form from both sides: JSON text placed in a plain text editor must appear as
 * captioned rows, and edits made in those rows must come back as JSON in the same editor. A test
 * gives a new editor to a TerminalStrategy, picks a stage where it needs one, and reaches the
 * controls by their visible captions. The editor's text is therefore the state that test and form
 * share. Line and number fields write on editingFinished, which the tests send by hand, while the
 * array box writes as its text changes.
 */
#include "support/accessible_names.h"
#include "support/test_registry.h"

#include "quant/strategy_document.h"
#include "quant/terminal_strategy.h"
#include "ui/look/desktop_labels.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

// Parses the current text anew at each call, so a check sees what the form last wrote. Text that
// is not valid JSON, or whose root is no object, gives an empty object.
QJsonObject documentOf(const QPlainTextEdit* editor)
{
    return QJsonDocument::fromJson(editor->toPlainText().toUtf8()).object();
}

// Looked up from the scroll area each time rather than kept, because opening a stage or changing
// the text can put another form there.
QFormLayout* form(TerminalStrategy& strategy)
{
    return strategy.findChild<QScrollArea*>()->widget()->findChild<QFormLayout*>();
}

// Gives one string per row in row order, so a single comparison checks captions, count and order
// together.
QStringList rowLabels(TerminalStrategy& strategy)
{
    QStringList labels;
    QFormLayout* layout = form(strategy);
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem* item = layout->itemAt(row, QFormLayout::LabelRole);
        // A row filled by one spanning widget has no label item, so that role is tried next. A row
        // without a QLabel still adds an empty string and keeps its place in the list.
        if (!item)
            item = layout->itemAt(row, QFormLayout::SpanningRole);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        labels.append(label ? label->text() : QString());
    }
    return labels;
}

// Returns the control beside the first label with this text, or null when no caption matches or
// the control is of another type, so the type asked for also tests which kind of control was
// chosen. Rows are expected to have both a label and a field, and the caption must be in the
// language now shown.
template <typename Control>
Control* field(TerminalStrategy& strategy, const QString& label)
{
    QFormLayout* layout = form(strategy);
    for (int row = 0; row < layout->rowCount(); ++row) {
        auto* shown = qobject_cast<QLabel*>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
        if (shown && shown->text() == label)
            return qobject_cast<Control*>(layout->itemAt(row, QFormLayout::FieldRole)->widget());
    }
    return nullptr;
}

}  // namespace

class TerminalStrategyTest : public QObject {
    Q_OBJECT

private slots:
    void formsFollowTheKeyOrder()
    {
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        editor->setPlainText(R"({"name":"n","universe":{"symbols":[],"start":"s","end":"e"},)"
                            R"("research":{"mode":"m","observationDays":1},"statArb":{"maxHalfLife":60,"entryZ":2},"factors":[]})");
        TerminalStrategy strategy(editor);
        // QJsonObject keeps its keys sorted, so symbols, start, end in the text become end, start,
        // symbols here, after the name. No stage has been opened yet: universe is the one shown at
        // first.
        QCOMPARE(rowLabels(strategy), (QStringList{"策略名称", "结束日期", "开始日期", "股票池代码"}));
        strategy.openStage("research");
        // The stage joins several parts of the document: the keys of research, then those of
        // statArb, then factors. A key without a caption, such as maxHalfLife, shows its own name.
        QCOMPARE(rowLabels(strategy), (QStringList{"研究模式", "观测期", "开仓 Z 值", "maxHalfLife", "factors"}));
        // An empty array is edited as comma-separated text on one line; once it holds an object,
        // the same key gets a QPlainTextEdit.
        QCOMPARE(field<QLineEdit>(strategy, "factors")->placeholderText(), QStringLiteral("以逗号分隔"));
        strategy.openStage("target");
        QCOMPARE(rowLabels(strategy), QStringList());
        // An unknown stage name is ignored, and the stage opened before it stays current.
        strategy.openStage("nowhere");
        QCOMPARE(strategy.currentStage(), QStringLiteral("target"));

        // An empty object parses as JSON but is not accepted as a strategy, so the form comes down
        // to one notice row.
        editor->setPlainText("{}");
        QCOMPARE(rowLabels(strategy), QStringList{"策略 JSON 尚未通过校验。"});
    }

    // A written field rewrites the text whole: sorted keys, four-space indentation, integers
    // staying integral.
    // Every control carries its row's caption as its accessible name, and follows the caption
    // when the language switch relabels it.
    void controlsNamedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("name") << "cn" << "universe" << "策略名称" << "QLineEdit";
        QTest::newRow("symbols") << "cn" << "universe" << "股票池代码" << "QLineEdit";
        QTest::newRow("start") << "cn" << "universe" << "开始日期" << "QLineEdit";
        QTest::newRow("number") << "cn" << "research" << "观测期" << "QDoubleSpinBox";
        QTest::newRow("switch") << "cn" << "research" << "缩尾处理" << "QCheckBox";
        QTest::newRow("array as text") << "cn" << "research" << "factors" << "QPlainTextEdit";
        QTest::newRow("mode") << "cn" << "research" << "研究模式" << "QLineEdit";
        QTest::newRow("mode in English") << "en" << "research" << "Research modes" << "QLineEdit";
        QTest::newRow("target in English") << "en" << "target" << "Target" << "QLineEdit";
        QTest::newRow("no English word") << "en" << "universe" << "股票池代码" << "QLineEdit";
    }
    void controlsNamedByTheirCaptions()
    {
        QFETCH(QString, language);
        QFETCH(QString, stage);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        editor->setPlainText(R"({"name":"n","universe":{"symbols":["A"],"start":"s","end":"e"},)"
                             R"("research":{"mode":"m","observationDays":1,"winsorize":true},)"
                             R"("target":{"target":"ret"},"factors":[{"id":"f"}]})");
        TerminalStrategy strategy(editor);
        strategy.openStage(stage);
        // Switched after the stage is open, so the English rows pass only if the control's name
        // follows the new caption.
        setDesktopLanguage(language, &strategy);
        const QList<QWidget*> found = fieldsNamed(strategy.findChild<QScrollArea*>()->widget(), name);
        // Put back before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the other language set for later rows.
        setDesktopLanguage(QStringLiteral("cn"), &strategy);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QString::fromLatin1(found.constFirst()->metaObject()->className()), kind);
    }

    void writeBackKeepsTheDocumentForm()
    {
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        editor->setPlainText(strategyText(blankStrategy(QDate(2026, 12, 16))));
        TerminalStrategy strategy(editor);
        QLineEdit* symbols = field<QLineEdit>(strategy, "股票池代码");
        QCOMPARE(symbols->placeholderText(), QStringLiteral("600519.SH, 300750.SZ"));
        // Mixes a full-width comma, a semicolon and spaces: the separators split the text into
        // three codes, and the trailing blanks add no empty fourth one.
        symbols->setText(QStringLiteral("600519.SH，300750.SZ; 000001.SZ  "));
        // setText does not emit editingFinished, which normally comes with Return or loss of
        // focus, so it is sent here to trigger the write.
        emit symbols->editingFinished();
        QCOMPARE(documentOf(editor).value("universe").toObject().value("symbols").toArray(),
                 (QJsonArray{"600519.SH", "300750.SZ", "000001.SZ"}));

        strategy.openStage("research");
        QDoubleSpinBox* formation = field<QDoubleSpinBox>(strategy, "建模期（交易日）");
        formation->setValue(127);
        emit formation->editingFinished();
        const QString text = editor->toPlainText();
        // Eight spaces are two levels of four, for a key inside a nested object. The comma
        // directly after 127 shows that the spin box's double was written without a fraction.
        QVERIFY(text.contains(QLatin1String("\n        \"formationDays\": 127,\n")));
        QVERIFY(text.indexOf(QLatin1String("\"costs\"")) < text.indexOf(QLatin1String("\"graph\"")));

        // The old pointer belongs to the form shown before the stage changed, so it is dropped and
        // the field is looked up again.
        symbols = nullptr;
        strategy.openStage("universe");
        symbols = field<QLineEdit>(strategy, "股票池代码");
        // Blank text must give an empty array, not an array holding one empty string.
        symbols->setText(QStringLiteral("  "));
        emit symbols->editingFinished();
        QCOMPARE(documentOf(editor).value("universe").toObject().value("symbols").toArray(), QJsonArray());
    }

    // Leaving a number field untouched must not round or clamp the document's value.
    void untouchedNumberIsNotRewritten()
    {
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        const QString original = R"({"name":"n","costs":{"commissionBps":0.12345678,"cap":5e13}})";
        editor->setPlainText(original);
        TerminalStrategy strategy(editor);
        strategy.openStage("costs");
        emit field<QDoubleSpinBox>(strategy, "佣金（基点）")->editingFinished();
        emit field<QDoubleSpinBox>(strategy, "cap")->editingFinished();
        // Compares the raw text, not parsed values: a write would also have changed its compact
        // layout, so equality shows that neither signal caused one.
        QCOMPARE(editor->toPlainText(), original);

        QDoubleSpinBox* commission = field<QDoubleSpinBox>(strategy, "佣金（基点）");
        commission->setValue(0.5);
        emit commission->editingFinished();
        QCOMPARE(documentOf(editor).value("costs").toObject().value("commissionBps").toDouble(), 0.5);
        // Writing the commission must carry cap over from the document, not from the number its
        // spin box shows.
        QCOMPARE(documentOf(editor).value("costs").toObject().value("cap").toDouble(), 5e13);
    }

    void arrayTextWritesOnlyWholeArrays()
    {
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        editor->setPlainText(R"({"name":"n","research":{},"factors":[{"id":"a"}]})");
        TerminalStrategy strategy(editor);
        strategy.openStage("research");
        auto* box = field<QPlainTextEdit>(strategy, "factors");
        QVERIFY(box);
        QVERIFY(box->maximumHeight() <= 140);
        // The closing bracket is missing, as it is halfway through typing, so the document keeps
        // the factor "a".
        box->setPlainText(R"([{"id":"b"})");
        QCOMPARE(documentOf(editor).value("factors").toArray().at(0).toObject().value("id").toString(), QStringLiteral("a"));
        // Now the array is complete and reaches the document on the text change alone, with no
        // editingFinished.
        box->setPlainText(R"([{"id":"b"}])");
        QCOMPARE(documentOf(editor).value("factors").toArray().at(0).toObject().value("id").toString(), QStringLiteral("b"));
        // The form stayed: the box is still the one being typed in.
        QCOMPARE(field<QPlainTextEdit>(strategy, "factors"), box);
    }

    void textChangesRebuildOutsideTheJsonView()
    {
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        editor->setPlainText(R"({"name":"a","universe":{}})");
        TerminalStrategy strategy(editor);
        editor->setPlainText(R"({"name":"b","universe":{"flag":true}})");
        QCOMPARE(field<QLineEdit>(strategy, "策略名称")->text(), QStringLiteral("b"));
        QVERIFY(field<QCheckBox>(strategy, "flag")->isChecked());

        strategy.openStage("json");
        // Remembers the content widget, since comparing pointers shows whether the form was
        // rebuilt behind the JSON view.
        QWidget* before = strategy.findChild<QScrollArea*>()->widget();
        editor->setPlainText(R"({"name":"c")");
        QCOMPARE(strategy.findChild<QScrollArea*>()->widget(), before);
        // Leaving the JSON view brings the form up to date with the text, here unfinished JSON,
        // hence the notice.
        strategy.openStage("universe");
        QCOMPARE(rowLabels(strategy), QStringList{"策略 JSON 尚未通过校验。"});
    }

    void factorRequestNeedsItsCallback()
    {
        auto* editor = new QPlainTextEdit;  // the strategy's page stack adopts it
        editor->setPlainText(strategyText(blankStrategy(QDate(2026, 12, 16))));
        TerminalStrategy strategy(editor);
        strategy.openStage("graph");
        QCOMPARE(strategy.currentStage(), QStringLiteral("graph"));
        int asked = 0;
        // Set after the stage is open, so the button has to use the callback present at the time
        // of the click.
        strategy.chooseFactors = [&asked] { ++asked; };
        for (QPushButton* each : strategy.findChildren<QPushButton*>()) {
            if (each->text() == QStringLiteral("选择研究因子"))
                each->click();
        }
        QCOMPARE(asked, 1);
    }
};

TOVRA_TEST(TerminalStrategyTest)

#include "terminal_strategy_test.moc"
