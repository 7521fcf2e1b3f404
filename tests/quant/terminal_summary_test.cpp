/*
 * Pins down the HTML that summaryHtml makes from a research record, and how the TerminalSummary
 * view shows it. The table-driven test compares whole page bodies, so a change in section order,
 * row order, escaping or number format fails it. Two further tests go through the view itself,
 * reading its plain text and its character colours, because there the HTML has already been
 * interpreted by the text document.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "quant/terminal_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

namespace {

// Three different values, given by position: body text, then the line under the rows, then the
// small labels. A mix-up between them would show in the style sheet test.
const SummaryColours colours{QStringLiteral("#111111"), QStringLiteral("#222222"), QStringLiteral("#333333")};

// The page without its style sheet.
QString page(const char* json)
{
    const QString html = summaryHtml(jsonObject(json), colours);
    // The 8 is the length of "</style>", so the result starts with the first character after the
    // tag.
    return html.mid(html.indexOf(QLatin1String("</style>")) + 8);
}

}  // namespace

class TerminalSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void styleSheetTakesThePaletteColours()
    {
        const QString html = summaryHtml({}, colours);
        QVERIFY(html.startsWith(QLatin1String("<style>body{font-size:13px;color:#111111}")));
        QVERIFY(html.contains(QLatin1String("border-bottom:1px solid #222222}")));
        QVERIFY(html.contains(QLatin1String("small{color:#333333}</style>")));
    }

    // Each row pairs a record with its full expected body. Sections without content must leave out
    // their heading too, which is why the short records expect so little.
    void pages_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QByteArray("{}") << QStringLiteral("<h1>选择一项研究</h1><p>策略、因子与运行结果会在这里显示。</p>");
        QTest::newRow("only an id") << QByteArray(R"({"id":"r1"})") << QStringLiteral("<h1>r1</h1>");
        // The heading comes from the first key present, not the first with text: name exists here,
        // so title is not reached even though name is empty.
        QTest::newRow("an empty name stops the heading search")
            << QByteArray(R"({"name":"","title":"T"})") << QStringLiteral("<h1></h1>");
        // Without a name the title becomes the heading. Quotes are escaped as well as angle
        // brackets and ampersands.
        QTest::newRow("summary text is the description, escaped")
            << QByteArray("{\"title\":\"<b>&\",\"summary\":\"a \\\"q\\\" <i>\"}")
            << QStringLiteral("<h1>&lt;b&gt;&amp;</h1><p>a &quot;q&quot; &lt;i&gt;</p>");
        // Rows are sorted by the label shown, not by key: kind would come first by key but is last
        // here. The array in source and the empty expression give no row.
        QTest::newRow("overview rows in label order, numbers and booleans")
            << QByteArray(R"({"id":"x","status":"done","version":20,"kind":true,"source":[1],"expression":""})")
            << QStringLiteral("<h1>x</h1><h2>研究概况</h2><table width='100%' cellspacing='0'>"
                              "<tr><td><small>版本</small></td><td>20</td></tr>"
                              "<tr><td><small>状态</small></td><td>done</td></tr>"
                              "<tr><td><small>研究类型</small></td><td>是</td></tr></table>");
        // With neither strategy nor spec, the sections are read from the record itself. A factor
        // shows its expression, else its id, else an empty paragraph, so three factors always give
        // three paragraphs.
        QTest::newRow("the record is its own strategy part")
            << QByteArray(R"({"id":"s","universe":{"symbols":["A","B"],"start":"20200101","end":20231231},)"
                          R"("model":{"refitDays":20},"factors":[{"expression":"<x>"},{"id":"f2"},{}]})")
            << QStringLiteral("<h1>s</h1><h2>研究范围</h2><table width='100%' cellspacing='0'>"
                              "<tr><td><small>截止日期</small></td><td>20231231</td></tr>"
                              "<tr><td><small>证券</small></td><td>A · B</td></tr>"
                              "<tr><td><small>起始日期</small></td><td>20200101</td></tr></table>"
                              "<h2>模型</h2><table width='100%' cellspacing='0'>"
                              "<tr><td><small>重拟合间隔</small></td><td>20</td></tr></table>"
                              "<h2>研究因子</h2><p>&lt;x&gt;</p><p>f2</p><p></p>");
        QTest::newRow("an empty strategy falls back to spec; empty symbols give no row")
            << QByteArray(R"({"id":"e","strategy":{},"spec":{"universe":{"symbols":[],"start":"1"}}})")
            << QStringLiteral("<h1>e</h1><h2>研究范围</h2><table width='100%' cellspacing='0'>"
                              "<tr><td><small>起始日期</small></td><td>1</td></tr></table>");
        // The same key served as description when it was text; as an object it fills the metrics
        // table. 1000000 stays in plain digits, while 123456789012 turns to exponent form and
        // loses its last digits. False is a value and keeps its row, unlike the empty string.
        QTest::newRow("summary object is the metrics; nested values left out")
            << QByteArray(R"({"id":"r","summary":{"sharpe":0.5,"cash":1000000,"big":123456789012,"ok":false,)"
                          R"("nested":{"a":1},"list":[1],"blank":"","<k>":"v"}})")
            << QStringLiteral("<h1>r</h1><h2>已返回指标</h2><table width='100%' cellspacing='0'>"
                              "<tr><td><small>&lt;k&gt;</small></td><td>v</td></tr>"
                              "<tr><td><small>big</small></td><td>1.23456789e+11</td></tr>"
                              "<tr><td><small>cash</small></td><td>1000000</td></tr>"
                              "<tr><td><small>ok</small></td><td>否</td></tr>"
                              "<tr><td><small>sharpe</small></td><td>0.5</td></tr></table>");
        // The count line depends on members being an array, not on its having entries; an object
        // in its place gives no section at all.
        QTest::newRow("members: an empty array counts 0, anything else shows nothing")
            << QByteArray(R"({"id":"c","members":[]})") << QStringLiteral("<h1>c</h1><h2>比较成员</h2><p>0 项已保存研究</p>");
        QTest::newRow("members not an array") << QByteArray(R"({"id":"c","members":{}})") << QStringLiteral("<h1>c</h1>");
    }

    void pages()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, expected);
        QCOMPARE(page(record.constData()), expected);
    }

    // Markup in a record never becomes markup on the page.
    void recordTextStaysText()
    {
        TerminalSummary view;
        view.present(jsonObject(R"({"name":"<script>alert(1)</script>","metrics":{"<b>k</b>":"<i>v</i>"}})"));
        // Plain text is what the reader sees: had a tag been taken as markup, it would be missing
        // here.
        const QString shown = view.toPlainText();
        QVERIFY(shown.contains(QLatin1String("<script>alert(1)</script>")));
        QVERIFY(shown.contains(QLatin1String("<b>k</b>")));
        QVERIFY(shown.contains(QLatin1String("<i>v</i>")));
    }

    // A theme switch gives the view a new palette: the record shown is written in its colours.
    void recordTakesTheColoursOfANewPalette()
    {
        TerminalSummary view;
        view.present(jsonObject(R"({"id":"r1","status":"done"})"));
        QPalette palette = view.palette();
        // The muted label colour is taken from the disabled text role, so that is the one changed.
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x12, 0x34, 0x56));
        view.setPalette(palette);
        // The row labels are set in the muted colour.
        const auto labelColour = [&view] {
            // Searches the document at each call, since rewriting the record replaces the text and
            // its formats.
            return view.document()->find(QStringLiteral("状态")).charFormat().foreground().color();
        };
        // Retries while events are processed, so the rewrite need not be finished when setPalette
        // returns.
        QTRY_COMPARE(labelColour(), QColor(0x12, 0x34, 0x56));
        // The colour alone could match on a partly written page; these checks show that heading
        // and values came back with it.
        QVERIFY(view.toPlainText().startsWith(QLatin1String("r1")));
        QVERIFY(view.toPlainText().contains(QLatin1String("done")));
    }
};

TOVRA_TEST(TerminalSummaryTest)

#include "terminal_summary_test.moc"
