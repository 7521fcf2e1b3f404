/*
 * Fetches one month of prices per instrument and keeps the parsed series by ticker key. A request
 * reserves a slot in the pending set, goes out by the guest or the account route, and comes back
 * through one answer step that frees the slot, stamps the time, stores the series and tells the
 * listeners. A change of account needs clear() as well as setAccount(), since a dropped reply does
 * not free its slot.
 */
#include "quote/mini_quotes.h"

#include "service/tovra_api.h"

#include <QDateTime>
#include <QPointer>

namespace {

std::function<qint64()>& secondsClock()
{
    static std::function<qint64()> now = [] { return QDateTime::currentSecsSinceEpoch(); };
    return now;
}

}  // namespace

MiniQuotes::MiniQuotes(TovraApi* api, QObject* parent) : QObject(parent), api(api) {}

void MiniQuotes::setClock(std::function<qint64()> clock)
{
    secondsClock() = std::move(clock);
}

void MiniQuotes::setAccount(const QString& accountId)
{
    account = accountId;
}

void MiniQuotes::clear()
{
    ++generation;
    quotes.clear();
    tried.clear();
    pending.clear();
}

const Prices* MiniQuotes::series(const QString& key) const
{
    const auto it = quotes.constFind(key);
    return it == quotes.constEnd() || it->candles.isEmpty() ? nullptr : &*it;
}

void MiniQuotes::request(const Instrument& instrument)
{
    const QString key = tickerKey(instrument.symbol);
    if (saturated() || pending.contains(key))
        return;
    const auto last = tried.constFind(key);
    // The stamp is set by failed replies too, so a failure also waits: after a reply at second
    // 1000, a request at 1299 is refused and one at 1300 goes out.
    if (last != tried.constEnd() && secondsClock()() - *last < 300)
        return;
    pending.insert(key);
    const bool guest = account.isEmpty();
    const QString askedFor = account;
    const quint64 asked = generation;
    QPointer<MiniQuotes> self(this);
    auto reply = [self, key, guest, askedFor, asked](const TovraResult& result) {
        if (self)
            self->answer(key, guest, askedFor, asked, result);
    };
    if (guest)
        api->publicHistory(providerSymbol(instrument.symbol), QStringLiteral("1mo"), reply);
    else
        api->history(tovraSymbol(instrument), tovraAsset(instrument), 31, reply);
}

void MiniQuotes::answer(const QString& key, bool guest, const QString& askedFor, quint64 asked, const TovraResult& result)
{
    // This check comes before pending is touched: after clear() the same key may have been asked
    // again, and a late old reply must not free the new request's slot.
    if (asked != generation || askedFor != account)
        return;
    pending.remove(key);
    tried.insert(key, secondsClock()());
    if (result.succeeded()) {
        const Prices prices = parseHistory(result.body, guest);
        if (!prices.candles.isEmpty())
            quotes.insert(key, prices);
    }
    // Iterates over a copy, so a listener that adds another one does not disturb this loop.
    const QList<Listener> told = listeners;
    for (const Listener& listener : told)
        listener(key, result.message);
}
