/*
 * A dialog that prepares frozen financial datasets from catalog sources. reload() reads the
 * session, the capabilities and then the lists; operation(false) asks for a plan, operation(true)
 * starts that plan, and job() reads the progress of the preparation. Two counters guard the
 * replies: generation drops those asked before a reload, and editGeneration tells whether the form
 * changed since a plan was requested. read() and post() carry the requests, while finish() ends a
 * held operation and frees the buttons.
 */
#include "quant/terminal_quant_sources.h"

#include "market/date_range.h"
#include "market/json_member.h"
#include "quant/dataset_binding.h"
#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/dates/date_range_note.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// A string name wins, and label is read only when name is not a string. If the text is empty, ids
// inside the references are tried in order: {"sourceRef":{"runId":"r7"}} gives r7. The item's own
// id comes last and may itself be empty.
QString title(const QJsonObject& item)
{
    const QJsonValue name = item.value(QLatin1String("name"));
    QString result = name.isString() ? name.toString() : stringMember(item, "label");
    if (!result.isEmpty())
        return result;
    const QList<std::pair<const char*, const char*>> fallbacks{{"sourceRef", "runId"},
                                                               {"sourceRef", "marketSnapshotId"},
                                                               {"financialRef", "preparationId"},
                                                               {"datasetRef", "datasetId"}};
    for (const auto& [ref, key] : fallbacks) {
        result = stringMember(item.value(QLatin1String(ref)).toObject(), key);
        if (!result.isEmpty())
            return result;
    }
    return stringMember(item, "id");
}

QString pretty(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// The box starts without a parent and takes over the list; the dialog owns both once the box is in
// its layout.
QWidget* column(const QString& heading, QWidget* list)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(heading));
    layout->addWidget(list);
    return box;
}

}  // namespace

TerminalQuantSources::TerminalQuantSources(TovraApi* api, bool graph, QWidget* parent)
    : HoldingDialog(parent), api(api), graph(graph)
{
    // In the graph form the other paths hang under root, as in /quant/api/dataset-graphs/plans.
    // The plain form has separate paths, as in /quant/api/dataset-plans, so they cannot be built
    // from root there.
    root = graph ? QStringLiteral("/quant/api/dataset-graphs") : QStringLiteral("/quant/api/datasets");
    capabilitiesPath = graph ? root + QStringLiteral("/capabilities") : QStringLiteral("/quant/api/dataset-capabilities");
    plansPath = graph ? root + QStringLiteral("/plans") : QStringLiteral("/quant/api/dataset-plans");
    jobsPath = graph ? root + QStringLiteral("/jobs") : QStringLiteral("/quant/api/dataset-preparations");
    // The capabilities reply must name this same profile; otherwise reload() stops and the plan
    // and start buttons stay disabled.
    profile = graph ? QStringLiteral("financial_snapshot_graph_50_v1") : QStringLiteral("financial_snapshot_view_50_v1");
    setObjectName(QStringLiteral("quantDatasetSources"));
    setWindowTitle(graph ? QStringLiteral("冻结财务图数据集") : QStringLiteral("冻结财务数据集"));
    resize(810, 650);

    auto* layout = new QVBoxLayout(this);
    auto* pageRow = new QHBoxLayout;
    pageBox = new QSpinBox;
    pageBox->setObjectName(QStringLiteral("quantSourcesPage"));
    pageBox->setRange(1, 100000);
    pageBox->setValue(1);
    auto* readButton = new QPushButton(QStringLiteral("读取目录"));
    readButton->setObjectName(QStringLiteral("quantSourcesReload"));
    pageRow->addWidget(fieldCaption(QStringLiteral("目录页"), pageBox));
    pageRow->addWidget(pageBox);
    pageRow->addWidget(readButton);
    pageRow->addStretch(1);
    layout->addLayout(pageRow);

    auto* form = new QFormLayout;
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("quantSourcesName"));
    marketBox = new QComboBox;
    marketBox->setObjectName(QStringLiteral("quantSourcesMarket"));
    marketBox->setProperty("userContent", true);
    startEdit = new QDateEdit;
    endEdit = new QDateEdit;
    for (QDateEdit* edit : {startEdit, endEdit})
        edit->setCalendarPopup(true);
    startEdit->setObjectName(QStringLiteral("quantSourcesStart"));
    endEdit->setObjectName(QStringLiteral("quantSourcesEnd"));
    // One caption over both: each says which end of the range it holds.
    setAccessibleNames(startEdit, QStringLiteral("研究区间 · 开始"), QStringLiteral("研究區間 · 開始"), QStringLiteral("Research period · Start"));
    setAccessibleNames(endEdit, QStringLiteral("研究区间 · 结束"), QStringLiteral("研究區間 · 結束"), QStringLiteral("Research period · End"));
    auto* range = new QHBoxLayout;
    range->addWidget(startEdit);
    range->addWidget(endEdit);
    addFormRow(form, QStringLiteral("数据集名称"), nameEdit);
    addFormRow(form, QStringLiteral("冻结行情来源"), marketBox);
    form->addRow(QStringLiteral("研究区间"), range);
    // Under the dates while they are reversed; the dictionary gives its text.
    rangeNote = dateRangeNote(true);
    form->addRow(rangeNote);
    layout->addLayout(form);

    auto* lists = new QHBoxLayout;
    securityList = new QListWidget;
    securityList->setObjectName(QStringLiteral("quantSourcesSecurities"));
    financialList = new QListWidget;
    financialList->setObjectName(QStringLiteral("quantSourcesFinancial"));
    // A list reads no caption of its own: each is named by the heading over it.
    setAccessibleNames(securityList, QStringLiteral("纳入证券（1–50）"), QStringLiteral("納入證券（1–50）"), QStringLiteral("Securities to include (1–50)"));
    setAccessibleNames(financialList, QStringLiteral("冻结财务输入（1–8）"), QStringLiteral("凍結財務輸入（1–8）"), QStringLiteral("Frozen financial inputs (1–8)"));
    lists->addWidget(column(QStringLiteral("纳入证券（1–50）"), securityList));
    lists->addWidget(column(QStringLiteral("冻结财务输入（1–8）"), financialList));
    layout->addLayout(lists);

    auto* actions = new QHBoxLayout;
    planButton = new QPushButton(QStringLiteral("生成准备计划"));
    planButton->setObjectName(QStringLiteral("quantSourcesPlan"));
    startButton = new QPushButton(QStringLiteral("按计划开始准备"));
    startButton->setObjectName(QStringLiteral("quantSourcesStartPlan"));
    jobButton = new QPushButton(QStringLiteral("读取任务进度"));
    jobButton->setObjectName(QStringLiteral("quantSourcesJob"));
    actions->addWidget(planButton);
    actions->addWidget(startButton);
    actions->addWidget(jobButton);
    layout->addLayout(actions);

    auto* bindRow = new QHBoxLayout;
    datasetBox = new QComboBox;
    datasetBox->setObjectName(QStringLiteral("quantSourcesDataset"));
    datasetBox->setProperty("userContent", true);
    modelBox = new QComboBox;
    modelBox->setObjectName(QStringLiteral("quantSourcesModel"));
    setAccessibleNames(modelBox, QStringLiteral("模型"), QStringLiteral("模型"), QStringLiteral("Model"));
    // The second argument is stored as the item's data, apart from the text the user sees.
    modelBox->addItem(QStringLiteral("自动基本面模型"), QStringLiteral("auto"));
    modelBox->addItem(QStringLiteral("Ridge"), QStringLiteral("ridge"));
    bindButton = new QPushButton(QStringLiteral("绑定并新建研究"));
    bindButton->setObjectName(QStringLiteral("quantSourcesBind"));
    bindRow->addWidget(fieldCaption(QStringLiteral("就绪数据集"), datasetBox));
    bindRow->addWidget(datasetBox, 1);
    bindRow->addWidget(modelBox);
    bindRow->addWidget(bindButton);
    layout->addLayout(bindRow);

    detail = new QPlainTextEdit;
    detail->setObjectName(QStringLiteral("quantSourcesDetail"));
    detail->setReadOnly(true);
    layout->addWidget(detail);
    status = new QLabel;
    status->setObjectName(QStringLiteral("quantSourcesStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setProperty("userContent", true);
    layout->addWidget(status);
    setStatusLine(status);
    // Return in the form asks for a plan; reading the catalog again would clear the form, so
    // only Return in the catalog's page number does that.
    fillInKeys(this, nameEdit, planButton);
    returnPresses(pageBox, readButton);

    // Not while busy: reload() raises generation, so the reply to a plan or start under way would
    // be dropped.
    connect(readButton, &QPushButton::clicked, this, [this] {
        if (!busy)
            reload();
    });
    // Also fires when the first market is added to the empty box, which fills the securities
    // without a choice by the user, and when the box is cleared.
    connect(marketBox, &QComboBox::currentIndexChanged, this, [this] { setMarket(); });
    connect(nameEdit, &QLineEdit::textChanged, this, [this] { change(); });
    for (QDateEdit* edit : {startEdit, endEdit}) {
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            change();
            noteReversedRange();
        });
    }
    // itemChanged is also emitted when code sets flags or a check state, so the places that fill
    // these lists block their signals.
    connect(securityList, &QListWidget::itemChanged, this, [this] { change(); });
    connect(financialList, &QListWidget::itemChanged, this, [this] { change(); });
    connect(planButton, &QPushButton::clicked, this, [this] { operation(false); });
    connect(startButton, &QPushButton::clicked, this, [this] { operation(true); });
    connect(jobButton, &QPushButton::clicked, this, [this] { job(); });
    connect(bindButton, &QPushButton::clicked, this, [this] { bindSelected(); });
    connect(datasetBox, &QComboBox::currentIndexChanged, this, [this] { updateButtons(); });
    // No workspace or capabilities are known yet, so this leaves the four action buttons disabled.
    updateButtons();
}

// Ends a request made by operation(). busy is cleared before updateButtons(), which would
// otherwise keep the buttons disabled. While an outcome is unconfirmed only the button that sent
// it is released; otherwise the whole hold ends. Without a hold the text is simply shown.
void TerminalQuantSources::finish(const QString& text)
{
    busy = false;
    failing.clear();
    updateButtons();
    if (!isHeld())
        say(text);
    else if (unconfirmed)
        releaseOnly({unconfirmed}, text);
    else
        release(text);
}

// The three catalog lists share this query, so page 3 means page=3&pageSize=25 for datasets,
// markets and financial inputs alike.
QUrlQuery TerminalQuantSources::pageQuery() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(pageBox->value()));
    query.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("25"));
    return query;
}

// Calls done only after success, and only while the dialog exists and no reload has happened
// since. The callbacks passed in can therefore capture this directly.
void TerminalQuantSources::read(const QString& path, const QUrlQuery& query, std::function<void(const QJsonObject&)> done)
{
    const QPointer<TerminalQuantSources> self(this);
    const int asked = generation;
    // A catalog or job read that fails says so and leaves alone a request held meanwhile.
    const bool forHeld = busy;
    api->terminalRead(path, query, [self, asked, forHeld, done = std::move(done)](const TovraResult& result) {
        if (!self || self->generation != asked)
            return;
        if (!result.succeeded()) {
            if (forHeld) {
                // failing holds the start of the sentence set by operation(), so the message says
                // which action did not happen.
                self->finish(self->failing + result.message);
                return;
            }
            self->say(result.message);
            self->updateButtons();
            return;
        }
        done(result.body);
    });
}

// Sends a plan or start request and always ends the hold through finish() unless the reply is
// stale. done runs only on success.
void TerminalQuantSources::post(const QString& path, const QJsonObject& body, std::function<void(const QJsonObject&)> done)
{
    const QPointer<TerminalQuantSources> self(this);
    const int asked = generation;
    // The button that sent it, which alone sends it again while its outcome is unknown.
    QPointer<QPushButton> sender(path == plansPath ? planButton : startButton);
    api->terminalQuantPost(path, body, [self, asked, sender, done = std::move(done)](const TovraResult& result) {
        if (!self || self->generation != asked)
            return;
        if (!result.succeeded()) {
            // With status 0 or a session that was left, the service may still have acted on the
            // request. The request id is kept, so pressing the same button again sends the same id
            // as long as the form is unchanged.
            if (result.status == 0 || result.sessionLeft()) {
                self->unconfirmed = sender;
                self->finish((sender == self->planButton
                                  ? tr3(QStringLiteral("准备计划未得到确认，可能已生成；再次生成只会重发这一份："),
                                        QStringLiteral("準備計劃未得到確認，可能已生成；再次生成只會重發這一份："),
                                        QStringLiteral("Preparation plan not confirmed, it may have been made; asking again only resends it: "))
                                  : tr3(QStringLiteral("准备任务未得到确认，可能已开始；再次开始只会重发这一次："),
                                        QStringLiteral("準備任務未得到確認，可能已開始；再次開始只會重發這一次："),
                                        QStringLiteral("Preparation not confirmed, it may have started; starting again only resends it: ")))
                             + result.message);
                return;
            }
            self->finish(self->failing + result.message);
            return;
        }
        self->unconfirmed = nullptr;
        // finish() comes before done, so that the text set by done replaces the empty one, and a
        // job() read started there is no longer taken for part of the held operation.
        self->finish(QString());
        done(result.body);
    });
}

// Resets the dialog and fills it again in steps: session, capabilities, then the lists. Each step
// starts only when the one before succeeded, so a failure leaves the later fields empty.
void TerminalQuantSources::reload()
{
    // Makes replies still on their way stale. That is why busy and the hold can be dropped here
    // without waiting for them.
    ++generation;
    busy = false;
    failing.clear();
    unconfirmed = nullptr;
    if (isHeld())
        release();
    workspaceId.clear();
    capabilities = {};
    // Discards the plan and its request ids, which belong to the form about to be cleared.
    change();
    marketBox->clear();
    securityList->clear();
    financialList->clear();
    datasetBox->clear();
    detail->clear();
    say(QStringLiteral("正在核对私有量化空间…"));
    if (!api)
        return;
    read(QStringLiteral("/quant/api/session"), {}, [this](const QJsonObject& session) {
        workspaceId = stringMember(session.value(QLatin1String("workspace")).toObject(), "id");
        if (workspaceId.isEmpty()) {
            say(QStringLiteral("私有量化空间尚未就绪。"));
            updateButtons();
            return;
        }
        read(capabilitiesPath, {}, [this](const QJsonObject& reply) {
            // capabilities is still empty at this point, so returning here leaves planning,
            // starting and binding disabled.
            if (stringMember(reply, "profile") != profile) {
                say(QStringLiteral("服务返回的数据集协议与选择不符。"));
                updateButtons();
                return;
            }
            capabilities = reply;
            detail->setPlainText(pretty(reply));
            const bool enabled = reply.value(QLatin1String("enabled")) == QJsonValue(true);
            say(enabled ? QStringLiteral("选择来源并核对研究范围。") : QStringLiteral("数据准备未开放，可读取现有冻结记录。"));
            updateButtons();
            const QUrlQuery query = pageQuery();
            // Read even when preparation is not enabled, because existing datasets can still be
            // bound. The sources further down are only needed to prepare new ones.
            read(root, query, [this](const QJsonObject& list) {
                for (const QJsonValue& value : list.value(QLatin1String("items")).toArray()) {
                    const QJsonObject item = value.toObject();
                    datasetBox->addItem(title(item), item);
                }
                updateButtons();
            });
            if (!enabled)
                return;
            read(root + QStringLiteral("/sources/markets"), query, [this](const QJsonObject& list) {
                for (const QJsonValue& value : list.value(QLatin1String("items")).toArray()) {
                    const QJsonObject item = value.toObject();
                    // setMarket() takes dates and symbols from scope, so an entry without it could
                    // not fill the form. Blocked entries are left out as well.
                    if (!item.value(QLatin1String("sourceRef")).isObject() || !item.value(QLatin1String("scope")).isObject()
                        || stringMember(item.value(QLatin1String("eligibility")).toObject(), "status") == QLatin1String("blocked"))
                        continue;
                    marketBox->addItem(title(item), item);
                }
                updateButtons();
            });
            read(root + QStringLiteral("/sources/financial"), query, [this](const QJsonObject& list) {
                // Without the blocker, each flag and check state set below would run change() and
                // count as an edit by the user.
                const QSignalBlocker quiet(financialList);
                for (const QJsonValue& value : list.value(QLatin1String("items")).toArray()) {
                    const QJsonObject item = value.toObject();
                    if (!item.value(QLatin1String("financialRef")).isObject())
                        continue;
                    auto* entry = new QListWidgetItem(title(item), financialList);
                    entry->setData(Qt::UserRole, item);
                    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
                    entry->setCheckState(Qt::Unchecked);
                }
                // The lists arrive in no fixed order and the plan button needs both markets and
                // financial inputs, so the buttons are worked out again after each.
                updateButtons();
            });
        });
    });
}

// Refills the securities and dates from the scope of the chosen market. With no market selected
// the scope is empty, which leaves the list empty and the dates as they were.
void TerminalQuantSources::setMarket()
{
    {
        // The inner block ends the silence before change() below, so filling the list counts as
        // one edit and not one per symbol.
        const QSignalBlocker quiet(securityList);
        securityList->clear();
        const QJsonObject scope = marketBox->currentData().toJsonObject().value(QLatin1String("scope")).toObject();
        const QDate start = DatasetBinding::parseDay(stringMember(scope, "start"));
        const QDate end = DatasetBinding::parseDay(stringMember(scope, "end"));
        if (start.isValid() && end.isValid()) {
            // The range goes first because a date edit keeps its date within its range: with an
            // old range ending in 2018, a start in 2020 would be pulled back to 2018.
            for (QDateEdit* edit : {startEdit, endEdit})
                edit->setDateRange(start, end);
            startEdit->setDate(start);
            endEdit->setDate(end);
        }
        for (const QJsonValue& symbol : scope.value(QLatin1String("symbols")).toArray()) {
            auto* entry = new QListWidgetItem(symbol.toString(), securityList);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // Securities begin checked, so the user removes what is not wanted; financial inputs
            // begin unchecked and have to be chosen.
            entry->setCheckState(Qt::Checked);
        }
    }
    change();
}

// Anything that alters the form must come through here. A plan and its request ids stand for one
// exact selection, so they are dropped, and the next request gets a new id. The raised
// editGeneration lets operation() notice an edit made while it waited.
void TerminalQuantSources::change()
{
    ++editGeneration;
    plan = {};
    planRequestId.clear();
    startRequestId.clear();
    updateButtons();
}

// Returns true while the start lies after the end, and operation() then sends nothing. Showing or
// hiding the note is part of the check.
bool TerminalQuantSources::noteReversedRange()
{
    if (!reversedDateRange(startEdit->date(), endEdit->date())) {
        rangeNote->hide();
        return false;
    }
    sayReversedRange(rangeNote);
    return true;
}

void TerminalQuantSources::updateButtons()
{
    // Compared with a JSON true, so a missing member or the text "true" counts as off.
    const bool ready = !workspaceId.isEmpty() && stringMember(capabilities, "profile") == profile
        && capabilities.value(QLatin1String("enabled")) == QJsonValue(true);
    planButton->setEnabled(ready && !busy && marketBox->count() > 0 && financialList->count() > 0);
    // Starting needs more than planning: the service must report composition.online, and there
    // must be a plan that no edit has discarded.
    startButton->setEnabled(ready && !busy
                            && capabilities.value(QLatin1String("composition")).toObject().value(QLatin1String("online"))
                                == QJsonValue(true)
                            && !plan.isEmpty());
    // Progress depends only on a known preparation, so it can still be read when new preparations
    // are not open.
    jobButton->setEnabled(!busy && !preparationId.isEmpty());
    // Does not look at enabled, in keeping with reload(), which lists existing datasets even when
    // preparation is closed.
    bindButton->setEnabled(!busy && !workspaceId.isEmpty()
                           && capabilities.value(QLatin1String("researchBindingEnabled")) == QJsonValue(true)
                           && datasetBox->count() > 0);
}

// Collects the checked entries and the dates, and leaves the judgement to planRequest().
// operation() takes an empty result as a refusal and shows the error text.
QJsonObject TerminalQuantSources::selection(QString* error) const
{
    DatasetBinding::Choice choice;
    choice.name = nameEdit->text();
    choice.market = marketBox->currentData().toJsonObject();
    for (int i = 0; i < securityList->count(); ++i) {
        if (securityList->item(i)->checkState() == Qt::Checked)
            choice.symbols.append(securityList->item(i)->text());
    }
    // Dates travel without separators: 5 March 2024 becomes 20240305.
    choice.start = startEdit->date().toString(QStringLiteral("yyyyMMdd"));
    choice.end = endEdit->date().toString(QStringLiteral("yyyyMMdd"));
    for (int i = 0; i < financialList->count(); ++i) {
        if (financialList->item(i)->checkState() == Qt::Checked)
            choice.financial.append(financialList->item(i)->data(Qt::UserRole).toJsonObject());
    }
    choice.graph = graph;
    choice.profile = profile;
    return DatasetBinding::planRequest(choice, error);
}

// Requests a plan, or starts the current one when start is true. Both ways check the form, hold
// the dialog and read the capabilities again before posting, since the service may have changed
// since the last reload.
void TerminalQuantSources::operation(bool start)
{
    if (busy || !api)
        return;
    // The note beside the dates says why nothing is sent; the status line asks for nothing else.
    if (noteReversedRange()) {
        say(QString());
        return;
    }
    QString error;
    QJsonObject request = selection(&error);
    if (request.isEmpty()) {
        say(error);
        return;
    }
    const int edits = editGeneration;
    // Copied because an edit during the capabilities read clears plan; the comparison of edits
    // below then stops the request.
    const QJsonObject chosenPlan = plan;
    if (start && chosenPlan.isEmpty())
        return;
    // Held before the buttons follow `busy`: a button disabled with the keyboard in it would
    // hand the keyboard on, and the hold would take that place for the user's.
    hold(start ? tr3(QStringLiteral("正在开始准备任务…"), QStringLiteral("正在開始準備任務…"), QStringLiteral("Starting the preparation…"))
               : tr3(QStringLiteral("正在生成准备计划…"), QStringLiteral("正在生成準備計劃…"), QStringLiteral("Making the preparation plan…")));
    // Must be set before read(), which notes busy when it is called to decide whether a failure
    // ends the hold.
    busy = true;
    failing = start ? tr3(QStringLiteral("准备任务未开始："), QStringLiteral("準備任務未開始："), QStringLiteral("Preparation not started: "))
                    : tr3(QStringLiteral("准备计划未生成："), QStringLiteral("準備計劃未生成："), QStringLiteral("Preparation plan not made: "));
    updateButtons();
    read(capabilitiesPath, {}, [this, start, edits, chosenPlan, request](const QJsonObject& reply) mutable {
        capabilities = reply;
        // The form must be unedited since the button was pressed and the service must still offer
        // the action. Starting also needs composition.online.
        const bool open = editGeneration == edits && stringMember(reply, "profile") == profile
            && reply.value(QLatin1String("enabled")) == QJsonValue(true)
            && (!start
                || reply.value(QLatin1String("composition")).toObject().value(QLatin1String("online")) == QJsonValue(true));
        if (!open) {
            finish(QStringLiteral("范围已变化或服务暂未开放此操作。"));
            return;
        }
        if (!start) {
            // An existing id is used again, so a repeat after an unknown outcome carries the same
            // id. change() clears it when the selection differs.
            if (planRequestId.isEmpty())
                planRequestId = newUuid();
            request.insert(QStringLiteral("requestId"), planRequestId);
            post(plansPath, request, [this, edits](const QJsonObject& body) {
                // The plan describes the form as it was sent; after an edit it no longer fits and
                // is not kept.
                if (editGeneration != edits)
                    return;
                const QJsonObject received = body.value(QLatin1String("plan")).toObject();
                // Both members are needed to start: id goes into the path, and planRoot is sent
                // back as expectedPlanRoot. The graph form also checks the profile.
                if (stringMember(received, "id").isEmpty() || stringMember(received, "planRoot").isEmpty()
                    || (graph && stringMember(received, "profile") != profile)) {
                    say(QStringLiteral("服务返回的计划身份无效。"));
                    return;
                }
                plan = received;
                detail->setPlainText(pretty(received));
                say(QStringLiteral("已生成计划，请核对来源、请求清单和预算。"));
                updateButtons();
            });
            return;
        }
        if (startRequestId.isEmpty())
            startRequestId = newUuid();
        const QJsonObject body{{QStringLiteral("requestId"), startRequestId},
                               {QStringLiteral("expectedPlanRoot"), chosenPlan.value(QLatin1String("planRoot"))}};
        // For plan p1 in the plain form this is /quant/api/dataset-plans/p1/start.
        post(plansPath + QLatin1Char('/') + stringMember(chosenPlan, "id") + QStringLiteral("/start"), body,
             [this](const QJsonObject& reply) {
                 preparationId = stringMember(reply.value(QLatin1String("preparation")).toObject(), "id");
                 detail->setPlainText(pretty(reply));
                 if (preparationId.isEmpty()) {
                     say(QStringLiteral("服务未返回准备任务编号。"));
                     updateButtons();
                     return;
                 }
                 // Dropping the plan disables the start button, so another start needs a new plan
                 // first. preparationId now carries the work on and keeps the progress button
                 // enabled.
                 plan = {};
                 say(QStringLiteral("已提交准备任务。"));
                 updateButtons();
                 job();
             });
    });
}

// Reads the progress once; nothing here repeats it, so the user asks again with the button.
void TerminalQuantSources::job()
{
    if (preparationId.isEmpty() || !api)
        return;
    const QString asked = preparationId;
    read(jobsPath + QLatin1Char('/') + asked, {}, [this, asked](const QJsonObject& reply) {
        const QJsonObject preparation = reply.value(QLatin1String("preparation")).toObject();
        // Drops a reply that comes after a newer preparation took over, or that describes a
        // different one than was asked for.
        if (preparationId != asked || stringMember(preparation, "id") != asked)
            return;
        detail->setPlainText(pretty(reply));
        say(QStringLiteral("准备任务 · ") + stringMember(preparation, "status"));
    });
}
