/*
 * Fills the desk page for one region by sending a group of quote requests and merging their
 * replies in a shared batch. Each reply feeds the batch and then runs a common completion step,
 * which decides between a partial draw, the final draw, an error or, for the etf area, a published
 * front-page desk. The requests carry the generation current when they were sent, and a reply from
 * an older generation is dropped before it touches the batch. The desk* methods at the end are the
 * path to the desk page: each records what it passes on in deskState, so the two must change
 * together.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "market/terminal_records.h"
#include "service/tovra_api.h"
#include "terminal/workspace/terminal_clock.h"
#include "terminal/data/terminal_desk.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_regional_batch.h"
#include "terminal/workspace/terminal_regions.h"
#include "terminal/workspace/terminal_supply_chain.h"

#include <QLabel>

#include <memory>

namespace {

const QString separator = QStringLiteral("   \u00b7   ");

bool authorisationFailure(const TovraResult& result)
{
    return result.status == 401 || result.status == 403;
}

}  // namespace

void TerminalWorkspace::loadRegion()
{
    // Copied so the callbacks can compare it with the live counter. A reload raises the counter,
    // and replies still in flight then return without lowering pending, so an abandoned batch
    // cannot reach its final draw.
    const quint64 generation = requestGeneration;
    const Region* found = findRegion(regionId);
    // An unknown region id falls back to a default Region, so the lookup result is not
    // dereferenced when null.
    const Region region = found ? *found : Region{};
    const QDate today = terminalNow().toUTC().date();
    const QList<RegionRead> reads = regionReads(area, region, today);
    if (reads.isEmpty()) {
        showRecords({}, region.exchanges);
        return;
    }
    QStringList symbols;
    for (const RegionRead& read : reads)
        symbols.append(read.symbol);

    // Shared ownership keeps the batch alive until the last callback holding it is gone, whatever
    // order the replies arrive in.
    const auto batch = std::make_shared<RegionBatch>();
    const QPointer<TerminalWorkspace> self(this);
    const QString key = area + QLatin1Char('/') + language;
    // Dereferences self without a test, so callers must have checked it first. The call below runs
    // while the workspace is still executing this method, and the later one follows the guard in
    // its callback.
    const auto applyPublished = [self, symbols, batch](const QJsonObject& reply) {
        if (batch->takePublished(reply, symbols, self->regionId, self->language))
            self->deskMarket(batch->published, {}, batch->publishedNote, QString());
    };
    // loadDesk stores whole-area replies under the same key, for example "etf/en", so a desk
    // fetched there can be reused here without another request.
    const PublishedDesk cached = publishedDesks.value(key);
    const bool reused = area == QLatin1String("etf") && freshDesk(cached, terminalNow().toMSecsSinceEpoch());
    if (reused)
        applyPublished(cached.reply);

    // Runs once per accepted reply, after that reply has been put into the batch. With three quote
    // reads plus breadth, pending starts at 4; the first three runs can at most show a partial
    // desk, and the fourth makes the final decision.
    const auto completeRegion = [self, generation, batch, region, applyPublished, reused, key] {
        TerminalWorkspace* ws = self;
        batch->pending -= 1;
        // Tested before the pending count, so a refused quote read empties the desk at once
        // instead of waiting for the others. The cached desk is dropped too if its rows had been
        // applied.
        if (batch->authFailed) {
            if (!batch->published.isEmpty())
                ws->publishedDesks.remove(key);
            ws->deskMarket({}, {}, QString(), batch->errors.constFirst());
            return;
        }
        if (batch->pending > 0) {
            // Shows the first quotes that arrive without waiting for slower reads. interimShown
            // limits this to one partial draw per batch, so later replies do not redraw the desk
            // until the last one.
            if (!batch->interimShown && !batch->series.isEmpty()) {
                batch->interimShown = true;
                ws->deskMarket(batch->series, batch->breadth,
                               region.exchanges + separator
                                   + ws->tr3(QStringLiteral("其余行情更新中"), QStringLiteral("其餘行情更新中"),
                                             QStringLiteral("Remaining quotes updating")),
                               QString());
            }
            return;
        }
        // No fresh etf quotes came back. Published rows already on screen stay, and just the
        // source line changes; otherwise the front page is requested unless a fresh copy was
        // already tried. If that copy held nothing for this region, control falls through to the
        // final draw with empty rows.
        if (ws->area == QLatin1String("etf") && batch->series.isEmpty()) {
            const QString text = batch->errors.isEmpty()
                ? ws->tr3(QStringLiteral("分区暂无新报价"), QStringLiteral("分區暫無新報價"), QStringLiteral("No new regional quotes"))
                : ws->tr3(QStringLiteral("分区刷新失败"), QStringLiteral("分區重新整理失敗"), QStringLiteral("Regional refresh failed"))
                    + QStringLiteral(" \u00b7 ") + batch->errors.constFirst();
            if (!batch->published.isEmpty()) {
                ws->deskSetSource(batch->publishedNote + separator + text);
                return;
            }
            if (!reused) {
                QUrlQuery query;
                query.addQueryItem(QStringLiteral("view"), QStringLiteral("workspace"));
                query.addQueryItem(QStringLiteral("lang"), ws->language);
                query.addQueryItem(QStringLiteral("workspace"), ws->area);
                ws->api->terminalRead(QStringLiteral("/api/terminal/front-page"), query,
                                      [self, generation, batch, key, text, applyPublished](const TovraResult& result) {
                    // This second request starts after the batch has finished, so the workspace
                    // may have been reloaded or destroyed since and must be checked again.
                    if (!self || self->requestGeneration != generation)
                        return;
                    const QJsonObject workspace = result.body.value(QStringLiteral("workspace")).toObject();
                    if (!result.succeeded()) {
                        self->deskMarket({}, {}, QString(), explanation(result));
                        return;
                    }
                    // The reply must name the current area and carry a rows array before it is
                    // cached, because loadDesk reads the same cache entry. A missing id compares
                    // unequal and is rejected as well.
                    if (workspace.value(QStringLiteral("id")) != QJsonValue(self->area)
                        || !workspace.value(QStringLiteral("rows")).isArray()) {
                        self->deskMarket({}, {}, QString(), text);
                        return;
                    }
                    self->publishedDesks.insert(key, {result.body, terminalNow().toMSecsSinceEpoch()});
                    applyPublished(result.body);
                    if (!batch->published.isEmpty())
                        self->deskSetSource(batch->publishedNote + separator + text);
                    else
                        self->deskMarket({}, {}, text, batch->errors.value(0));
                });
                return;
            }
        }
        // value(0) yields an empty string when no error was recorded, where constFirst would need
        // a non-empty list.
        const QString error = batch->errors.value(0);
        ws->deskMarket(batch->series, batch->breadth, region.exchanges + QStringLiteral("   ") + error, error);
        ws->showRecords(batch->quotes, region.exchanges);
        if (!error.isEmpty())
            ws->dataStatus->setText(ws->dataStatus->text() + separator + error);
    };

    const bool withBreadth = area == QLatin1String("stocks") && regionId == QLatin1String("cn");
    // Set to the full total before the first request goes out, so no completion can bring the
    // count to zero while other requests are still to be sent.
    batch->pending = int(reads.size()) + (withBreadth ? 1 : 0);
    if (withBreadth) {
        api->terminalRead(QStringLiteral("/api/terminal/market"), marketActivityQuery(today),
                          [self, generation, batch, completeRegion](const TovraResult& result) {
            if (!self || self->requestGeneration != generation)
                return;
            if (result.succeeded())
                batch->breadth = tovraRows(result.body);
            else
                batch->fail(explanation(result), false);
            completeRegion();
        });
    }
    for (const RegionRead& read : reads) {
        api->terminalRead(QStringLiteral("/api/terminal/market"), read.query,
                          [self, generation, batch, read, region, completeRegion](const TovraResult& result) {
            if (!self || self->requestGeneration != generation)
                return;
            if (result.succeeded())
                batch->takeRows(tovraRows(result.body), read, region.id);
            else
                batch->fail(explanation(result), authorisationFailure(result));
            completeRegion();
        });
    }
}

// Draws a whole-area front-page reply, cached or new. Areas other than supply go to the desk page;
// supply shows its graph and tables when the dataset validates, and otherwise lists the reply's
// market rows, with the secondary rows grouped under their own title.
void TerminalWorkspace::displayDesk(const QJsonObject& reply)
{
    const QJsonObject workspace = reply.value(QStringLiteral("workspace")).toObject();
    if (area != QLatin1String("supply")) {
        deskMarket(workspace.value(QStringLiteral("rows")).toArray(), workspace.value(QStringLiteral("secondaryRows")).toArray(),
                   sourceLine(reply), QString());
        return;
    }
    const QJsonObject supply = workspace.value(QStringLiteral("supply")).toObject();
    if (validSeed(supply)) {
        supplyData = supply;
        showSupply();
        return;
    }
    QJsonArray records = TerminalRecords::collect(workspace.value(QStringLiteral("rows")));
    const QString title = tr3(QStringLiteral("补充市场数据"), QStringLiteral("補充市場資料"), QStringLiteral("Secondary market data"));
    for (const QJsonValue& record : group(title, workspace.value(QStringLiteral("secondaryRows"))))
        records.append(record);
    showRecords(records, sourceLine(reply));
}

// The desk page renders what these hand it; the workspace keeps the last of each.
void TerminalWorkspace::deskReset()
{
    deskState = TerminalDeskFeed();
    deskState.area = area;
    deskState.regionId = regionId;
    deskState.language = language;
    desk->reset(area, regionId, language);
}

void TerminalWorkspace::deskMarket(const QJsonArray& rows, const QJsonArray& secondaryRows, const QString& source,
                                   const QString& emptyText)
{
    deskState.rows = rows;
    deskState.secondaryRows = secondaryRows;
    deskState.source = source;
    deskState.emptyText = emptyText;
    deskState.marketCalls += 1;
    desk->market(rows, secondaryRows, source, emptyText);
}

void TerminalWorkspace::deskNews(const QJsonArray& articles, const QString& emptyText)
{
    deskState.articles = articles;
    deskState.articlesText = emptyText;
    deskState.newsCalls += 1;
    desk->news(articles, emptyText);
}

// Replaces the source line alone. Rows and marketCalls stay as they were, which lets a failed
// refresh be noted without redrawing the quotes.
void TerminalWorkspace::deskSetSource(const QString& source)
{
    deskState.source = source;
    desk->setSource(source);
}
