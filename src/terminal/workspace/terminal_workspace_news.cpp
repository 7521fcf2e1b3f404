/*
 * Reads news for the page: one security's feed, the market overview's headlines, and the editions
 * and paged lists of the news and analysis tools. loadFeed chooses the request and readFeed
 * fetches list pages; accepted replies go through showRecords, which passes news and analysis rows
 * on to showNewsRows, while failures end in showClosed. Each request takes a new requestGeneration
 * and a reply with an older number is dropped, so a slow answer cannot overwrite a later choice.
 * For the two tools, loadFeed opens a numbered read and finishFeed closes it.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "market/terminal_records.h"
#include "service/tovra_api.h"
#include "terminal/news/terminal_article_grid.h"
#include "terminal/workspace/terminal_clock.h"
#include "terminal/news/terminal_news_feed.h"
#include "terminal/news/terminal_news_filters.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_model.h"
#include "terminal/workspace/terminal_reload_router.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>

namespace {

// A published edition is shown from memory while younger than two minutes.
constexpr qint64 editionShownMs = 119999;

// The interface language a news row's texts were made in.

bool readAccepted(const TovraResult& result)
{
    // A successful reply without an items array counts as a failed read, so finishFeed records no
    // success for a body that cannot be listed.
    return result.succeeded() && result.body.value(QStringLiteral("items")).isArray();
}

}  // namespace

// The security branch and the market overview return before the read counters are touched; what
// falls through to the filters opens a numbered read. With `more` set the edition is passed over,
// because further pages are fetched by readFeed.
void TerminalWorkspace::loadFeed(bool more)
{
    const QPointer<TerminalWorkspace> self(this);
    if (function == QLatin1String("news")) {
        deskScope->hide();
        moreButton->setEnabled(false);
        if (instrument.symbol.isEmpty()) {
            showClosed(tr3(QStringLiteral("请选择证券"), QStringLiteral("請選擇證券"), QStringLiteral("Select a security")));
            return;
        }
        // A tag found by an earlier catalog lookup is reused, which saves one request. It has to
        // belong to the current instrument, since nothing further down compares it with the symbol
        // again.
        if (!securityNewsTag.isEmpty()) {
            readFeed(more, securityNewsTag);
            return;
        }
        const quint64 generation = ++requestGeneration;
        // The symbol is captured with the request, so the reply is compared with the security that
        // was asked about.
        const QString symbol = tovraSymbol(instrument);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("q"), symbol);
        query.addQueryItem(QStringLiteral("workspace"), QStringLiteral("stocks"));
        query.addQueryItem(QStringLiteral("lang"), language);
        api->terminalRead(QStringLiteral("/news/api/catalog"), query, [self, generation, symbol, more](const TovraResult& result) {
            if (!self || self->requestGeneration != generation)
                return;
            if (!result.succeeded()) {
                self->showClosed(explanation(result));
                return;
            }
            // The first instrument tag whose ticker key equals the requested one wins, and the
            // return skips the closing message below, which is reached when no tag fits.
            for (const QJsonValue& value : result.body.value(QStringLiteral("tags")).toArray()) {
                const QJsonObject tag = value.toObject();
                const QString id = tag.value(QStringLiteral("id")).toString();
                if (id.startsWith(QLatin1String("instrument:"))
                    && tickerKey(tag.value(QStringLiteral("symbol")).toString()) == tickerKey(symbol)) {
                    self->securityNewsTag = id;
                    self->readFeed(more, id);
                    return;
                }
            }
            self->showClosed(self->tr3(QStringLiteral("未收录此证券的专属资讯索引"), QStringLiteral("未收錄此證券的專屬資訊索引"),
                                       QStringLiteral("No news index for this instrument")));
        });
        return;
    }
    deskScope->setVisible(area.isEmpty() && !deskTabs->isVisible());
    moreButton->setEnabled(false);

    // The overview reads one fixed tag, bypasses the filters and the edition cache, and leaves the
    // read revisions and the busy flag alone.
    if (area == QLatin1String("market") && function == QLatin1String("overview")) {
        const quint64 generation = ++requestGeneration;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("view"), QStringLiteral("news"));
        query.addQueryItem(QStringLiteral("tag"), QStringLiteral("desk:market"));
        query.addQueryItem(QStringLiteral("lang"), language);
        api->terminalRead(QStringLiteral("/news/api/edition"), query, [self, generation](const TovraResult& result) {
            if (!self || self->requestGeneration != generation)
                return;
            if (!result.succeeded()) {
                self->showClosed(explanation(result));
                return;
            }
            self->showRecords(TerminalRecords::collect(result.body.value(QStringLiteral("items"))), sourceLine(result.body));
        });
        return;
    }

    newsFilters->show();
    ++requestRevision;
    // The restart after a lost cursor sets keepReadRevision so that it counts as the same read:
    // revision 5 stays 5 and cursorRecovered survives. An ordinary read moves on to 6 and clears
    // it. The flag is reset below, so it holds for one call.
    if (!keepReadRevision) {
        ++readRevision;
        cursorRecovered = false;
    }
    keepReadRevision = false;
    busy = true;
    readError.clear();
    if (!more)
        feedPages = 0;
    const QString tag = newsFilters->tag(deskScope->currentData().toString());
    if (more || !newsFilters->edition(searchBox->text())) {
        readFeed(more, tag);
        return;
    }

    const quint64 generation = ++requestGeneration;
    // Language and tool are part of the key, so "cn/news/T" and "en/news/T" are separate entries
    // for the same tag T.
    const QString key = language + QLatin1Char('/') + tool_ + QLatin1Char('/') + tag;
    if (const CachedEdition* cached = editionCache.object(key)) {
        // An entry aged 119999 ms is still shown, one aged 120000 ms is not. Either way the
        // request below goes out; the cached rows fill the page until its reply replaces them.
        if (terminalNow().toMSecsSinceEpoch() - cached->fetchedAt <= editionShownMs) {
            // The cache owns the entry and may delete it on a later insert, so the page works on
            // its own copies, which are cheap because these Qt types share their data.
            const QJsonArray articles = cached->articles;
            const QString caption = cached->caption;
            newsFilters->observe(articles);
            showRecords(articles, caption);
        }
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("view"), tool_ == QLatin1String("analysis") ? QStringLiteral("analysis") : QStringLiteral("news"));
    query.addQueryItem(QStringLiteral("tag"), tag);
    query.addQueryItem(QStringLiteral("lang"), language);
    api->terminalRead(QStringLiteral("/news/api/edition"), query, [self, generation, key](const TovraResult& result) {
        if (!self || self->requestGeneration != generation)
            return;
        // The read is closed before the error checks, so busy is cleared on the failing paths as
        // well as on the good one.
        self->finishFeed(readAccepted(result), false);
        if (!result.succeeded()) {
            self->showClosed(explanation(result));
            return;
        }
        if (!result.body.value(QStringLiteral("items")).isArray()) {
            self->showClosed(self->tr3(QStringLiteral("无法读取已发布版次"), QStringLiteral("無法讀取已發布版次"),
                                       QStringLiteral("Published edition unavailable")));
            return;
        }
        const QJsonArray items = result.body.value(QStringLiteral("items")).toArray();
        self->newsFilters->observe(items);
        const QString caption = sourceLine(result.body);
        // The cache takes ownership of the new object and deletes an entry already held under this
        // key. A cost of 1 makes the cache limit a count of editions.
        self->editionCache.insert(key, new CachedEdition{items, caption, terminalNow().toMSecsSinceEpoch()}, 1);
        self->showRecords(items, caption);
    });
}

void TerminalWorkspace::readFeed(bool more, const QString& tag)
{
    // Taking a new number here also retires a catalog, edition or feed request that is still under
    // way.
    const quint64 generation = ++requestGeneration;
    const bool tools = tool_ == QLatin1String("news") || tool_ == QLatin1String("analysis");
    const bool analysis = tool_ == QLatin1String("analysis");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tag"), tag);
    query.addQueryItem(QStringLiteral("view"), QStringLiteral("list"));
    query.addQueryItem(QStringLiteral("kind"), analysis ? QStringLiteral("analysis") : QStringLiteral("news"));
    query.addQueryItem(QStringLiteral("archive"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("50"));
    query.addQueryItem(QStringLiteral("lang"), language);
    const QString search = searchBox->text().trimmed();
    if (!search.isEmpty())
        query.addQueryItem(QStringLiteral("q"), search);
    // A security's own feed is narrowed by its tag and the search text; the filter bar applies to
    // the two tools.
    if (tools) {
        for (const auto& [name, value] : newsFilters->parameters().queryItems(QUrl::FullyDecoded))
            query.addQueryItem(name, value);
    }
    // A first page leaves the cursor out even when one from an earlier list is still stored.
    if (more && !nextCursor.isEmpty())
        query.addQueryItem(QStringLiteral("cursor"), nextCursor);

    const QPointer<TerminalWorkspace> self(this);
    api->terminalRead(QStringLiteral("/news/api/feed"), query, [self, generation, more, tools, analysis](const TovraResult& result) {
        if (!self || self->requestGeneration != generation)
            return;
        self->moreButton->setEnabled(true);
        // A cursor the service no longer knows restarts the list from its first page, once:
        // the restart reads no cursor, so it cannot come back here.
        if (more && result.status == 409) {
            // Both flags must be set before the reload, because loadFeed looks at keepReadRevision
            // when it starts. finishFeed is not called here, so the read stays open until the
            // restarted one ends.
            self->cursorRecovered = true;
            self->keepReadRevision = true;
            self->reload();
            return;
        }
        const bool ok = readAccepted(result);
        if (tools)
            self->finishFeed(ok, more);
        if (!ok) {
            self->showClosed(explanation(result));
            return;
        }
        QJsonArray page = result.body.value(QStringLiteral("items")).toArray();
        // The analysis object arrives beside the items, so it is put in front of them as a row of
        // its own before merging.
        if (analysis && result.body.value(QStringLiteral("analysis")).isObject())
            page.prepend(result.body.value(QStringLiteral("analysis")));
        // A first page starts from an empty list, so rows of the previous tag do not linger; a
        // further page is merged with the rows already held.
        const QJsonArray merged = mergeFeedPage(more ? self->recordRows : QJsonArray(), page, analysis);
        // A reply without next_cursor leaves an empty string here, which marks the end of the list
        // and hides the button.
        self->nextCursor = result.body.value(QStringLiteral("next_cursor")).toString();
        self->moreButton->setVisible(!self->nextCursor.isEmpty());
        if (tools)
            self->newsFilters->observe(merged);
        self->showRecords(merged, sourceLine(result.body));
    });
}

void TerminalWorkspace::finishFeed(bool ok, bool appended)
{
    busy = false;
    // completedRead advances on failure too, successRead on success alone. If read 5 fails after
    // read 4 succeeded, they stand at 5 and 4, which tells a finished failure from a read still
    // running.
    completedRead = readRevision;
    if (ok) {
        successRead = readRevision;
        feedPages = appended ? feedPages + 1 : 1;
        readError.clear();
    } else {
        readError = QStringLiteral("NATIVE_NEWS_READ_FAILED");
    }
}

void TerminalWorkspace::showNewsRows(const QJsonArray& rows)
{
    recordRows = rows;
    recordSearchTexts.clear();
    QList<TerminalRecordModel::NewsRow> shown;
    shown.reserve(rows.size());
    // Rows are compared by position: a page appended at the end reuses the rows before it, while
    // one new article at the top shifts the rest and they are made again.
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonObject article = rows.at(r).toObject();
        // A further page re-shows every item before it: rows still holding the same article in
        // the same language keep their texts, so only the new page is read again.
        if (const TerminalRecordModel::NewsRow* before = recordModel->newsRow(r);
            before && before->language == language && before->article == article) {
            shown.append(*before);
            continue;
        }
        const QString analysis = TovraEditorial::analysisDisplay(article.value(QStringLiteral("summary")).toString(),
                                                                 article.value(QStringLiteral("kind")).toString(), language, true);
        QStringList description;
        for (const QString& part : {article.value(QStringLiteral("publisher")).toString(), analysis}) {
            if (!part.isEmpty())
                description.append(part);
        }
        shown.append({article, TovraEditorial::title(article, language), analysis,
                      description.join(QStringLiteral(" \u00b7 ")), language});
    }
    // The old flags belong to rows of the previous list, so they are dropped before the model
    // changes; applyFilter then sets fresh ones.
    recordFilter->setShown({});
    recordModel->setNews(std::move(shown));
    exportButton->setEnabled(!rows.isEmpty());
    applyFilter();
}
