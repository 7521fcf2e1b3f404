#pragma once

#include "market/market_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class TovraApi;
struct TovraResult;

// The month series behind the quote cells of the markets and watchlist tables: asked lazily,
// at most three at a time and each instrument at most once every 300 seconds after its last
// reply; results stay for the life of the window, until the account changes.
class MiniQuotes : public QObject {
public:
    // Told about every reply that was kept: the ticker key and the service's message.
    using Listener = std::function<void(const QString& key, const QString& message)>;

    explicit MiniQuotes(TovraApi* api, QObject* parent = nullptr);

    // The account whose quotes are asked; replies of another account are dropped.
    void setAccount(const QString& accountId);
    void clear();
    // Makes every instrument eligible again without dropping the series held.
    void forgetTries() { tried.clear(); }

    // Asks the month series of one instrument unless the limits hold it back.
    void request(const Instrument& instrument);
    bool saturated() const { return pending.size() >= 3; }
    qsizetype inFlight() const { return pending.size(); }
    const Prices* series(const QString& key) const;

    void addListener(Listener listener) { listeners.append(std::move(listener)); }

    // Test seam: seconds since the epoch.
    static void setClock(std::function<qint64()> clock);

private:
    void answer(const QString& key, bool guest, const QString& askedFor, quint64 asked, const TovraResult& result);

    TovraApi* api;
    QString account;
    quint64 generation = 0;
    QHash<QString, Prices> quotes;
    QHash<QString, qint64> tried;
    QSet<QString> pending;
    QList<Listener> listeners;
};
