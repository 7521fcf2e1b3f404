/*
 * Loads a stock's company data into a tree and embeds a Core reader on a second tab. loadCompany
 * chooses the request from the dataset box; disclosure datasets first need a catalogue, whose
 * arrival starts the same load again with its run id and periods. Replies are asynchronous, so
 * each load carries two generation numbers, and a reply that no longer matches them is dropped.
 * ensureCore builds the reader only when its tab is in view and keeps it while the symbol stays
 * the same.
 */
#include "quote/company_panel.h"

#include "service/tovra_api.h"
#include "terminal/data/terminal_core.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Walks JSON recursively: objects and arrays become child items, and any other value becomes the
// text of column 1 on the item itself. At depth 8 the walk stops, so a container nested that deep
// shows its name without its contents.
void fillTree(QTreeWidgetItem* item, const QJsonValue& value, int depth)
{
    if (depth >= 8)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Null members get no row, which keeps names without a value out of the tree.
            if (it.value().isNull() || it.value().isUndefined())
                continue;
            auto* child = new QTreeWidgetItem(item, {fieldName(it.key())});
            fillTree(child, it.value(), depth + 1);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Long arrays are cut at 500 elements to bound the number of items; the rest are not
        // shown.
        for (int i = 0; i < std::min<qsizetype>(array.size(), 500); ++i) {
            const QJsonObject element = array.at(i).toObject();
            QString title;
            // The first key with a non-empty text names the element. Going through a variant lets
            // a number serve too, so a period of 2024 gives "2024". With no such key the title is
            // the position counted from 1.
            for (const char* key : {"name", "title", "end_date", "trade_date", "period", "symbol"}) {
                title = element.value(QLatin1String(key)).toVariant().toString();
                if (!title.isEmpty())
                    break;
            }
            auto* child = new QTreeWidgetItem(item, {title.isEmpty() ? QString::number(i + 1) : title});
            fillTree(child, array.at(i), depth + 1);
        }
    } else {
        item->setText(1, value.toVariant().toString());
    }
}

// These datasets are read from a published run: they need the catalogue first, offer the period
// box, and return their rows under the dataset's own name.
bool isDisclosure(const QString& dataset)
{
    return dataset == QLatin1String("facts") || dataset == QLatin1String("documents") || dataset == QLatin1String("evidence");
}

}  // namespace

// The accountId, memberName and onScreen hooks are called without a test and must be set; signIn
// and tr3 may be empty.
CompanyPanel::CompanyPanel(TovraApi* api, Hooks hooks, QWidget* parent) : QTabWidget(parent), api(api), hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("financePanels"));
    auto* company = new QWidget;
    auto* layout = new QVBoxLayout(company);
    QHBoxLayout* row = nullptr;
    QWidget* toolbar = strip(&row, 0);
    datasetBox = new QComboBox;
    for (const auto& [text, data] : {std::pair{"公司概况", "company"}, std::pair{"财务披露指标", "facts"},
                                     std::pair{"原始披露文件", "documents"}, std::pair{"披露来源证据", "evidence"},
                                     std::pair{"公司公告", "news"}})
        datasetBox->addItem(QString::fromUtf8(text), QString::fromLatin1(data));
    setAccessibleNames(datasetBox, QStringLiteral("公司与财务资料"), QStringLiteral("公司與財務資料"), QStringLiteral("Company and financial data"));
    filingPeriodBox = new QComboBox;
    setAccessibleNames(filingPeriodBox, QStringLiteral("报告期"), QStringLiteral("報告期"), QStringLiteral("Report period"));
    filingPeriodBox->hide();
    companyStatus = label(QString(), "financialCoverage");
    companyStatus->setProperty("role", "muted");
    companyStatus->setWordWrap(true);
    nextPageButton = button(QStringLiteral("下一页"), nullptr);
    nextPageButton->hide();
    auto* account = button(QStringLiteral("账户"), nullptr);
    row->addWidget(datasetBox);
    row->addWidget(filingPeriodBox);
    row->addWidget(companyStatus, 1);
    row->addWidget(nextPageButton);
    row->addWidget(account);
    layout->addWidget(toolbar);
    companyTree = new QTreeWidget;
    companyTree->setHeaderLabels({QStringLiteral("公司与财务资料"), QStringLiteral("数值")});
    companyTree->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(companyTree, 1);
    addTab(company, QStringLiteral("公司与财务"));
    coreHost = new QWidget;
    coreHost->setObjectName(QStringLiteral("quoteCoreHost"));
    auto* hostLayout = new QVBoxLayout(coreHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    addTab(coreHost, QStringLiteral("Core 研究资料"));

    // Connected only after the box is filled: the first item added to an empty box changes its
    // index and would start a load during construction.
    connect(datasetBox, &QComboBox::currentIndexChanged, this, [this] { loadCompany(false); });
    connect(filingPeriodBox, &QComboBox::currentIndexChanged, this, [this] { loadCompany(false); });
    connect(nextPageButton, &QPushButton::clicked, this, [this] { loadCompany(true); });
    connect(account, &QPushButton::clicked, this, [this] {
        // The member is named through this because the plain name here is the constructor's
        // parameter, which has already been moved from.
        if (this->hooks.signIn)
            this->hooks.signIn();
    });
    // Tab 1 is the Core tab. Its reader is made when the user first turns to it, not with the
    // panel.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            ensureCore();
    });
}

QString CompanyPanel::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    // Without a translation hook the simplified Chinese text is used.
    return hooks.tr3 ? hooks.tr3(cn, tw, en) : cn;
}

void CompanyPanel::clearCompany()
{
    equityCatalog = QJsonObject();
    companyWalk.restart();
    companyTree->clear();
    companyStatus->clear();
    nextPageButton->hide();
    // Clearing the box changes its index; without the blocker that would start a load for an
    // instrument that is just being replaced.
    const QSignalBlocker blocker(filingPeriodBox);
    filingPeriodBox->clear();
}

// Starts no load by itself; the caller follows with loadCompany or ensureCore. A reader of the old
// symbol stays until ensureCore finds that the symbols differ.
void CompanyPanel::setInstrument(const Instrument& chosen)
{
    instrument = chosen;
    ++instrumentGeneration;
    clearCompany();
}

// Unlike a change of instrument, this drops the reader at once, since the symbol alone would not
// tell ensureCore that the account is another one.
void CompanyPanel::forgetAccount()
{
    ++instrumentGeneration;
    clearCompany();
    resetCore();
}

void CompanyPanel::loadCompany(bool more)
{
    // Raised before any early return, so even a load that ends in a message voids the replies
    // still under way.
    const int company = ++companyGeneration;
    const int chosen = instrumentGeneration;
    // A further page keeps the rows and the cursor; any other load starts the tree and the walk
    // from the beginning.
    if (!more) {
        companyTree->clear();
        companyWalk.restart();
    }
    nextPageButton->hide();
    const QString dataset = datasetBox->currentData().toString();
    const bool disclosure = isDisclosure(dataset);
    const bool member = !hooks.memberName().isEmpty();
    filingPeriodBox->setVisible(disclosure && member);
    if (!member) {
        companyStatus->setText(QStringLiteral("登录 Tovra 后可读取公司资料、财报及公告。"));
        return;
    }
    if (instrument.asset != QLatin1String("stock")) {
        companyStatus->setText(QStringLiteral("公司资料适用于股票。"));
        return;
    }
    companyStatus->setText(QStringLiteral("正在读取 Tovra 数据…"));
    QPointer<CompanyPanel> self(this);
    // A reply counts only for the instrument and load it was asked for, and while signed in.
    const auto current = [self, company, chosen] {
        return self && self->companyGeneration == company && self->instrumentGeneration == chosen
               && !self->hooks.memberName().isEmpty();
    };
    // The first disclosure load of an instrument asks only for the catalogue. acceptCatalogue
    // stores it and calls loadCompany again, which then gets past this point.
    if (disclosure && equityCatalog.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("symbol"), instrument.symbol);
        api->equity(QStringLiteral("catalog"), query, [self, current](const TovraResult& result) {
            if (current())
                self->acceptCatalogue(result);
        });
        return;
    }
    const auto reply = [self, current, dataset, disclosure, more](const TovraResult& result) {
        if (current())
            self->acceptDataset(dataset, disclosure, more, result);
    };
    if (dataset == QLatin1String("company")) {
        api->company(instrument.symbol, reply);
        return;
    }
    QUrlQuery query;
    if (dataset == QLatin1String("news")) {
        // Announcements cover the year up to today: on 2025-03-14 the query runs from 20240314 to
        // 20250314.
        const QDate today = QDate::currentDate();
        query.addQueryItem(QStringLiteral("dataset"), QStringLiteral("anns_d"));
        query.addQueryItem(QStringLiteral("ts_code"), instrument.symbol);
        query.addQueryItem(QStringLiteral("start"), today.addYears(-1).toString(QStringLiteral("yyyyMMdd")));
        query.addQueryItem(QStringLiteral("end"), today.toString(QStringLiteral("yyyyMMdd")));
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
    } else {
        query.addQueryItem(QStringLiteral("symbol"), instrument.symbol);
        // The run id ties the rows to the batch whose periods are on offer; acceptDataset compares
        // it with the run id in the reply.
        query.addQueryItem(QStringLiteral("run_id"),
                           equityCatalog.value(QStringLiteral("latest")).toObject().value(QStringLiteral("run_id")).toString());
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("50"));
        // The entry for all periods holds an empty object, so no period filter is sent. Otherwise
        // the period's filing_period_key goes out under the name period_key.
        const QJsonObject period = filingPeriodBox->currentData().toJsonObject();
        if (!period.isEmpty()) {
            query.addQueryItem(QStringLiteral("year_key"), period.value(QStringLiteral("year_key")).toString());
            query.addQueryItem(QStringLiteral("period_key"), period.value(QStringLiteral("filing_period_key")).toString());
        }
        if (more && !companyWalk.cursor().isEmpty())
            query.addQueryItem(QStringLiteral("cursor"), companyWalk.cursor());
    }
    api->equity(dataset, query, reply);
}

// Every failed check returns before the catalogue is stored, so the next disclosure load asks for
// it again.
void CompanyPanel::acceptCatalogue(const TovraResult& result)
{
    if (!result.succeeded()) {
        companyStatus->setText(result.message);
        return;
    }
    const QJsonObject data = result.body.value(QStringLiteral("data")).toObject();
    const QString ticker = data.value(QStringLiteral("company")).toObject().value(QStringLiteral("ticker")).toString();
    // The reply must name the same company as the instrument, or its periods and run id would be
    // used for the wrong stock.
    if (tickerKey(instrument.symbol) != tickerKey(ticker)) {
        companyStatus->setText(QStringLiteral("Tovra 未返回可核对此证券的披露目录。"));
        return;
    }
    if (data.value(QStringLiteral("latest")).toObject().value(QStringLiteral("run_id")).toString().isEmpty()) {
        companyStatus->setText(QStringLiteral("暂无已发布的披露批次。"));
        return;
    }
    equityCatalog = data;
    {
        // Filling the box would otherwise fire its index signal and start a load before the list
        // is complete.
        const QSignalBlocker blocker(filingPeriodBox);
        filingPeriodBox->clear();
        QList<QJsonObject> listed;
        for (const QJsonValue& value : data.value(QStringLiteral("periods")).toArray()) {
            const QJsonObject period = value.toObject();
            const QString year = period.value(QStringLiteral("year_key")).toString();
            const QString key = period.value(QStringLiteral("filing_period_key")).toString();
            // Whole objects are compared, so only an exact repeat is dropped; two periods with
            // equal keys but another differing member are both listed.
            if (year.isEmpty() || key.isEmpty() || listed.contains(period))
                continue;
            listed << period;
            filingPeriodBox->addItem(year + QStringLiteral("  /  ") + key, period);
        }
        if (listed.isEmpty())
            filingPeriodBox->addItem(QStringLiteral("全部期间"), QJsonObject());
    }
    // This cannot loop back to the catalogue request: the stored object holds a run id, so it is
    // not empty.
    loadCompany(false);
}

void CompanyPanel::acceptDataset(const QString& dataset, bool disclosure, bool more, const TovraResult& result)
{
    if (!result.succeeded()) {
        companyStatus->setText(result.message);
        return;
    }
    const QJsonValue data = result.body.value(QStringLiteral("data"));
    if (dataset == QLatin1String("company")) {
        if (!data.isObject() || data.toObject().isEmpty()) {
            companyStatus->setText(QStringLiteral("这只证券暂无公司资料。"));
            return;
        }
        // The company profile is a single object, so its members become the top rows and there is
        // no paging.
        fillTree(companyTree->invisibleRootItem(), data, 0);
        for (int i = 0; i < companyTree->topLevelItemCount(); ++i)
            companyTree->topLevelItem(i)->setExpanded(true);
        companyStatus->setText(QStringLiteral("TOVRA   ·   ") + instrument.symbol);
        return;
    }
    const QJsonObject o = data.toObject();
    const QString run = o.value(QStringLiteral("run_id")).toString();
    // A newer batch was published between the catalogue and this reply. Rows of two batches must
    // not mix, so the tree and the catalogue go, and the next selection fetches a fresh catalogue.
    // A reply without a run id is accepted.
    if (disclosure && !run.isEmpty()
        && run != equityCatalog.value(QStringLiteral("latest")).toObject().value(QStringLiteral("run_id")).toString()) {
        companyTree->clear();
        equityCatalog = QJsonObject();
        companyStatus->setText(QStringLiteral("披露批次已变化，请重新选择数据集。"));
        return;
    }
    const QJsonArray rows = disclosure ? o.value(dataset).toArray() : tovraRows(result.body);
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        QString title;
        for (const char* key : {"metric_label", "metric_name", "label", "title", "document_title", "accession_number",
                                "evidence_id", "metric_code", "fact_id", "name", "ann_date"}) {
            title = row.value(QLatin1String(key)).toVariant().toString();
            if (!title.isEmpty())
                break;
        }
        // The number goes on across pages: with 50 rows in the tree, an untitled first row of the
        // next page becomes record 51.
        if (title.isEmpty())
            title = QStringLiteral("记录 %1").arg(companyTree->topLevelItemCount() + 1);
        auto* item = new QTreeWidgetItem(companyTree, {title});
        fillTree(item, row, 0);
    }
    // Only an empty first page means that there are no records. An empty later page falls through
    // and leaves the earlier rows and their count in place.
    if (!more && rows.isEmpty()) {
        companyStatus->setText(QStringLiteral("所选证券和期间暂无记录。"));
        return;
    }
    // The next page is offered only while the walk gives a non-empty cursor, which
    // loadCompany(true) then sends.
    nextPageButton->setVisible(!companyWalk.advance(o.value(QStringLiteral("next_cursor")).toString()).isEmpty());
    companyStatus->setText(QStringLiteral("TOVRA   ·   ") + instrument.symbol
                           + QStringLiteral("   ·   %1 条").arg(companyTree->topLevelItemCount()));
}

// May be called at any time: it does nothing off screen or on the other tab, and keeps a reader
// that already shows the symbol.
void CompanyPanel::ensureCore()
{
    if (!hooks.onScreen() || currentIndex() != 1)
        return;
    if (coreView) {
        if (coreView->property("symbol").toString() != tovraSymbol(instrument))
            resetCore();
        if (coreView)
            return;
    }
    QLayout* layout = coreHost->layout();
    // takeAt hands the layout item to the caller, who must delete it; the widget is separate and
    // goes by deleteLater. This also takes out a reader that resetCore has hidden but that still
    // sits in the layout.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool member = !hooks.accountId().isEmpty() && !hooks.memberName().isEmpty();
    if (member && remoteInstrument(instrument).value(QStringLiteral("workspace")).toString() == QLatin1String("stocks")) {
        const QString symbol = tovraSymbol(instrument);
        coreView = new TerminalCore(api, symbol, QStringLiteral("financials"), QDate::currentDate().year(), coreHost);
        // The next ensureCore compares this property with the instrument to decide whether the
        // reader can stay.
        coreView->setProperty("symbol", symbol);
        // Makes the reader an embedded child rather than a window. Changing window flags can hide
        // a widget, hence the show() below.
        coreView->setWindowFlags(Qt::Widget);
        layout->addWidget(coreView);
        coreView->show();
        return;
    }
    QLabel* note = label(tr3(QStringLiteral("登录后查看当前股票的 Core 研究资料。"), QStringLiteral("登入後查看目前股票的 Core 研究資料。"),
                             QStringLiteral("Sign in to view Core research for this stock.")),
                         nullptr);
    note->setProperty("role", "muted");
    layout->addWidget(note);
}

void CompanyPanel::resetCore()
{
    // Hidden and deleted later, never at once: this may run from the reader's own handler.
    if (TerminalCore* reader = coreView) {
        // Cleared before the deletion, so that coreReader and ensureCore stop seeing the old
        // reader at once although it lives until the event loop deletes it.
        coreView = nullptr;
        reader->hide();
        reader->deleteLater();
    }
}

TerminalCore* CompanyPanel::coreReader() const
{
    return coreView;
}
