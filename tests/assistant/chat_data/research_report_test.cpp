/*
 * Covers how a paged research report is put together: which chunk offset is still to be fetched,
 * and how the received chunks become readable text. A chunk's position is its page's offset plus
 * its index in the page, so pages may arrive in any order and may overlap. Without usable chunks
 * the text is taken from fields of the report record. The last test pins the limits on nesting,
 * length and item count, and the form of a report hash.
 */
#include "support/test_registry.h"

#include "assistant/chat_data/research_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The title is the section id in upper case, hence INTRO in the expected text. A part of 0 is left
// out, which makes the chunk start a new paragraph; a later part continues the one before.
QJsonObject text(const char* section, const char* body, int part = 0)
{
    QJsonObject chunk{{"section", QJsonObject{{"id", section}, {"title", QString::fromUtf8(section).toUpper()}}},
                      {"block", QJsonObject{{"text", body}}}};
    if (part)
        chunk.insert("part", part);
    return chunk;
}

// The offset is a QJsonValue so that rows can pass text, fractions or huge numbers; an undefined
// one leaves the key out.
QJsonObject page(const QJsonValue& offset, int count)
{
    QJsonArray chunks;
    for (int i = 0; i < count; ++i)
        chunks.append(text("s", "t"));
    QJsonObject result{{"chunks", chunks}};
    if (!offset.isUndefined())
        result.insert("offset", offset);
    return result;
}

}  // namespace

class ResearchReportTest : public QObject {
    Q_OBJECT

private slots:
    void missingOffset_data()
    {
        QTest::addColumn<QJsonArray>("pages");
        QTest::addColumn<qint64>("missing");
        QTest::newRow("none") << QJsonArray{} << qint64(0);
        // The pages cover 0 to 9 and 20 to 24, so 10 is the first position missing when counting
        // up from 0.
        QTest::newRow("gap after the first page") << QJsonArray{page(0, 10), page(20, 5)} << qint64(10);
        // Positions 0 to 9 and 5 to 14 join up to 15; adding the page sizes would wrongly give 20.
        QTest::newRow("overlap") << QJsonArray{page(0, 10), page(5, 10)} << qint64(15);
        QTest::newRow("order of arrival does not matter") << QJsonArray{page(10, 5), page(0, 10)} << qint64(15);
        QTest::newRow("later page at the same offset replaces") << QJsonArray{page(0, 10), page(0, 3)} << qint64(3);
        // A page without a usable offset covers nothing, so the report stays incomplete.
        QTest::newRow("page without offset") << QJsonArray{page(QJsonValue::Undefined, 10)} << qint64(0);
        // Counting this page from -5 would cover positions up to 4 and give 5. The result 2 shows
        // that the page is dropped whole.
        QTest::newRow("negative offset") << QJsonArray{page(-5, 10), page(0, 2)} << qint64(2);
        QTest::newRow("fractional offset") << QJsonArray{page(0, 2), page(2.5, 10)} << qint64(2);
        QTest::newRow("offset as text") << QJsonArray{page("0", 10)} << qint64(0);
        // 1e300 does not fit a qint64, and converting such a double is undefined behaviour in C++,
        // so the range has to be checked before the conversion.
        QTest::newRow("huge offset") << QJsonArray{page(0, 2), page(1e300, 10)} << qint64(2);
    }

    void missingOffset()
    {
        QFETCH(QJsonArray, pages);
        QFETCH(qint64, missing);
        QCOMPARE(chat::missingReportOffset(QJsonObject{{"pages", pages}}), missing);
    }

    void markdownText()
    {
        // These five chunks take positions 0 to 4. The chunk with part 1 is joined without a
        // break, while the third starts a new paragraph under the same heading.
        const QJsonArray first{
            text("intro", "Opening"),
            text("intro", " continues", 1),
            text("intro", "Second **paragraph**"),
            QJsonObject{{"source", QJsonObject{{"title", "Filing"}, {"url", "https://a.example/f"}}}},
            text("risk", "Risks"),
        };
        // Offset 5 follows on directly, so "Late" joins "Risks" across the page boundary and the
        // source chunks between them. A source with neither title nor address gives no line.
        const QJsonArray second{
            QJsonObject{{"source", QJsonObject{{"href", "https://b.example"}}}},
            QJsonObject{{"source", QJsonObject{{"note", "x"}}}},
            text("risk", "Late", 1),
        };
        const QJsonObject report{{"pages", QJsonArray{QJsonObject{{"offset", 0}, {"chunks", first}},
                                                      QJsonObject{{"offset", 5}, {"chunks", second}},
                                                      QJsonObject{{"offset", -3}, {"chunks", QJsonArray{text("bad", "never")}}},
                                                      QJsonObject{{"chunks", QJsonArray{text("bad", "never")}}}}}};
        // A heading appears once per run of chunks in its section, and the sources are gathered at
        // the end wherever they stood.
        QCOMPARE(chat::reportContent(report),
                 QStringLiteral("INTRO\n\nOpening continues\n\nSecond **paragraph**\n\nRISK\n\nRisksLate\n\n"
                                "来源 / Sources\nFiling  https://a.example/f\nhttps://b.example"));
    }

    void laterPagesOverwriteTheSameChunks()
    {
        // The second page begins at position 1: it replaces "two" with "TWO", adds "three" at
        // position 2 and leaves "one" alone.
        const QJsonObject report{{"pages", QJsonArray{
            QJsonObject{{"offset", 0}, {"chunks", QJsonArray{text("a", "one"), text("a", "two")}}},
            QJsonObject{{"offset", 1}, {"chunks", QJsonArray{text("a", "TWO"), text("a", "three")}}}}}};
        QCOMPARE(chat::reportContent(report), QStringLiteral("A\n\none\n\nTWO\n\nthree"));
    }

    void withoutUsableChunksTheRecordIsRead()
    {
        // The title comes first although QJsonObject sorts its keys, the summary repeated in the
        // snapshot appears once, and the number and the null among the sources are skipped.
        const QJsonObject report{{"summary", "Summary text"},
                                 {"title", "Title"},
                                 {"snapshot", QJsonObject{{"summary", "Summary text"}}},
                                 {"sources", QJsonArray{"b1", 5, QJsonValue(), "b2"}},
                                 {"pages", QJsonArray{}}};
        QCOMPARE(chat::reportContent(report), QStringLiteral("Title\n\nSummary text\n\nb1\n\nb2"));
    }

    void materialIsBounded()
    {
        // Seven nested objects put the string too deep, and the result is empty rather than
        // partial.
        QJsonValue deep = QStringLiteral("bottom");
        for (int i = 0; i < 7; ++i)
            deep = QJsonObject{{"text", deep}};
        QCOMPARE(chat::material(deep, 0), QString());
        QCOMPARE(chat::material(QString(40000, QLatin1Char('x')), 0).size(), 35000);
        QJsonArray many;
        for (int i = 0; i < 200; ++i)
            many.append(QString::number(i));
        // The 200 items are all different, so the count of 91 comes from a limit and not from
        // dropping repeats.
        QCOMPARE(chat::material(many, 0).split(QStringLiteral("\n\n")).size(), 91);
        QJsonArray large;
        for (int i = 0; i < 5; ++i)
            large.append(QString(30000, QLatin1Char('a' + i)));
        // Each string stays under the 35000 limit for one text, so this shows a separate cap on
        // the total of about 150000 characters.
        QCOMPARE(chat::material(large, 0).size(), 80000);
        QVERIFY(chat::validReportHash(QString(64, QLatin1Char('a'))));
        QVERIFY(!chat::validReportHash(QString(64, QLatin1Char('A'))));
        QVERIFY(!chat::validReportHash(QString(63, QLatin1Char('a'))));
    }
};

TOVRA_TEST(ResearchReportTest)
#include "research_report_test.moc"
