/*
 * Builds and runs the settings dialog of the selected account portfolio: name and base currency
 * and, for a portfolio without an "account" member, its mode and holdings too. One shared
 * SettingsDialog object links the button handlers, which run after managePortfolio has returned.
 * Search answers fill the security box, Add turns the box's choice into a table row, and Save
 * reads the table back into JSON. New settings are first applied to a local copy by
 * CloudLedger::apply and go to sendFromForm only when they change something. The generation noted
 * at opening is compared before a search answer is used or a command is sent.
 */
#include "market/json_member.h"
#include "portfolio/portfolio.h"

#include "portfolio/cloud_ledger.h"
#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/holding_dialog.h"
#include "ui/dialogs/message_box.h"
#include "ui/form_row.h"
#include "ui/input/table_tab.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// UTC keeps stamps from different time zones comparable. The millisecond ISO form is the one the
// flow table uses to parse an entry's "at".
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString caption(const QJsonObject& listing)
{
    // The text is for display only: box items and table rows carry the whole listing as data, and
    // its "id" tells them apart.
    return listing.value(QLatin1String("symbol")).toString() + QStringLiteral("  ")
        + listing.value(QLatin1String("name")).toString();
}

// The shortest decimal that reads back as the same double, never an exponent: 150.21 as
// "150.21", not with the residue of its binary form, and a figure saved untouched stays as it
// was.
QString cellNumber(const QJsonValue& value)
{
    // Anything but a number gives an empty cell, which readHoldings turns back into null, so an
    // unknown figure stays unknown through a save.
    return value.isDouble() ? QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest) : QString();
}

// A directory row of the service's search as an instrument.
Instrument searchedInstrument(const QJsonObject& row)
{
    Instrument found;
    // Trimmed and upper-cased, so " aapl" and "AAPL" give the same symbol.
    found.symbol = firstStringMember(row, {"ts_code", "symbol", "ticker"}).trimmed().toUpper();
    found.name = firstStringMember(row, {"display_name", "name", "security_name"}).left(120);
    found.asset = firstStringMember(row, {"asset", "asset_class", "type"});
    found.currency = firstStringMember(row, {"currency", "curr_type"});
    found.market = firstStringMember(row, {"marketId", "market_id", "exchange", "market"});
    // The asset class stands in for the market only when the row names none; a market given by the
    // service is kept.
    if (found.market.isEmpty() && found.asset == QLatin1String("us-stock"))
        found.market = QStringLiteral("us");
    if (found.market.isEmpty() && found.asset == QLatin1String("hk-stock"))
        found.market = QStringLiteral("hk");
    // Must come after the market fallbacks, which read the asset class. A row with asset
    // "us-stock", workspace "etf" and no market first gets market "us" and then asset "fund"; in
    // the other order its market would stay empty.
    if (row.value(QLatin1String("workspace")) == QJsonValue(QStringLiteral("etf")))
        found.asset = QStringLiteral("fund");
    return found;
}

// The dialog's widgets and the portfolio as the dialog knows it.
struct SettingsDialog {
    HoldingDialog* dialog = nullptr;
    // The box, the table and the search button are created only for a portfolio without an
    // "account" member and stay null otherwise, so offer, addHolding and readHoldings may be
    // called only in that case.
    QComboBox* security = nullptr;
    QTableWidget* holdings = nullptr;
    QLabel* status = nullptr;
    QPushButton* search = nullptr;
    // The ids already in the security box. Only offer adds to it, together with the item, so the
    // two stay in step.
    QSet<QString> known;
    // The portfolio a save is checked and sent against. It starts as the snapshot taken at opening
    // and is replaced through rebase when the portfolio turns out to have changed.
    QJsonObject base;

    // Adds a listing once, by its id.
    void offer(const QJsonObject& listing)
    {
        const QString id = listing.value(QLatin1String("id")).toString();
        // A listing without an id could not be told from another one, so it is left out of the
        // box.
        if (id.isEmpty() || known.contains(id))
            return;
        known.insert(id);
        security->addItem(caption(listing), listing);
    }

    // Selects the holding's row when its listing is there, appends it otherwise.
    void addHolding(const QJsonObject& holding)
    {
        const QJsonObject listing = holding.value(QLatin1String("instrument")).toObject();
        for (int i = 0; i < holdings->rowCount(); ++i) {
            // One row for each listing id: adding a security again only moves the selection to its
            // row, and the figures already typed there stay as they are.
            if (holdings->item(i, 0)->data(Qt::UserRole).toJsonObject().value(QLatin1String("id"))
                == listing.value(QLatin1String("id"))) {
                holdings->selectRow(i);
                return;
            }
        }
        const int at = holdings->rowCount();
        holdings->insertRow(at);
        auto* first = new QTableWidgetItem(caption(listing));
        // The listing itself travels in the first cell's user data, and readHoldings takes the
        // instrument from there. The cell is read-only because changing its text would not change
        // the instrument that is saved.
        first->setData(Qt::UserRole, listing);
        first->setFlags(first->flags() & ~Qt::ItemIsEditable);
        holdings->setItem(at, 0, first);
        holdings->setItem(at, 1, new QTableWidgetItem(cellNumber(holding.value(QLatin1String("quantity")))));
        holdings->setItem(at, 2, new QTableWidgetItem(cellNumber(holding.value(QLatin1String("weight")))));
        holdings->setItem(at, 3, new QTableWidgetItem(cellNumber(holding.value(QLatin1String("cost")))));
    }

    // The table as holdings; false when a cell is neither empty nor a number.
    bool readHoldings(QJsonArray& list) const
    {
        // Rows are read from top to bottom into the caller's list. When a bad cell stops the
        // reading, the rows before it are already in the list, so a caller must drop the list on
        // false.
        for (int i = 0; i < holdings->rowCount(); ++i) {
            QJsonObject holding{{QStringLiteral("instrument"), holdings->item(i, 0)->data(Qt::UserRole).toJsonObject()}};
            const QList<std::pair<int, const char*>> cells{{1, "quantity"}, {2, "weight"}, {3, "cost"}};
            for (const auto& [column, key] : cells) {
                // A cell may have no item at all, which counts as empty. Column 0 needs no such
                // check because addHolding sets its item for each row it inserts.
                const QTableWidgetItem* item = holdings->item(i, column);
                const QString text = item ? item->text().trimmed() : QString();
                if (text.isEmpty()) {
                    // An empty cell becomes an explicit null rather than 0, which keeps "not
                    // known" apart from "none". Cells "10", "" and "150.21" give quantity 10,
                    // weight null and cost 150.21.
                    holding.insert(QLatin1String(key), QJsonValue::Null);
                    continue;
                }
                // A dot as decimal point and no group separators: "1,500" is not a number here.
                QLocale c = QLocale::c();
                c.setNumberOptions(QLocale::RejectGroupSeparator);
                bool ok = false;
                const double number = c.toDouble(text, &ok);
                if (!ok)
                    return false;
                holding.insert(QLatin1String(key), number);
            }
            list.append(holding);
        }
        return true;
    }
};

}  // namespace

void Portfolio::managePortfolio()
{
    const QJsonObject snapshot = selectedPortfolio();
    // The form opens only on a chosen portfolio of a signed-in account, and not while the page is
    // busy or a command is still pending.
    if (snapshot.isEmpty() || accountId.isEmpty() || busy || !pending.isEmpty())
        return;
    // The handlers compare this with the page's current generation; a difference means the page
    // has moved on and the form no longer belongs to what it shows.
    const int opened = generation;
    // With an "account" member the form offers name and currency only, and holdings and mode are
    // sent back as the base has them.
    const bool openHoldings = !snapshot.contains(QLatin1String("account"));

    // Shared, because the handlers and a running search hold it after this function returns; a
    // search callback can even keep it longer than the dialog, whose widgets it points to.
    auto state = std::make_shared<SettingsDialog>();
    state->base = snapshot;
    auto* dialog = new HoldingDialog(this);
    state->dialog = dialog;
    dialog->setObjectName(QStringLiteral("paperSettingsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("组合设置"));
    dialog->resize(openHoldings ? QSize(680, 500) : QSize(400, 220));
    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* name = new QLineEdit(snapshot.value(QLatin1String("name")).toString());
    name->setMaxLength(60);
    name->setObjectName(QStringLiteral("paperSettingsName"));
    addFormRow(form, QStringLiteral("组合名称"), name);
    auto* base = new QLineEdit(snapshot.value(QLatin1String("baseCurrency")).toString());
    base->setMaxLength(3);
    base->setObjectName(QStringLiteral("paperSettingsCurrency"));
    addFormRow(form, QStringLiteral("计价币种"), base);

    QComboBox* mode = nullptr;
    if (openHoldings) {
        mode = new QComboBox;
        mode->setObjectName(QStringLiteral("paperSettingsMode"));
        mode->addItem(QStringLiteral("股数 / 单位"), QStringLiteral("quantity"));
        mode->addItem(QStringLiteral("资产权重"), QStringLiteral("weight"));
        mode->setCurrentIndex(mode->findData(snapshot.value(QLatin1String("mode")).toString()));
        addFormRow(form, QStringLiteral("配置方式"), mode);

        QHBoxLayout* searchRow = nullptr;
        layout->addWidget(strip(&searchRow, 0));
        state->security = new QComboBox;
        state->security->setObjectName(QStringLiteral("paperHoldingSecurity"));
        setAccessibleNames(state->security, QStringLiteral("证券"), QStringLiteral("證券"), QStringLiteral("Security"));
        keepAsWritten(state->security);
        state->security->setEditable(true);
        // Text typed into the editable box must not become an item by itself, since such an item
        // would carry no listing to add.
        state->security->setInsertPolicy(QComboBox::NoInsert);
        // Matches anywhere in the caption, so a part of the name finds a security as well as the
        // start of its symbol.
        state->security->completer()->setFilterMode(Qt::MatchContains);
        state->security->completer()->setCompletionMode(QCompleter::PopupCompletion);
        searchRow->addWidget(state->security, 1);
        state->search = button(QStringLiteral("搜索证券"), "paperSettingsSearch");
        auto* add = button(QStringLiteral("添加持仓"), "paperSettingsAdd");
        auto* remove = button(QStringLiteral("移除持仓"), "paperSettingsRemove");
        searchRow->addWidget(state->search);
        searchRow->addWidget(add);
        searchRow->addWidget(remove);
        // Return in the security box searches, as in any search box, instead of saving.
        returnPresses(state->security, state->search);

        state->holdings = new QTableWidget(0, 4);
        state->holdings->setObjectName(QStringLiteral("paperSettingsHoldings"));
        state->holdings->setHorizontalHeaderLabels(
            {QStringLiteral("证券"), QStringLiteral("数量"), QStringLiteral("权重 %"), QStringLiteral("每单位成本")});
        state->holdings->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        state->holdings->setSelectionBehavior(QAbstractItemView::SelectRows);
        tabLeavesTable(state->holdings);
        layout->addWidget(state->holdings, 1);

        // The page's own instrument is offered first, then the known universe, then whatever the
        // account's portfolios hold. Repeats among them are dropped by offer.
        state->offer(remoteInstrument(instrument));
        for (const Instrument& known : universe())
            state->offer(remoteInstrument(known));
        for (const QJsonValue& value : std::as_const(portfolios)) {
            const QJsonArray held = value.toObject().value(QLatin1String("holdings")).toArray();
            for (const QJsonValue& holding : held)
                state->offer(holding.toObject().value(QLatin1String("instrument")).toObject());
        }
        const QJsonArray current = snapshot.value(QLatin1String("holdings")).toArray();
        for (const QJsonValue& holding : current)
            state->addHolding(holding.toObject());

        const QPointer<Portfolio> page(this);
        connect(state->search, &QPushButton::clicked, dialog, [this, page, opened, state] {
            const QString text = state->security->currentText().trimmed();
            if (text.isEmpty() || !api)
                return;
            // Off until the answer arrives, so one dialog has one search out at a time and answers
            // cannot overtake each other.
            state->search->setEnabled(false);
            const QPointer<HoldingDialog> alive(state->dialog);
            api->search(text, [page, opened, state, alive](const TovraResult& result) {
                // The dialog deletes itself on close and the page may go too, so both are checked
                // before a widget is touched: the state object still exists then, but its pointers
                // lead nowhere.
                if (!alive || !page || page->generation != opened)
                    return;
                state->search->setEnabled(true);
                // While a save is out its status line says how the save goes; a search that
                // answers meanwhile fills the box and leaves the line to the save.
                const bool saving = alive->isHeld();
                if (!result.succeeded()) {
                    if (!saving)
                        state->status->setText(result.message);
                    return;
                }
                const QJsonArray rows = tovraRows(result.body);
                QJsonObject first;
                for (const QJsonValue& row : rows) {
                    // A row that cannot be turned into a listing comes back empty and is passed
                    // over; if no row is left, the status line says so below.
                    const QJsonObject listing = remoteInstrument(searchedInstrument(row.toObject()));
                    if (listing.isEmpty())
                        continue;
                    state->offer(listing);
                    // Taken even if offer skipped the listing as a repeat, so a search for a
                    // security already in the box still selects it.
                    if (first.isEmpty())
                        first = listing;
                }
                if (first.isEmpty()) {
                    if (!saving) {
                        state->status->setText(QStringLiteral("未找到可确认标识的证券。"));
                        relabelWidgetTree(state->status);
                    }
                    return;
                }
                for (int i = 0; i < state->security->count(); ++i) {
                    // Looked up by id because the listing may have been in the box before this
                    // search, at any position. Ids are unique there, so one item at most matches.
                    if (state->security->itemData(i).toJsonObject().value(QLatin1String("id"))
                        == first.value(QLatin1String("id")))
                        state->security->setCurrentIndex(i);
                }
                state->security->hidePopup();
                if (!saving)
                    state->status->clear();
            });
        });
        connect(add, &QPushButton::clicked, dialog, [state] {
            const int index = state->security->currentIndex();
            const QJsonObject listing = state->security->itemData(index).toJsonObject();
            // In an editable box the current index can stay on the last pick while other text is
            // typed. Comparing the texts keeps Add from taking that earlier pick for what the user
            // now reads in the box.
            if (index < 0 || state->security->itemText(index) != state->security->currentText() || listing.isEmpty()) {
                state->status->setText(QStringLiteral("请先搜索并选择证券。"));
                relabelWidgetTree(state->status);
                return;
            }
            state->addHolding({{QStringLiteral("instrument"), listing},
                               {QStringLiteral("quantity"), QJsonValue::Null},
                               {QStringLiteral("weight"), QJsonValue::Null},
                               {QStringLiteral("cost"), QJsonValue::Null}});
        });
        connect(remove, &QPushButton::clicked, dialog, [state] {
            // The row is -1 when nothing is current. The removal touches the table alone and
            // reaches the account with the next save.
            const int current = state->holdings->currentRow();
            if (current >= 0)
                state->holdings->removeRow(current);
        });
    }

    state->status = label(QString(), "paperSettingsStatus");
    state->status->setWordWrap(true);
    layout->addWidget(state->status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    auto* remove = buttons->addButton(QStringLiteral("删除组合"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("paperSettingsDelete"));
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    fillInKeys(dialog, name, buttons->button(QDialogButtonBox::Save));
    auto write = std::make_shared<FormWrite>();
    write->dialog = dialog;
    write->action = buttons->button(QDialogButtonBox::Save);
    write->cancel = buttons->button(QDialogButtonBox::Cancel);
    dialog->setStatusLine(state->status);
    // The portfolio that changed meanwhile is what the next press writes over, now that the
    // user has been told.
    write->rebase = [state](const QJsonObject& current) { state->base = current; };

    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        // The page changed its generation while the form was open, so the form closes without
        // sending anything.
        if (generation != opened) {
            dialog->reject();
            return;
        }
        // A command whose outcome is unknown goes out again unchanged, with its first id and time.
        // Later edits in the form are not read on this press.
        if (!write->unsettled.isEmpty()) {
            sendFromForm(write, write->unsettled, state->base);
            return;
        }
        // For a portfolio with an account the base's holdings pass through untouched; otherwise
        // the table replaces the whole list, so a row removed there is missing from the command.
        QJsonArray list = state->base.value(QLatin1String("holdings")).toArray();
        if (openHoldings) {
            list = QJsonArray();
            if (!state->readHoldings(list)) {
                dialog->release(QStringLiteral("请输入数字或留空。"));
                return;
            }
        }
        const QJsonObject command{{QStringLiteral("type"), QStringLiteral("settings")},
                                  {QStringLiteral("id"), newUuid()},
                                  {QStringLiteral("portfolioId"), snapshot.value(QLatin1String("id"))},
                                  {QStringLiteral("at"), nowText()},
                                  {QStringLiteral("name"), name->text().trimmed()},
                                  {QStringLiteral("currency"), base->text().trimmed().toUpper()},
                                  {QStringLiteral("mode"), mode ? mode->currentData().toString()
                                                                : state->base.value(QLatin1String("mode")).toString()},
                                  {QStringLiteral("holdings"), list}};
        // A state with this one portfolio is enough to try the command on. An error from the
        // ledger is shown without a request, and the form stays open with what was typed.
        const QJsonObject dryState{{QStringLiteral("version"), 2},
                                   {QStringLiteral("portfolios"), QJsonArray{state->base}},
                                   {QStringLiteral("folders"), QJsonArray()},
                                   {QStringLiteral("watchlist"), QJsonArray()}};
        const CloudLedger::Result dry = CloudLedger::apply(dryState, command);
        if (!dry.error.isEmpty()) {
            dialog->release(dry.error);
            return;
        }
        // Settings equal to the base need no request; the dialog simply closes as accepted.
        if (dry.changed)
            sendFromForm(write, command, state->base);
        else
            dialog->accept();
    });
    connect(remove, &QPushButton::clicked, dialog, [=, this] {
        // Cancel is the default button, so a stray Return does not delete. The question shows the
        // name as it was at opening, not the one being typed.
        auto* question = plainQuestion(dialog, QStringLiteral("删除组合"),
                                       tr3(QStringLiteral("删除「%1」和其中的持仓及资金记录？"), QStringLiteral("刪除「%1」和其中的持倉及資金記錄？"), QStringLiteral("Delete “%1” with its holdings and cash records?"))
                                           .arg(snapshot.value(QLatin1String("name")).toString()),
                                       QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        question->setObjectName(QStringLiteral("paperDeleteQuestion"));
        connect(question, &QMessageBox::finished, dialog, [=, this] {
            if (question->standardButton(question->clickedButton()) != QMessageBox::Yes)
                return;
            // Checked when the question is answered, not when it is asked, because the page can
            // change while the question is open.
            if (generation != opened) {
                dialog->reject();
                return;
            }
            // A delete of unknown outcome goes again as it was.
            const QJsonObject command = !write->unsettled.isEmpty() ? write->unsettled
                : QJsonObject{{QStringLiteral("type"), QStringLiteral("delete")},
                              {QStringLiteral("id"), newUuid()},
                              {QStringLiteral("portfolioId"), snapshot.value(QLatin1String("id"))},
                              {QStringLiteral("at"), nowText()}};
            sendFromForm(write, command, state->base, remove);
        });
    });
    // Returns at once, unlike exec; the rest happens in the handlers, and the dialog deletes
    // itself when it closes.
    dialog->open();
}
