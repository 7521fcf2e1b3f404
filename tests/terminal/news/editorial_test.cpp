/*
 * Pins the text rules of TovraEditorial: times shown in Hong Kong time, titles and date lines
 * chosen from article JSON, line drawing with a limit, and the display of AI analysis text that
 * may be broken JSON. The tests share no fields, and each passes its input straight to the
 * function and compares the result. The time test is the one that touches process-wide state, the
 * TZ variable.
 */
#include "support/test_registry.h"
#include "terminal/news/terminal_news_filters.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <ctime>

class EditorialTest : public QObject {
    Q_OBJECT

private slots:
    void displayTimeIsHongKongTimeWhateverTheMachineZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        // One zone lies behind UTC and the other ahead of it, so a conversion that used the local
        // zone would miss in both. 02:30 UTC plus eight hours is 10:30, and 10:30+08:00 names the
        // same instant.
        for (const char* name : {"America/New_York", "Asia/Kolkata"}) {
            const QByteArray zone(name);
            QTest::addRow("%s en", zone.constData()) << zone << "2026-05-06T02:30:00Z" << "en" << "06 May 10:30 HKT";
            QTest::addRow("%s cn", zone.constData()) << zone << "2026-05-06T02:30:00Z" << "cn" << "5月6日 10:30 HKT";
            QTest::addRow("%s offset", zone.constData()) << zone << "2026-05-06T10:30:00+08:00" << "tw" << "5月6日 10:30 HKT";
        }
        QTest::newRow("bare date") << QByteArray() << "2026-05-06" << "en" << "2026-05-06";
        // Without an offset the instant is unknown, so the clock time is dropped and only the date
        // is kept.
        QTest::newRow("no zone") << QByteArray() << "2026-05-06T02:30:00" << "en" << "2026-05-06";
        QTest::newRow("no date") << QByteArray() << "yesterday at noon" << "en" << "";
    }

    void displayTimeIsHongKongTimeWhateverTheMachineZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, iso);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        const QByteArray previous = qgetenv("TZ");
        if (!zone.isEmpty()) {
            qputenv("TZ", zone);
            // The C library caches the zone, so tzset() is called to make it read the changed TZ
            // before the time is formatted.
            tzset();
        }
        // The result is kept and compared last, because a failing QCOMPARE returns at once and
        // would skip the lines in between.
        const QString text = TovraEditorial::displayTime(iso, language);
        qputenv("TZ", previous);
        tzset();
        QCOMPARE(text, shown);
    }

    void titleAndDateLine()
    {
        // The English display title wins over the plain title, while Chinese has none and falls
        // back. Both come out with outer spaces removed and inner runs reduced to one space.
        const QJsonObject article{
            {QStringLiteral("title"), QStringLiteral("  Plain   title ")},
            {QStringLiteral("published_at"), QStringLiteral("2026-05-06T02:30:00Z")},
            {QStringLiteral("extra"),
             QJsonObject{{QStringLiteral("display_title"), QJsonObject{{QStringLiteral("en"), QStringLiteral(" Two   words ")}}},
                         {QStringLiteral("publication_calendar_date"), QStringLiteral("2026-05-01")},
                         {QStringLiteral("date_precision"), QStringLiteral("Day")}}}};
        QCOMPARE(TovraEditorial::title(article, QStringLiteral("en")), QStringLiteral("Two words"));
        QCOMPARE(TovraEditorial::title(article, QStringLiteral("cn")), QStringLiteral("Plain title"));
        // "Day" is not a day precision: the indexing time is shown.
        QCOMPARE(TovraEditorial::dateLine(article, QStringLiteral("tw")), QStringLiteral("收錄 5月6日 10:30 HKT"));

        QJsonObject selected = article;
        // insert() replaces the whole extra object, so the display title and calendar date are
        // gone too. A source time is present, yet no stamp is expected: the homepage selection
        // takes precedence over it.
        selected.insert(QStringLiteral("extra"),
                        QJsonObject{{QStringLiteral("homepage_selection"),
                                     QJsonObject{{QStringLiteral("schemaVersion"), QStringLiteral("tovra.news.homepage-selection/v1")},
                                                 {QStringLiteral("sourceDate"), QStringLiteral("")}}},
                                    {QStringLiteral("source_published_at"), QStringLiteral("2026-05-02T01:00:00+08:00")}});
        QCOMPARE(TovraEditorial::sourceStamp(selected), QString());
        QJsonObject sourced = article;
        sourced.insert(QStringLiteral("extra"),
                       QJsonObject{{QStringLiteral("source_published_at"), QStringLiteral("2026-05-02T01:00:00+08:00")}});
        QCOMPARE(TovraEditorial::sourceStamp(sourced), QStringLiteral("2026-05-02T01:00:00+08:00"));
        // The source time wins over published_at, which would have given 06 May. It already
        // carries +08:00, so the clock reading stays at 01:00.
        QCOMPARE(TovraEditorial::dateLine(sourced, QStringLiteral("en")), QStringLiteral("Source 02 May 01:00 HKT"));
    }

    // The return value is the height used, lines times line height: one word gives 1 x 18 = 18.
    // The 400 letters without a break are stopped at three lines, 3 x 18 = 54. That is more than
    // the rectangle's height of 50, so the line limit decides and not the height.
    void drawLinesUsesOnlyTheLinesItMay()
    {
        QImage image(200, 100, QImage::Format_ARGB32);
        QPainter painter(&image);
        QCOMPARE(TovraEditorial::drawLines(painter, QRect(0, 0, 0, 50), QStringLiteral("word"), 3, 18), 0);
        QCOMPARE(TovraEditorial::drawLines(painter, QRect(0, 0, 100, 50), QStringLiteral("word"), 0, 18), 0);
        QCOMPARE(TovraEditorial::drawLines(painter, QRect(0, 0, 100, 50), QStringLiteral("word"), 3, 18), 18);
        QCOMPARE(TovraEditorial::drawLines(painter, QRect(0, 0, 60, 50), QString(400, QLatin1Char('w')), 3, 18), 54);
    }

    void analysisDisplay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("shown");

        QTest::newRow("other kind") << "{\"facts\":[\"a\"]}" << "news" << false << "Reported facts\n• a";
        QTest::newRow("other kind compact") << "{\"判断\":[\"a\"],\"facts\":[\"b\"]}" << "news" << true << "a b";
        // When no point is found in text of another kind, the raw text comes back unchanged, as it
        // does for prose that merely sits in braces.
        QTest::newRow("other kind, no point") << "{\"facts\":[]}" << "news" << false << "{\"facts\":[]}";
        QTest::newRow("other kind, no kind, cut") << "{\"facts\":[\"cut" << "" << false << "Reported facts\n• cut…";
        QTest::newRow("other kind, prose") << "{facts are words}" << "news" << false << "{facts are words}";
        QTest::newRow("plain prose") << "Just words." << "analysis" << false << "Just words.";
        QTest::newRow("array") << "[\"facts\"]" << "analysis" << false << "[\"facts\"]";
        // Sections follow the order of the text. QJsonObject sorts its keys and would put facts
        // before judgments, so the order cannot be taken from it. The number 3 and the blank entry
        // are skipped, and " f1 " is trimmed.
        QTest::newRow("json in text order")
            << "{\"judgments\":[\"j1\"],\"facts\":[\" f1 \", 3, \"\"]}" << "analysis" << false
            << "AI analysis\n• j1\n\nReported facts\n• f1";
        QTest::newRow("json empty facts") << "{\"facts\":[]}" << "analysis" << false << "";
        QTest::newRow("truncated full")
            << "{\"facts\":[\"First item.\",\"Second item is cut" << "analysis" << false
            << "Reported facts\n• First item.\n• Second item is cut…";
        // Compact output drops the unfinished item, whereas the full form above keeps it and marks
        // the cut with an ellipsis.
        QTest::newRow("truncated compact")
            << "{\"facts\":[\"First item.\",\"Second item is cut" << "analysis" << true << "First item.";
        // The unescaped quotes around "yes" belong to the sentence and must not end the item. The
        // closing brace is absent as well, so a strict JSON parse would fail on this text.
        QTest::newRow("inner quoted word")
            << "{\"facts\":[\"He said \"yes\" twice\"], \"limitations\":[\"x\"]" << "analysis" << true
            << "He said \"yes\" twice x";
        QTest::newRow("quote after a sentence")
            << "{\"facts\":[\"One ends here.\" Then another\"]}" << "analysis" << true << "One ends here. Then another";
        // Curly quotes and fullwidth brackets, colon and comma count like their ASCII forms, even
        // when mixed. The Chinese keys get English headings because the test passes "en".
        QTest::newRow("curly and fullwidth")
            << "｛“事实”：［“甲”，“乙”］，“判断”:[\"丙\"]}" << "analysis" << false
            << "Reported facts\n• 甲\n• 乙\n\nAI analysis\n• 丙";
        // The doubled backslashes put real JSON escapes in the text. The closing brace is absent,
        // so they must be decoded outside a strict parse too, and the line break becomes a space
        // in compact form.
        QTest::newRow("escapes") << "{\"facts\":[\"\\u4E2D\\n文\" ]" << "analysis" << true << "中 文";
    }

    void analysisDisplay()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(bool, compact);
        QFETCH(QString, shown);
        QCOMPARE(TovraEditorial::analysisDisplay(text, kind, QStringLiteral("en"), compact), shown);
    }
};

TOVRA_TEST(EditorialTest)
#include "editorial_test.moc"
