/*
 * Checks the bytes that the IPO exports produce: the iCalendar text from terminalIpoCalendarIcs,
 * the CSV text from ipoCsv, and the file and record from writeIpoExport. The calendar tests mostly
 * take ipoEvent, change a field or two, pass it through ics with the fixed stamp, and pick out
 * single content lines with lineStarting, which unfolds the text first. The fold test measures the
 * raw bytes instead, because unfolding would hide where the breaks fall. One test hands a written
 * calendar to a Python parser, so that the format is not judged by this code alone.
 */
#include "support/test_registry.h"
#include "terminal/ipo/terminal_ics.h"
#include "terminal/ipo/terminal_ipo_export.h"
#include "ui/dialogs/save_path.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// A complete record that tests change or strip as needed. The comma in sourceUrl matters: the
// DESCRIPTION line has to escape it, while the URL line has to keep it as it is.
QJsonObject ipoEvent(const QString& date, const QString& name = QStringLiteral("Acme"))
{
    return QJsonObject{{QStringLiteral("date"), date},
                       {QStringLiteral("id"), QStringLiteral("evt-1")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("symbol"), QStringLiteral("ACME")},
                       {QStringLiteral("type"), QStringLiteral("listing")},
                       {QStringLiteral("source"), QStringLiteral("Exchange notice")},
                       {QStringLiteral("sourceUrl"), QStringLiteral("https://example.test/a,b")}};
}

// A constant time keeps the output the same from run to run. 02:30 UTC lies close to midnight on
// purpose of the zone test: in New York it is still 22:30 on 5 May, so a stamp written in local
// time would show a wrong day as well as a wrong hour.
const QDateTime stamp(QDate(2026, 5, 6), QTime(2, 30, 0), Qt::UTC);

// Leaves out the optional count of skipped events; a test that needs it calls
// terminalIpoCalendarIcs directly.
QByteArray ics(const QJsonArray& events, const QString& language = QStringLiteral("cn"))
{
    return terminalIpoCalendarIcs(events, language, stamp);
}

// The content lines of an ICS document, unfolded.
QStringList unfolded(const QByteArray& bytes)
{
    // Folding puts CRLF and one space into a long line. It is undone on the bytes, before
    // decoding, so a character split by a fold would be joined again here and go unnoticed;
    // foldsAt74OctetsNeverInsideACharacter looks at the raw bytes for that reason.
    QByteArray text = bytes;
    text.replace("\r\n ", "");
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    // The document ends with CRLF, so the split yields one empty item after the last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns the first match, or a null string if no line matches. QString compares null and empty as
// equal, so a test can expect "" to say that the line must be absent.
QString lineStarting(const QByteArray& bytes, const QString& prefix)
{
    for (const QString& line : unfolded(bytes)) {
        if (line.startsWith(prefix))
            return line;
    }
    return QString();
}

}  // namespace

class IpoExportTest : public QObject {
    Q_OBJECT

private slots:
    void emptyCalendarIsTheHeaderAndEnd()
    {
        QCOMPARE(ics({}), QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//TOVRA TERMINAL//IPO Calendar//EN\r\n"
                                     "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nEND:VCALENDAR\r\n"));
    }

    // Every event the page files under a day of its grid is exported on that day; the others
    // are counted as left out.
    void exportsEveryEventOfTheGrid_data()
    {
        // The date is a QJsonValue because rows pass a number and a null as well as text. An empty
        // start means the event is left out; an empty end with a start means the event has no
        // DTEND line.
        QTest::addColumn<QJsonValue>("date");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // DTEND of an all-day event is exclusive in iCalendar, so a one-day event on 5 March ends
        // on 6 March. The rows for year end and leap February check that the added day carries
        // over correctly.
        QTest::newRow("iso") << QJsonValue("2026-03-05") << "20260305" << "DTEND;VALUE=DATE:20260306";
        QTest::newRow("service day form") << QJsonValue("20260305") << "20260305" << "DTEND;VALUE=DATE:20260306";
        QTest::newRow("year end") << QJsonValue("2026-12-31") << "20261231" << "DTEND;VALUE=DATE:20270101";
        QTest::newRow("leap february") << QJsonValue("2028-02-28") << "20280228" << "DTEND;VALUE=DATE:20280229";
        QTest::newRow("json number") << QJsonValue(20260308) << "20260308" << "DTEND;VALUE=DATE:20260309";
        QTest::newRow("slashes") << QJsonValue("2026/03/05") << "20260305" << "DTEND;VALUE=DATE:20260306";
        QTest::newRow("time part") << QJsonValue("2026-03-05T10:00") << "20260305" << "DTEND;VALUE=DATE:20260306";
        // The following day would fall in the year 10000, which the four-digit DATE form cannot
        // hold, so the event is written with DTSTART alone.
        QTest::newRow("last day: one day without an end") << QJsonValue("9999-12-31") << "99991231" << "";
        // From here on the rows give no valid day: the dashed form needs two digits for month and
        // day, and 30 February is refused in both the dashed and the compact form.
        QTest::newRow("no leading zeros") << QJsonValue("2026-3-5") << "" << "";
        QTest::newRow("impossible day") << QJsonValue("2026-02-30") << "" << "";
        QTest::newRow("impossible compact day") << QJsonValue("20260230") << "" << "";
        QTest::newRow("missing") << QJsonValue() << "" << "";
    }

    void exportsEveryEventOfTheGrid()
    {
        QFETCH(QJsonValue, date);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QJsonObject event = ipoEvent(QString());
        event.insert(QStringLiteral("date"), date);
        // Starts at a value that neither kind of row expects, so the test fails if the call does
        // not set the count.
        int leftOut = -1;
        const QByteArray bytes = terminalIpoCalendarIcs({event}, QStringLiteral("cn"), stamp, &leftOut);
        QCOMPARE(bytes.contains("BEGIN:VEVENT"), !start.isEmpty());
        QCOMPARE(leftOut, start.isEmpty() ? 1 : 0);
        if (!start.isEmpty()) {
            QCOMPARE(lineStarting(bytes, QStringLiteral("DTSTART")), QStringLiteral("DTSTART;VALUE=DATE:") + start);
            QCOMPARE(lineStarting(bytes, QStringLiteral("DTEND")), end);
        }
    }

    void summaryAndDescription_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("description");

        QJsonObject estimated = ipoEvent(QStringLiteral("2026-03-05"));
        estimated.insert(QStringLiteral("estimated"), true);
        // The doubled backslashes in these literals stand for one in the output: the parts of the
        // description are joined by the two characters \n, which is how iCalendar writes a line
        // break inside text.
        QTest::newRow("english, estimated")
            << estimated << "en" << "SUMMARY:Acme (ACME) · Listing · Estimated"
            << "DESCRIPTION:Exchange notice\\nDate is estimated and subject to change.\\nhttps://example.test/a\\,b";
        // The type label follows the language, but the Estimated suffix stays English. An empty
        // description column means that the DESCRIPTION line is not compared for this row.
        QTest::newRow("chinese label, english suffix") << estimated << "cn" << "SUMMARY:Acme (ACME) · 上市 · Estimated"
                                                       << QString();
        QTest::newRow("traditional") << ipoEvent(QStringLiteral("2026-03-05")) << "tw" << "SUMMARY:Acme (ACME) · 上市"
                                     << QString();
        // Types are matched with their case: "listing" has a label, "LISTING" has none and is
        // passed through as it came.
        QJsonObject unknown = ipoEvent(QStringLiteral("2026-03-05"));
        unknown.insert(QStringLiteral("type"), QStringLiteral("LISTING"));
        QTest::newRow("unknown type unchanged") << unknown << "en" << "SUMMARY:Acme (ACME) · LISTING" << QString();
        // Absent fields become empty text and the fixed punctuation stays, which leaves "() · " in
        // the summary. The description is the empty source and the empty address joined by one
        // escaped line break.
        QTest::newRow("nothing but a date")
            << QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-05")}} << "cn" << "SUMMARY: () · "
            << "DESCRIPTION:\\n";
        // Comma, semicolon and backslash each get a backslash in front, and the CR LF pair becomes
        // one \n, not two.
        QJsonObject awkward = ipoEvent(QStringLiteral("2026-03-05"), QStringLiteral("A,B;C\\D\r\nE"));
        QTest::newRow("escaping") << awkward << "en" << "SUMMARY:A\\,B\\;C\\\\D\\nE (ACME) · Listing" << QString();
        // The control characters U+0001, U+001B, U+007F and U+0085 disappear, while the printable
        // "[2J" that followed the escape character stays.
        QJsonObject controls = ipoEvent(QStringLiteral("2026-03-05"), QStringLiteral("A\x01\x1b[2JB\x7f\u0085C"));
        QTest::newRow("control characters stripped") << controls << "en" << "SUMMARY:A[2JBC (ACME) · Listing" << QString();
        // Half of a surrogate pair has no UTF-8 form, so U+FFFD has to stand in its place for the
        // output to remain valid UTF-8.
        QJsonObject lone = ipoEvent(QStringLiteral("2026-03-05"), QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B"));
        QTest::newRow("unpaired surrogate") << lone << "en" << QStringLiteral("SUMMARY:A\uFFFDB (ACME) · Listing") << QString();
    }

    void summaryAndDescription()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, language);
        QFETCH(QString, summary);
        QFETCH(QString, description);
        const QByteArray bytes = ics({record}, language);
        QCOMPARE(lineStarting(bytes, QStringLiteral("SUMMARY:")), summary);
        if (!description.isEmpty())
            QCOMPARE(lineStarting(bytes, QStringLiteral("DESCRIPTION:")), description);
    }

    void urlLineKeepsCommasAndLosesLineBreaks()
    {
        QJsonObject record = ipoEvent(QStringLiteral("2026-03-05"));
        // A raw line break would end the URL line and let the rest of the address pass for a
        // content line of its own, so it is dropped there. The description is escaped text and can
        // keep the break as \n.
        record.insert(QStringLiteral("sourceUrl"), QStringLiteral("https://x.test/a,b\r\nc"));
        const QByteArray bytes = ics({record});
        QCOMPARE(lineStarting(bytes, QStringLiteral("URL:")), QStringLiteral("URL:https://x.test/a,bc"));
        QVERIFY(lineStarting(bytes, QStringLiteral("DESCRIPTION:")).endsWith(QStringLiteral("a\\,b\\nc")));
    }

    // Calendar programs merge events of one UID: an event without an id gets a stable one of
    // its own, derived from what identifies it.
    void eventsWithoutIdGetDistinctStableUids()
    {
        QJsonObject first = ipoEvent(QStringLiteral("2026-03-05"), QStringLiteral("First"));
        QJsonObject second = ipoEvent(QStringLiteral("2026-03-05"), QStringLiteral("Second"));
        first.remove(QStringLiteral("id"));
        second.remove(QStringLiteral("id"));
        // Collects the UID lines in the order of the events, so that the positions in two lists
        // can be compared.
        const auto uids = [](const QByteArray& bytes) {
            QStringList found;
            for (const QString& line : unfolded(bytes)) {
                if (line.startsWith(QStringLiteral("UID:")))
                    found << line;
            }
            return found;
        };
        const QStringList once = uids(ics({first, second}));
        QCOMPARE(once.size(), 2);
        QVERIFY(once.at(0) != once.at(1));
        // An empty id used as it stands would give a UID that starts with the @ separator.
        QVERIFY(!once.at(0).startsWith(QStringLiteral("UID:@")));
        QCOMPARE(uids(ics({first, second})), once);
        // Same date, name and symbol as the first event; a different source alone must be enough
        // for a different UID.
        QJsonObject elsewhere = first;
        elsewhere.insert(QStringLiteral("source"), QStringLiteral("Other notice"));
        QVERIFY(uids(ics({first, elsewhere})).value(0) != uids(ics({first, elsewhere})).value(1));
        QCOMPARE(uids(ics({ipoEvent(QStringLiteral("2026-03-05"))})).value(0).section(QLatin1Char('@'), 0, 0),
                 QStringLiteral("UID:evt-1"));
    }

    void foldsAt74OctetsNeverInsideACharacter()
    {
        // "URL:" and 84 ASCII octets: 74 octets on the first physical line, then a space and 14.
        QJsonObject record = ipoEvent(QStringLiteral("2026-03-05"));
        record.insert(QStringLiteral("sourceUrl"), QString(84, QLatin1Char('u')));
        QByteArray bytes = ics({record});
        int at = bytes.indexOf("URL:");
        // "URL:" takes 4 of the 74 octets, which leaves room for 70 of the 84 letters.
        QCOMPARE(bytes.mid(at, bytes.indexOf("\r\n", at) - at), "URL:" + QByteArray(70, 'u'));
        // Skips the 74 octets and the CRLF, so that the position is now on the space that marks a
        // continued line.
        at += 74 + 2;
        QCOMPARE(bytes.mid(at, bytes.indexOf("\r\n", at) - at), " " + QByteArray(14, 'u'));

        // A three-octet character that would take octets 73 to 75 moves to the next line.
        const QString name = QString(64, QLatin1Char('y')) + QStringLiteral("中文");
        bytes = ics({ipoEvent(QStringLiteral("2026-03-05"), name)});
        at = bytes.indexOf("SUMMARY:");
        // "SUMMARY:" is 8 octets and the letters are 64, so the line breaks after 72 although two
        // octets are still free.
        QCOMPARE(bytes.indexOf("\r\n", at) - at, 72);
        QCOMPARE(lineStarting(bytes, QStringLiteral("SUMMARY:")).mid(8, name.size()), name);
        for (const QByteArray& line : bytes.split('\n'))
            QVERIFY2(line.size() <= 75, line.constData());  // 74 octets and the CR
    }

    void stampIsUtcWhateverTheLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("new york") << QByteArray("America/New_York");
        QTest::newRow("shanghai") << QByteArray("Asia/Shanghai");
    }

    void stampIsUtcWhateverTheLocalZone()
    {
        QFETCH(QByteArray, zone);
        // The C library keeps the zone it has read, so each change of TZ needs a tzset before
        // local times follow it.
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        // One instant in two other forms: local time in the zone of the row, and a fixed offset of
        // five hours behind UTC, where it is 21:30 on 5 May. Both must be turned back into 02:30
        // UTC on 6 May.
        const QDateTime local = stamp.toLocalTime();
        const QByteArray bytes = terminalIpoCalendarIcs({ipoEvent(QStringLiteral("2026-03-05"))}, QStringLiteral("cn"), local);
        const QDateTime offset = stamp.toOffsetFromUtc(-5 * 3600);
        const QByteArray other = terminalIpoCalendarIcs({ipoEvent(QStringLiteral("2026-03-05"))}, QStringLiteral("cn"), offset);
        // The zone is changed back before the comparisons because a failing QCOMPARE returns at
        // once and would leave the zone of this row in force for later tests.
        qputenv("TZ", previous);
        tzset();
        QCOMPARE(lineStarting(bytes, QStringLiteral("DTSTAMP:")), QStringLiteral("DTSTAMP:20260506T023000Z"));
        QCOMPARE(bytes, other);
    }

    // An independent reader of iCalendar files must read back what we wrote.
    void anIndependentReaderReadsTheCalendar()
    {
        // The name holds each character that needs escaping, and its 40 three-octet characters
        // take 120 octets, so the line must be folded as well.
        QJsonObject estimated = ipoEvent(QStringLiteral("2026-03-05"), QStringLiteral("长名称,带;标点\\和\n换行") + QString(40, QChar(0x4e2d)));
        estimated.insert(QStringLiteral("estimated"), true);
        QJsonObject plain = ipoEvent(QStringLiteral("20260306"), QStringLiteral("Plain"));
        plain.remove(QStringLiteral("id"));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("month.ics")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ics({estimated, plain}, QStringLiteral("en")));
        file.close();

        QProcess python;
        // Needs python3 at this path with the icalendar package. If the interpreter cannot start,
        // waitForFinished returns false; if the import fails, the exit code is not zero and the
        // message shows what Python wrote to its error output.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, json, icalendar\n"
                                     "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                                     "print(json.dumps([[str(e['SUMMARY']), e['DTSTART'].dt.isoformat(), str(e['UID'])]"
                                     " for e in cal.walk('VEVENT')], ensure_ascii=False))\n"),
                      file.fileName()});
        QVERIFY(python.waitForFinished(20000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QCOMPARE(read.size(), 2);
        // The reader unfolds and unescapes by itself, so the name has to come back exactly as it
        // went in, line break included.
        QCOMPARE(read.at(0).toArray().at(0).toString(),
                 estimated.value(QStringLiteral("name")).toString() + QStringLiteral(" (ACME) · Listing · Estimated"));
        QCOMPARE(read.at(0).toArray().at(1).toString(), QStringLiteral("2026-03-05"));
        QCOMPARE(read.at(1).toArray().at(1).toString(), QStringLiteral("2026-03-06"));
        QVERIFY(read.at(0).toArray().at(2).toString() != read.at(1).toArray().at(2).toString());
    }

    void csvBytes()
    {
        // Text that begins with =, +, - or @ could be run as a formula by a spreadsheet and gets
        // an apostrophe in front, even when spaces or a byte order mark come first. The number
        // -3.5 stays as it is, while the text "-3.5" is marked.
        const QJsonArray rows{QJsonObject{{QStringLiteral("name"), QStringLiteral("=HYPERLINK(\"x\")")},
                                          {QStringLiteral("ts_code"), QStringLiteral("  +1 .SH")},
                                          {QStringLiteral("price"), -3.5},
                                          {QStringLiteral("pe"), QStringLiteral("-3.5")},
                                          {QStringLiteral("amount"), 12.5},
                                          {QStringLiteral("ballot"), true},
                                          {QStringLiteral("market"), QJsonValue::Null},
                                          {QStringLiteral("sub_code"), QString(QChar(0xFEFF)) + QStringLiteral("@sum")},
                                          {QStringLiteral("issue_date"), QStringLiteral("line\nbreak")}},
                              QStringLiteral("not an object")};
        // The file starts with a UTF-8 byte order mark, and CRLF separates the rows without
        // following the last one. Cells are quoted with inner quotes doubled, true becomes a check
        // mark, and null or absent values are empty. The entry that is not an object still gives a
        // row of 12 empty cells.
        const QByteArray expected =
            "\xEF\xBB\xBF\"name\",\"ts_code\",\"sub_code\",\"ipo_date\",\"issue_date\",\"price\",\"pe\",\"amount\","
            "\"market_amount\",\"limit_amount\",\"ballot\",\"market\"\r\n"
            "\"'=HYPERLINK(\"\"x\"\")\",\"'  +1 .SH\",\"'\xEF\xBB\xBF@sum\",\"\",\"line\nbreak\",\"-3.5\",\"'-3.5\",\"12.5\","
            "\"\",\"\",\"\xE2\x9C\x93\",\"\"\r\n"
            "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"";
        QCOMPARE(ipoCsv(rows, ipoSubscriptionColumns()), expected);
    }

    // The assistant's exports go under the documents folder the harness set, never the
    // user's own.
    void assistantExportsStayInTheDocumentsFolder()
    {
        const QString documents = documentsFolder();
        // Checks the setup first: if the folder were the user's real one, the checks below would
        // pass for the wrong place.
        QVERIFY(documents != QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        const QString folder = ipoAssistantExportFolder();
        QVERIFY2(folder.startsWith(documents + QStringLiteral("/Tovra Exports/")), qPrintable(folder));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void writeExportIsAtomicAndRecordsWhatItWrote()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        const QByteArray bytes("\xEF\xBB\xBF\"a\"");
        // The caller passes a wrong "bytes" of 99 on purpose. The record must hold the measured
        // size, 6 here (three octets of byte order mark and three of text), while the caller's
        // "count" is kept.
        const IpoExportWrite written =
            writeIpoExport(path, bytes, QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("bytes"), 99}}, 4);
        QVERIFY(written.ok);
        QCOMPARE(written.record.value(QStringLiteral("sequence")).toInt(), 4);
        QCOMPARE(written.record.value(QStringLiteral("filename")).toString(), QStringLiteral("out.csv"));
        QCOMPARE(written.record.value(QStringLiteral("path")).toString(), path);
        QCOMPARE(written.record.value(QStringLiteral("bytes")).toInt(), bytes.size());
        QCOMPARE(written.record.value(QStringLiteral("count")).toInt(), 1);
        QCOMPARE(written.record.value(QStringLiteral("sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

        // A missing folder is not created: the write fails with an error text and leaves no file.
        const IpoExportWrite failed = writeIpoExport(dir.filePath(QStringLiteral("missing/out.csv")), bytes, {}, 5);
        QVERIFY(!failed.ok);
        QVERIFY(!failed.error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/out.csv"))));
    }
};

// A class with Q_OBJECT that is defined in a .cpp needs its generated moc code included in the
// same file, below the class.
TOVRA_TEST(IpoExportTest)
#include "ipo_export_test.moc"
