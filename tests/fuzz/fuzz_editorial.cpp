// Feeds arbitrary text, as the body of an analysis article, through the tolerant reader, and
// the same bytes as JSON through what the news cards and the reader make of an article and
// through the merge of a feed page.
#include "market/section_text.h"
#include "terminal/news/terminal_article_grid.h"
#include "terminal/news/terminal_article_reader.h"
#include "terminal/news/terminal_news_feed.h"
#include "terminal/news/terminal_news_filters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool compact : {true, false}) {
        const QString shown = TovraEditorial::analysisDisplay(text, QStringLiteral("analysis"), QStringLiteral("en"), compact);
        // The reader never invents more text than it was given, apart from headings and marks.
        if (shown.size() > text.size() * 8 + 200)
            __builtin_trap();
    }
    // A cell's line of a section text holds no line break; any other text comes back as it is.
    const QString line = serviceTextLine(text);
    if (line != text && line.contains(QLatin1Char('\n')))
        __builtin_trap();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonObject article = document.object();
    TovraEditorial::title(article, QStringLiteral("cn"));
    TovraEditorial::dateLine(article, QStringLiteral("en"));
    TovraEditorial::displayTime(text, QStringLiteral("tw"));
    TerminalArticleGrid::footerText(article, QStringLiteral("en"));
    TerminalArticleReader::articleText(article, QStringLiteral("tw"));
    // Only web links with a host and no user information are ever offered to the browser.
    for (const auto& [label, url] : TerminalArticleReader::sources(article)) {
        if ((url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty()
            || !url.userInfo().isEmpty())
            __builtin_trap();
    }
    // A page merged behind itself adds nothing but the items without a text id.
    const QJsonArray page = document.array();
    for (const bool analysisOnly : {false, true}) {
        const QJsonArray once = mergeFeedPage({}, page, analysisOnly);
        const QJsonArray twice = mergeFeedPage(once, page, analysisOnly);
        QSet<QString> ids;
        qsizetype withoutId = 0;
        for (const QJsonValue& item : once) {
            const QString id = item.toObject().value(QStringLiteral("id")).toString();
            if (id.isEmpty())
                ++withoutId;
            else if (ids.contains(id))
                __builtin_trap();
            ids.insert(id);
        }
        if (twice.size() != once.size() + withoutId)
            __builtin_trap();
    }
    return 0;
}
