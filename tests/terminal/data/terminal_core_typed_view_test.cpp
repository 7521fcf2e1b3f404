#include "support/test_registry.h"

#include "terminal/data/terminal_core_typed_table.h"
#include "terminal/data/terminal_core_typed_view.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class TerminalCoreTypedViewTest : public QObject {
    Q_OBJECT

    // 100 rows of three cells; the first cell of row 60 and the last of row 97 span three rows,
    // so the two rows below each hold two cells.
    static QJsonObject spannedTable()
    {
        QJsonArray rows;
        for (int r = 0; r < 100; ++r) {
            QJsonArray cells;
            const bool below = (r > 60 && r <= 62) || r > 97;
            for (int c = 0; c < (below ? 2 : 3); ++c) {
                QJsonObject cell{{QStringLiteral("text"), QStringLiteral("%1.%2").arg(r).arg(c)}};
                if ((c == 0 && r == 60) || (c == 2 && r == 97))
                    cell.insert(QStringLiteral("rowspan"), 3);
                cells.append(cell);
            }
            rows.append(cells);
        }
        QJsonArray columns;
        for (int c = 0; c < 3; ++c)
            columns.append(QJsonObject{{QStringLiteral("column_index"), c}});
        return QJsonObject{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
    }

private slots:
    // Rows below the view wait; a scroll or a cursor move that reaches them lays them out and
    // sets their spans before anything is painted or chosen by the old layout.
    void spansComeWithTheirRows()
    {
        TerminalCoreTypedTable table;
        TerminalCoreTypedView view;
        view.setTypedTable(&table);
        view.verticalHeader()->setDefaultSectionSize(30);
        view.resize(320, 160);
        table.setTable(spannedTable(), 2000, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(table.placedRows() < 60);
        QCOMPARE(view.rowSpan(60, 0), 1);

        view.scrollTo(table.index(61, 1));
        QCOMPARE(view.rowSpan(60, 0), 3);
        QCOMPARE(table.index(61, 0).data().toString(), QString());
        QCOMPARE(table.index(61, 1).data().toString(), QStringLiteral("61.0"));
        QVERIFY(table.placedRows() < 97);

        // The last place is covered by the span from row 97: the cursor lands on that cell.
        view.setCurrentIndex(table.index(0, 0));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.currentIndex(), table.index(97, 2));
        QCOMPARE(view.rowSpan(97, 2), 3);

        // Another table starts without the spans of the last.
        table.setTable(QJsonObject{{QStringLiteral("columns"), QJsonArray{QJsonObject{}}},
                                   {QStringLiteral("rows"), QJsonArray{QJsonArray{QJsonObject{{QStringLiteral("text"), 1}}}}}},
                       2000, 200);
        QCOMPARE(view.rowSpan(60, 0), 1);
    }
};

TOVRA_TEST(TerminalCoreTypedViewTest)
#include "terminal_core_typed_view_test.moc"
