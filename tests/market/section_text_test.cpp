/*
 * Checks how a service text becomes display text, first as one line and then as a story with
 * headings. The table drives serviceTextLine through whole objects, objects cut off midway and
 * texts that only resemble one. The last slot passes the result of serviceTextSections to
 * headedSections, once per language. A text without readable sections comes back unchanged from
 * the line function and as no value from the sections function.
 */
#include "support/test_registry.h"

#include "market/section_text.h"

#include <QTest>

// What a cell and a story view make of a service text: a JSON object of sections reads as its
// points, anything else stays as it came.
class SectionTextTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot without the suffix once for each row added here.
    void lineOfAServiceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // Sections keep the order of the text: judgments come first here, so a fixed order of
        // headings would fail.
        QTest::newRow("sections in text order")
            << R"({"judgments":["j1"],"facts":["f1","f2"],"limitations":["l1"]})" << "j1 f1 f2 l1";
        QTest::newRow("unknown keys left out") << R"({"facts":["f1"],"sources":["s1"],"note":"n"})" << "f1";
        QTest::newRow("nested elements left out") << R"({"facts":[{"text":"x"},["y"],7,"f1"]})" << "f1";
        // A line break, a tab or a run of blanks inside a point becomes one space, and blanks at
        // its ends go.
        QTest::newRow("points on one line") << "{\"事实\":[\"第一\\n行\",\"  second\\tpoint \"]}" << "第一 行 second point";
        QTest::newRow("empty sections") << R"({"facts":[],"judgments":[""]})" << "";
        // With one whole point read, the line drops the half point. The next row has no whole
        // point, so it keeps the half with an ellipsis, and it also has full-width brackets and
        // curly quotes read as JSON punctuation.
        QTest::newRow("cut after a whole point") << "{\"facts\":[\"One.\",\"Two is cu" << "One.";
        QTest::newRow("cut first point") << "｛“facts”：［“Only half" << "Only half…";
        QTest::newRow("sections nested in an object") << R"({"analysis":{"facts":["f1"]}})"
                                                      << R"({"analysis":{"facts":["f1"]}})";
        QTest::newRow("malformed without a point") << "{\"facts\": [42, " << "{\"facts\": [42, ";
        QTest::newRow("list not opened") << R"({"facts":"f1"})" << R"({"facts":"f1"})";
        QTest::newRow("brace in prose") << "{draft} two\nlines" << "{draft} two\nlines";
        QTest::newRow("array") << R"(["facts"])" << R"(["facts"])";
    }

    void lineOfAServiceText()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(serviceTextLine(text), line);
    }

    void storyHeadsEachSectionInTheLanguage()
    {
        const QString text = "{\"facts\":[\"f1\",\"f2\"],\"limitations\":[\"l1\",\"l2 is cu";
        const std::optional<QList<TextSection>> sections = serviceTextSections(text);
        QVERIFY(sections);
        // Unlike the single line, the story keeps a cut point even after a whole one, marked with
        // an ellipsis.
        QCOMPARE(headedSections(*sections, QStringLiteral("tw")), QStringLiteral("已報道事實\n• f1\n• f2\n\n待驗證與觀察\n• l1\n• l2 is cu…"));
        QCOMPARE(headedSections(*sections, QStringLiteral("en")).section(u'\n', 4, 4), QStringLiteral("To verify and monitor"));
        QCOMPARE(sectionHeading(TextSection::Judgments, QStringLiteral("cn")), QStringLiteral("AI 分析"));
        // A valid object with nothing in its lists shows nothing; a text that only looked like
        // one is shown as it is.
        QCOMPARE(serviceTextSections(QStringLiteral(R"({"facts":[]})"))->size(), 0);
        QVERIFY(!serviceTextSections(QStringLiteral("{\"facts\":[")));
        QVERIFY(!serviceTextSections(QStringLiteral("plain words")));
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class.
TOVRA_TEST(SectionTextTest)
#include "section_text_test.moc"
