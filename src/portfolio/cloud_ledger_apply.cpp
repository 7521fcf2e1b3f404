/*
 * Applies one command to a JSON portfolio document and gives back either a changed copy or a
 * refusal text. Control enters at CloudLedger::apply, where create, delete and settings finish
 * early, while cash, fx, trade and observe go on to an account that is opened on first use. For
 * those, cash balances are replayed from the journal, and a helper checks the command against them
 * and appends to the working copies in a Posting. The copies reach the result only when the helper
 * reports no error, so a refusal halfway through leaves nothing behind.
 */
#include "portfolio/cloud_ledger.h"

#include "market/json_member.h"
#include "portfolio/cloud_ledger_rules.h"

#include "market/whole_text.h"

#include <QDateTime>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Zero fails and 1e12 itself passes. Because ledger::number reads a missing or non-numeric member
// as 0, this check also refuses absent amounts.
bool positiveAmount(double value)
{
    return std::isfinite(value) && value > 0 && value <= ledger::ceiling;
}

// Unlike positiveAmount this lets zero through, so a trade without a fee member passes with a fee
// of 0.
bool inRange(double value)
{
    return std::isfinite(value) && value >= 0 && value <= ledger::ceiling;
}

// null or a number from 0 to the ceiling; a missing key fails.
bool nullOrAmount(const QJsonObject& holding, const char* key, double most)
{
    const QJsonValue value = holding.value(QLatin1String(key));
    if (value.isNull())
        return true;
    return value.isDouble() && inRange(value.toDouble()) && value.toDouble() <= most;
}

// A refusal carries an empty document, so callers must keep the one they passed in rather than
// store this one.
CloudLedger::Result refuse(const QString& error)
{
    return {QJsonObject(), error, false};
}

QString shortOf(const QString& currency)
{
    return currency + QStringLiteral(" 可用现金不足。");
}

// One account command's working copies and the journal position it appends at.
struct Posting {
    QJsonObject account;
    // The seq the next entry takes. It runs across cash entries, trades and conversions together,
    // and a trade that brings its own conversion uses up two.
    qint64 nextSeq = 1;
    QString at;

    // Appends the entry with its seq and time; the refusal text when the array is full.
    std::optional<QString> post(const char* key, QJsonObject entry, const QString& full)
    {
        // The array read here is a copy, so the appended version has to be inserted back under its
        // key below.
        QJsonArray array = account.value(QLatin1String(key)).toArray();
        // Three arrays of 2000 give the 6000 total, and seq 6000 is the last one handed out. The
        // test comes before nextSeq++, so a refusal uses up no number.
        if (array.size() >= 2000 || nextSeq > 6000)
            return full;
        entry.insert(QStringLiteral("seq"), nextSeq++);
        entry.insert(QStringLiteral("at"), at);
        array.append(entry);
        account.insert(QLatin1String(key), array);
        return std::nullopt;
    }
};

// Checks everything before the first insert, so a refused command leaves the portfolio as it was.
std::optional<QString> applySettings(QJsonObject& portfolio, const QJsonObject& command, const QString& currency)
{
    // Matches angle brackets and the control characters 0x00-0x1f and 0x7f-0x9f, any one of which
    // rules the name out.
    static const QRegularExpression unsafe(QStringLiteral("[<>\\x{0}-\\x{1f}\\x{7f}-\\x{9f}]"));
    const QString mode = stringMember(command, "mode");
    const QString name = stringMember(command, "name");
    const QJsonValue list = command.value(QLatin1String("holdings"));
    // Surrounding blanks are refused here, whereas the create command trims them off.
    if (name.isEmpty() || name != name.trimmed() || name.size() > 60 || unsafe.match(name).hasMatch() || !ledger::iso(currency)
        || (mode != QLatin1String("quantity") && mode != QLatin1String("weight")) || !list.isArray())
        return QStringLiteral("请输入有效的名称、币种和组合模式。");
    const QJsonArray holdings = list.toArray();
    if (holdings.size() > 500)
        return QStringLiteral("持仓不能超过 500 个标的。");
    // Once an account exists, its holdings are the outcome of opening positions plus trades.
    // Editing them here would make them disagree with the journal, so the command must repeat them
    // unchanged and may alter just the name and base currency.
    if (portfolio.contains(QLatin1String("account"))
        && (mode != QLatin1String("quantity") || holdings != portfolio.value(QLatin1String("holdings")).toArray()))
        return QStringLiteral("请通过模拟交易修改证券账户的持仓。");
    QStringList seen;
    for (const QJsonValue& value : holdings) {
        const QJsonObject holding = value.toObject();
        const QJsonObject instrument = holding.value(QLatin1String("instrument")).toObject();
        const QString id = stringMember(instrument, "id");
        // The id must equal the key recomputed from the listing's own fields, so an instrument
        // can't be stored under another one's id. Trades look holdings up by this id, which is why
        // duplicates are refused too.
        if (id.isEmpty() || id != ledger::listingKey(instrument) || stringMember(instrument, "symbol").isEmpty() || seen.contains(id))
            return QStringLiteral("证券标识重复或无效。");
        seen.append(id);
        // Null stands for "not given" and passes, but the key must be present: a weight of null or
        // 100 is accepted, 101 or a missing weight is not.
        if (!nullOrAmount(holding, "quantity", ledger::ceiling) || !nullOrAmount(holding, "cost", ledger::ceiling)
            || !nullOrAmount(holding, "weight", 100))
            return QStringLiteral("持仓数量、成本或权重无效。");
    }
    portfolio.insert(QStringLiteral("name"), name);
    portfolio.insert(QStringLiteral("baseCurrency"), currency);
    portfolio.insert(QStringLiteral("mode"), mode);
    portfolio.insert(QStringLiteral("holdings"), holdings);
    return std::nullopt;
}

// Checks a deposit or withdrawal against the replayed balances and appends it to the journal. The
// balance itself isn't stored; the next replay derives it from the entry.
std::optional<QString> applyCash(Posting& posting, const QMap<QString, double>& cash, const QJsonObject& command,
                                 const QString& currency, double amount)
{
    const QString kind = stringMember(command, "kind");
    const bool withdraw = kind == QLatin1String("withdraw");
    const QString invalid = QStringLiteral("请核对资金类型、金额和币种。");
    if (!ledger::iso(currency) || !positiveAmount(amount))
        return invalid;
    // A currency the account has not used yet counts as a balance of zero.
    const double balance = cash.value(currency, 0.0);
    if (!withdraw) {
        if (kind != QLatin1String("deposit"))
            return invalid;
        // Only a deposit can push the balance over the ceiling, so a withdrawal is tested for
        // cover instead.
        if (!inRange(balance + amount))
            return QStringLiteral("账户余额超出范围。");
    } else if (!ledger::covered(amount, balance)) {
        return shortOf(currency);
    }
    // balances() tells entries apart by their keys: "kind" marks a cash entry, "rate" a
    // conversion, and anything else is taken as a trade. Adding either key to another sort of
    // entry would make it replay wrongly.
    return posting.post("cashEntries",
                        {{QStringLiteral("id"), command.value(QLatin1String("id"))},
                         {QStringLiteral("kind"), command.value(QLatin1String("kind"))},
                         {QStringLiteral("currency"), currency},
                         {QStringLiteral("amount"), amount}},
                        QStringLiteral("现金记录已满。"));
}

// The amount is in the source currency and the rate multiplies it into the target: 100 at a rate
// of 7.2 takes 100 out and brings 720 in.
std::optional<QString> applyFx(Posting& posting, const QMap<QString, double>& cash, const QJsonObject& command,
                               double amount, double rate)
{
    const QString from = stringMember(command, "fromCurrency");
    const QString to = stringMember(command, "toCurrency");
    const QString invalid = QStringLiteral("请核对换汇方向、金额和汇率。");
    // The product is checked as well, since two factors within range can still multiply past the
    // ceiling or underflow to zero.
    if (!ledger::iso(from) || !ledger::iso(to) || from == to || !positiveAmount(amount) || !positiveAmount(rate)
        || !positiveAmount(amount * rate))
        return invalid;
    if (!inRange(cash.value(to, 0.0) + amount * rate))
        return invalid;
    if (!ledger::covered(amount, cash.value(from, 0.0)))
        return shortOf(from);
    return posting.post("conversions",
                        {{QStringLiteral("id"), command.value(QLatin1String("id"))},
                         {QStringLiteral("fromCurrency"), from},
                         {QStringLiteral("toCurrency"), to},
                         {QStringLiteral("amount"), amount},
                         {QStringLiteral("rate"), rate}},
                        QStringLiteral("换汇记录已满。"));
}

// Expects apply() to have put a row for the instrument into holdings already, so the lookup below
// finds an index. It changes holdings and posting in place and relies on the caller to drop both
// when an error comes back.
std::optional<QString> applyTrade(Posting& posting, QJsonArray& holdings, const QMap<QString, double>& cash,
                                  const QJsonObject& command)
{
    const QJsonObject instrument = command.value(QLatin1String("instrument")).toObject();
    const QString currency = stringMember(instrument, "currency");
    const QString side = stringMember(command, "side");
    const double quantity = ledger::number(command, "quantity");
    const double price = ledger::number(command, "price");
    const double fee = ledger::number(command, "fee");
    // The sum of notional and fee must stay within the ceiling for sales too, although a sale
    // later subtracts the fee.
    if (!positiveAmount(quantity) || !positiveAmount(price) || !inRange(fee)
        || (side != QLatin1String("buy") && side != QLatin1String("sell")) || !inRange(price * quantity + fee))
        return QStringLiteral("成交价、数量或费用无效。");

    const double notional = price * quantity;
    const int index = ledger::findHolding(holdings, stringMember(instrument, "id"));
    QJsonObject holding = holdings.at(index).toObject();
    const QJsonValue heldValue = holding.value(QLatin1String("quantity"));
    const QJsonValue costValue = holding.value(QLatin1String("cost"));
    const double held = heldValue.isDouble() ? heldValue.toDouble() : 0.0;
    const double heldCost = costValue.isDouble() ? costValue.toDouble() : 0.0;
    const double balance = cash.value(currency, 0.0);

    if (side == QLatin1String("sell")) {
        // Quantities are compared exactly, without the rounding allowance that cash gets.
        if (held < quantity)
            return QStringLiteral("可卖数量不足。");
        // A fee larger than the proceeds eats into cash: balance 5, notional 10 and fee 20 would
        // end at -5, which is refused.
        if (!inRange(balance + notional - fee))
            return QStringLiteral("现金或费用超出范围。");
        // A partial sale leaves the average cost alone. Selling out resets it to 0, and the row
        // stays in the list with quantity 0.
        holding.insert(QStringLiteral("quantity"), held - quantity);
        if (quantity == held)
            holding.insert(QStringLiteral("cost"), 0);
    } else {
        const double total = notional + fee;
        // When the trade currency falls short, the command may name a second currency to fund the
        // gap.
        if (!ledger::covered(total, balance)) {
            const QJsonObject funding = command.value(QLatin1String("funding")).toObject();
            const QString from = stringMember(funding, "fromCurrency");
            const double rate = ledger::number(funding, "rate");
            if (!ledger::iso(from) || from == currency || !positiveAmount(rate))
                return currency + QStringLiteral(" 可用现金不足。请先入金、换汇或选择跨币资金。");
            // Converts just the shortfall: a total of 1000 with 300 in hand at a rate of 7 takes
            // 100 of the funding currency.
            const double convert = (total - balance) / rate;
            if (!positiveAmount(convert) || !ledger::covered(convert, cash.value(from, 0.0)))
                return shortOf(from);
            // The conversion must be posted before the trade so that it gets the lower seq.
            // Replayed the other way round, 300 - 1000 would be held at zero and the 700 credited
            // afterwards would remain as cash that doesn't exist.
            if (auto full = posting.post("conversions",
                                         {{QStringLiteral("id"), stringMember(command, "id") + QStringLiteral("_fx")},
                                          {QStringLiteral("fromCurrency"), from},
                                          {QStringLiteral("toCurrency"), currency},
                                          {QStringLiteral("amount"), convert},
                                          {QStringLiteral("rate"), rate}},
                                         QStringLiteral("换汇记录已满。")))
                return full;
        }
        const double units = held + quantity;
        // The fee is part of the average cost: 10 held at 5, plus 10 bought at 7 with a fee of 2,
        // gives (70 + 50 + 2) / 20 = 6.1. balances() uses the same formula for realized gains, so
        // the two must change together.
        const double cost = (notional + held * heldCost + fee) / units;
        if (!inRange(units) || !inRange(cost))
            return QStringLiteral("持仓超过账户上限。");
        holding.insert(QStringLiteral("quantity"), units);
        holding.insert(QStringLiteral("cost"), cost);
    }
    holdings.replace(index, holding);
    return posting.post("trades",
                        {{QStringLiteral("id"), command.value(QLatin1String("id"))},
                         {QStringLiteral("instrumentId"), stringMember(instrument, "id")},
                         {QStringLiteral("side"), command.value(QLatin1String("side"))},
                         {QStringLiteral("quantity"), quantity},
                         {QStringLiteral("price"), price},
                         {QStringLiteral("fee"), fee},
                         {QStringLiteral("currency"), currency}},
                        QStringLiteral("成交记录已满。"));
}

// Records a net asset value outside the journal: it takes no seq and goes through neither post()
// nor its limits. A second observation for the same date and currency replaces the first.
std::optional<QString> applyObserve(Posting& posting, const QJsonObject& command, const QString& currency,
                                    double amount)
{
    const QString date = stringMember(command, "date");
    // An explicit null is kept as an unknown flow, but a missing key is refused. Negative flows
    // are allowed, down to minus the ceiling.
    const QJsonValue flow = command.value(QLatin1String("externalFlow"));
    const bool flowValid =
        flow.isNull() || (flow.isDouble() && std::isfinite(flow.toDouble()) && std::abs(flow.toDouble()) <= ledger::ceiling);
    // Formatting the parsed date back must reproduce the input, so one spelling per day is stored.
    // Both the replacement test and the sort below compare dates as text and depend on that.
    const QDate day = QDate::fromString(date, Qt::ISODate);
    if (!ledger::iso(currency) || !inRange(amount) || !day.isValid() || day.toString(Qt::ISODate) != date || !flowValid)
        return QStringLiteral("净值日期、金额或外部现金流无效。");
    QJsonArray list;
    const QJsonArray existing = posting.account.value(QLatin1String("observations")).toArray();
    for (const QJsonValue& value : existing) {
        const QJsonObject observation = value.toObject();
        if (!(stringMember(observation, "date") == date && stringMember(observation, "baseCurrency") == currency))
            list.append(value);
    }
    // journalSeq is the last seq in use at this moment, or 0 for an empty journal, and so ties the
    // value to the entries that came before it.
    list.append(QJsonObject{{QStringLiteral("date"), date},
                            {QStringLiteral("baseCurrency"), currency},
                            {QStringLiteral("netAssetValue"), amount},
                            {QStringLiteral("externalFlow"), flow},
                            {QStringLiteral("journalSeq"), posting.nextSeq - 1}});
    // Counted after the old observation was dropped, so a full list of 1500 still accepts a
    // correction to an existing date.
    if (list.size() > 1500)
        return QStringLiteral("净值记录已满。");
    // Dates in year-month-day form sort chronologically as text. The stable sort keeps
    // observations of one day in different currencies in their existing order.
    QList<QJsonValue> sorted(list.begin(), list.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
        return a.toObject().value(QLatin1String("date")).toString() < b.toObject().value(QLatin1String("date")).toString();
    });
    QJsonArray ordered;
    for (const QJsonValue& value : sorted)
        ordered.append(value);
    posting.account.insert(QStringLiteral("observations"), ordered);
    return std::nullopt;
}

// Accepts only UTC text with milliseconds, such as 2024-03-01T09:30:00.000Z; the same instant
// written with an offset fails the round trip. With one fixed shape, apply() can compare times as
// plain strings.
bool validTime(const QString& at)
{
    const QDateTime time = QDateTime::fromString(at, Qt::ISODateWithMs);
    return time.isValid() && time.toUTC().toString(Qt::ISODateWithMs) == at;
}

}  // namespace

// Works on copies throughout, so the caller's document is not modified. The last field of the
// result is true only when a changed document is returned.
CloudLedger::Result CloudLedger::apply(const QJsonObject& document, const QJsonObject& command)
{
    const QJsonValue version = document.value(QLatin1String("version"));
    // A fractional version such as 1.5 turns into 0 here and is refused below.
    const qint64 versionNumber = version.isDouble() ? version.toInteger() : 0;
    if ((versionNumber != 1 && versionNumber != 2) || !document.value(QLatin1String("portfolios")).isArray()
        || !document.value(QLatin1String("watchlist")).isArray() || !document.value(QLatin1String("folders")).isArray())
        return refuse(QStringLiteral("账户版本或数据结构不兼容。"));
    // A command that is already recorded isn't an error: the document comes back as it was, with
    // no error text and false as the last field. This has to come before the duplicate id check,
    // which would refuse such a repeat.
    if (recorded(document, command))
        return {document, QString(), false};

    QJsonObject state = document;
    QJsonArray portfolios = state.value(QLatin1String("portfolios")).toArray();
    const QString type = stringMember(command, "type");
    const QString portfolioId = stringMember(command, "portfolioId");
    const QString id = stringMember(command, "id");
    static const QRegularExpression validId = wholePattern("[a-zA-Z0-9_-]{1,80}");
    if (!matchesWhole(validId, portfolioId) || !matchesWhole(validId, id))
        return refuse(QStringLiteral("交易编号无效。"));
    const QString currency = stringMember(command, "currency");
    // This is -1 when the portfolio is unknown, which create requires and the other commands
    // refuse.
    const int position = ledger::findId(portfolios, portfolioId);

    // Captures state by reference, so changes made to it before the call, such as the version bump
    // at the end, are part of the result.
    const auto accept = [&](const QJsonArray& list) {
        state.insert(QStringLiteral("portfolios"), list);
        return Result{state, QString(), true};
    };

    if (type == QLatin1String("create")) {
        const QString name = stringMember(command, "name").trimmed();
        // The size is tested before appending, so 49 portfolios can still grow to 50 and no
        // further.
        if (name.isEmpty() || name.size() > 60 || !ledger::iso(currency) || position >= 0 || portfolios.size() > 49)
            return refuse(QStringLiteral("组合名称、币种或数量不符合要求。"));
        portfolios.append(QJsonObject{{QStringLiteral("id"), portfolioId},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("mode"), QStringLiteral("quantity")},
                                      {QStringLiteral("baseCurrency"), currency},
                                      {QStringLiteral("holdings"), QJsonArray()}});
        return accept(portfolios);
    }

    if (position < 0)
        return refuse(QStringLiteral("账户组合已移除，请刷新。"));
    QJsonObject portfolio = portfolios.at(position).toObject();
    QJsonObject account = portfolio.value(QLatin1String("account")).toObject();
    QJsonArray holdings = portfolio.value(QLatin1String("holdings")).toArray();

    if (type == QLatin1String("delete")) {
        portfolios.removeAt(position);
        return accept(portfolios);
    }
    if (type == QLatin1String("settings")) {
        if (auto error = applySettings(portfolio, command, currency))
            return refuse(*error);
        portfolios.replace(position, portfolio);
        return accept(portfolios);
    }

    if (type == QLatin1String("trade")) {
        const QJsonObject instrument = command.value(QLatin1String("instrument")).toObject();
        if (!ledger::validListing(instrument))
            return refuse(QStringLiteral("无法核实此股票或 ETF 的交易身份和币种。"));
        // A new instrument first gets an empty row, which gives applyTrade an index to work on. A
        // sale of it then fails there for lack of quantity, and the row vanishes with the local
        // copy.
        const int held = ledger::findHolding(holdings, stringMember(instrument, "id"));
        if (held < 0) {
            if (holdings.size() >= 500)
                return refuse(QStringLiteral("组合持仓已达 500 项。"));
            holdings.append(QJsonObject{{QStringLiteral("instrument"), instrument},
                                        {QStringLiteral("quantity"), 0},
                                        {QStringLiteral("cost"), 0},
                                        {QStringLiteral("weight"), QJsonValue::Null}});
        } else if (holdings.at(held).toObject().value(QLatin1String("instrument")).toObject().value(
                       QLatin1String("currency"))
                   != instrument.value(QLatin1String("currency"))) {
            // The average cost is a single number per holding, so trades in another currency can't
            // be mixed into it.
            return refuse(QStringLiteral("证券币种与账本不匹配。"));
        }
    }

    // The first journal command opens the account by freezing the current holdings as its starting
    // point; later replays begin from them.
    if (account.isEmpty()) {
        // An empty weight portfolio can switch to quantity mode on its first cash entry, as there
        // are no weights to lose.
        if (stringMember(portfolio, "mode") == QLatin1String("weight") && holdings.isEmpty() && type == QLatin1String("cash"))
            portfolio.insert(QStringLiteral("mode"), QStringLiteral("quantity"));
        if (stringMember(portfolio, "mode") != QLatin1String("quantity"))
            return refuse(QStringLiteral("请先打开数量模式的组合。"));
        for (qsizetype i = 0; i < holdings.size(); ++i) {
            QJsonObject holding = holdings.at(i).toObject();
            const QJsonValue quantity = holding.value(QLatin1String("quantity"));
            const bool noCost = holding.value(QLatin1String("cost")).isNull();
            // Unknown quantities become 0, but a positive quantity needs a cost, since later gains
            // are measured against it. So 10 shares with a null cost are refused, while a null
            // quantity with a null cost becomes 0 and 0.
            if (quantity.isNull()) {
                holding.insert(QStringLiteral("quantity"), 0);
            } else if (quantity.toDouble() > 0 && noCost) {
                return refuse(QStringLiteral("请先为已有持仓补全成本。"));
            }
            if (holding.value(QLatin1String("quantity")).toDouble() == 0 && noCost)
                holding.insert(QStringLiteral("cost"), 0);
            holdings.replace(i, holding);
        }
        account = QJsonObject{{QStringLiteral("version"), 1},
                              {QStringLiteral("openingHoldings"), holdings},
                              {QStringLiteral("cashEntries"), QJsonArray()},
                              {QStringLiteral("trades"), QJsonArray()},
                              {QStringLiteral("conversions"), QJsonArray()},
                              {QStringLiteral("observations"), QJsonArray()}};
    }

    // balances() reads the account out of the portfolio, so a newly opened one must be inserted
    // before the call.
    portfolio.insert(QStringLiteral("holdings"), holdings);
    portfolio.insert(QStringLiteral("account"), account);
    const Snapshot snapshot = balances(portfolio);
    const QList<QJsonObject> entries = ledger::journal(account);
    // Counting entries gives the next seq only while seqs run from 1 without gaps, so deleting
    // journal entries would break the numbering.
    Posting posting{account, entries.size() + 1, stringMember(command, "at")};

    // An entry may share its time with the latest one but not precede it, which keeps time order
    // and seq order in agreement.
    if (!validTime(posting.at)
        || (!entries.isEmpty() && posting.at < entries.constLast().value(QLatin1String("at")).toString()))
        return refuse(QStringLiteral("交易时间早于最新成交或格式无效，请核实系统时间。"));
    // A trade may write a second entry under this id, so it must be free too, whether or not the
    // command turns out to need a conversion.
    const QString fundingId = id + QStringLiteral("_fx");
    for (const QJsonObject& entry : entries) {
        const QString used = stringMember(entry, "id");
        if (used == id || used == fundingId)
            return refuse(QStringLiteral("交易编号已存在。"));
    }

    const double amount = ledger::number(command, "amount");
    const double rate = ledger::number(command, "rate");
    std::optional<QString> error;
    if (type == QLatin1String("cash"))
        error = applyCash(posting, snapshot.cash, command, currency, amount);
    else if (type == QLatin1String("fx"))
        error = applyFx(posting, snapshot.cash, command, amount, rate);
    else if (type == QLatin1String("trade"))
        error = applyTrade(posting, holdings, snapshot.cash, command);
    else if (type == QLatin1String("observe"))
        error = applyObserve(posting, command, currency, amount);
    else
        error = QStringLiteral("不支持的账本操作。");
    if (error)
        return refuse(*error);

    // From here on nothing can be refused. applyTrade has changed holdings in place, and the other
    // helpers left them alone.
    portfolio.insert(QStringLiteral("holdings"), holdings);
    portfolio.insert(QStringLiteral("account"), posting.account);
    portfolios.replace(position, portfolio);
    // Only commands that reach the account raise the version; create, delete and settings keep the
    // one they found.
    state.insert(QStringLiteral("version"), 2);
    return accept(portfolios);
}
