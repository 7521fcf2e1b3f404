/*
 * Checks a table model that turns JSON rows with rowspans and colspans into a fixed grid. One test
 * compares a small table with results written out by hand; the other compares random rows with
 * wholeLayout(), a plain layout of the same rules done in one pass. Both sides of the random test
 * are flattened to the same form: row-major texts with "*" for bold, then one string per span. The
 * model lays out rows as they are read, so its spans are collected after the last read.
 */
#include "support/test_registry.h"
#include "support/json_fixtures.h"

#include "terminal/data/terminal_core_typed_table.h"

#include <QFont>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

class TerminalCoreTypedTableTest : public QObject {
    Q_OBJECT

    static QStringList grid(const TerminalCoreTypedTable& table)
    {
        // Places covered by a span and cells without text both come out empty, so "a|b|" can mean
        // a third place covered by b.
        QStringList rows;
        for (int r = 0; r < table.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table.columnCount(); ++c)
                cells.append(table.index(r, c).data().toString());
            rows.append(cells.join(QLatin1Char('|')));
        }
        return rows;
    }

    // A table of random spans over a few columns, with texts, null texts, missing texts and
    // header cells, rows of too many cells and spans running past the edges.
    static QJsonArray randomRows(int count, int columns)
    {
        // The fixed seed gives the same rows on each run, so a failure can be repeated.
        QRandomGenerator random(11);
        QJsonArray rows;
        for (int r = 0; r < count; ++r) {
            QJsonArray cells;
            // The upper bound is exclusive: for 5 columns a row gets 1 to 7 cells, which leaves
            // some rows short and others too long.
            const int cellCount = random.bounded(1, columns + 3);
            for (int i = 0; i < cellCount; ++i) {
                QJsonObject cell;
                // Kind 0 gives a null text, 1 gives no text key, and 2 to 9 give "row.position",
                // where position counts cells in the row and not grid columns.
                const int kind = random.bounded(10);
                if (kind == 0)
                    cell.insert(QStringLiteral("text"), QJsonValue::Null);
                else if (kind != 1)
                    cell.insert(QStringLiteral("text"), QStringLiteral("%1.%2").arg(r).arg(i));
                // Upper bounds are exclusive here too: rowspans run from 1 to 5 and colspans from
                // 1 to 3, so an explicit span of 1 also occurs.
                if (random.bounded(4) == 0)
                    cell.insert(QStringLiteral("rowspan"), random.bounded(1, 6));
                if (random.bounded(5) == 0)
                    cell.insert(QStringLiteral("colspan"), random.bounded(1, 4));
                if (random.bounded(6) == 0)
                    cell.insert(QStringLiteral("header"), true);
                cells.append(cell);
            }
            rows.append(cells);
        }
        return rows;
    }

    // The layout worked out whole, row by row, with a set of covered places: texts and bold
    // marks row by row, then the spans in the order found.
    static QStringList wholeLayout(const QJsonArray& rows, int rowCount, int columnCount)
    {
        // Holds the places of cells already laid out in the current row as well as spans from
        // above. That is why c is advanced nowhere but in the skipping loop.
        QSet<QPair<int, int>> covered;
        QStringList places(qsizetype(rowCount) * columnCount);
        QStringList spans;
        for (int r = 0; r < rowCount; ++r) {
            int c = 0;
            for (const QJsonValue& value : rows.at(r).toArray()) {
                // Stops at columnCount at the latest, since spans are cut to the table before
                // their places are added.
                while (covered.contains({r, c}))
                    ++c;
                if (c >= columnCount)
                    break;
                const QJsonObject cell = value.toObject();
                // Keeps a missing text (empty) apart from a null one (a dash). toString() is
                // enough for the rest because randomRows() writes no numbers.
                const QString text = !cell.contains(QStringLiteral("text")) ? QString()
                                     : cell.value(QStringLiteral("text")).isNull() ? QStringLiteral("—")
                                                                                    : cell.value(QStringLiteral("text")).toString();
                places[qsizetype(r) * columnCount + c] = text + (cell.value(QStringLiteral("header")) == QJsonValue(true) ? "*" : "");
                // An absent span counts as 1, and the cap of 100 comes before the cut to the rows
                // left: a rowspan of 5 at row 58 of 60 becomes 2.
                const int rowSpan = std::min(std::clamp(cell.value(QStringLiteral("rowspan")).toInt(1), 1, 100), rowCount - r);
                const int columnSpan = std::min(std::clamp(cell.value(QStringLiteral("colspan")).toInt(1), 1, 100), columnCount - c);
                if (rowSpan > 1 || columnSpan > 1)
                    spans << QStringLiteral("%1,%2 %3x%4").arg(r).arg(c).arg(rowSpan).arg(columnSpan);
                // A wide cell may run over a place that a rowspan from above already holds; the
                // set merges the two, and the span keeps its full width.
                for (int rr = r; rr < r + rowSpan; ++rr) {
                    for (int cc = c; cc < c + columnSpan; ++cc)
                        covered.insert({rr, cc});
                }
            }
        }
        return places + spans;
    }

private slots:
    // Cells go left to right past the places spans from above cover; spans stop at the
    // table's edge and at the caps; columns follow their index, not their order in the reply.
    void placesCellsPastSpans()
    {
        TerminalCoreTypedTable table;
        table.setTable(jsonObject(R"({
            "columns": [{"column_index": 2, "label": "C"}, {"column_index": 0, "label": "A"}, {"column_index": 1, "label": "B"}],
            "rows": [
              [{"text": "a", "rowspan": 2, "header": true}, {"text": "b", "colspan": 2}],
              [{"text": 5}, {"text": null}, {"text": "dropped"}],
              [{"text": "x", "colspan": 9, "rowspan": 9}, {"text": "past the edge"}],
              [{"text": "capped"}]
            ]})"),
                       3, 3);
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(table.columnCount(), 3);
        QCOMPARE(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        QCOMPARE(table.headerData(2, Qt::Horizontal).toString(), QStringLiteral("C"));
        // Row 1 starts at column 1 because "a" covers column 0, so 5 and the null take the last
        // two places and "dropped" finds none. In row 2, "x" is cut from 9x9 to one row and three
        // columns, leaving no room for the next cell.
        QCOMPARE(grid(table), (QStringList{"a|b|", "|5|—", "x||"}));
        QCOMPARE(table.spans().size(), 3);
        const auto span = [&table](int i) {
            const TerminalCoreTypedTable::Span& s = table.spans().at(i);
            return QList<int>{s.row, s.column, s.rows, s.columns};
        };
        QCOMPARE(span(0), (QList<int>{0, 0, 2, 1}));
        QCOMPARE(span(1), (QList<int>{0, 1, 1, 2}));
        QCOMPARE(span(2), (QList<int>{2, 0, 1, 3}));
        QVERIFY(table.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        // A plain cell gives no font at all, rather than one that is not bold.
        QVERIFY(!table.index(0, 1).data(Qt::FontRole).isValid());
        // The sent counts describe the reply before the caps: four rows came, though three are
        // shown.
        QCOMPARE(table.sentRows(), 4);
        QCOMPARE(table.sentColumns(), 3);

        table.clear();
        QCOMPARE(table.rowCount(), 0);
        QVERIFY(table.spans().isEmpty());
    }

    // Rows are laid out as far as they are asked for; whatever the order of asking, every
    // cell, bold mark and span is the one the whole layout gives.
    void layingOutAsAskedMatchesTheWholeLayout_data()
    {
        QTest::addColumn<QList<int>>("firstRows");
        QTest::newRow("top down") << QList<int>{};
        // Row 59 is the last one kept, so this single read asks for the whole layout at once.
        QTest::newRow("last row first") << QList<int>{59};
        QTest::newRow("middle, then top") << QList<int>{31, 2, 45};
    }
    void layingOutAsAskedMatchesTheWholeLayout()
    {
        QFETCH(QList<int>, firstRows);
        // 70 rows of up to 7 cells meet caps of 60 rows and 4 columns, so cells and spans are cut
        // at both edges.
        const QJsonArray rows = randomRows(70, 5);
        const QJsonObject fixture{{QStringLiteral("columns"), jsonArray(R"([{"column_index": 0}, {"column_index": 1}, {"column_index": 2},
                                                                           {"column_index": 3}, {"column_index": 4}])")},
                                  {QStringLiteral("rows"), rows}};
        TerminalCoreTypedTable table;
        table.setTable(fixture, 60, 4);
        // Setting the table places no rows; the reads below do.
        QCOMPARE(table.placedRows(), 0);
        QStringList places(60 * 4);
        const auto read = [&](int r) {
            for (int c = 0; c < 4; ++c) {
                const QModelIndex index = table.index(r, c);
                // Where the font role is empty, value() yields a default QFont, which is not bold,
                // so plain cells get no mark.
                places[r * 4 + c] = index.data().toString() + (index.data(Qt::FontRole).value<QFont>().bold() ? "*" : "");
            }
        };
        for (int r : firstRows)
            read(r);
        for (int r = 0; r < 60; ++r)
            read(r);
        QStringList spans;
        for (const TerminalCoreTypedTable::Span& s : table.spans())
            spans << QStringLiteral("%1,%2 %3x%4").arg(s.row).arg(s.column).arg(s.rows).arg(s.columns);
        const QStringList whole = wholeLayout(rows, 60, 4);
        // The first 240 entries are places, so this asks for at least 11 spans.
        QVERIFY(whole.size() > places.size() + 10);  // the fixture has spans to get right
        QCOMPARE(places + spans, whole);
    }
};

TOVRA_TEST(TerminalCoreTypedTableTest)
#include "terminal_core_typed_table_test.moc"
