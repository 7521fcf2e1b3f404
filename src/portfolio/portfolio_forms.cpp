/*
 * Runs the forms through which a user writes to the account ledger: new portfolio, cash, trade,
 * currency exchange and net value. accountForm() builds the fields for one command type, and on
 * Save turns them into a JSON command, tries it on local data with CloudLedger::apply() and passes
 * it to sendFromForm(). That method holds the form while submitCommand() works and then closes it,
 * frees it or limits it to a resend. Both share a FormWrite, which keeps the dialog, its buttons
 * and a command whose outcome is unknown. The generation counter ties a form to the state it was
 * opened in.
 */
#include "portfolio/portfolio.h"

#include "portfolio/cloud_ledger.h"
#include "portfolio/portfolio_cells.h"
#include "service/uuid_check.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/holding_dialog.h"
#include "ui/dialogs/message_box.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>
#include <memory>

namespace {

// The field takes three characters but does not check that they are letters or capitals. code()
// trims and capitalises them when the command is built.
QLineEdit* currencyBox(QFormLayout& form, const QString& caption, const QString& initial)
{
    auto* edit = new QLineEdit(initial.left(3));
    edit->setMaxLength(3);
    addFormRow(&form, caption, edit);
    return edit;
}

// The lower bound of 0 keeps minus signs out of amounts, prices and fees, and 1e12 caps them.
// Callers ask for 6 decimals for amounts and 8 for rates. A field that may go negative must widen
// the range itself, as the external flow does.
QDoubleSpinBox* money(QFormLayout& form, const QString& caption, int decimals)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0, 1e12);
    box->setDecimals(decimals);
    box->setGroupSeparatorShown(true);
    addFormRow(&form, caption, box);
    return box;
}

QString code(const QLineEdit* edit)
{
    return edit->text().trimmed().toUpper();
}

// Gives the exchange form a second currency that differs from the first: HKD for a USD base, USD
// for any other base.
QString otherCurrency(const QString& base)
{
    return base != QLatin1String("USD") ? QStringLiteral("USD") : QStringLiteral("HKD");
}

// The placeholder entry of the portfolio box is an empty object without a baseCurrency, and it
// falls back to USD here, so the currency fields start filled.
QString baseOf(const QJsonObject& portfolio)
{
    const QJsonValue base = portfolio.value(QLatin1String("baseCurrency"));
    return base.isString() ? base.toString() : QStringLiteral("USD");
}

QString listingCaption(const QJsonObject& listing)
{
    return listing.value(QLatin1String("symbol")).toString() + QStringLiteral(" · ")
        + listing.value(QLatin1String("currency")).toString();
}

}  // namespace

// The trade form's securities: the page's current listing first, then the chosen portfolio's
// stock and ETF holdings.
void Portfolio::fillTradeSecurities(QComboBox* securities, const QJsonObject& chosen) const
{
    // Clearing and refilling would fire currentIndexChanged and set the price from a half-built
    // list. As the signals are blocked, the caller has to run applyPrice() itself afterwards.
    const QSignalBlocker quiet(securities);
    securities->clear();
    const QJsonObject current = paper::listing(instrument);
    // A listing without a currency is left out of first place, since a trade needs to know what it
    // is paid in. A holding of the same security can still be added by the loop below.
    const bool first = !current.isEmpty() && !current.value(QLatin1String("currency")).toString().isEmpty();
    if (first)
        securities->addItem(listingCaption(current), current);
    const QJsonArray holdings = chosen.value(QLatin1String("holdings")).toArray();
    for (const QJsonValue& value : holdings) {
        const QJsonObject listed = value.toObject().value(QLatin1String("instrument")).toObject();
        const QString asset = listed.value(QLatin1String("asset")).toString();
        if (asset != QLatin1String("stock") && asset != QLatin1String("etf"))
            continue;
        // The page's security may also be held in the portfolio. It then stays a single entry in
        // first place, but its data becomes the portfolio's own record of the instrument, so the
        // trade is written with the details the holding already has.
        if (first && listed.value(QLatin1String("id")) == current.value(QLatin1String("id")))
            securities->setItemData(0, listed);
        else
            securities->addItem(listingCaption(listed), listed);
    }
    if (securities->count() > 0)
        securities->setCurrentIndex(0);
}

void Portfolio::accountForm(const QString& type)
{
    // No form opens without an account and a service, during other work, or while an earlier write
    // still waits in pending for its check. A second write on top of that one could not be told
    // apart from a repeat.
    if (accountId.isEmpty() || busy || !pending.isEmpty() || !api)
        return;
    // Handled before the test for an empty portfolio list, so the settings open even when the
    // account has no portfolio.
    if (type == QLatin1String("settings")) {
        managePortfolio();
        return;
    }
    if (portfolios.isEmpty() && type != QLatin1String("create")) {
        auto* question = plainQuestion(this, QStringLiteral("模拟交易"),
                                       QStringLiteral("账户暂无组合。现在创建一个模拟组合？"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        question->setObjectName(QStringLiteral("paperCreateFirst"));
        // The question is answered later, after this method has returned. The guarded pointer
        // covers a page that is gone by then, and the new call to accountForm() repeats the checks
        // above, as the account may have changed meanwhile.
        const QPointer<Portfolio> page(this);
        connect(question, &QMessageBox::finished, this, [page, question](int) {
            if (page && question->standardButton(question->clickedButton()) == QMessageBox::Yes)
                page->accountForm(QStringLiteral("create"));
        });
        return;
    }

    // Compared again on Save. If the page has moved to another generation by then, the form closes
    // without writing, so figures typed for one account do not end up in another.
    const int opened = generation;
    // Made once per form, not once per press. A corrected command sent after a failure therefore
    // carries the same id as the first try. For a new portfolio it also serves as the portfolio's
    // id.
    const QString id = newUuid();
    static const QHash<QString, QString> titles{{QStringLiteral("create"), QStringLiteral("新建模拟组合")},
                                                {QStringLiteral("cash"), QStringLiteral("出入金")},
                                                {QStringLiteral("trade"), QStringLiteral("模拟买卖")},
                                                {QStringLiteral("fx"), QStringLiteral("换汇")},
                                                {QStringLiteral("observe"), QStringLiteral("记录净值")}};
    // The dialog is shown with open(), which returns at once, and deletes itself on closing. The
    // lambdas below run after this method has ended, so they capture the field pointers by value
    // and use the dialog as their context, which ends the connections with it.
    auto* dialog = new HoldingDialog(this);
    dialog->setObjectName(QStringLiteral("paperAccountForm"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(titles.value(type));
    auto* form = new QFormLayout(dialog);

    auto* chooser = new QComboBox(dialog);
    chooser->setObjectName(QStringLiteral("paperFormPortfolio"));
    keepAsWritten(chooser);
    const QJsonObject selected = selectedPortfolio();
    // With no single portfolio selected on the page, the box starts on an entry that holds an
    // empty object. It has no id, so Save refuses it until the user picks a portfolio.
    if (selected.isEmpty())
        chooser->addItem(QStringLiteral("请选择要写入的组合"), QJsonObject());
    for (const QJsonValue& value : std::as_const(portfolios)) {
        const QJsonObject entry = value.toObject();
        chooser->addItem(entry.value(QLatin1String("name")).toString(), entry);
        if (!selected.isEmpty() && entry.value(QLatin1String("id")) == selected.value(QLatin1String("id")))
            chooser->setCurrentIndex(chooser->count() - 1);
    }
    const bool create = type == QLatin1String("create");
    // The box is hidden, not left out, for a new portfolio, because the Save handler reads its
    // current data for all types.
    if (create)
        chooser->hide();
    else
        addFormRow(form, QStringLiteral("账户组合"), chooser);
    const QString base = baseOf(chooser->currentData().toJsonObject());

    // Each form type creates just the fields it needs and the rest stay null. Later code tests
    // these pointers to learn which form it has, so a new type must leave the unused ones null.
    QLineEdit* name = nullptr;
    QLineEdit* currency = nullptr;
    QLineEdit* toCurrency = nullptr;
    QComboBox* choice = nullptr;  // cash kind or trade side
    QComboBox* securities = nullptr;
    QDoubleSpinBox* amount = nullptr;
    QDoubleSpinBox* rate = nullptr;
    QDoubleSpinBox* quantity = nullptr;
    QDoubleSpinBox* unitPrice = nullptr;
    QDoubleSpinBox* fee = nullptr;
    QCheckBox* tick = nullptr;
    QDoubleSpinBox* flow = nullptr;
    QDateEdit* date = nullptr;

    if (create) {
        name = new QLineEdit;
        name->setMaxLength(60);
        addFormRow(form, QStringLiteral("组合名称"), name);
        currency = currencyBox(*form, QStringLiteral("计价币种"), QStringLiteral("USD"));
    } else if (type == QLatin1String("cash")) {
        choice = new QComboBox;
        choice->addItem(QStringLiteral("入金"), QStringLiteral("deposit"));
        choice->addItem(QStringLiteral("出金"), QStringLiteral("withdraw"));
        addFormRow(form, QStringLiteral("类型"), choice);
        currency = currencyBox(*form, QStringLiteral("现金币种"), base);
        amount = money(*form, QStringLiteral("金额"), 6);
    } else if (type == QLatin1String("fx")) {
        currency = currencyBox(*form, QStringLiteral("卖出币种"), base);
        toCurrency = currencyBox(*form, QStringLiteral("买入币种"), otherCurrency(base));
        amount = money(*form, QStringLiteral("卖出金额"), 6);
        // The rate counts units bought per unit sold: selling 100 USD for HKD at 7.8 gives 780
        // HKD.
        rate = money(*form, QStringLiteral("汇率（每单位卖出币种）"), 8);
    } else if (type == QLatin1String("trade")) {
        securities = new QComboBox;
        securities->setObjectName(QStringLiteral("paperFormSecurity"));
        keepAsWritten(securities);
        addFormRow(form, QStringLiteral("证券 / 币种"), securities);
        fillTradeSecurities(securities, chooser->currentData().toJsonObject());
        choice = new QComboBox;
        choice->addItem(QStringLiteral("买入"), QStringLiteral("buy"));
        choice->addItem(QStringLiteral("卖出"), QStringLiteral("sell"));
        addFormRow(form, QStringLiteral("方向"), choice);
        quantity = money(*form, QStringLiteral("数量"), 6);
        quantity->setValue(1);
        unitPrice = money(*form, QStringLiteral("每单位成交价"), 6);
        fee = money(*form, QStringLiteral("交易费用"), 6);
        tick = new QCheckBox(QStringLiteral("买入时用另一币种补足资金"));
        form->addRow(tick);
        currency = currencyBox(*form, QStringLiteral("资金来源币种"), base);
        // The rate counts units of the trade currency per unit of the source currency. For a trade
        // in HKD paid from USD, 7.8 means that 780 HKD takes 100 USD.
        rate = money(*form, QStringLiteral("资金汇率（交易币种 / 来源币种）"), 8);
        currency->setEnabled(false);
        rate->setEnabled(false);
    } else if (type == QLatin1String("observe")) {
        date = new QDateEdit(QDate::currentDate());
        date->setCalendarPopup(true);
        addFormRow(form, QStringLiteral("观察日期"), date);
        currency = currencyBox(*form, QStringLiteral("净值计价币种"), base);
        amount = money(*form, QStringLiteral("净资产价值"), 6);
        tick = new QCheckBox(QStringLiteral("记录外部资金流"));
        form->addRow(tick);
        flow = money(*form, QStringLiteral("净流入（可为负）"), 6);
        // Money can leave as well as enter, so this field alone accepts negative values. Otherwise
        // money() would stop it at 0.
        flow->setRange(-1e12, 1e12);
        flow->setEnabled(false);
    } else {
        // An unknown type ends here, before anything is shown. Deleting the dialog also deletes
        // the layout and the portfolio box, which are its children.
        delete dialog;
        return;
    }
    // The object name is built from the row's caption, for example paperForm_金额, so rewording a
    // caption also renames the field for code or style rules that look it up. The boxes must
    // already be in the form, since the name comes from their row label.
    for (QDoubleSpinBox* box : {amount, rate, quantity, unitPrice, fee, flow}) {
        if (box)
            box->setObjectName(QStringLiteral("paperForm_") + form->labelForField(box)->property("text").toString());
    }

    auto* footer = label(QStringLiteral("确认后将写入此 Tovra 账户，网页和其他设备可读取。"), "paperFormFooter");
    footer->setWordWrap(true);
    form->addRow(footer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("确认写入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    // Typing starts where the user starts: in the portfolio box while none is chosen, else in
    // the figure the user brings (kind, side and currencies come set), as the portfolio box
    // would take typed letters for another portfolio.
    QWidget* first = amount;
    if (create)
        first = name;
    else if (selected.isEmpty())
        first = chooser;
    else if (quantity)
        first = quantity;
    fillInKeys(dialog, first, buttons->button(QDialogButtonBox::Save));
    // Shared between the Save handler and the answer to a write, so it lives as long as either
    // still needs it, even if the form closes first.
    auto write = std::make_shared<FormWrite>();
    write->dialog = dialog;
    write->action = buttons->button(QDialogButtonBox::Save);
    write->cancel = buttons->button(QDialogButtonBox::Cancel);
    dialog->setStatusLine(footer);
    // The form's copy of the portfolio that changed meanwhile becomes the one the service
    // showed, so that the next press writes over what the user has now been told of.
    write->rebase = [chooser](const QJsonObject& current) {
        for (int i = 0; i < chooser->count(); ++i) {
            // Replacing the item data leaves the current index alone, so currentIndexChanged does
            // not fire and the figures the user typed are kept.
            if (chooser->itemData(i).toJsonObject().value(QLatin1String("id")) == current.value(QLatin1String("id")))
                chooser->setItemData(i, current);
        }
    };

    // The quote page's price for the page's own listing, the latest mark for any other.
    const auto applyPrice = [this, securities, unitPrice] {
        const QJsonObject chosen = securities->currentData().toJsonObject();
        const auto known = marks.constFind(paper::markKey(chosen));
        // Without a mark the price starts at 0. If the mark is 50 and the page shows 51 for this
        // same listing, the field gets 51; for another security it gets that security's mark. A
        // page price that is not finite is ignored.
        double candidate = known != marks.cend() ? known.value() : 0;
        const QJsonObject current = paper::listing(instrument);
        if (!current.isEmpty() && chosen.value(QLatin1String("id")) == current.value(QLatin1String("id")) && std::isfinite(price))
            candidate = price;
        unitPrice->setValue(candidate);
    };
    if (securities) {
        applyPrice();
        connect(securities, &QComboBox::currentIndexChanged, dialog, applyPrice);
        // Index 0 is the buy side. Changing to sell first clears the tick, which disables the
        // source currency and rate through the connections below, and then locks it. A sale can
        // therefore not carry a funding entry left over from a purchase.
        connect(choice, &QComboBox::currentIndexChanged, dialog, [tick](int index) {
            if (index != 0)
                tick->setChecked(false);
            tick->setEnabled(index == 0);
        });
        connect(tick, &QCheckBox::toggled, currency, &QWidget::setEnabled);
        connect(tick, &QCheckBox::toggled, rate, &QWidget::setEnabled);
    }
    if (flow)
        connect(tick, &QCheckBox::toggled, flow, &QWidget::setEnabled);
    if (!create) {
        connect(chooser, &QComboBox::currentIndexChanged, dialog, [=, this] {
            const QJsonObject chosen = chooser->currentData().toJsonObject();
            const QString chosenBase = chosen.value(QLatin1String("baseCurrency")).toString();
            // The placeholder entry has no base currency, so going back to it leaves the currency
            // fields as they are. A real portfolio overwrites them, including codes typed by hand.
            if (!chosenBase.isEmpty()) {
                currency->setText(chosenBase.left(3));
                if (toCurrency)
                    toCurrency->setText(otherCurrency(chosenBase));
            }
            if (securities)
                fillTradeSecurities(securities, chosen);
            // Needed because fillTradeSecurities() blocks the signal that would normally set the
            // price. Without this call the price of the previous security would stay beside the
            // new one.
            if (securities)
                applyPrice();
        });
    }

    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        if (generation != opened) {
            dialog->reject();
            return;
        }
        const QJsonObject chosen = chooser->currentData().toJsonObject();
        // A write of unknown outcome goes out again exactly as it was, with its old id and time,
        // and the fields are not read. A command built anew could record the same trade twice if
        // the first one did arrive.
        if (!write->unsettled.isEmpty()) {
            sendFromForm(write, write->unsettled, chosen);
            return;
        }
        const QString portfolioId = chosen.value(QLatin1String("id")).toString();
        if (!create && portfolioId.isEmpty()) {
            dialog->release(QStringLiteral("请选择要写入的具体组合。"));
            return;
        }
        // A new portfolio uses the command's id as its portfolioId. The time is taken in UTC at
        // the moment of the press, so a corrected command gets a new time while its id stays.
        QJsonObject command{{QStringLiteral("id"), id},
                            {QStringLiteral("type"), type},
                            {QStringLiteral("portfolioId"), create ? id : portfolioId},
                            {QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                            {QStringLiteral("currency"), code(currency)}};
        if (create) {
            command.insert(QStringLiteral("name"), name->text().trimmed());
        } else if (type == QLatin1String("cash")) {
            command.insert(QStringLiteral("kind"), choice->currentData().toString());
            command.insert(QStringLiteral("amount"), amount->value());
        } else if (type == QLatin1String("fx")) {
            command.insert(QStringLiteral("amount"), amount->value());
            command.insert(QStringLiteral("fromCurrency"), code(currency));
            command.insert(QStringLiteral("toCurrency"), code(toCurrency));
            command.insert(QStringLiteral("rate"), rate->value());
        } else if (type == QLatin1String("trade")) {
            command.insert(QStringLiteral("instrument"), securities->currentData().toJsonObject());
            command.insert(QStringLiteral("side"), choice->currentData().toString());
            command.insert(QStringLiteral("quantity"), quantity->value());
            command.insert(QStringLiteral("price"), unitPrice->value());
            command.insert(QStringLiteral("fee"), fee->value());
            if (tick->isChecked())
                command.insert(QStringLiteral("funding"),
                               QJsonObject{{QStringLiteral("fromCurrency"), code(currency)}, {QStringLiteral("rate"), rate->value()}});
        } else {
            command.insert(QStringLiteral("date"), date->date().toString(Qt::ISODate));
            command.insert(QStringLiteral("amount"), amount->value());
            // Without the tick an explicit null is written, not 0, so an unrecorded flow stays
            // distinct from a flow that was recorded as zero.
            command.insert(QStringLiteral("externalFlow"), tick->isChecked() ? QJsonValue(flow->value()) : QJsonValue());
        }
        const QJsonObject state{{QStringLiteral("version"), 2},
                                {QStringLiteral("portfolios"), portfolios},
                                {QStringLiteral("folders"), QJsonArray()},
                                {QStringLiteral("watchlist"), QJsonArray()}};
        // A trial run on a local state built from the page's portfolios. An error from the ledger
        // rules, such as one about the entered figures, is shown in the form and nothing is sent.
        const CloudLedger::Result dry = CloudLedger::apply(state, command);
        if (!dry.error.isEmpty()) {
            dialog->release(dry.error);
            return;
        }
        sendFromForm(write, command, chosen);
    });
    dialog->open();
}

// The form stays open, disabled, while its command is on its way, and hears how it ended.
void Portfolio::sendFromForm(const std::shared_ptr<FormWrite>& write, const QJsonObject& command, const QJsonObject& base,
                             QPushButton* sender)
{
    // Held before submitting, so the form is already disabled if the answer arrives while
    // submitCommand() is still running.
    write->dialog->hold(QStringLiteral("正在写入账户账本…"));
    // After a write of unknown outcome the button that sent it and Cancel come back: only that
    // very write may go again, or the form may close.
    const QPointer<QPushButton> sent = sender ? sender : write->action.data();
    const auto unsettled = [write, sent](const QString& text) {
        write->dialog->releaseOnly({sent, write->cancel}, text);
    };
    // The return value tells whether the write was started. If it was, the lambda reports how it
    // ended; if not, the code after it frees the form. The lambda holds the shared state, not the
    // page.
    const bool started = submitCommand(command, base, [write, command, unsettled](WriteEnd end, const QString& text,
                                                                                 const QJsonObject& current) {
        HoldingDialog* dialog = write->dialog;
        // The user may have closed the form while the write was on its way, and then there is
        // nothing left to update.
        if (!dialog)
            return;
        switch (end) {
        case WriteEnd::Taken:
            dialog->accept();
            break;
        case WriteEnd::CutOff:
            // Closed even while held: the answer belongs to another account binding.
            dialog->done(QDialog::Rejected);
            break;
        case WriteEnd::Unconfirmed:
            // Kept so that the next press of Save repeats this command instead of building a new
            // one from the fields.
            write->unsettled = command;
            unsettled(text);
            break;
        case WriteEnd::Stranded:
            // Nothing this form may send can succeed: it says how to go on and only closes.
            write->unsettled = command;
            dialog->releaseOnly({write->cancel},
                                tr3(QStringLiteral("组合已在其他设备更新，未确认的记录不能再次提交。请关闭此窗口，点击“核对未确认记录”后重新填写。"),
                                    QStringLiteral("組合已在其他裝置更新，未確認的記錄不能再次提交。請關閉此視窗，點選「核對未確認記錄」後重新填寫。"),
                                    QStringLiteral("The portfolio changed on another device, so the unconfirmed write cannot be submitted "
                                                   "again. Close this form, use “Verify unconfirmed write”, then fill it in anew.")));
            break;
        case WriteEnd::Failed:
            // The outcome is known and nothing is left open, so the next press reads the fields
            // again. If the answer brought the portfolio's current state, the form adopts it
            // first; otherwise the next try would start from the same outdated copy.
            write->unsettled = QJsonObject();
            if (!current.isEmpty() && write->rebase)
                write->rebase(current);
            dialog->release(text);
            break;
        }
    });
    if (started)
        return;
    // Another write's receipt waits for its check (an instance beside this one may have
    // handed it over).
    const QString waiting = tr3(QStringLiteral("上次写入等待核对 · "), QStringLiteral("上次寫入等待核對 · "), QStringLiteral("Last write awaits verification · "))
        + pending.value(QLatin1String("id")).toString();
    // A form with no open write of its own is freed completely, so the input can be kept and sent
    // later. One that has such a write gets back just the resend button and Cancel.
    if (write->unsettled.isEmpty())
        write->dialog->release(waiting);
    else
        unsettled(waiting);
}
