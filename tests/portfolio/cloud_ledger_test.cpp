/*
 * Checks the ledger rules on plain JSON documents, without a page or a service. balances() replays
 * a portfolio's journal into cash, fees and realised gain; apply() turns a state and a command
 * into a new document or an error text; recorded() tells whether a state already contains a
 * command. States are mostly built by run(), which feeds commands through the ledger in turn, so
 * their times may not go backwards. The three classes follow that split, and the last one covers
 * what makes a repeated write harmless: apply() answers a recorded command with the unchanged
 * document.
 */
#include "support/test_registry.h"

#include "ledger_commands.h"

#include <QTest>

#include <cmath>
#include <limits>

// Balances replayed from the journal: money must come out exact where the user expects it.
class LedgerBalancesTest : public QObject {
    Q_OBJECT

private slots:
    // In plain doubles 0.1 + 0.2 - 0.3 leaves about 5.6e-17. QCOMPARE's tolerance is relative and
    // shrinks to nothing against 0, so the replay has to reach exactly 0.
    void cashIsExactAfterTakingOutWhatWasPutIn()
    {
        using namespace ledgertest;
        const QJsonObject state = run(withPortfolio(), {cash("a", "deposit", 0.1), cash("b", "deposit", 0.2),
                                                        cash("c", "withdraw", 0.3)});
        QVERIFY(!state.isEmpty());
        const CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio(state));
        // The default of -1 tells a balance of 0 from a currency that is missing.
        QCOMPARE(snapshot.cash.value("USD", -1), 0.0);
    }

    void buyAndSellGiveCashFeesAndRealisedGain()
    {
        using namespace ledgertest;
        // The trade's numbers are quantity, price, fee and time. Buying 10 at 5 with a fee of 2
        // leaves 60 - 50 - 2 = 8.
        QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 60), trade("b", "buy", 10, 5, 2, 1)});
        CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio(state));
        QCOMPARE(snapshot.cash.value("USD"), 8.0);
        QCOMPARE(snapshot.fees.value("USD"), 2.0);
        // A purchase realises nothing, so the currency has no entry at all, not an entry of 0.
        QVERIFY(!snapshot.realized.contains("USD"));

        state = run(state, {trade("s", "sell", 4, 6, 1, 2)});
        snapshot = CloudLedger::balances(portfolio(state));
        // 8 + 4 * 6 - 1 = 31.
        QCOMPARE(snapshot.cash.value("USD"), 31.0);
        QCOMPARE(snapshot.fees.value("USD"), 3.0);
        // The purchase fee is part of the cost: (50 + 2) / 10 = 5.2 a unit. Selling 4 at 6 with a
        // fee of 1 gives 4 * (6 - 5.2) - 1 = 2.2, compared with a tolerance because 5.2 has no
        // exact double.
        QVERIFY(std::abs(snapshot.realized.value("USD") - 2.2) < 1e-12);
    }

    // Documents written elsewhere: replay by seq, classify by keys, never negative cash.
    void replayFollowsSeqAndKeys()
    {
        using namespace ledgertest;
        // The three lists share one numbering. Replay takes the HKD deposit (1), the conversion
        // (3), the sale (4), the purchase (5), the EUR withdrawal (6), the JPY deposit (7) and the
        // CHF trade (8); the missing 2 does no harm.
        const QJsonObject portfolio{{"account", json(R"({
            "openingHoldings": [{"instrument": {"id": "X"}, "quantity": 10, "cost": 4}],
            "cashEntries": [{"seq": 1, "kind": "deposit", "currency": "HKD", "amount": 1000},
                            {"seq": 6, "kind": "withdraw", "currency": "EUR", "amount": 5},
                            {"seq": 7, "kind": "deposit", "rate": 2, "currency": "JPY", "amount": 3}],
            "trades": [{"seq": 4, "instrumentId": "X", "side": "sell", "quantity": 10, "price": 5, "fee": 0, "currency": "USD"},
                       {"seq": 5, "instrumentId": "X", "side": "buy", "quantity": 1, "price": 7, "fee": 0, "currency": "USD"},
                       {"seq": 8, "instrumentId": "Y", "quantity": 1, "price": 1, "fee": 0, "currency": "CHF"}],
            "conversions": [{"seq": 3, "fromCurrency": "HKD", "toCurrency": "USD", "amount": 1000, "rate": 0.128}]
        })")}};
        const CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio);
        // The conversion spends the whole 1000 deposited before it. The default of -1 shows that
        // the currency is present at 0.
        QCOMPARE(snapshot.cash.value("HKD", -1), 0.0);
        // 128 from the conversion (seq 3, before the trades), 50 from the sale, 7 spent.
        QCOMPARE(snapshot.cash.value("USD"), 171.0);
        // The cost of 4 comes from the opening holdings: 10 * (5 - 4) = 10.
        QCOMPARE(snapshot.realized.value("USD"), 10.0);
        QCOMPARE(snapshot.cash.value("EUR", -1), 0.0);       // withdrawal beyond balance
        QCOMPARE(snapshot.cash.value("JPY"), 3.0);           // "kind" wins over "rate"
        QVERIFY(snapshot.realized.contains("CHF"));           // no side: a sale
        // A portfolio without an account gives an empty snapshot and no error.
        QVERIFY(CloudLedger::balances(QJsonObject{}).cash.isEmpty());
    }
};

// Applying commands: refusals, caps, account opening, funding.
class LedgerApplyTest : public QObject {
    Q_OBJECT

private slots:
    void refusedCommandLeavesEverythingAlone_data()
    {
        using namespace ledgertest;
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QJsonObject>("command");
        QTest::addColumn<QString>("error");
        // 100 USD and no holdings. Each row that uses it is refused for the one reason its name
        // gives, so the exact text shows which check answered.
        const QJsonObject funded = run(withPortfolio(), {cash("d", "deposit", 100)});
        QJsonObject noFolders = emptyState();
        noFolders.remove("folders");
        QJsonObject amountText = cash("t", "deposit", 1);
        amountText["amount"] = "10";
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        // The lower-case symbol makes the listing invalid while quantity, price and fee are fine.
        QJsonObject badTrade = trade("x", "buy", 1, 1, 0);
        badTrade["instrument"] = listing("aapl");

        // Versions 1 and 2 both occur in this file's valid documents; 3 is refused before the
        // command itself matters.
        QTest::newRow("version 3") << emptyState(3) << create("p9") << "账户版本或数据结构不兼容。";
        QTest::newRow("no folders") << noFolders << create("p9") << "账户版本或数据结构不兼容。";
        QTest::newRow("bad id") << funded << cash("a b", "deposit", 1) << "交易编号无效。";
        // In a regular expression, $ also matches before a final line feed. The id pattern
        // therefore has to be tied to the very end of the text, for command ids here and for
        // portfolio ids in the next row.
        QTest::newRow("id line feed") << funded << cash("a\n", "deposit", 1) << "交易编号无效。";
        QTest::newRow("portfolio line feed") << funded << cash("a", "deposit", 1, "USD", 1, "p1\n") << "交易编号无效。";
        QTest::newRow("long name") << funded << create("p2", QString(61, 'n')) << "组合名称、币种或数量不符合要求。";
        QTest::newRow("taken id") << funded << create("p1", "Other") << "组合名称、币种或数量不符合要求。";
        QTest::newRow("gone") << funded << cash("a", "deposit", 1, "USD", 1, "p2") << "账户组合已移除，请刷新。";
        // A number sent as text is refused, not converted.
        QTest::newRow("amount as text") << funded << amountText << "请核对资金类型、金额和币种。";
        // NaN fails every ordered comparison, so a test for "too small" or "too large" alone would
        // let it through.
        QTest::newRow("amount NaN") << funded << cash("a", "deposit", nan) << "请核对资金类型、金额和币种。";
        QTest::newRow("amount infinite") << funded << cash("a", "deposit", inf) << "请核对资金类型、金额和币种。";
        // One above the ceiling. The "balance overflow" row shows that 1e12 itself is a valid
        // amount.
        QTest::newRow("over ceiling") << funded << cash("a", "deposit", 1e12 + 1) << "请核对资金类型、金额和币种。";
        QTest::newRow("odd kind") << funded << cash("a", "gift", 1) << "请核对资金类型、金额和币种。";
        QTest::newRow("observe without date") << funded << observe("o", "", 1, 0) << "净值日期、金额或外部现金流无效。";
        QTest::newRow("withdraw too much") << funded << cash("a", "withdraw", 100.01, "USD", 1) << "USD 可用现金不足。";
        // The amount passes, but with 100 already held the balance would be 1000000000100, beyond
        // the range the account allows.
        QTest::newRow("balance overflow") << funded << cash("a", "deposit", 1e12, "USD", 1) << "账户余额超出范围。";
        QTest::newRow("fx same currency") << funded << fx("f", "USD", "USD", 1, 1, 1) << "请核对换汇方向、金额和汇率。";
        QTest::newRow("fx infinite rate") << funded << fx("f", "USD", "HKD", 1, inf, 1) << "请核对换汇方向、金额和汇率。";
        // The account has no HKD at all, and a missing currency counts as nothing available.
        QTest::newRow("fx short") << funded << fx("f", "HKD", "USD", 1, 1, 1) << "HKD 可用现金不足。";
        QTest::newRow("bad listing") << funded << badTrade << "无法核实此股票或 ETF 的交易身份和币种。";
        QTest::newRow("price NaN") << funded << trade("x", "buy", 1, nan, 0, 1) << "成交价、数量或费用无效。";
        QTest::newRow("sell nothing") << funded << trade("x", "sell", 1, 1, 0, 1) << "可卖数量不足。";
        // 30 * 5 = 150 against 100 held. A purchase gets a longer text than a withdrawal, since it
        // could also be funded from another currency.
        QTest::newRow("unfunded buy") << funded << trade("x", "buy", 30, 5, 0, 1)
                                      << "USD 可用现金不足。请先入金、换汇或选择跨币资金。";
    }
    void refusedCommandLeavesEverythingAlone()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, command);
        QFETCH(QString, error);
        // Copies taken before the call, so that the comparison below shows whether apply() changed
        // its arguments.
        const QJsonObject stateBefore = state;
        const QJsonObject commandBefore = command;
        const CloudLedger::Result result = CloudLedger::apply(state, command);
        QCOMPARE(result.error, error);
        // A refusal carries no document, so a caller has to look at the error before saving
        // anything.
        QVERIFY(result.document.isEmpty());
        QVERIFY(!result.changed);
        QCOMPARE(state, stateBefore);
        QCOMPARE(command, commandBefore);
    }

    void timeRule_data()
    {
        using namespace ledgertest;
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("accepted");
        // An equal time is allowed: the rule is "not earlier than the latest entry", not "strictly
        // later".
        QTest::newRow("same as last") << at(5) << true;
        QTest::newRow("later") << at(5, 1) << true;
        QTest::newRow("one ms earlier") << at(4, 999) << false;
        // This row and the next name the same instant, 08:30:05 UTC. They are refused for their
        // form: the ledger takes UTC with milliseconds only.
        QTest::newRow("no milliseconds") << "2024-05-01T08:30:05Z" << false;
        QTest::newRow("offset form") << "2024-05-01T16:30:05.000+08:00" << false;
        QTest::newRow("garbage") << "yesterday" << false;
    }
    void timeRule()
    {
        using namespace ledgertest;
        QFETCH(QString, time);
        QFETCH(bool, accepted);
        // Puts the latest entry at second 5, the mark against which the rows are measured.
        const QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 10, "USD", 5)});
        QJsonObject command = cash("e", "deposit", 1);
        command["at"] = time;
        const CloudLedger::Result result = CloudLedger::apply(state, command);
        QCOMPARE(result.error.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(result.error, QStringLiteral("交易时间早于最新成交或格式无效，请核实系统时间。"));
    }

    void createTrimsAndCapsPortfolios()
    {
        using namespace ledgertest;
        QJsonObject state = run(emptyState(), {create("p1", "  Growth  ")});
        QCOMPARE(portfolio(state).value("name").toString(), QStringLiteral("Growth"));
        // The command names no mode; a new portfolio starts in quantity mode.
        QCOMPARE(portfolio(state).value("mode").toString(), QStringLiteral("quantity"));
        QCOMPARE(state.value("version").toInt(), 1);  // portfolio commands keep the version
        // p1 exists already, so p2 to p50 bring the count to 50. All of them are accepted, and the
        // next create is refused with the general text for a bad create.
        for (int i = 2; i <= 50; ++i)
            state = run(state, {create(QStringLiteral("p%1").arg(i))});
        QCOMPARE(state.value("portfolios").toArray().size(), 50);
        QCOMPARE(CloudLedger::apply(state, create("p51")).error, QStringLiteral("组合名称、币种或数量不符合要求。"));
    }

    void settingsRules_data()
    {
        using namespace ledgertest;
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("error");
        const QString ok;
        const QString bad = QStringLiteral("请输入有效的名称、币种和组合模式。");
        const QString number = QStringLiteral("持仓数量、成本或权重无效。");
        // Builds a single holding. Undefined leaves the key out while Null stores it as null, and
        // the ledger treats the two differently: a null cost passes, a missing one does not.
        const auto holding = [](const QJsonValue& quantity, const QJsonValue& cost, const QJsonValue& weight) {
            QJsonObject h{{"instrument", listing()}, {"quantity", quantity}, {"cost", cost}, {"weight", weight}};
            for (const char* key : {"quantity", "cost", "weight"})
                if (h.value(key).isUndefined())
                    h.remove(key);
            return QJsonArray{h};
        };
        QTest::newRow("plain") << QJsonObject{{"holdings", holding(10, 4, QJsonValue::Null)}} << ok;
        // Settings do not trim the name as a create does; a blank at the end is refused.
        QTest::newRow("trailing blank") << QJsonObject{{"name", "Core "}} << bad;
        QTest::newRow("angle bracket") << QJsonObject{{"name", "<b>"}} << bad;
        // U+0085 is a control character above the ASCII range, so a check for codes below 0x20
        // would miss it.
        QTest::newRow("control char") << QJsonObject{{"name", QStringLiteral("a\u0085b")}} << bad;
        QTest::newRow("mode") << QJsonObject{{"mode", "both"}} << bad;
        QTest::newRow("holdings not array") << QJsonObject{{"holdings", "none"}} << bad;
        // 100 is still a valid weight; the next row shows that 100.5 is not.
        QTest::newRow("weight 100") << QJsonObject{{"holdings", holding(QJsonValue::Null, QJsonValue::Null, 100)}} << ok;
        QTest::newRow("weight 100.5") << QJsonObject{{"holdings", holding(QJsonValue::Null, QJsonValue::Null, 100.5)}} << number;
        QTest::newRow("missing cost") << QJsonObject{{"holdings", holding(1, QJsonValue::Undefined, QJsonValue::Null)}} << number;
        QTest::newRow("cost as text") << QJsonObject{{"holdings", holding(1, "4", QJsonValue::Null)}} << number;
        QJsonArray twice = holding(1, 1, 1);
        twice.append(twice.first());
        QTest::newRow("repeated listing") << QJsonObject{{"holdings", twice}} << "证券标识重复或无效。";
        QJsonObject reordered = listing();
        // The parts of an id stand in the order workspace, market, asset, symbol. Here the first
        // two are swapped, so the id no longer agrees with the listing's own fields.
        reordered["id"] = "us|stocks|stock|AAPL";
        QTest::newRow("wrong key") << QJsonObject{{"holdings", QJsonArray{QJsonObject{
                                          {"instrument", reordered}, {"quantity", 1}, {"cost", 1}, {"weight", 1}}}}}
                                   << "证券标识重复或无效。";
        // The objects are empty, so the size error shows that the count is checked before the
        // holdings are looked at one by one.
        QJsonArray many;
        for (int i = 0; i < 501; ++i)
            many.append(QJsonObject{});
        QTest::newRow("501 holdings") << QJsonObject{{"holdings", many}} << "持仓不能超过 500 个标的。";
    }
    void settingsRules()
    {
        using namespace ledgertest;
        QFETCH(QJsonObject, change);
        QFETCH(QString, error);
        QJsonObject command{{"id", "s1"}, {"type", "settings"}, {"portfolioId", "p1"}, {"name", "Core"},
                            {"currency", "USD"}, {"mode", "quantity"}, {"holdings", QJsonArray()}};
        // Lays the row's fields over a valid command, so a refusal can only come from them.
        for (auto it = change.begin(); it != change.end(); ++it)
            command[it.key()] = it.value();
        // The portfolio has no account yet; once it has one, changes to its holdings are refused
        // whatever their values.
        const CloudLedger::Result result = CloudLedger::apply(withPortfolio(), command);
        QCOMPARE(result.error, error);
        // The valid rows must also count as a change, because their holdings differ from the
        // stored ones.
        QCOMPARE(result.changed, error.isEmpty());
    }

    void accountFreezesHoldingsButNotName()
    {
        using namespace ledgertest;
        // The deposit opens the account. From then on the journal decides the holdings, and
        // settings may no longer set them.
        const QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 10)});
        QJsonObject command{{"id", "s1"}, {"type", "settings"}, {"portfolioId", "p1"}, {"name", "Renamed"},
                            {"currency", "EUR"}, {"mode", "quantity"}, {"holdings", QJsonArray()}};
        // Name and base currency stay editable, as neither affects the journal.
        const CloudLedger::Result renamed = CloudLedger::apply(state, command);
        QVERIFY(renamed.changed);
        QCOMPARE(portfolio(renamed.document).value("baseCurrency").toString(), QStringLiteral("EUR"));
        command["mode"] = "weight";
        QCOMPARE(CloudLedger::apply(state, command).error, QStringLiteral("请通过模拟交易修改证券账户的持仓。"));
        // Restored so that the next refusal is due to the holdings alone.
        command["mode"] = "quantity";
        command["holdings"] = QJsonArray{QJsonObject{{"instrument", listing()}, {"quantity", 1}, {"cost", 1}, {"weight", 1}}};
        QCOMPARE(CloudLedger::apply(state, command).error, QStringLiteral("请通过模拟交易修改证券账户的持仓。"));
    }

    void accountOpening()
    {
        using namespace ledgertest;
        QJsonObject weight = withPortfolio();
        QJsonArray list = weight["portfolios"].toArray();
        QJsonObject p = list.first().toObject();
        // Qt's JSON getters return copies, so the changed portfolio has to be put back into the
        // list and the list back into the state.
        p["mode"] = "weight";
        list[0] = p;
        weight["portfolios"] = list;
        // A trade or an observation does not open an account for a portfolio in weight mode, but
        // the deposit below does, and it switches the mode to quantity.
        QCOMPARE(CloudLedger::apply(weight, trade("t", "buy", 1, 1, 0)).error, QStringLiteral("请先打开数量模式的组合。"));
        QCOMPARE(CloudLedger::apply(weight, observe("o", "2024-05-01", 1, 0)).error, QStringLiteral("请先打开数量模式的组合。"));
        const QJsonObject opened = run(weight, {cash("d", "deposit", 5)});
        QCOMPARE(portfolio(opened).value("mode").toString(), QStringLiteral("quantity"));
        // Opening an account raises the document from version 1 to 2; creating a portfolio leaves
        // it at 1.
        QCOMPARE(opened.value("version").toInt(), 2);
        // Journal numbers start at 1.
        QCOMPARE(account(opened).value("cashEntries").toArray().first().toObject().value("seq").toInt(), 1);

        // A held quantity without cost must be completed first; a null quantity becomes 0 at cost 0.
        const auto withHolding = [](const QJsonValue& quantity) {
            // Settings accept a holding with a null cost; only opening the account asks for it,
            // because the replay needs a cost to work out gains.
            return run(withPortfolio(), {QJsonObject{{"id", "s"}, {"type", "settings"}, {"portfolioId", "p1"},
                                                     {"name", "Core"}, {"currency", "USD"}, {"mode", "quantity"},
                                                     {"holdings", QJsonArray{QJsonObject{{"instrument", listing()},
                                                         {"quantity", quantity}, {"cost", QJsonValue::Null},
                                                         {"weight", QJsonValue::Null}}}}}});
        };
        QCOMPARE(CloudLedger::apply(withHolding(10), cash("d", "deposit", 5)).error, QStringLiteral("请先为已有持仓补全成本。"));
        const QJsonObject completed = run(withHolding(QJsonValue::Null), {cash("d", "deposit", 5)});
        const QJsonObject opening = account(completed).value("openingHoldings").toArray().first().toObject();
        // The default of -1 would show through if the value had stayed null.
        QCOMPARE(opening.value("quantity").toDouble(-1), 0.0);
        QCOMPARE(opening.value("cost").toDouble(-1), 0.0);
    }

    void tradesMoveHoldings()
    {
        using namespace ledgertest;
        QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 1000), trade("a", "buy", 10, 4, 0, 1),
                                                  trade("b", "buy", 10, 5, 2, 2)});
        QJsonObject holding = portfolio(state).value("holdings").toArray().first().toObject();
        QCOMPARE(holding.value("quantity").toDouble(), 20.0);
        // The cost is averaged with the fee included: (10 * 4 + 10 * 5 + 2) / 20 = 4.6.
        QCOMPARE(holding.value("cost").toDouble(), 4.6);
        state = run(state, {trade("c", "sell", 5, 6, 0, 3)});
        // A sale lowers the quantity, 20 to 15, and leaves the average cost as it was.
        QCOMPARE(portfolio(state).value("holdings").toArray().first().toObject().value("cost").toDouble(), 4.6);
        state = run(state, {trade("e", "sell", 15, 6, 0, 4)});
        holding = portfolio(state).value("holdings").toArray().first().toObject();
        // Selling the last 15 keeps the holding in the list, at quantity 0 and cost 0. It still
        // fixes the currency of its instrument, as the refusal below shows.
        QCOMPARE(holding.value("quantity").toDouble(-1), 0.0);
        QCOMPARE(holding.value("cost").toDouble(-1), 0.0);
        // Another listing currency for the held instrument is refused.
        QCOMPARE(CloudLedger::apply(state, trade("f", "buy", 1, 1, 0, 5, listing("AAPL", "EUR"))).error,
                 QStringLiteral("证券币种与账本不匹配。"));
    }

    void fundedBuyPostsConversionFirst()
    {
        using namespace ledgertest;
        const QJsonObject state = run(withPortfolio(), {cash("h", "deposit", 1000, "HKD"), cash("u", "deposit", 400, "USD", 1)});
        QJsonObject buy = trade("t1", "buy", 100, 5, 0, 2);  // 500 wanted, 400 held: 100 short
        // The rate is USD per HKD. Only the missing part of the price is converted, not all of it.
        buy["funding"] = QJsonObject{{"fromCurrency", "HKD"}, {"rate", 0.128}};
        const CloudLedger::Result result = CloudLedger::apply(state, buy);
        QVERIFY2(result.changed, qPrintable(result.error));
        const QJsonObject conversion = account(result.document).value("conversions").toArray().first().toObject();
        QCOMPARE(conversion.value("id").toString(), QStringLiteral("t1_fx"));
        // 100 USD short at 0.128 is 100 / 0.128 = 781.25 HKD, which leaves 218.75 of the 1000.
        QCOMPARE(conversion.value("amount").toDouble(), 781.25);
        // The deposits hold 1 and 2. The conversion has to come before the trade, which gets 4,
        // because replay goes by number and the money must be there when the purchase is made.
        QCOMPARE(conversion.value("seq").toInt(), 3);
        // It carries the trade's own time, so the order of times in the journal still holds.
        QCOMPARE(conversion.value("at").toString(), at(2));
        const QJsonObject posted = account(result.document).value("trades").toArray().first().toObject();
        QCOMPARE(posted.value("seq").toInt(), 4);
        const CloudLedger::Snapshot snapshot = CloudLedger::balances(portfolio(result.document));
        QCOMPARE(snapshot.cash.value("USD", -1), 0.0);
        QCOMPARE(snapshot.cash.value("HKD"), 218.75);

        // Its id, and the conversion's id without the ending, are now taken.
        QCOMPARE(CloudLedger::apply(result.document, cash("t1", "deposit", 1, "USD", 3)).error, QStringLiteral("交易编号已存在。"));
        // Not enough of the funding currency either: nothing of the conversion survives.
        buy["funding"] = QJsonObject{{"fromCurrency", "HKD"}, {"rate", 0.01}};
        // At 0.01 the missing 100 USD would cost 10000 HKD, and only 1000 are held. The whole
        // command is refused, with the error naming the funding currency.
        QCOMPARE(CloudLedger::apply(state, buy).error, QStringLiteral("HKD 可用现金不足。"));
    }

    void withdrawalWithinRoundingPasses()
    {
        using namespace ledgertest;
        const QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 0.3)});
        // The amount exceeds the balance of 0.3 only in its last binary digit, so it counts as
        // equal. A whole cent more, as below, does not.
        QVERIFY(CloudLedger::apply(state, cash("w", "withdraw", 0.1 + 0.2)).changed);  // 0.30000000000000004
        QCOMPARE(CloudLedger::apply(state, cash("w", "withdraw", 0.31)).error, QStringLiteral("USD 可用现金不足。"));
    }

    void observationsReplaceAndSort()
    {
        using namespace ledgertest;
        // o1 has a null external flow, which is allowed. o3 has the date of o1 and takes its
        // place, so two observations remain, ordered by date and not by arrival.
        QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 1), observe("o1", "2024-05-03", 100, QJsonValue::Null),
                                                  observe("o2", "2024-05-01", 90, 5), observe("o3", "2024-05-03", 110, 0)});
        const QJsonArray list = account(state).value("observations").toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject().value("date").toString(), QStringLiteral("2024-05-01"));
        QCOMPARE(list.at(1).toObject().value("netAssetValue").toDouble(), 110.0);
        // Records the latest journal number at that moment. It is 1, from the deposit:
        // observations take no number of their own.
        QCOMPARE(list.at(1).toObject().value("journalSeq").toInt(), 1);
        QJsonObject missingFlow = observe("o4", "2024-05-04", 1, 0);
        // A null flow is accepted, but the key itself must be there.
        missingFlow.remove("externalFlow");
        QCOMPARE(CloudLedger::apply(state, missingFlow).error, QStringLiteral("净值日期、金额或外部现金流无效。"));
        // Month and day need two digits.
        QCOMPARE(CloudLedger::apply(state, observe("o5", "2024-5-4", 1, 0)).error,
                 QStringLiteral("净值日期、金额或外部现金流无效。"));
    }

    void fullCashJournalStillTakesTrades()
    {
        using namespace ledgertest;
        QJsonObject state = withPortfolio();
        QJsonArray list = state["portfolios"].toArray();
        QJsonObject p = list.first().toObject();
        QJsonArray entries;
        // Fills the cash list to its limit by writing the entries straight into the document,
        // numbered 1 to 2000 and worth 2000 USD together.
        for (int i = 1; i <= 2000; ++i)
            entries.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"seq", i}, {"at", at(0)},
                                       {"kind", "deposit"}, {"currency", "USD"}, {"amount", 1}});
        p["account"] = QJsonObject{{"version", 1}, {"openingHoldings", QJsonArray()}, {"cashEntries", entries},
                                   {"trades", QJsonArray()}, {"conversions", QJsonArray()}, {"observations", QJsonArray()}};
        list[0] = p;
        state["portfolios"] = list;
        // The limit counts cash entries only, so the trade below still goes through.
        QCOMPARE(CloudLedger::apply(state, cash("c2001", "deposit", 1)).error, QStringLiteral("现金记录已满。"));
        const CloudLedger::Result bought = CloudLedger::apply(state, trade("t", "buy", 1, 1, 0));
        QVERIFY2(bought.changed, qPrintable(bought.error));
        // The number follows the highest one in the whole journal, not the length of the trade
        // list, which was empty.
        QCOMPARE(account(bought.document).value("trades").toArray().first().toObject().value("seq").toInt(), 2001);
    }

    void unknownTypeIsRefusedLast()
    {
        using namespace ledgertest;
        // A valid deposit except for its type. The error names the type, so the id, portfolio and
        // time have passed by then.
        QJsonObject command = cash("z", "deposit", 1);
        command["type"] = "transfer";
        QCOMPARE(CloudLedger::apply(withPortfolio(), command).error, QStringLiteral("不支持的账本操作。"));
    }
};

// Whether a command is already in the state: the test that settles unconfirmed writes.
class LedgerReplayTest : public QObject {
    Q_OBJECT

private slots:
    void recordedCommandComesBackUnchanged()
    {
        using namespace ledgertest;
        const QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 10, "USD", 5)});
        // Same command again, now older than nothing but with an id the pattern refuses: still answered.
        const CloudLedger::Result again = CloudLedger::apply(state, cash("d", "deposit", 10, "USD", 5));
        // No error and no change together mean "already done". A caller can tell this from a
        // refusal, which has an error, and from a fresh write, which has changed set.
        QVERIFY(again.error.isEmpty());
        QVERIFY(!again.changed);
        QCOMPARE(again.document, state);
        // Same id, other time or amount: not recorded, and the id is taken.
        QVERIFY(!CloudLedger::recorded(state, cash("d", "deposit", 10, "USD", 6)));
        // The time is valid, so the refusal is about the id: an id in use with other content is an
        // error, not a repeat.
        QCOMPARE(CloudLedger::apply(state, cash("d", "deposit", 11, "USD", 6)).error, QStringLiteral("交易编号已存在。"));
    }

    void createIsFoundByItsTrimmedName()
    {
        using namespace ledgertest;
        // The name is stored as "Growth". recorded() has to trim the command's name in the same
        // way, or a repeated create would be refused for its taken id.
        const QJsonObject command = create("p1", "  Growth ");
        const CloudLedger::Result first = CloudLedger::apply(emptyState(), command);
        QVERIFY(first.changed);
        QVERIFY(CloudLedger::recorded(first.document, command));
        const CloudLedger::Result again = CloudLedger::apply(first.document, command);
        QVERIFY(again.error.isEmpty());
        QVERIFY(!again.changed);
    }

    void deleteAndSettings()
    {
        using namespace ledgertest;
        const QJsonObject state = withPortfolio();
        const QJsonObject remove{{"id", "x"}, {"type", "delete"}, {"portfolioId", "p1"}};
        // A delete counts as recorded once its portfolio is absent, for a delete leaves no entry
        // that could be looked up.
        QVERIFY(!CloudLedger::recorded(state, remove));
        const CloudLedger::Result removed = CloudLedger::apply(state, remove);
        QVERIFY(removed.changed);
        QVERIFY(CloudLedger::recorded(removed.document, remove));
        // Repeating it is therefore no error, although other commands for a removed portfolio are
        // refused.
        QVERIFY(CloudLedger::apply(removed.document, remove).error.isEmpty());
        // No portfolio has an empty id, but that must not pass as proof of a delete.
        QVERIFY(!CloudLedger::recorded(removed.document, QJsonObject{{"type", "delete"}, {"portfolioId", ""}}));

        // A digest decides alone, whatever name and holdings the command says.
        QJsonObject settings{{"id", "s"}, {"type", "settings"}, {"portfolioId", "p1"}, {"name", "Other"},
                             {"currency", "EUR"}, {"mode", "weight"}, {"holdings", QJsonArray()},
                             {"targetDigest", CloudLedger::portfolioDigest(portfolio(state))}};
        // Name, currency and mode all differ from the stored portfolio; the matching digest
        // outweighs them.
        QVERIFY(CloudLedger::recorded(state, settings));
        settings.remove("targetDigest");
        // Without a digest the fields themselves are compared, and they do not match.
        QVERIFY(!CloudLedger::recorded(state, settings));
    }

    void tradeIgnoresFundingAndCurrency()
    {
        using namespace ledgertest;
        const QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 100), trade("t", "buy", 1, 5, 1, 1)});
        QJsonObject command = trade("t", "buy", 1, 5, 1, 1);
        // Funding only says how the purchase was paid, so a command with it still matches the
        // stored trade. The fee is part of the match: 1.5 against the stored 1 is another trade.
        command["funding"] = QJsonObject{{"fromCurrency", "HKD"}, {"rate", 7.8}};
        QVERIFY(CloudLedger::recorded(state, command));
        command["fee"] = 1.5;
        QVERIFY(!CloudLedger::recorded(state, command));
    }

    // A trade without "fee" has none: the ledger stores 0 for it, and an entry another writer
    // stored without one matches a command of fee 0. Otherwise such a write, once landed, is
    // never confirmed, and sending it again is refused.
    void missingFeeIsZero_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<bool>("recorded");
        // An Undefined value stands for a missing key, on either side.
        const QJsonValue missing(QJsonValue::Undefined);
        QTest::newRow("both missing") << missing << missing << true;
        QTest::newRow("stored without, sent 0") << missing << QJsonValue(0) << true;
        QTest::newRow("stored 0, sent without") << QJsonValue(0) << missing << true;
        QTest::newRow("stored without, sent 1") << missing << QJsonValue(1) << false;
        QTest::newRow("stored 1, sent without") << QJsonValue(1) << missing << false;
        QTest::newRow("stored 1, sent 1.5") << QJsonValue(1) << QJsonValue(1.5) << false;
    }
    void missingFeeIsZero()
    {
        using namespace ledgertest;
        QFETCH(QJsonValue, stored);
        QFETCH(QJsonValue, sent);
        QFETCH(bool, recorded);
        // Removes the key for Undefined and sets it otherwise. Works on a copy, so both the stored
        // trade and the command can go through it.
        const auto withFee = [](QJsonObject object, const QJsonValue& fee) {
            if (fee.isUndefined())
                object.remove("fee");
            else
                object["fee"] = fee;
            return object;
        };
        QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 100), trade("t", "buy", 1, 5, stored.toDouble(), 1)});
        QJsonArray portfolios = state["portfolios"].toArray();
        QJsonObject held = portfolios.at(0).toObject();
        QJsonObject book = held["account"].toObject();
        QJsonArray trades = book["trades"].toArray();
        trades[0] = withFee(trades.at(0).toObject(), stored);
        // Each level is a copy and has to be put back into the one above, from the trades up to
        // the state.
        book["trades"] = trades;
        held["account"] = book;
        portfolios[0] = held;
        state["portfolios"] = portfolios;

        const QJsonObject command = withFee(trade("t", "buy", 1, 5, 0, 1), sent);
        QCOMPARE(CloudLedger::recorded(state, command), recorded);
        const CloudLedger::Result again = CloudLedger::apply(state, command);
        // Both ways of asking must agree: a match gives no error, and a mismatch is refused for
        // its taken id. In neither case is the document changed.
        QCOMPARE(again.error.isEmpty(), recorded);
        QVERIFY(!again.changed);
    }

    void tradeWithoutFeeIsAppliedOnce()
    {
        using namespace ledgertest;
        QJsonObject command = trade("t", "buy", 1, 5, 0, 1);
        command.remove("fee");
        const CloudLedger::Result first = CloudLedger::apply(run(withPortfolio(), {cash("d", "deposit", 100)}), command);
        QVERIFY(first.changed);
        // The ledger writes the 0 out, so the stored entry has the key even though the command had
        // none.
        QCOMPARE(account(first.document)["trades"].toArray().first().toObject()["fee"], QJsonValue(0));
        QVERIFY(CloudLedger::recorded(first.document, command));
        const CloudLedger::Result again = CloudLedger::apply(first.document, command);
        QVERIFY(again.error.isEmpty());
        // The second call returns the same document, so the trade and its cost are not booked
        // twice.
        QCOMPARE(again.document, first.document);
    }

    void listingIdentity_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("valid");
        // Each row's fields are laid over a valid listing. Where a row changes a field that is
        // part of the id, the id is changed with it, so that the field's own rule is what refuses
        // it.
        QTest::newRow("plain") << QJsonObject{} << true;
        QTest::newRow("index symbol") << QJsonObject{{"symbol", "^HSI"}, {"id", "stocks|us|stock|^HSI"}} << true;
        QTest::newRow("punctuated") << QJsonObject{{"symbol", "BRK.B_1/-"}, {"id", "stocks|us|stock|BRK.B_1/-"}} << true;
        QTest::newRow("etf") << QJsonObject{{"asset", "etf"}, {"workspace", "etf"}, {"id", "etf|us|etf|AAPL"}} << true;
        // Workspace and asset must go together: an ETF in the ETF workspace is fine, a stock in it
        // is not, even with an id that agrees.
        QTest::newRow("mixed pair") << QJsonObject{{"workspace", "etf"}, {"id", "etf|us|stock|AAPL"}} << false;
        QTest::newRow("fund") << QJsonObject{{"asset", "fund"}, {"id", "stocks|us|fund|AAPL"}} << false;
        QTest::newRow("lower symbol") << QJsonObject{{"symbol", "aapl"}, {"id", "stocks|us|stock|aapl"}} << false;
        const QString longSymbol(65, 'A');
        QTest::newRow("65 chars") << QJsonObject{{"symbol", longSymbol}, {"id", "stocks|us|stock|" + longSymbol}} << false;
        QTest::newRow("upper market") << QJsonObject{{"marketId", "US"}, {"id", "stocks|US|stock|AAPL"}} << false;
        QTest::newRow("empty name") << QJsonObject{{"name", ""}} << false;
        QTest::newRow("121 name") << QJsonObject{{"name", QString(121, 'n')}} << false;
        // The fields are valid and only the id is wrong: its first two parts are swapped.
        QTest::newRow("order") << QJsonObject{{"id", "us|stocks|stock|AAPL"}} << false;
        QTest::newRow("currency") << QJsonObject{{"currency", "USDT"}} << false;
        // This row and the next two end a value with a line feed, which a pattern closed by $
        // alone would accept.
        QTest::newRow("currency line feed") << QJsonObject{{"currency", "USD\n"}} << false;
        QTest::newRow("symbol line feed") << QJsonObject{{"symbol", "AAPL\n"}, {"id", "stocks|us|stock|AAPL\n"}} << false;
        QTest::newRow("market line feed") << QJsonObject{{"marketId", "us\n"}, {"id", "stocks|us\n|stock|AAPL"}} << false;
    }
    void listingIdentity()
    {
        using namespace ledgertest;
        QFETCH(QJsonObject, change);
        QFETCH(bool, valid);
        QJsonObject instrument = listing();
        for (auto it = change.begin(); it != change.end(); ++it)
            instrument[it.key()] = it.value();
        // 100 USD cover the purchase of 1 at 1, so a refusal can only come from the listing.
        const QJsonObject state = run(withPortfolio(), {cash("d", "deposit", 100)});
        const CloudLedger::Result result = CloudLedger::apply(state, trade("t", "buy", 1, 1, 0, 1, instrument));
        QCOMPARE(result.changed, valid);
    }

    // The digest goes by content. A document read back from the service may have been put together
    // in another order and must still match a digest stored earlier.
    void digestIgnoresInsertionOrder()
    {
        QJsonObject a;
        a["id"] = "p";
        a["name"] = "n";
        QJsonObject b;
        b["name"] = "n";
        b["id"] = "p";
        QCOMPARE(CloudLedger::portfolioDigest(a), CloudLedger::portfolioDigest(b));
        // A fixed length of 64 characters, the same that the stored receipts are checked for.
        QCOMPARE(CloudLedger::portfolioDigest(a).size(), 64);
    }
};

// The three classes use Q_OBJECT inside a .cpp file, so the .moc include has to stay after them.
TOVRA_TEST(LedgerBalancesTest)
TOVRA_TEST(LedgerApplyTest)
TOVRA_TEST(LedgerReplayTest)
#include "cloud_ledger_test.moc"
