/*
 * Shows a guest's paper-trade form and hands its values to paper::appendTrade, which checks the
 * trade and writes it to the local journal. The form opens filled in from the traded instrument
 * and the price passed in. An empty answer from the journal means the trade is saved: the dialog
 * is accepted, and that signal makes the page reload. Any other answer is the reason, shown in the
 * form, which stays open for another try.
 */
#include "portfolio/portfolio.h"

#include "portfolio/portfolio_journal.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/holding_dialog.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace {

QDoubleSpinBox* spin(double value)
{
    auto* box = new QDoubleSpinBox;
    // Range and decimals must be set before the value: a new QDoubleSpinBox has two decimals and a
    // maximum of 99.99, so a price of 150.123456 set first would be cut to 99.99.
    box->setRange(0, 1e10);
    box->setDecimals(6);
    box->setGroupSeparatorShown(true);
    box->setValue(value);
    return box;
}

}  // namespace

// The guest's trade dialog: one row for the local journal, saved under its lock.
void Portfolio::openTradeDialog(const Instrument& traded, double converted)
{
    auto* dialog = new HoldingDialog(this);
    dialog->setObjectName(QStringLiteral("paperTradeDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(360);
    dialog->setWindowTitle(tr3(QStringLiteral("模拟交易 · "), QStringLiteral("模擬交易 · "), QStringLiteral("Paper trade · ")) + traded.symbol);
    auto* form = new QFormLayout(dialog);
    form->addRow(QStringLiteral("证券"), label(traded.name + QStringLiteral("  ") + traded.symbol, nullptr));
    auto* side = new QComboBox;
    side->setObjectName(QStringLiteral("paperTradeSide"));
    // The order matters: the save handler takes index 1 as a sale.
    side->addItems({QStringLiteral("买入"), QStringLiteral("卖出")});
    addFormRow(form, QStringLiteral("方向"), side);
    auto* units = spin(1);
    units->setObjectName(QStringLiteral("paperTradeUnits"));
    addFormRow(form, QStringLiteral("股数 / 单位"), units);
    // A price that is not finite starts as 0, for the user to fill in.
    auto* unitPrice = spin(std::isfinite(converted) ? converted : 0);
    unitPrice->setObjectName(QStringLiteral("paperTradePrice"));
    addFormRow(form, QStringLiteral("成交价"), unitPrice);
    auto* fee = spin(0);
    fee->setObjectName(QStringLiteral("paperTradeFee"));
    addFormRow(form, QStringLiteral("交易费用"), fee);
    auto* currency = new QLineEdit(traded.currency);
    currency->setObjectName(QStringLiteral("paperTradeCurrency"));
    currency->setMaxLength(3);
    addFormRow(form, QStringLiteral("币种"), currency);
    auto* message = label(QStringLiteral("这笔成交记入本机模拟组合。"), "paperTradeMessage");
    message->setWordWrap(true);
    form->addRow(message);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("记录成交"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    // Typing starts in the units: the side comes set, and its box would take typed letters.
    fillInKeys(dialog, units, buttons->button(QDialogButtonBox::Ok));
    dialog->setStatusLine(message);

    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=] {
        // Saved at once, under the journal lock: a refusal or a failed write keeps the form.
        const QString refused = paper::appendTrade(traded, side->currentIndex() == 1, units->value(), unitPrice->value(),
                                                   fee->value(), currency->text());
        if (!refused.isEmpty())
            dialog->release(refused);
        else
            dialog->accept();
    });
    QPointer<Portfolio> page(this);
    // Only a saved trade gets here; Cancel emits rejected, and the page keeps its tables.
    connect(dialog, &QDialog::accepted, this, [page] {
        if (page)
            page->reload();
    });
    dialog->open();
}
