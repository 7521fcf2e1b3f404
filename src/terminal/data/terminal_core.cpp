/*
 * Drives a dialog that pages through one security's published records. The constructor builds the
 * selectors and asks for the catalog; acceptCatalog checks the answer, keeps the release id,
 * periods and coverage, fills the selectors and starts the first load. After that a changed
 * selector first rebuilds the selectors that depend on it and then calls load, whose answer
 * showRecords puts into the raw tree and the chapters view. The generation counter ties an answer
 * to the latest load, so late ones are dropped. observe and apply let a caller read and change a
 * selector along the path a user's choice takes.
 */
#include "terminal/data/terminal_core.h"

#include "market/json_number.h"
#include "market/terminal_controls.h"
#include "market/terminal_records.h"
#include "ui/record_tree.h"
#include "service/tovra_api.h"
#include "terminal/data/terminal_core_chapters.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Chapter {
    const char* code;
    const char* title;
};

const Chapter chapterList[] = {
    {"A1", "ID／证券主档"},       {"A2", "公司描述"},         {"A3", "文件／申报"},
    {"A4", "财务分析"},           {"A5", "KPI／分部／地区"},  {"A6", "ESG／信用"},
    {"B1", "预期／评级／惊喜"},   {"B2", "财务模型"},         {"B3", "估值／相对价值／可比"},
    {"C1", "新闻／研究"},         {"C2", "持股／治理"},       {"C3", "供应链"},
    {"C4", "事件／公司行动／股息"},
};


// An empty value is left out because it is the data of the "all" entry in these boxes, and a code
// that several modules share is entered once.
void appendOnce(QComboBox* box, const QString& value)
{
    if (!value.isEmpty() && itemWithData(box, value) < 0)
        box->addItem(value, value);
}

// A record count as the service gives it (number or decimal text); 0 when it is none.
qint64 countOf(const QJsonValue& value)
{
    // The upper bound is 2^53, up to which a double holds every whole number exactly.
    return wholeNumber(value, 0, qint64(1) << 53).value_or(0);
}

// An answer may wrap its content in "data" or carry it at the top level. A "data" that is present
// but no object gives an empty object rather than the outer body, so the caller's checks then fail
// on missing fields.
QJsonObject payloadOf(const QJsonObject& body)
{
    return body.contains(QStringLiteral("data")) ? body.value(QStringLiteral("data")).toObject() : body;
}

}  // namespace

// The order within a list matters, since the constructor opens the reader at the first code:
// "events" starts at A3, not C4. A function without an entry gives an empty list, for which the
// constructor falls back to A4.
QStringList terminalCoreSections(const QString& functionId)
{
    static const QHash<QString, QStringList> sections = {
        {QStringLiteral("overview"), {"A1", "A2", "A6"}}, {QStringLiteral("news"), {"A3", "C1", "C4"}},
        {QStringLiteral("research"), {"A3", "C1"}},       {QStringLiteral("financials"), {"A4", "A5"}},
        {QStringLiteral("model"), {"B2"}},                {QStringLiteral("supply-chain"), {"C3"}},
        {QStringLiteral("valuation"), {"B3"}},            {QStringLiteral("estimates"), {"B1"}},
        {QStringLiteral("ownership"), {"C2"}},            {QStringLiteral("events"), {"A3", "C4"}},
    };
    return sections.value(functionId);
}

// At first only the chapter and record type selectors have entries. A selector changed before the
// catalog arrives reaches load without a period and a release id, so the view is cleared and no
// request is sent.
TerminalCore::TerminalCore(TovraApi* api, const QString& symbol, const QString& functionId, int year, QWidget* parent)
    : QDialog(parent), api(api), symbol(symbol), year(year)
{
    setWindowTitle(symbol + QStringLiteral(" · Core"));
    resize(790, 560);
    setObjectName(QStringLiteral("terminalCoreReader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    yearBox = new QComboBox;
    periodBox = new QComboBox;
    sectionBox = new QComboBox;
    functionBox = new QComboBox;
    subsectionBox = new QComboBox;
    kindBox = new QComboBox;
    const std::pair<const char*, QComboBox*> cells[] = {{"财年", yearBox},       {"报告期", periodBox},     {"研究章节", sectionBox},
                                                        {"功能", functionBox},   {"子章节", subsectionBox}, {"记录类型", kindBox}};
    for (int i = 0; i < 6; ++i) {
        auto* cell = new QWidget;
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* caption = new QLabel(QString::fromUtf8(cells[i].first));
        caption->setProperty("role", "muted");
        // The caption names its selector, and anew when the language switch relabels it: a
        // name copied onto the selector would take precedence and keep the first language.
        caption->setBuddy(cells[i].second);
        caption->setMinimumWidth(56);
        row->addWidget(caption, 0);
        row->addWidget(cells[i].second, 1);
        // Three cells to a row: index 4 lands in row 1, column 1.
        grid->addWidget(cell, i / 3, i % 3);
    }
    layout->addLayout(grid);
    // The position of an entry is the record kind that load, showRecords and the chapters view
    // work with: 0 facts, 1 evidence, 2 documents. The entries carry no data of their own, so
    // their order must stay as it is.
    kindBox->addItems({QStringLiteral("事实"), QStringLiteral("依据"), QStringLiteral("文件")});
    kindBox->setCurrentIndex(functionId == QLatin1String("research") ? 1 : 0);
    auto* statusRow = new QHBoxLayout;
    status = new QLabel;
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);
    nextPage = new QPushButton(QStringLiteral("下一页"));
    nextPage->setEnabled(false);
    statusRow->addWidget(status, 1);
    statusRow->addWidget(nextPage, 0);
    layout->addLayout(statusRow);
    rawFields = new QTreeWidget;
    rawFields->setHeaderLabels({QStringLiteral("字段 / 记录"), QStringLiteral("内容")});
    rawFields->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A record's child rows are built when its item is first opened, from the JSON object that
    // showRecords stored in the item. This keeps a page cheap to add, however deep its records
    // are.
    connect(rawFields, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        const QVariant data = item->data(0, Qt::UserRole);
        if (!data.isValid())
            return;
        // The stored object is removed before the children are built, so closing and opening the
        // item again finds nothing to expand and adds no second set.
        item->setData(0, Qt::UserRole, QVariant());
        appendRecordTree(item, data.toJsonObject(), QStringLiteral("cn"), 0);
    });
    auto* tabs = new QTabWidget;
    chapters = new TerminalCoreChapters;
    tabs->addTab(chapters, QStringLiteral("数据与来源"));
    tabs->addTab(rawFields, QStringLiteral("原始字段"));
    layout->addWidget(tabs, 1);
    for (const Chapter& chapter : chapterList)
        sectionBox->addItem(QString::fromUtf8(chapter.code) + QStringLiteral(" · ") + QString::fromUtf8(chapter.title),
                            QString::fromUtf8(chapter.code));
    yearBox->setObjectName(QStringLiteral("coreYearKey"));
    periodBox->setObjectName(QStringLiteral("corePeriodKey"));
    sectionBox->setObjectName(QStringLiteral("coreSection"));
    functionBox->setObjectName(QStringLiteral("coreFunction"));
    subsectionBox->setObjectName(QStringLiteral("coreSubsection"));

    // The activated signal comes from a user's choice and not from setCurrentIndex, so filling the
    // boxes in code starts no load. The periods are rebuilt first because load reads the period
    // from its box.
    connect(yearBox, &QComboBox::activated, this, [this] {
        setPeriods(QString());
        load(false);
    });
    // setTaxonomy keeps the choices it finds in the function and subsection boxes. Both are
    // emptied first so that codes of the previous chapter are not carried into the new one.
    connect(sectionBox, &QComboBox::activated, this, [this] {
        functionBox->clear();
        subsectionBox->clear();
        setTaxonomy();
        load(false);
    });
    // The chosen function stays, but its former subsection no longer applies, so only that box is
    // emptied before the rebuild.
    connect(functionBox, &QComboBox::activated, this, [this] {
        subsectionBox->clear();
        setTaxonomy();
        load(false);
    });
    // These three narrow the request without changing what another selector offers, so a fresh
    // load is enough.
    for (QComboBox* box : {periodBox, kindBox, subsectionBox})
        connect(box, &QComboBox::activated, this, [this] { load(false); });
    // The coverage table belongs to the chapters view and is found by its object name; under
    // another name the double-click would not be connected.
    if (auto* coverageTable = chapters->findChild<QTableWidget*>(QStringLiteral("coreCoverage"))) {
        connect(coverageTable, &QTableWidget::cellDoubleClicked, this, [this, coverageTable](int row, int) {
            const QTableWidgetItem* item = coverageTable->item(row, 0);
            const int at = item ? itemWithData(sectionBox, item->text()) : -1;
            if (at < 0)
                return;
            sectionBox->setCurrentIndex(at);
            // setCurrentIndex does not raise activated, so it is raised by hand. That runs the
            // same taxonomy rebuild and load as a choice made in the box.
            emit sectionBox->activated(at);
        });
    }
    connect(nextPage, &QPushButton::clicked, this, [this] { load(true); });
    status->setText(QStringLiteral("正在读取证券目录和报告期…"));

    const QStringList sections = terminalCoreSections(functionId);
    const QString defaultChapter = sections.isEmpty() ? QStringLiteral("A4") : sections.first();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), symbol);
    // The dialog can be destroyed before the answer arrives. The guarded pointer is null then, and
    // the callback returns without touching a member.
    QPointer<TerminalCore> self(this);
    api->terminalRead(QStringLiteral("/api/terminal/equity/catalog"), query, [self, defaultChapter](const TovraResult& result) {
        if (!self)
            return;
        if (!result.succeeded()) {
            self->status->setText(result.message);
            return;
        }
        self->acceptCatalog(result.body, defaultChapter);
    });
}

// The keys equal the object names given to the boxes in the constructor. The record type box has
// no key, so observe and apply cannot reach it. An unknown key gives null, which a caller must
// check for.
QComboBox* TerminalCore::control(const QString& key) const
{
    if (key == QLatin1String("coreYearKey"))
        return yearBox;
    if (key == QLatin1String("corePeriodKey"))
        return periodBox;
    if (key == QLatin1String("coreSection"))
        return sectionBox;
    if (key == QLatin1String("coreFunction"))
        return functionBox;
    if (key == QLatin1String("coreSubsection"))
        return subsectionBox;
    return nullptr;
}

// Takes the catalog answer once: years are added to their box without emptying it first. Both
// early returns leave runId empty on that first call, so a later load sends no request for a wrong
// security or an unnamed release. The ticker comparison ignores case.
void TerminalCore::acceptCatalog(const QJsonObject& body, const QString& defaultChapter)
{
    const QJsonObject catalog = payloadOf(body);
    const QString ticker = catalog.value(QStringLiteral("company")).toObject().value(QStringLiteral("ticker")).toString();
    if (ticker.compare(symbol, Qt::CaseInsensitive) != 0) {
        status->setText(QStringLiteral("返回证券与当前选择不匹配。"));
        return;
    }
    // This id goes out with each record request, which ties chapters and further pages to the one
    // release the catalog named.
    runId = catalog.value(QStringLiteral("latest")).toObject().value(QStringLiteral("run_id")).toString();
    if (runId.isEmpty()) {
        status->setText(QStringLiteral("缺少可核验的 Core 版本。"));
        return;
    }
    chapters->setCatalog(catalog);
    coverage = catalog.value(QStringLiteral("coverage")).toArray();
    periods = catalog.value(QStringLiteral("periods")).toArray();
    QStringList years;
    for (const QJsonValue& value : std::as_const(periods)) {
        const QString key = value.toObject().value(QStringLiteral("year_key")).toString();
        if (!key.isEmpty() && !years.contains(key))
            years << key;
    }
    // Sorted downwards as text, which puts the newest year first while the keys share one form:
    // FY2024 comes before FY2023.
    std::sort(years.begin(), years.end(), std::greater<>());
    for (const QString& key : std::as_const(years))
        yearBox->addItem(key, key);
    // The catalog may write a year with or without its prefix. For 2024 the entry "FY2024" is
    // looked for first, then "2024"; when neither exists, index 0, the first key of the downward
    // order, is taken.
    int chosen = itemWithData(yearBox, QStringLiteral("FY%1").arg(year));
    if (chosen < 0)
        chosen = itemWithData(yearBox, QString::number(year));
    yearBox->setCurrentIndex(chosen < 0 ? 0 : chosen);
    for (const QJsonValue& value : std::as_const(coverage)) {
        const QJsonObject entry = value.toObject();
        const QString code = entry.value(QStringLiteral("section_code")).toString();
        if (code.isEmpty())
            continue;
        int at = itemWithData(sectionBox, code);
        // A chapter code that the fixed list lacks is added under its bare code, so it can still
        // be chosen. The status from the catalog becomes the tooltip of old and new entries alike.
        if (at < 0) {
            sectionBox->addItem(code, code);
            at = sectionBox->count() - 1;
        }
        sectionBox->setItemData(at, plainToolTip(entry.value(QStringLiteral("status")).toString()), Qt::ToolTipRole);
    }
    const int chapter = itemWithData(sectionBox, defaultChapter);
    if (chapter >= 0)
        sectionBox->setCurrentIndex(chapter);
    // The steps depend on each other: the periods need the year chosen above, the taxonomy needs
    // the chapter, and load reads the results of both. The year key is passed as the period to
    // keep, so a period named exactly like its year is the first choice.
    setPeriods(yearBox->currentData().toString());
    setTaxonomy();
    load(false);
}

// Refills the period box from the stored catalog, in the service's order and without duplicates.
// `keep` is selected when the chosen year has it. Otherwise the first entry stays current, because
// a combo box selects the first item added to it when empty.
void TerminalCore::setPeriods(const QString& keep)
{
    periodBox->clear();
    // Kept as a JSON value so that type and text are compared together: a period whose year_key is
    // missing does not equal an empty text.
    const QJsonValue selectedYear = yearBox->currentData().toString();
    for (const QJsonValue& value : std::as_const(periods)) {
        const QJsonObject period = value.toObject();
        const QString key = period.value(QStringLiteral("filing_period_key")).toString();
        if (period.value(QStringLiteral("year_key")) == selectedYear && !key.isEmpty() && itemWithData(periodBox, key) < 0)
            periodBox->addItem(key, key);
    }
    const int kept = itemWithData(periodBox, keep);
    if (kept >= 0)
        periodBox->setCurrentIndex(kept);
}

// Rebuilds the function and subsection boxes from the coverage modules of the chosen chapter and
// restores earlier choices that are still offered. A caller that wants a choice forgotten empties
// the box beforehand.
void TerminalCore::setTaxonomy()
{
    // Both choices are read before the boxes are cleared, as clearing loses them. They are empty
    // on the first run and after a caller has emptied the boxes.
    const QString function = functionBox->count() > 0 ? functionBox->currentData().toString() : QString();
    const QString subsection = subsectionBox->count() > 0 ? subsectionBox->currentData().toString() : QString();
    functionBox->clear();
    subsectionBox->clear();
    functionBox->addItem(QStringLiteral("全部功能"), QString());
    subsectionBox->addItem(QStringLiteral("全部子章节"), QString());
    const QJsonValue chapter = sectionBox->currentData().toString();
    for (const QJsonValue& entry : std::as_const(coverage)) {
        for (const QJsonValue& value : entry.toObject().value(QStringLiteral("modules")).toArray()) {
            const QJsonObject module = value.toObject();
            // Modules without publishable records are not offered. A count that is missing or no
            // whole number reads as 0 and hides its module too.
            if (module.value(QStringLiteral("section_code")) != chapter
                || countOf(module.value(QStringLiteral("publishable_record_count"))) < 1)
                continue;
            const QString functionCode = module.value(QStringLiteral("function_code")).toString();
            // The function is added before the filter below, so the box keeps offering the
            // chapter's other functions while the subsections follow the chosen one. With F1
            // chosen, the modules F1/S1 and F2/S2 give both functions but only S1.
            appendOnce(functionBox, functionCode);
            if (!function.isEmpty() && function != functionCode)
                continue;
            appendOnce(subsectionBox, module.value(QStringLiteral("subsection_code")).toString());
        }
    }
    // A choice that is no longer offered is looked up as a negative index, which max turns into 0,
    // the "all" entry.
    functionBox->setCurrentIndex(std::max(0, itemWithData(functionBox, function)));
    subsectionBox->setCurrentIndex(std::max(0, itemWithData(subsectionBox, subsection)));
}

// Starts the selection afresh, or asks for its next page when `more` is set. `loading` is true
// while a request runs and `loaded` turns true once its records are shown; observe reads both to
// tell whether the reader is ready.
void TerminalCore::load(bool more)
{
    // Raised before any return, so an answer still on its way is dropped even when the new
    // selection sends no request of its own.
    const quint64 current = ++generation;
    const QString period = periodBox->currentData().toString();
    loading = false;
    loaded = false;
    if (period.isEmpty() || runId.isEmpty()) {
        // Nothing can be asked: what is shown belongs to another selection, so it goes too.
        if (!more) {
            walk.restart();
            rawFields->clear();
            chapters->setRecords(kindBox->currentIndex(), {}, false);
            nextPage->setEnabled(false);
            chapters->showIdentity();
            status->setText(QStringLiteral("所选证券尚无可读取的报告期或发布版本。"));
            status->setToolTip(QString());
        }
        return;
    }
    if (!more) {
        walk.restart();
        rawFields->clear();
        chapters->setRecords(kindBox->currentIndex(), {}, false);
    }
    nextPage->setEnabled(false);
    const QString chapter = sectionBox->currentData().toString();
    const int kind = kindBox->currentIndex();
    // The identity comes from the catalog already held, so the facts of A1 need no request and
    // count as loaded at once. Evidence and documents of A1 are still requested below.
    if (chapter == QLatin1String("A1") && kind == 0) {
        chapters->showIdentity();
        status->setText(QStringLiteral("A1 · 已核对证券主档身份。其他章节展示所选报告期的披露事实。"));
        loaded = true;
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), symbol);
    query.addQueryItem(QStringLiteral("run_id"), runId);
    query.addQueryItem(QStringLiteral("year_key"), yearBox->currentData().toString());
    query.addQueryItem(QStringLiteral("period_key"), period);
    query.addQueryItem(QStringLiteral("section"), chapter);
    query.addQueryItem(QStringLiteral("limit"), kind == 1 ? QStringLiteral("20") : QStringLiteral("50"));
    if (!functionBox->currentData().toString().isEmpty())
        query.addQueryItem(QStringLiteral("function"), functionBox->currentData().toString());
    if (!subsectionBox->currentData().toString().isEmpty())
        query.addQueryItem(QStringLiteral("subsection"), subsectionBox->currentData().toString());
    // Only a further page sends the cursor; a fresh load has restarted the walk and begins at the
    // first record.
    if (more && !walk.cursor().isEmpty())
        query.addQueryItem(QStringLiteral("cursor"), walk.cursor());
    // The path goes by the same kind as the array name in showRecords, so the two choices must be
    // changed together.
    const QString path = kind == 1   ? QStringLiteral("/api/terminal/equity/core/evidence")
                         : kind == 2 ? QStringLiteral("/api/terminal/equity/documents")
                                     : QStringLiteral("/api/terminal/equity/module");
    loading = true;
    QPointer<TerminalCore> self(this);
    // Kind and `more` are captured as they were when the request was sent, so the answer is read
    // in the form that was asked for.
    api->terminalRead(path, query, [self, current, kind, more](const TovraResult& result) {
        // The pointer is tested first because the generation is read through it. A late answer
        // must not reset `loading` either, since that flag then belongs to the newer load.
        if (!self || self->generation != current)
            return;
        self->loading = false;
        // After a failure `loaded` stays false, so observe does not report the reader as ready.
        // Rows from earlier pages stay on view.
        if (!result.succeeded()) {
            self->status->setText(result.message);
            return;
        }
        self->showRecords(kind, more, result.body);
    });
}

// Adds one page to the raw tree and the chapters view. It never empties the tree: load has already
// done so for a fresh selection, and a further page has to follow the rows before it.
void TerminalCore::showRecords(int kind, bool more, const QJsonObject& body)
{
    const QJsonObject payload = payloadOf(body);
    const char* key = kind == 1 ? "evidence" : kind == 2 ? "documents" : "facts";
    const QJsonValue rows = payload.value(QLatin1String(key));
    // An empty array is a valid answer and goes on to the notice for nothing published; a missing
    // or differently typed field is reported as a format error.
    if (!rows.isArray()) {
        status->setText(QStringLiteral("返回记录格式无效。"));
        return;
    }
    chapters->setRecords(kind, rows.toArray(), more);
    for (const QJsonValue& value : rows.toArray()) {
        const QJsonObject row = value.toObject();
        QString name;
        // Readable names are tried before ids. A field that is missing, empty or not a string is
        // passed over. If none is left, the row takes its running number, so after 50 rows the
        // next one is named 51.
        for (const char* nameKey : {"label", "metric_name", "field_name", "title", "document_id", "fact_id", "record_id", "id"}) {
            name = row.value(QLatin1String(nameKey)).toString();
            if (!name.isEmpty())
                break;
        }
        if (name.isEmpty())
            name = QString::number(rawFields->topLevelItemCount() + 1);
        auto* item = new QTreeWidgetItem(rawFields, {name, TerminalRecords::scalar(row.value(QStringLiteral("value")), QStringLiteral("cn"))});
        // The whole record is kept for the expansion handler. The indicator is forced on because
        // the item has no children yet and would otherwise show no arrow to open it with.
        item->setData(0, Qt::UserRole, row);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    loaded = true;
    // The button is enabled only when advance returns a non-empty cursor; load then sends the one
    // the walk holds.
    nextPage->setEnabled(!walk.advance(payload.value(QStringLiteral("next_cursor")).toString()).isEmpty());
    // The number covers the pages loaded so far, not just this one. Period and chapter are filled
    // in by a single arg call, so a percent sign in one is not taken as a place for the other.
    status->setText(QStringLiteral("%1 条已返回记录   ·   %2   ·   %3")
                        .arg(rawFields->topLevelItemCount())
                        .arg(periodBox->currentData().toString(), sectionBox->currentData().toString()));
    // The total is tested, not this page, so an empty further page does not replace rows that are
    // already shown.
    if (rawFields->topLevelItemCount() == 0)
        showNothingPublished();
    status->setToolTip(plainToolTip(QStringLiteral("发布版本：") + runId));
}

void TerminalCore::showNothingPublished()
{
    // Opens the coverage table that the message refers to. It has to follow setRecords, which
    // folds that table away.
    chapters->showIdentity();
    status->setText(QStringLiteral("%1 · %2 尚无已发布的%3。可切换报告期，或双击目录中的其他章节。")
                        .arg(periodBox->currentData().toString(), sectionBox->currentData().toString(), kindBox->currentText()));
}

// Describes one selector as it stands now. An unknown control or a hidden dialog gives an empty
// object, so nothing is reported that the user cannot see. Value and rendered value are the data
// of the current entry, not its caption.
QJsonObject TerminalCore::observe(const QString& controlId, const QJsonObject& command, const QJsonObject& route) const
{
    const QString field = TerminalControls::field(controlId);
    const QComboBox* box = control(field);
    if (!box || !isVisible())
        return {};
    // The data of the entries are collected in box order, both for the digest and for testing
    // whether the requested value is offered.
    QJsonArray options;
    for (int i = 0; i < box->count(); ++i)
        options.append(box->itemData(i).toString());
    const QString value = box->currentData().toString();
    QJsonObject controlObject{{QStringLiteral("field"), field},
                              {QStringLiteral("value"), value},
                              {QStringLiteral("renderedValue"), value},
                              {QStringLiteral("available"), command.value(QStringLiteral("value")).isString()
                                                                && options.contains(command.value(QStringLiteral("value")))},
                              {QStringLiteral("optionsHash"), TerminalControls::digest(options)}};
    // Added only when the command names a value, so that an absent request stays distinct from one
    // for null.
    if (command.contains(QStringLiteral("value")))
        controlObject.insert(QStringLiteral("requestedValue"), command.value(QStringLiteral("value")));
    // Ready needs three things at once: a known release, no running request and a last load that
    // ended with its result shown.
    return QJsonObject{{QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-terminal-observation/v1")},
                       {QStringLiteral("route"), route},
                       {QStringLiteral("ready"), !runId.isEmpty() && !loading && loaded},
                       {QStringLiteral("control"), controlObject}};
}

// Carries out a planned change only if the target computed from the present state equals the one
// handed in. True means the selector has changed and its handlers have run; the records may still
// be on their way, which observe reports through `ready`.
bool TerminalCore::apply(const QString& controlId, const QJsonObject& command, const QJsonObject& target, const QJsonObject& route)
{
    const QJsonObject expected = TerminalControls::target(controlId, command, observe(controlId, command, route));
    // An empty expectation is refused separately, because it would equal an empty target and let
    // the change through.
    if (expected.isEmpty() || expected != target)
        return false;
    QComboBox* box = control(TerminalControls::field(controlId));
    const int at = box ? itemWithData(box, command.value(QStringLiteral("value")).toVariant().toString()) : -1;
    if (at < 0)
        return false;
    box->setCurrentIndex(at);
    // Raised by hand so that the dependent selectors are rebuilt and a load starts, as after a
    // user's choice.
    emit box->activated(at);
    return true;
}
