#include "support/test_registry.h"
#include "terminal/terminal_json.h"

#include "terminal/data/terminal_core_typed_table.h"

#include <QFont>
#include <QTest>

class TerminalCoreTypedTableTest : public QObject {
    Q_OBJECT

    static QStringList grid(const TerminalCoreTypedTable& table)
    {
        QStringList rows;
        for (int r = 0; r < table.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table.columnCount(); ++c)
                cells.append(table.index(r, c).data().toString());
            rows.append(cells.join(QLatin1Char('|')));
        }
        return rows;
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
        QVERIFY(!table.index(0, 1).data(Qt::FontRole).isValid());
        QCOMPARE(table.sentRows(), 4);
        QCOMPARE(table.sentColumns(), 3);

        table.clear();
        QCOMPARE(table.rowCount(), 0);
        QVERIFY(table.spans().isEmpty());
    }
};

TOVRA_TEST(TerminalCoreTypedTableTest)
#include "terminal_core_typed_table_test.moc"
