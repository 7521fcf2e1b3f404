/*
 * Fills the home page's shared state from the service and redraws the section each reply concerns.
 * fetchEdition starts a reload by raising the generation number, and the reply handlers compare
 * the number they captured with the current one, so answers to an earlier reload are dropped. With
 * an account, one front page request brings pulse, turnover, desks and focus rows together;
 * without one, separate public history requests fill the same histories and focus rows. The
 * handlers hold the page through a QPointer, because a reply may arrive after the page has been
 * destroyed.
 */
#include "terminal/overview/terminal_home.h"

#include "terminal/overview/focus_ranking.h"
#include "terminal/overview/front_page.h"
#include "terminal/overview/home_tables.h"
#include "service/tovra_api.h"

#include <QPointer>
#include <cmath>
#include <QUrlQuery>

namespace {

// Lets a request list its parameters inline, as a single expression in the call.
QUrlQuery query(const QList<std::pair<QString, QString>>& items)
{
    QUrlQuery built;
    built.setQueryItems(items);
    return built;
}

}  // namespace

// One reload: a new generation, loading texts, then every feed of the page at once.
void TerminalHome::fetchEdition()
{
    // Raised before any request goes out. A handler that captured 4 finds 5 here and returns
    // without touching the page.
    const int current = ++generation;
    // Handlers of the previous reload return before they remove their fund from this set. Without
    // the clear, such a fund would stay marked as requested and loadVolume would skip it.
    volumeRequested.clear();
    focusStatus = tr3(QStringLiteral("正在读取行情…"), QStringLiteral("正在讀取行情…"), QStringLiteral("Loading quotes…"));
    newsStatus = tr3(QStringLiteral("正在读取要闻…"), QStringLiteral("正在讀取要聞…"), QStringLiteral("Loading headlines…"));
    // Rows from the last reload stay on screen while new ones load, so the loading text is drawn
    // just for a card that has nothing to show.
    if (focusRows.isEmpty())
        drawFocus();
    if (headlines.isEmpty())
        drawNews();

    const QPointer<TerminalHome> self(this);
    if (account.isEmpty()) {
        for (const HomeIndex& index : homeIndices()) {
            const QString code = index.code;
            // The request uses the provider's symbol, but the result is stored under the index's
            // own code, which is the key updatePulse looks up.
            api->publicHistory(providerSymbol(code), QStringLiteral("1y"), [self, current, code](const TovraResult& result) {
                if (!self || self->generation != current)
                    return;
                // A failed reply leaves the history held so far in place.
                if (result.succeeded())
                    self->histories.insert(code, parseHistory(result.body, self->account.isEmpty()));
                self->updatePulse();
            });
        }
    }
    loadFocus(current);
    // A member's turnover rows arrive with the front page, so here only a guest asks for the
    // selected region.
    if (account.isEmpty())
        loadVolume();

    api->terminalRead(QStringLiteral("/news/api/edition"),
                      query({{QStringLiteral("view"), QStringLiteral("home")},
                             {QStringLiteral("tag"), QStringLiteral("global")},
                             {QStringLiteral("lang"), language}}),
                      [self, current](const TovraResult& result) {
                          if (!self || self->generation != current)
                              return;
                          if (result.succeeded()) {
                              QJsonArray items = result.body.value(QStringLiteral("items")).toArray();
                              // Without a filled "items" array the rows come from tovraRows. That
                              // result replaces the headlines even when it is empty as well.
                              if (items.isEmpty())
                                  items = tovraRows(result.body);
                              self->headlines = items;
                          }
                          // Set after a success too, since drawNews shows this text when an
                          // edition yields no headline to draw. After a failure the old headlines
                          // remain.
                          self->newsStatus = self->tr3(QStringLiteral("暂无可用的已发布要闻"),
                                                       QStringLiteral("暫無可用的已發布要聞"),
                                                       QStringLiteral("Published headlines unavailable"));
                          self->drawNews();
                      });
}

// Fills focusRows in one of two ways. A member's rows come with the front page; a guest's are a
// fixed watch list, shown at once without quotes and completed one by one as the histories arrive.
// The argument is the generation of the calling reload, which the handlers check.
void TerminalHome::loadFocus(int current)
{
    const QPointer<TerminalHome> self(this);
    if (!account.isEmpty()) {
        api->terminalRead(QStringLiteral("/api/terminal/front-page"),
                          query({{QStringLiteral("view"), QStringLiteral("home")}, {QStringLiteral("lang"), language}}),
                          [self, current](const TovraResult& result) {
                              if (!self || self->generation != current)
                                  return;
                              if (result.succeeded()) {
                                  self->acceptFrontPage(result.body);
                                  return;
                              }
                              // Shown rows stay; only an empty card tells of the failure.
                              if (!self->focusRows.isEmpty())
                                  return;
                              self->focusStatus = !result.message.isEmpty()
                                                      ? result.message
                                                      : self->tr3(QStringLiteral("无法读取市场快照"),
                                                                  QStringLiteral("無法讀取市場快照"),
                                                                  QStringLiteral("Unable to load market edition"));
                              self->drawFocus();
                          });
        return;
    }

    // The order is binding: a history reply writes to focusRows at the position its symbol has in
    // this list.
    const QList<Instrument> watch = {
        {QStringLiteral("AMD"), QStringLiteral("Advanced Micro Devices, Inc."), QStringLiteral("stock"), QStringLiteral("USD"),
         QStringLiteral("us")},
        {QStringLiteral("DELL"), QStringLiteral("Dell Technologies Inc."), QStringLiteral("stock"), QStringLiteral("USD"),
         QStringLiteral("us")},
        {QStringLiteral("000660.KS"), tr3(QStringLiteral("SK海力士"), QStringLiteral("SK海力士"), QStringLiteral("SK hynix Inc.")),
         QStringLiteral("stock"), QStringLiteral("KRW"), QStringLiteral("kr")},
    };
    // Rows without quotes go up first, so the names are visible before any price. On a later
    // reload the existing rows keep their old quotes until new ones replace them.
    if (focusRows.isEmpty()) {
        for (const Instrument& instrument : watch)
            focusRows.append(QJsonObject{{QStringLiteral("symbol"), instrument.symbol},
                                         {QStringLiteral("name"), instrument.name},
                                         {QStringLiteral("currency"), instrument.currency},
                                         {QStringLiteral("market"), instrument.market}});
        drawFocus();
    }
    for (int i = 0; i < watch.size(); ++i) {
        api->publicHistory(watch.at(i).symbol, QStringLiteral("1mo"), [self, current, i](const TovraResult& result) {
            if (!self || self->generation != current || i >= self->focusRows.size())
                return;
            const Prices history = parseHistory(result.body, true);
            QJsonObject row = self->focusRows.at(i).toObject();
            const qsizetype n = history.candles.size();
            // The change needs a last and a previous close. With fewer than two candles the row
            // keeps whatever quote it had.
            if (n >= 2) {
                const Candle& last = history.candles.at(n - 1);
                const Candle& previous = history.candles.at(n - 2);
                // The latest daily close serves as the price. Closes of 100 and then 102 give a
                // price of 102 and a change of (102 / 100 - 1) * 100, about 2 percent.
                QJsonObject quote{{QStringLiteral("price"), last.close},
                                  {QStringLiteral("asOf"), history.clockTime(last).date().toString(QStringLiteral("yyyy-MM-dd"))},
                                  {QStringLiteral("status"), QStringLiteral("daily")}};
                // A zero previous close has no change; JSON holds no infinity.
                const double change = (last.close / previous.close - 1) * 100;
                if (std::isfinite(change))
                    quote.insert(QStringLiteral("changePct"), change);
                row.insert(QStringLiteral("quote"), quote);
            }
            // The row above is a copy, so it must be written back before drawFocus reads the
            // array.
            self->focusRows.replace(i, row);
            self->drawFocus();
        });
    }
}

// The signed-in front page carries the pulse, the turnover, the desks and the focus rows.
void TerminalHome::acceptFrontPage(const QJsonObject& body)
{
    // The "home" object may lie at the top of the body or inside "data". With neither, the lookups
    // below yield empty objects and arrays.
    QJsonObject home = body.value(QStringLiteral("home")).toObject();
    if (home.isEmpty())
        home = body.value(QStringLiteral("data")).toObject().value(QStringLiteral("home")).toObject();
    const QJsonObject pulse = home.value(QStringLiteral("pulse")).toObject();
    const QJsonObject volume = home.value(QStringLiteral("volume")).toObject();
    activity = mainlandActivity(volume.value(QStringLiteral("activity")));
    // Kept in addition to the histories, because updatePulse hands these rows to pulseDailyChange.
    pulseRows = pulse.value(QStringLiteral("rows")).toArray();
    storeFrontRows(pulseRows, false, histories, amounts);
    storeFrontRows(volume.value(QStringLiteral("rows")).toArray(), true, histories, amounts);
    const QJsonObject bounds = pulse.value(QStringLiteral("bounds")).toObject();
    // A missing or malformed bound becomes an invalid QDate, which updatePulse passes on to
    // pulseWindow as it is.
    pulseStart = QDate::fromString(bounds.value(QStringLiteral("start")).toString(), QStringLiteral("yyyyMMdd"));
    pulseEnd = QDate::fromString(bounds.value(QStringLiteral("end")).toString(), QStringLiteral("yyyyMMdd"));
    // Both calls read the histories, and drawVolume also the amounts and the activity, so they
    // must follow the assignments above.
    updatePulse();
    drawVolume();
    desks = home.value(QStringLiteral("desks")).toObject();
    drawDesks();
    const QJsonObject focus = home.value(QStringLiteral("focus")).toObject();
    // The selection sent by the service comes first; the wider universe is ranked here only when
    // that selection is empty.
    focusRows = focus.value(QStringLiteral("selected")).toArray();
    if (focusRows.isEmpty())
        focusRows = rankFocusUniverse(focus.value(QStringLiteral("focusUniverse")).toArray());
    focusStatus = tr3(QStringLiteral("焦点行情暂时无法载入"), QStringLiteral("焦點行情暫時無法載入"),
                      QStringLiteral("Focus quotes unavailable"));
    drawFocus();
}

// Requests the history of the selected region's fund. A member needs this only when no history for
// the fund is held, while a guest's call asks again after each reload.
void TerminalHome::loadVolume()
{
    const HomeRegion row = homeRegions().at(region);
    if (!account.isEmpty() && histories.contains(row.etf))
        return;
    // A repeated call for the same fund sends nothing while its reply is pending.
    if (volumeRequested.contains(row.etf))
        return;
    volumeRequested.insert(row.etf);
    const QPointer<TerminalHome> self(this);
    const int current = generation;
    // Captured with the request, so the reply is parsed in the form that was asked for.
    const bool guest = account.isEmpty();
    auto reply = [self, current, row, guest](const TovraResult& result) {
        if (!self || self->generation != current)
            return;
        // Removed after a failure as well, so that a later call can try again.
        self->volumeRequested.remove(row.etf);
        if (result.succeeded())
            self->histories.insert(row.etf, parseHistory(result.body, guest));
        // Useful even if another region has been selected meanwhile, since drawVolume shows the
        // multiples of all regions.
        self->drawVolume();
    };
    if (guest)
        api->publicHistory(row.etf, QStringLiteral("3mo"), reply);
    else
        api->history(row.etf, QStringLiteral("us-stock"), 60, reply);
}
