/*
 * Shows the strategy document one stage at a time, as a generated form, as a graph or as raw JSON.
 * The text in the shared editor is the only copy of the document: rebuild parses it into fields,
 * and each field writes back through writeField, which parses the text again, changes one member
 * and replaces the text. A change of text from elsewhere comes in through textChanged and rebuilds
 * the page, while the updating flag keeps the form's own writes from doing so. A note about
 * reversed dates is kept in step with both paths.
 */
#include "quant/terminal_strategy.h"

#include "market/date_range.h"
#include "quant/strategy_document.h"
#include "quant/terminal_graph.h"
#include "ui/dates/date_range_note.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The values are positions in pages, so they must match the order of the addWidget calls in the
// constructor.
enum StackPage { FormPage = 0, JsonPage, GraphPage };

// Text that does not parse, or is not an object, gives an empty object; rebuild and writeField
// take that as having no document.
QJsonObject documentOf(const QPlainTextEdit* editor)
{
    return QJsonDocument::fromJson(editor->toPlainText().toUtf8()).object();
}

// An empty array passes as well, so addField shows it as a text line and not as a JSON box.
bool allTexts(const QJsonArray& array)
{
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return false;
    }
    return true;
}

// A run of separators counts as one, so "600519.SH,  300750.SZ" gives two entries. Order and
// duplicates are kept, and an empty line gives an empty array.
QJsonArray splitList(const QString& line)
{
    static const QRegularExpression separators(QStringLiteral("[,，;\\s]+"));
    QJsonArray parts;
    for (const QString& part : line.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

}  // namespace

// The table is built once, at the first call. A key that is not in it comes back unchanged.
QString TerminalStrategy::fieldLabel(const QString& key)
{
    static const QHash<QString, QString> labels = [] {
        static const char* const pairs[][2] = {
            {"name", "策略名称"},
            {"mode", "研究模式"},
            {"symbols", "股票池代码"},
            {"start", "开始日期"},
            {"end", "结束日期"},
            {"formationDays", "建模期（交易日）"},
            {"residualWindow", "残差窗口"},
            {"components", "主成分数"},
            {"refitDays", "重估间隔"},
            {"entryZ", "开仓 Z 值"},
            {"exitZ", "平仓 Z 值"},
            {"stopZ", "止损 Z 值"},
            {"grossExposure", "总敞口"},
            {"borrowAnnualBps", "借贷成本（基点）"},
            {"method", "方法"},
            {"maxHoldingDays", "最长持仓日"},
            {"shorting", "卖空模型"},
            {"observationDays", "观测期"},
            {"winsorize", "缩尾处理"},
            {"standardize", "标准化"},
            {"decorrelation", "去相关方式"},
            {"correlationThreshold", "相关系数阈值"},
            {"candidates", "候选模型"},
            {"horizon", "预测期限"},
            {"metric", "评价指标"},
            {"target", "预测目标"},
            {"topN", "持仓数量"},
            {"maxWeight", "单一持仓上限"},
            {"rebalanceDays", "调仓间隔"},
            {"rebalanceThresholdBps", "调仓阈值（基点）"},
            {"initialCapital", "初始资金"},
            {"commissionBps", "佣金（基点）"},
            {"slippageBps", "滑点（基点）"},
            {"sellTaxBps", "卖出印花税（基点）"},
            {"transferBps", "过户费（基点）"},
            {"minCommission", "最低佣金"},
        };
        QHash<QString, QString> table;
        for (const auto& pair : pairs)
            table.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return table;
    }();
    return labels.value(key, key);
}

TerminalStrategy::TerminalStrategy(QPlainTextEdit* editor, QWidget* parent) : QWidget(parent), editor(editor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    stageBox = new QComboBox;
    stageBox->setMinimumWidth(200);
    setAccessibleNames(stageBox, QStringLiteral("研究参数阶段"), QStringLiteral("研究參數階段"), QStringLiteral("Research stage"));
    static const char* const stages[][2] = {
        {"流程画布", "graph"},      {"股票池", "universe"},   {"研究与因子", "research"}, {"数据处理", "preprocess"},
        {"模型选择", "model"},      {"组合构建", "portfolio"}, {"回测成本", "costs"},      {"预测目标", "target"},
        {"时间验证", "validation"}, {"执行条件", "execution"}, {"策略 JSON", "json"},
    };
    for (const auto& stage : stages)
        stageBox->addItem(QIcon(), QString::fromUtf8(stage[0]), QString::fromLatin1(stage[1]));
    layout->addWidget(stageBox);

    pages = new QStackedWidget;
    formArea = new QScrollArea;
    formArea->setFrameShape(QFrame::NoFrame);
    formArea->setWidgetResizable(true);
    pages->addWidget(formArea);
    // The stack becomes the parent of the editor passed in, so the JSON page is that very editor
    // and needs no copying back and forth.
    pages->addWidget(editor);
    graph = new TerminalGraph(editor);
    pages->addWidget(graph);
    graph->openStage = [this](const QString& stage) { openStage(stage); };
    // The member is looked up when the graph calls, not here, so it may be set after construction.
    graph->chooseFactors = [this] {
        if (chooseFactors)
            chooseFactors();
    };
    stageBox->setCurrentIndex(1);
    layout->addWidget(pages);

    // activated comes only from a choice by the user. Code that sets the index, as openStage and
    // this constructor do, has to call rebuild itself.
    connect(stageBox, &QComboBox::activated, this, [this] { rebuild(); });
    connect(editor, &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
    rebuild();
}

TerminalStrategy::~TerminalStrategy()
{
    chooseFactors = nullptr;
}

QString TerminalStrategy::currentStage() const
{
    return stageBox->currentData().toString();
}

// Rebuilds even when the stage is already shown, which reads the document afresh. An unknown stage
// changes nothing.
void TerminalStrategy::openStage(const QString& stage)
{
    for (int i = 0; i < stageBox->count(); ++i) {
        if (stageBox->itemData(i).toString() == stage) {
            stageBox->setCurrentIndex(i);
            rebuild();
            return;
        }
    }
}

// Reads the document and shows the page of the current stage. The form is made anew each time, so
// no field outlives the values it was built from.
void TerminalStrategy::rebuild()
{
    const QString stage = currentStage();
    if (stage == QLatin1String("graph")) {
        pages->setCurrentIndex(GraphPage);
        graph->load();
        return;
    }
    if (stage == QLatin1String("json")) {
        pages->setCurrentIndex(JsonPage);
        return;
    }
    pages->setCurrentIndex(FormPage);
    // The fields and the note of the form shown until now go with it.
    lastDateField = nullptr;
    // Must be cleared before showRangeNote runs below. The old form is deleted only by setWidget
    // at the end, and its note would otherwise make showRangeNote think the new form already has
    // one.
    rangeNote = nullptr;
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(24, 20, 24, 24);
    form->setVerticalSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    const QJsonObject document = documentOf(editor);
    // Without a document there are no fields, only a message, so nothing can be written over text
    // the user still has to repair.
    if (document.isEmpty()) {
        form->addRow(new QLabel(QStringLiteral("策略 JSON 尚未通过校验。")));
        formArea->setWidget(page);
        return;
    }
    if (stage == QLatin1String("universe"))
        addField(form, QString(), QStringLiteral("name"), document.value(QStringLiteral("name")));
    QStringList sections{stage};
    // The statArb members have no stage of their own and are listed after those of research.
    if (stage == QLatin1String("research") && document.value(QStringLiteral("statArb")).isObject())
        sections.append(QStringLiteral("statArb"));
    for (const QString& section : sections) {
        // A section the document lacks gives an empty object and so adds no rows.
        const QJsonObject members = document.value(section).toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            QWidget* field = addField(form, section, it.key(), it.value());
            // Rows follow the keys, so the date added last is the lower one.
            if (field && section == QLatin1String("universe")
                && (it.key() == QLatin1String("start") || it.key() == QLatin1String("end")))
                lastDateField = field;
        }
    }
    showRangeNote(document);
    if (stage == QLatin1String("research"))
        addField(form, QString(), QStringLiteral("factors"), document.value(QStringLiteral("factors")));
    formArea->setWidget(page);
}

// The JSON type of the value picks the control, and the control writes the same type back. Null
// and object values get no row, and the result is then nullptr.
QWidget* TerminalStrategy::addField(QFormLayout* form, const QString& section, const QString& key, const QJsonValue& value)
{
    QWidget* control = nullptr;
    if (value.isBool()) {
        auto* box = new QCheckBox;
        // Set before connect, so that filling the box does not write to the document.
        box->setChecked(value.toBool());
        connect(box, &QCheckBox::toggled, this,
                [this, section, key](bool checked) { writeField(section, key, checked); });
        control = box;
    } else if (value.isDouble()) {
        auto* spin = new QDoubleSpinBox;
        spin->setDecimals(6);
        spin->setRange(-1e12, 1e12);
        spin->setSingleStep(1);
        spin->setValue(value.toDouble());
        // Only a value the user changed is written: leaving the field untouched must not round
        // or clamp what the document holds.
        auto shown = std::make_shared<double>(spin->value());
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this, section, key, spin, shown] {
            // shown holds the value as the spin box rounded it: 0.12345678 appears as 0.123457,
            // compares equal on leaving the field, and the document keeps 0.12345678.
            if (spin->value() == *shown)
                return;
            *shown = spin->value();
            writeField(section, key, spin->value());
        });
        control = spin;
    } else if (value.isString()) {
        auto* line = new QLineEdit(value.toString());
        connect(line, &QLineEdit::editingFinished, this,
                [this, section, key, line] { writeField(section, key, line->text().trimmed()); });
        control = line;
    } else if (value.isArray() && allTexts(value.toArray())) {
        QStringList texts;
        for (const QJsonValue& element : value.toArray())
            texts.append(element.toString());
        auto* line = new QLineEdit(texts.join(QStringLiteral(", ")));
        line->setPlaceholderText(key == QLatin1String("symbols") ? QStringLiteral("600519.SH, 300750.SZ")
                                                                 : QStringLiteral("以逗号分隔"));
        connect(line, &QLineEdit::editingFinished, this,
                [this, section, key, line] { writeField(section, key, splitList(line->text())); });
        control = line;
    } else if (value.isArray()) {
        auto* text = new QPlainTextEdit;
        text->setMaximumHeight(140);
        text->setPlainText(QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)));
        // Connected after the text is filled in, so only edits write. While the typed text is no
        // complete array nothing is written, and the document keeps the last array that parsed.
        connect(text, &QPlainTextEdit::textChanged, this, [this, section, key, text] {
            const QJsonDocument parsed = QJsonDocument::fromJson(text->toPlainText().toUtf8());
            if (parsed.isArray())
                writeField(section, key, parsed.array());
        });
        control = text;
    }
    if (!control)
        return nullptr;
    // A key without a label of ours is the document's own text.
    addFormRow(form, fieldLabel(key), control);
    return control;
}

// Starts from the text as it is now, not from the document the form was built with, so changes
// made through other fields are kept. An empty section means the top level of the document.
void TerminalStrategy::writeField(const QString& section, const QString& key, const QJsonValue& value)
{
    QJsonObject document = documentOf(editor);
    if (document.isEmpty())
        return;
    if (section.isEmpty()) {
        document.insert(key, value);
    } else {
        // toObject returns a copy, so the changed section has to be inserted again. A missing
        // section is created this way.
        QJsonObject members = document.value(section).toObject();
        members.insert(key, value);
        document.insert(section, members);
    }
    // setPlainText emits textChanged before it returns. Without the flag that would rebuild the
    // form and delete the field whose signal is still being handled.
    updating = true;
    editor->setPlainText(strategyText(document));
    updating = false;
    // The form stays while its fields write, so the note follows the dates here.
    showRangeNote(document);
}

// Adds or removes the note so that it is there exactly while the dates are reversed. Without a
// date field on the form it counts as not reversed.
void TerminalStrategy::showRangeNote(const QJsonObject& document)
{
    const bool reversed = lastDateField && reversedUniverseRange(document);
    // Nothing to do when the note is wanted and present, or neither. This also prevents a second
    // note when one reversed range is changed to another.
    if (reversed == !rangeNote.isNull())
        return;
    auto* form = lastDateField ? qobject_cast<QFormLayout*>(lastDateField->parentWidget()->layout()) : nullptr;
    if (!form)
        return;
    if (!reversed) {
        // removeRow deletes the note as well, which sets the rangeNote pointer to null for the
        // next call.
        form->removeRow(rangeNote);
        return;
    }
    int row = -1;
    QFormLayout::ItemRole role{};
    form->getWidgetPosition(lastDateField, &row, &role);
    rangeNote = dateRangeNote(true);
    // Goes directly under the lower date: with that field in row 2 the note takes row 3 and later
    // rows move down.
    form->insertRow(row + 1, rangeNote);
    sayReversedRange(rangeNote);
}

void TerminalStrategy::textChanged()
{
    // On the JSON page the user is typing in the editor itself, so there is no form to refresh;
    // choosing another stage rebuilds from the text.
    if (updating || currentStage() == QLatin1String("json"))
        return;
    rebuild();
}
