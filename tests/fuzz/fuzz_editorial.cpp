// Feeds arbitrary text, as the body of an analysis article, through the tolerant reader, and
// the same bytes as an article through the date and title helpers.
#include "terminal/terminal_news_filters.h"

#include <QJsonDocument>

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
    const QJsonObject article = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))).object();
    TovraEditorial::title(article, QStringLiteral("cn"));
    TovraEditorial::dateLine(article, QStringLiteral("en"));
    TovraEditorial::displayTime(text, QStringLiteral("tw"));
    return 0;
}
