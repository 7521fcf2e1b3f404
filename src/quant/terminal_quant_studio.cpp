/*
 * Lets the user browse the research catalogs of the quant service and open a record from them. The
 * chosen catalog's id decides the request path, the paging, which buttons show and how a reply is
 * unpacked. reload() reads a list and applyList() fills it; selecting a row shows what the list
 * already holds, while detail() asks for the full record or passes the row to the edit callback.
 * The list and the rows array run in parallel by index, and a generation counter discards replies
 * that a later reload or account change has overtaken.
 */
#include "quant/terminal_quant_studio.h"

#include "market/json_member.h"
#include "market/json_number.h"
#include "quant/dataset_binding.h"

#include "quant/terminal_quant_authoring.h"
#include "quant/terminal_quant_sources.h"
#include "quant/terminal_summary.h"
#include "service/tovra_api.h"
#include "ui/layouts/flow_layout.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/status_line.h"
#include "ui/record_tree.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sent with the request and used again in applyList() to work out whether a further page exists,
// so both must use this one value.
constexpr int catalogPageSize = 25;
// Index of the authoring tab, which the constructor adds third, after the summary and the raw
// fields. Adding a tab before it means changing this number.
constexpr int authoringTab = 2;

// Catalogs read page by page. The others are requested without page parameters and their paging
// buttons stay hidden.
bool paged(const QString& catalog)
{
    return catalog == QLatin1String("universes") || catalog == QLatin1String("datasets")
           || catalog == QLatin1String("dataset-graphs") || catalog == QLatin1String("statistical-quant/experiments");
}

// Catalogs whose records open in the authoring tab of this widget instead of going to the edit
// callback.
bool workbench(const QString& catalog)
{
    return catalog == QLatin1String("code/projects") || catalog == QLatin1String("financial/inputs")
           || catalog == QLatin1String("statistical-quant/comparisons");
}

// Catalogs whose rows are identified by a datasetRef object, not by a plain id.
bool datasetCatalog(const QString& catalog)
{
    return catalog == QLatin1String("datasets") || catalog == QLatin1String("dataset-graphs");
}

// A preset can be edited only when its strategy has schemaVersion 2. A stored experiment needs an
// id, because detail() builds the request path from it.
bool editable(const QString& catalog, const QJsonObject& row)
{
    if (catalog == QLatin1String("research-presets"))
        return wholeInt(row.value(QStringLiteral("strategy")).toObject().value(QStringLiteral("schemaVersion")), 0) == 2;
    return catalog == QLatin1String("statistical-quant/experiments") && !stringMember(row, "id").isEmpty();
}

// A frozen dataset reference the studio may read by: a valid identity and the catalog's version.
bool referenceHolds(const QJsonObject& reference, const QString& catalog)
{
    return DatasetBinding::validRef(reference, catalog == QLatin1String("dataset-graphs"));
}

QString rowName(const QJsonObject& row)
{
    // The first key that holds a string wins, so {"name": 7, "id": "a1"} is listed as a1. A row
    // with none of them gets an empty name.
    for (const char* key : {"name", "label", "id", "profile", "field"}) {
        if (row.value(QLatin1String(key)).isString())
            return stringMember(row, key);
    }
    return {};
}

// Later steps override earlier ones: availability may be a plain string or an object with a
// status, and an "enabled" member replaces either. A row with availability "ready" and enabled
// false therefore reads 未开放.
QString rowState(const QJsonObject& row)
{
    const QJsonValue availability = row.value(QStringLiteral("availability"));
    QString state = availability.isString() ? availability.toString()
                                            : availability.toObject().value(QStringLiteral("status")).toString();
    if (row.contains(QStringLiteral("enabled")))
        state = row.value(QStringLiteral("enabled")).toBool() ? QStringLiteral("已开放") : QStringLiteral("未开放");
    // Category comes before status because applyList() writes the group name of each preset there.
    if (state.isEmpty())
        state = row.value(QStringLiteral("category")).isString() ? stringMember(row, "category") : stringMember(row, "status");
    return state;
}

// The workbench's forms are wider than the narrowest window: they scroll sideways inside their
// tab rather than widening the whole page, and keep their height, as the page scrolls down.
class SidewaysScroll : public QScrollArea {
public:
    // Only the height is raised to the content's minimum. The vertical scroll bar is switched off
    // where this is used, so a shorter area would cut off the lower part of the forms with no way
    // to reach it.
    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (widget())
            hint.setHeight(qMax(hint.height(), widget()->minimumSizeHint().height()));
        return hint;
    }
};

// Returns the first non-empty object found under the keys, or the body itself when there is none,
// so wrapped and bare replies are handled alike. The caller still has to check the identity of
// what it gets.
QJsonObject firstObject(const QJsonObject& body, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonObject found = body.value(QLatin1String(key)).toObject();
        if (!found.isEmpty())
            return found;
    }
    return body;
}

}  // namespace

// Builds the widgets and connects them but does not call reload(); the first list is read when
// reload() or openCatalog() is called, or when the user acts.
TerminalQuantStudio::TerminalQuantStudio(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    auto* layout = new QVBoxLayout(this);
    // The catalogue's tools wrap onto more lines in a narrow window, each whole; the search
    // box takes what room its line leaves.
    auto* top = new QWidget;
    auto* rowLayout = new FlowLayout(top);

    catalogs = new QComboBox;
    // The second column is both the item's data and the path after /quant/api/. The helper
    // functions above compare against the same strings, so an id changed here has to be changed
    // there too.
    static const char* const catalogTable[][2] = {
        {"股票池", "universes"},
        {"冻结财务数据集", "datasets"},
        {"冻结财务图数据集", "dataset-graphs"},
        {"数据集权限与容量", "dataset-capabilities"},
        {"图数据集权限与容量", "dataset-graphs/capabilities"},
        {"研究模板", "research-presets"},
        {"V4 私有研究", "statistical-quant/experiments"},
        {"数据源", "data-sources"},
        {"财务字段定义", "financial/definitions"},
        {"财务输入", "financial/inputs"},
        {"研究比较", "statistical-quant/comparisons"},
        {"代码项目", "code/projects"},
    };
    for (const auto& entry : catalogTable)
        catalogs->addItem(QString::fromUtf8(entry[0]), QString::fromLatin1(entry[1]));
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("搜索股票池"));
    setAccessibleNames(catalogs, QStringLiteral("研究数据目录"), QStringLiteral("研究資料目錄"), QStringLiteral("Research data catalog"));
    setAccessibleNames(search, QStringLiteral("搜索股票池"), QStringLiteral("搜尋股票池"), QStringLiteral("Search stock universes"));
    previousButton = button(QStringLiteral("上一页"), nullptr);
    nextButton = button(QStringLiteral("下一页"), nullptr);
    detailButton = button(QStringLiteral("读取详情"), nullptr);
    sourcesButton = button(QStringLiteral("准备 / 绑定来源"), "quantStudioSources");
    sourcesButton->hide();
    QPushButton* refresh = button(QStringLiteral("刷新"), nullptr);
    search->setMinimumWidth(160);
    rowLayout->addWidget(catalogs);
    rowLayout->addWidget(search);
    for (QPushButton* each : {previousButton, nextButton, detailButton, sourcesButton, refresh})
        rowLayout->addWidget(each);
    layout->addWidget(top);

    list = new QTreeWidget;
    list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类别 / 可用性")});
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The rows are flat, with no children, so no room is kept for expand arrows.
    list->setIndentation(0);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    fields = new QTreeWidget;
    fields->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("内容")});
    fields->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    summary = new TerminalSummary;
    summary->present({});
    tabs = new QTabWidget;
    tabs->addTab(summary, QStringLiteral("概览"));
    tabs->addTab(fields, QStringLiteral("原始字段"));
    authoring = new TerminalQuantAuthoring(api, nullptr);
    // Reads the current page again when the authoring side reports a change, so the list does not
    // keep showing the old rows.
    authoring->changed = [this] { reload(); };
    auto* authoringArea = new SidewaysScroll;
    authoringArea->setFrameShape(QFrame::NoFrame);
    authoringArea->setWidgetResizable(true);
    authoringArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    authoringArea->setWidget(authoring);
    tabs->addTab(authoringArea, QStringLiteral("编辑工作区"));
    // Hiding the tab keeps its index, so authoringTab stays valid while the tab is not shown.
    tabs->setTabVisible(authoringTab, false);
    splitter = new QSplitter;
    splitter->addWidget(list);
    splitter->addWidget(tabs);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    statusLine = new QLabel;
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setWordWrap(true);
    layout->addWidget(statusLine);

    // activated fires when the user picks an entry, not when code changes the selection, which is
    // why openCatalog() repeats these steps itself.
    connect(catalogs, &QComboBox::activated, this, [this] {
        page = 1;
        search->clear();
        reload();
    });
    connect(search, &QLineEdit::returnPressed, this, [this] {
        page = 1;
        reload();
    });
    connect(previousButton, &QPushButton::clicked, this, [this] {
        if (page > 1) {
            --page;
            reload();
        }
    });
    // No upper limit is checked here: the button is enabled only when applyList() has found more
    // rows beyond the current page.
    connect(nextButton, &QPushButton::clicked, this, [this] {
        ++page;
        reload();
    });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(detailButton, &QPushButton::clicked, this, [this] { detail(); });
    // A double click does not depend on the detail button being enabled, so detail() makes its own
    // checks on the account, the row and the catalog.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { detail(); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { selected(); });
    connect(sourcesButton, &QPushButton::clicked, this, [this] { openSources(); });
}

TerminalQuantStudio::~TerminalQuantStudio() = default;

QString TerminalQuantStudio::catalogId() const
{
    return catalogs->currentData().toString();
}

// Switches to another account and blanks the views; the same id changes nothing. The sources
// dialog is closed first because it belongs to the previous account. Raising the generation drops
// replies still on their way for that account. The list stays empty until a reload is asked for.
void TerminalQuantStudio::setAccount(const QString& id)
{
    if (id == accountId)
        return;
    closeSources();
    accountId = id;
    authoring->open(catalogId(), id);
    ++generation;
    page = 1;
    total = 0;
    rows = QJsonArray();
    list->clear();
    fields->clear();
    statusLine->clear();
}

// An id that cannot be selected in the combo box leaves the catalog, page and search as they were.
void TerminalQuantStudio::openCatalog(const QString& id)
{
    if (!selectItemWithData(catalogs, id))
        return;
    page = 1;
    search->clear();
    reload();
}

void TerminalQuantStudio::reload()
{
    // Every reload takes a new number, and a reply counts only while its number is current. If
    // reload 8 starts before the reply to reload 7 arrives, that reply is dropped, whichever comes
    // back first.
    const quint64 current = ++generation;
    const QString catalog = catalogId();
    const bool pages = paged(catalog);
    tabs->setTabVisible(authoringTab, workbench(catalog));
    if (workbench(catalog)) {
        authoring->open(catalog, accountId);
        tabs->setCurrentIndex(authoringTab);
        // Gives the forms roughly three quarters of the width, 820 parts against 280 for the list.
        splitter->setSizes({280, 820});
    }
    sourcesButton->setVisible(datasetCatalog(catalog));
    previousButton->setVisible(pages);
    nextButton->setVisible(pages);
    search->setVisible(catalog == QLatin1String("universes"));
    // The rows are emptied before the list because clearing the list can fire the selection
    // signal; selected() then finds no matching row and returns.
    rows = QJsonArray();
    list->clear();
    fields->clear();
    // These stay disabled until the reply is in, so the page number cannot run ahead of the list
    // that is shown.
    detailButton->setEnabled(false);
    previousButton->setEnabled(false);
    nextButton->setEnabled(false);
    // Checked after the clearing above, so a signed-out user sees an empty list and no request is
    // sent.
    if (accountId.isEmpty()) {
        statusLine->setText(QStringLiteral("请先登录 Tovra。"));
        return;
    }
    QUrlQuery query;
    if (pages) {
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
        query.addQueryItem(QStringLiteral("pageSize"), QString::number(catalogPageSize));
    }
    const QString searchText = search->text().trimmed();
    if (catalog == QLatin1String("universes") && !searchText.isEmpty())
        query.addQueryItem(QStringLiteral("q"), searchText);
    statusLine->setText(QStringLiteral("正在读取…"));
    // The reply may arrive after this widget is gone, so the callback holds a guarded pointer and
    // tests it before touching any member.
    QPointer<TerminalQuantStudio> self(this);
    api->terminalRead(QStringLiteral("/quant/api/") + catalog, query,
                      [self, current, catalog, pages](const TovraResult& result) {
                          if (!self || self->generation != current)
                              return;
                          if (!result.succeeded()) {
                              self->statusLine->setText(result.message);
                              return;
                          }
                          self->applyList(result.body, catalog, pages);
                      });
}

// Brings three reply shapes into one flat rows array: presets come in several named groups, a
// capabilities reply is itself the single row, and the rest carry an "items" array.
void TerminalQuantStudio::applyList(const QJsonObject& body, const QString& catalog, bool pages)
{
    if (catalog == QLatin1String("research-presets")) {
        for (const char* name : {"strategies", "packs", "modelPresets", "legacyResidualStrategies", "legacyStrategies"}) {
            for (const QJsonValue& element : body.value(QLatin1String(name)).toArray()) {
                QJsonObject row = element.toObject();
                // Once the groups are merged, this is the only trace of which one a preset came
                // from; rowState() shows it in the second column.
                row.insert(QStringLiteral("category"), QLatin1String(name));
                rows.append(row);
            }
        }
    } else if (catalog.endsWith(QLatin1String("capabilities"))) {
        rows.append(body);
    } else {
        rows = body.value(QStringLiteral("items")).toArray();
    }
    // A reply without a total counts the rows it brought, which suits the catalogs that are not
    // paged.
    total = wholeInt(body.value(QStringLiteral("total")), int(rows.size()));
    previousButton->setEnabled(pages && page > 1);
    // With 25 rows a page and a total of 51, page 2 ends at 50 and Next is enabled; page 3 reaches
    // 75 and it is not. The product is taken in 64 bits so that a large page number cannot
    // overflow.
    nextButton->setEnabled(pages && qint64(page) * catalogPageSize < total);
    // One item is added for each row, in the same order. selected() and detail() use the item's
    // position as the index into rows, so the list must not be sorted or filtered on its own.
    for (const QJsonValue& element : std::as_const(rows)) {
        const QJsonObject row = element.toObject();
        new QTreeWidgetItem(list, QStringList{rowName(row), rowState(row)});
    }
    // Selecting the first row runs selected(), which fills the details and sets the detail button.
    // An empty list leaves that button disabled.
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    statusLine->setText(QStringLiteral("本页 %1 条   ·   共 %2 条").arg(rows.size()).arg(total));
}

// Shows the selected row from the data already loaded and decides what the detail button offers;
// it sends no request.
void TerminalQuantStudio::selected()
{
    const int i = list->indexOfTopLevelItem(list->currentItem());
    if (i < 0 || i >= rows.size())
        return;
    const QJsonObject row = rows.at(i).toObject();
    showDetails(row);
    const QString catalog = catalogId();
    const bool canEdit = editable(catalog, row);
    detailButton->setText(canEdit ? QStringLiteral("编辑研究定义") : QStringLiteral("读取详情"));
    // A full record can be requested only with something to name it by: an id, or a datasetRef for
    // the dataset catalogs. Rows of other catalogs, such as the field definitions, leave the
    // button disabled unless they can be edited.
    const bool byId = (workbench(catalog) || catalog == QLatin1String("universes")) && !stringMember(row, "id").isEmpty();
    const bool byReference = datasetCatalog(catalog) && row.value(QStringLiteral("datasetRef")).isObject();
    detailButton->setEnabled(canEdit || byId || byReference);
}

// Opens the selected row in full. A preset goes straight to the edit callback, without a request,
// since the row is used as the definition; the other supported catalogs are read by id or by
// reference.
void TerminalQuantStudio::detail()
{
    const int i = list->indexOfTopLevelItem(list->currentItem());
    if (accountId.isEmpty() || i < 0 || i >= rows.size())
        return;
    const QJsonObject row = rows.at(i).toObject();
    const QString catalog = catalogId();
    if (catalog == QLatin1String("research-presets")) {
        if (editable(catalog, row) && edit)
            edit(row, false);
        return;
    }
    QString id;
    QUrlQuery query;
    QJsonObject reference;
    if (catalog == QLatin1String("universes") || catalog == QLatin1String("statistical-quant/experiments")
        || workbench(catalog)) {
        id = stringMember(row, "id");
    } else if (datasetCatalog(catalog)) {
        reference = row.value(QStringLiteral("datasetRef")).toObject();
        // The reference is checked before its parts are put into the request path and query.
        if (!referenceHolds(reference, catalog)) {
            statusLine->setText(QStringLiteral("冻结数据集版本或内容摘要无效。"));
            return;
        }
        id = stringMember(reference, "datasetId");
        query.addQueryItem(QStringLiteral("datasetRoot"), stringMember(reference, "datasetRoot"));
    } else {
        return;
    }
    QPointer<TerminalQuantStudio> self(this);
    // Takes the current generation without raising it: reading a detail does not make the list
    // stale, but a reload in the meantime does make the detail stale.
    const quint64 current = generation;
    api->terminalRead(QStringLiteral("/quant/api/") + catalog + u'/' + id, query,
                      [self, current, i, id, catalog, reference](const TovraResult& result) {
                          // The selection must also still be on the row that was asked for. If row
                          // 2 was requested and the user has moved to row 5, the reply is dropped
                          // so that it does not replace row 5's details.
                          if (!self || self->generation != current
                              || self->list->indexOfTopLevelItem(self->list->currentItem()) != i)
                              return;
                          if (!result.succeeded()) {
                              sayError(self->statusLine, result.message);
                              return;
                          }
                          clearError(self->statusLine);
                          self->applyDetail(result.body, catalog, id, reference);
                      });
}

// Handles a detail reply by catalog. Each branch compares the record's identity with what was
// requested before showing it or passing it on; on a mismatch only the status line changes.
void TerminalQuantStudio::applyDetail(const QJsonObject& body, const QString& catalog, const QString& id,
                                      const QJsonObject& reference)
{
    if (workbench(catalog)) {
        const char* own = catalog == QLatin1String("financial/inputs")                  ? "input"
                          : catalog == QLatin1String("statistical-quant/comparisons") ? "comparison"
                                                                                       : "project";
        // The record is looked for under the catalog's own key, then under "item", and finally the
        // whole body is taken as the record.
        QJsonObject record = body.value(QLatin1String(own)).toObject();
        if (!body.value(QLatin1String(own)).isObject())
            record = body.value(QStringLiteral("item")).isObject() ? body.value(QStringLiteral("item")).toObject() : body;
        if (stringMember(record, "id") != id) {
            statusLine->setText(QStringLiteral("返回记录身份与选择不匹配。"));
            return;
        }
        showDetails(record);
        authoring->showItem(record);
        tabs->setCurrentIndex(authoringTab);
    } else if (catalog == QLatin1String("statistical-quant/experiments")) {
        const QJsonObject record = firstObject(body, {"experiment", "item"});
        // A version below 1 is refused as well as a wrong id, so the edit callback receives only a
        // numbered version of the requested experiment.
        if (record.value(QStringLiteral("id")) != id || wholeInt(record.value(QStringLiteral("version")), 0) < 1) {
            statusLine->setText(QStringLiteral("研究版本未通过校验。"));
            return;
        }
        // The second argument tells the two sources apart: true for a stored experiment read here,
        // false for a preset taken from the list.
        if (edit)
            edit(record, true);
    } else if (catalog == QLatin1String("universes")) {
        const QJsonObject record = firstObject(body, {"item", "universe"});
        if (record.value(QStringLiteral("id")) != id)
            statusLine->setText(QStringLiteral("股票池编号不匹配。"));
        else
            showDetails(record);
    } else {
        const QJsonObject record = firstObject(body, {"item"});
        // The whole reference is compared, not just the dataset id, so a record with the same id
        // but a different datasetRoot is refused.
        if (record.value(QStringLiteral("datasetRef")) != reference)
            statusLine->setText(QStringLiteral("冻结数据集身份不匹配。"));
        else
            showDetails(record);
    }
}

// Fills the summary and the raw field tree from the same value, so the two tabs describe the same
// record. The tree is cleared first because the new fields are appended to its root.
void TerminalQuantStudio::showDetails(const QJsonValue& value)
{
    fields->clear();
    summary->present(value.toObject());
    appendRecordTree(fields->invisibleRootItem(), value, QStringLiteral("cn"), 0);
    fields->expandToDepth(0);
}

// Keeps to one sources dialog: if it is already open it is brought to the front. A new one is
// fixed to plain datasets or graphs by the catalog shown at that moment.
void TerminalQuantStudio::openSources()
{
    if (accountId.isEmpty())
        return;
    if (sources) {
        sources->raise();
        sources->activateWindow();
        return;
    }
    sources = new TerminalQuantSources(api, catalogId() == QLatin1String("dataset-graphs"), this);
    sources->setAttribute(Qt::WA_DeleteOnClose);
    // Both callbacks are set before the dialog is shown, since its bindSelected() does nothing
    // without them.
    sources->owner = owner;
    sources->created = created;
    sources->show();
    sources->reload();
}

// Deleted later, not at once: the account may change from within one of the dialog's own
// replies, and the dialog must outlive the call chain that is still running in it. Closed
// even while a request holds it: what was chosen there belongs to the account that left.
void TerminalQuantStudio::closeSources()
{
    if (!sources)
        return;
    sources->done(QDialog::Rejected);
    sources->deleteLater();
}
