/*
 * Pins the text and data rules of the research workbench: JSON values become cell text, rows
 * become CSV bytes and a digest, typed parameters become query items, and catalogue entries and
 * results are limited, filtered and summarised. Literal input goes into a workbench function and
 * the outcome is compared with literal text or bytes, so a changed separator or message fails.
 * Slots ending in _data fill the table for the slot of the same name, which Qt Test runs once per
 * row.
 */
#include "support/local_zone.h"
#include "support/test_registry.h"

#include "research/workbench_data.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <clocale>

class WorkbenchDataTest : public QObject {
    Q_OBJECT

private slots:
    void valueTexts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "—";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "—";
        QTest::newRow("true") << QJsonValue(true) << "是";
        QTest::newRow("false") << QJsonValue(false) << "否";
        // The number rows match twelve significant digits in the style of C's %.12g: 1234567.5
        // needs eight and stays whole, while an exponent of 12 or more, or below -4, switches to
        // the e form.
        QTest::newRow("all digits") << QJsonValue(1234567.5) << "1234567.5";
        QTest::newRow("ten to the fifteenth") << QJsonValue(1e15) << "1e+15";
        QTest::newRow("one million million") << QJsonValue(1e12) << "1e+12";
        QTest::newRow("hundred-thousandth") << QJsonValue(0.00001) << "1e-05";
        QTest::newRow("twelve digits") << QJsonValue(2.0 / 3) << "0.666666666667";
        QTest::newRow("cn before en") << QJsonValue(QJsonObject{{"en", "E"}, {"cn", "中"}}) << "中";
        QTest::newRow("label") << QJsonValue(QJsonObject{{"label", "L"}, {"x", 1}}) << "L";
        QTest::newRow("object as json") << QJsonValue(QJsonObject{{"cn", 1}, {"x", "y"}}) << R"({"cn":1,"x":"y"})";
        QTest::newRow("array") << QJsonValue(QJsonArray{1, "a"}) << R"([1,"a"])";
    }
    void valueTexts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(workbenchValueText(value), text);
    }

    // The number format does not follow the process's locale.
    void numbersIgnoreTheLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // setlocale returns null when the machine lacks this locale; the C locale then stays as it
        // was and only the Qt default is German.
        const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QString text = workbenchValueText(QJsonValue(1234.5));
        // Both locales go back before the comparison, because a failing QCOMPARE returns at once
        // and would leave later tests running in German.
        if (previous)
            std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(before);
        QCOMPARE(text, QStringLiteral("1234.5"));
    }

    void csvBytes()
    {
        const QStringList fields{"name", "close", "note", "=sum"};
        // Text that could start a formula gets an apostrophe in front, even behind a space or a
        // byte order mark. The number -5 stays bare while the string "-5" is prefixed, so the JSON
        // type decides. Null gives an empty cell, not the dash of workbenchValueText, and a row
        // that is no object gives four empty cells.
        const QJsonArray rows{
            QJsonObject{{"name", "=HYPERLINK(\"x\")"}, {"close", -5}, {"note", " @cmd"}},
            QJsonObject{{"name", QString(QChar(0xFEFF)) + "+1"}, {"close", QJsonValue::Null}, {"note", "two\nlines"}},
            QJsonValue(7),
            QJsonObject{{"name", "-5"}, {"close", true}, {"note", QJsonObject{{"cn", "中"}}}},
        };
        // CRLF stands between records but not after the last, and the line break inside a cell
        // stays a lone LF. Header cells are quoted and prefixed like the others.
        const QByteArray expected = QByteArray("\xEF\xBB\xBF")
                                    + QString("\"name\",\"close\",\"note\",\"'=sum\"\r\n"
                                              "\"'=HYPERLINK(\"\"x\"\")\",\"-5\",\"' @cmd\",\"\"\r\n"
                                              "\"'" + QString(QChar(0xFEFF)) + "+1\",\"\",\"two\nlines\",\"\"\r\n"
                                              "\"\",\"\",\"\",\"\"\r\n"
                                              "\"'-5\",\"是\",\"中\",\"\"")
                                          .toUtf8();
        QCOMPARE(workbenchCsv(fields, rows), expected);
        QCOMPARE(workbenchCsv({}, {}), QByteArray("\xEF\xBB\xBF"));
    }

    void resultHashIsTheCompactDigest()
    {
        // QJsonObject keeps its keys sorted, so writing b before a in the row does not alter the
        // digest, while the order of the field list does.
        const QJsonArray rows{QJsonObject{{"b", 1}, {"a", "x"}}};
        const QByteArray compact = R"({"fields":["b","a"],"rows":[{"a":"x","b":1}]})";
        QCOMPARE(workbenchResultHash({"b", "a"}, rows),
                 QString::fromLatin1(QCryptographicHash::hash(compact, QCryptographicHash::Sha256).toHex()));
    }

    void parameterChecks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("sent");

        QTest::newRow("date as eight digits") << "date" << false << "20240102" << true << "20240102";
        QTest::newRow("date iso") << "date" << false << "2024-01-02" << true << "20240102";
        QTest::newRow("no 30 February") << "date" << false << "2024-02-30" << false << "";
        QTest::newRow("slashes") << "date" << false << "2024/01/02" << false << "";
        QTest::newRow("space in front") << "date" << false << " 2024-01-02" << false << "";
        QTest::newRow("negative integer") << "int" << false << "-5" << true << "-5";
        QTest::newRow("signed integer") << "number" << false << "+12" << true << "+12";
        QTest::newRow("fraction") << "integer" << false << "1.5" << false << "";
        QTest::newRow("exponent") << "integer" << false << "1e3" << false << "";
        QTest::newRow("trailing letters") << "integer" << false << "12abc" << false << "";
        // This is 2^63, one more than the largest signed 64-bit integer.
        QTest::newRow("past 64 bits") << "integer" << false << "9223372036854775808" << false << "";
        QTest::newRow("required empty") << "text" << true << "" << false << "";
        QTest::newRow("optional empty") << "text" << false << "" << true << "";
        QTest::newRow("spaces trimmed") << "text" << false << "  a b  " << true << "a b";
        // Required is tested on the text as typed, so three spaces satisfy it; trimming then
        // leaves nothing and only the limit is sent.
        QTest::newRow("required spaces") << "text" << true << "   " << true << "";
        QTest::newRow("unknown type is text") << "blob" << false << "<x>" << true << "<x>";
        QTest::newRow("enum option") << "enum" << false << "SSE" << true << "SSE";
        QTest::newRow("enum outside") << "enum" << false << "NYSE" << false << "";
        QTest::newRow("enum all") << "enum" << false << "" << true << "";
        QTest::newRow("enum all required") << "enum" << true << "" << false << "";
    }
    void parameterChecks()
    {
        QFETCH(QString, type);
        QFETCH(bool, required);
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, sent);
        const QJsonObject dataset{{"params", QJsonArray{QJsonObject{{"name", "p"}, {"type", type}, {"required", required},
                                                                    {"options", QJsonArray{"SSE", "SZSE"}}}}}};
        const QJsonArray parameters = workbenchParameters(dataset, [&typed](const QString&) { return typed; });
        QCOMPARE(validWorkbenchParameters(parameters), valid);
        if (!valid)
            return;
        const auto items = workbenchQueryItems(50, parameters, {{"p", typed}});
        QCOMPARE(items.first(), (std::pair<QString, QString>{"limit", "50"}));
        // The limit comes first. Typing 2024-01-02 gives two items, limit=50 and the parameter
        // with 20240102; an empty optional value leaves one.
        QCOMPARE(items.size(), sent.isEmpty() ? 1 : 2);
        if (!sent.isEmpty())
            QCOMPARE(items.at(1).second, sent);
    }

    void catalogRules()
    {
        // Whole numbers are clamped to 1 to 1000, so -3 gives 1 and 5000 gives 1000. A fraction, a
        // number too large for an int and a missing entry take the default of 1000: 2.5 does not
        // become 2.
        QCOMPARE(workbenchRowLimit(QJsonObject{{"max_rows", 50}}), 50);
        QCOMPARE(workbenchRowLimit(QJsonObject{{"max_rows", 0}}), 1);
        QCOMPARE(workbenchRowLimit(QJsonObject{{"max_rows", -3}}), 1);
        QCOMPARE(workbenchRowLimit(QJsonObject{{"max_rows", 5000}}), 1000);
        QCOMPARE(workbenchRowLimit(QJsonObject{{"max_rows", 2.5}}), 1000);
        QCOMPARE(workbenchRowLimit(QJsonObject{{"max_rows", 1e300}}), 1000);
        QCOMPARE(workbenchRowLimit(QJsonObject()), 1000);

        const QJsonObject gdp{{"id", "macro_x"}, {"label", QJsonObject{{"cn", "宏观"}}}, {"description", "Quarterly gdp"},
                              {"category", "GDP"}, {"params", QJsonArray{QJsonObject{{"name", "gdp_level"}}}}};
        QCOMPARE(workbenchCategory(gdp), QStringLiteral("GDP"));
        // The search ignores case and matches the description here, since neither id nor label
        // holds the word. Blank search text filters nothing, but a differing category hides the
        // entry even without a search.
        QVERIFY(workbenchListed(gdp, {}, "GDP"));
        QVERIFY(workbenchListed(gdp, "GDP", "   "));
        QVERIFY(!workbenchListed(gdp, "A股", {}));
        const QJsonObject byCategoryOnly{{"id", "x"}, {"domain", "GDP"}, {"params", QJsonArray{QJsonObject{{"name", "gdp"}}}}};
        QVERIFY(!workbenchListed(byCategoryOnly, {}, "gdp"));
        QVERIFY(workbenchListed(QJsonObject{{"id", "world_gdp"}}, {}, "GDP"));
    }

    void resultSummaries()
    {
        QCOMPARE(workbenchResultSummary(QJsonObject{{"data", QJsonArray{1, 2}}, {"as_of", "2024-06-28"}, {"is_complete", false},
                                                    {"source", "交易所"}}),
                 QStringLiteral("2 条记录  ·  交易所  ·  截至 2024-06-28  ·  来源覆盖不完整"));
        // Only a real false adds the note on incomplete coverage, so null leaves it out. A source
        // that is not a string gives way to the default name, and missing data counts as 0.
        QCOMPARE(workbenchResultSummary(QJsonObject{{"is_complete", QJsonValue::Null}, {"source", 3}}),
                 QStringLiteral("0 条记录  ·  Tovra"));
        // A field list wins over the keys of the rows, and its entry 1 is skipped because it is
        // not a string. Without a list the row's sorted keys are used.
        QCOMPARE(workbenchResultFields(QJsonObject{{"fields", QJsonArray{"z", 1, "a"}}, {"data", QJsonArray{QJsonObject{{"q", 1}}}}}),
                 (QStringList{"z", "a"}));
        QCOMPARE(workbenchResultFields(QJsonObject{{"data", QJsonArray{QJsonObject{{"b", 1}, {"a", 2}}}}}),
                 (QStringList{"a", "b"}));
    }

    // The day in an export's name is the day in UTC, wherever the moment was taken.
    void exportNamesCarryTheUtcDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        // The four moments share 1 March 2025 in UTC: 20:00 on 28 February at twelve hours behind
        // is 08:00, and 09:00 on 2 March at fourteen hours ahead is 19:00. The outer rows hold the
        // ends of that day.
        QTest::newRow("midnight UTC") << QDateTime(QDate(2025, 3, 1), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("evening before, twelve hours behind")
            << QDateTime(QDate(2025, 2, 28), QTime(20, 0), QTimeZone(-12 * 3600));
        QTest::newRow("morning after, fourteen hours ahead")
            << QDateTime(QDate(2025, 3, 2), QTime(9, 0), QTimeZone(14 * 3600));
        QTest::newRow("last second in UTC") << QDateTime(QDate(2025, 3, 1), QTime(23, 59, 59), QTimeZone::utc());
    }
    void exportNamesCarryTheUtcDay()
    {
        QFETCH(QDateTime, now);
        QCOMPARE(workbenchExportName(QStringLiteral("daily"), now), QStringLiteral("tovra-daily-2025-03-01.csv"));
    }

    // A moment in local time counts by UTC too, whatever the machine's zone.
    void exportNamesOfLocalMoments()
    {
        // POSIX zone strings count hours west of Greenwich as positive, so this one is UTC-12 and
        // 20:00 there is 08:00 UTC on the next day.
        const LocalZone zone("<-12>12");
        const QDateTime evening(QDate(2025, 2, 28), QTime(20, 0));
        QCOMPARE(evening.date(), QDate(2025, 2, 28));
        QCOMPARE(workbenchExportName(QStringLiteral("daily"), evening), QStringLiteral("tovra-daily-2025-03-01.csv"));
    }
};

TOVRA_TEST(WorkbenchDataTest)
#include "workbench_data_test.moc"
