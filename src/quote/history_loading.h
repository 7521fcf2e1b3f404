#pragma once

#include "market/market_model.h"
#include "service/tovra_api.h"

#include <QCache>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QObject;

// The ranges that load intraday bars ("1d" and "5d").
bool intradayRange(const QString& range);

// One entry of the recent-series cache: a full copy of a shown series and when it was stored
// (milliseconds since the epoch).
struct RecentChart {
    Prices prices;
    qint64 fetchedAt = 0;
};

// The recent-series cache: 24 series at most, each costing 1, least recently used dropped first.
using RecentCharts = QCache<QString, RecentChart>;
inline constexpr int recentChartCapacity = 24;

// What one load derives once from the quote page's state.
struct HistoryLoadContext {
    Instrument instrument;
    QString range;
    QDate customFrom;
    QDate customTo;
    bool signedIn = false;
    QString language;

    QString providerSymbol;
    QJsonObject listing;
    bool usInstrument = false;
    bool usFund = false;
    QString serviceAsset;
    bool yearCheck = false;
    QString expectedType;
    bool fallbackArmed = false;
    QDate today;       // UTC
    QDate localToday;  // the user's calendar

    QString recentKey;
    QString offlinePath;
};

// Builds the context of a load at `now`; offline files live in `offlineDirectory`.
HistoryLoadContext historyLoadContext(const Instrument& instrument, const QString& range, QDate customFrom,
                                      QDate customTo, bool signedIn, const QString& language,
                                      const QDateTime& now, const QString& offlineDirectory);

// Day count of the own service's daily read for a range key; 366 for a key it does not know.
int historyDays(const QString& range);

// The five-part key of the recent-series cache.
QString recentChartKey(const Instrument& instrument, const QString& range, QDate customFrom, QDate customTo);

// File name of the offline copy of an outside series: SHA-256 hex of symbol, "|", range part.
QString offlineHistoryName(const QString& providerSymbol, const QString& range, QDate customFrom,
                           QDate customTo);

// The standard cache location's folder of offline outside series.
QString offlineHistoryDirectory();

// The one read a load sends.
struct HistoryReadPlan {
    enum Kind {
        Refused,         // nothing is sent; `message` goes to the status line
        Daily,           // TovraApi::history(symbol, asset, days)
        Terminal,        // TovraApi::terminalRead(path, query)
        Outside,         // TovraApi::publicHistory(symbol, range)
        OutsideBetween,  // TovraApi::publicHistoryBetween(symbol, from, to)
    };
    Kind kind = Refused;
    QString symbol;
    QString asset;
    int days = 0;
    QString path;
    QUrlQuery query;
    QString range;
    QDate from;
    QDate to;
    QString message;
};

HistoryReadPlan historyReadPlan(const HistoryLoadContext& context);
// The outside read of the raced fallback (also a guest's read).
HistoryReadPlan outsideReadPlan(const HistoryLoadContext& context);

// The series a finished reply yields, after the date window of "20y" and "custom".
Prices historySeries(const HistoryLoadContext& context, const TovraResult& result, bool outside);

// The status line of a load that ended without candles.
QString historyFailureText(const HistoryLoadContext& context, const TovraResult& result, bool outside);

// The note of a winning fallback reply: the unavailable text and, when the reply carries a
// market time, " · yyyy-MM-dd HH:mm UTC".
QString fallbackNote(const HistoryLoadContext& context, const QJsonObject& outsideBody);

// Status texts of the load's steps.
QString historyReadingText(bool signedIn);
QString historyUnavailableText(const QString& language);

// Durations of the loader; tests shorten or lengthen them.
struct HistoryTiming {
    int fallbackDelayMs = 600;
    qint64 recentLifetimeMs = 30000;
    std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Runs `ended` once the own read's head start is over; empty for a timer of
    // fallbackDelayMs on the owner. Tests end the head start themselves, after the replies
    // they mean to come first.
    std::function<void(QObject* owner, std::function<void()> ended)> headStart;
};

// Shared by every callback of one load.
struct HistoryRead {
    bool fallbackStarted = false;
    bool done = false;
    std::optional<TovraResult> member;
    std::optional<TovraResult> outside;
};

// A status text of a load in the interface language given ("cn", "tw", "en"), so that the
// page can say it again after a language switch.
using HistoryStatusText = std::function<QString(const QString& language)>;

// What the loader does to the page. `current` answers whether the load is still the newest.
struct HistoryLoadHooks {
    std::function<bool()> current;
    std::function<void(Prices)> display;
    std::function<void(const HistoryStatusText&)> status;
};

// Runs one load: the recent-series cache, the own or the outside read, the raced fallback and
// the offline copy. Every callback and timer is tied to `owner` (nothing runs once it is
// gone), and `cache` must live as long as `owner`.
void loadPriceHistory(TovraApi* api, QObject* owner, RecentCharts* cache, const HistoryLoadContext& context,
                      bool useCache, const HistoryTiming& timing, HistoryLoadHooks hooks);
