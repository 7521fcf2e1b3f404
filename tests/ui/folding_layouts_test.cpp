#include "support/test_registry.h"

#include "ui/layouts/column_grid.h"
#include "ui/layouts/folding_row.h"

#include <QTest>

namespace {

// A panel with a minimum width and a preferred height.
class FoldBlock : public QWidget {
public:
    FoldBlock(int minimum, int height) : hint(minimum + 40, height)
    {
        setMinimumWidth(minimum);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return hint; }

private:
    QSize hint;
};

}  // namespace

// The rows and grids that keep a page to a narrow window's width: side by side or in full
// columns while every item gets its minimum width, one under the other or in fewer columns
// where they would not.
class FoldingLayoutsTest : public QObject {
    Q_OBJECT

private slots:
    void rowFoldsWhereAColumnMissesItsMinimum_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("placed");
        // Minimums 200 and 150 with a gap of 14: side by side from 364 pixels, by 6 : 5.
        QTest::newRow("wide") << 560 << QList<QRect>{{0, 0, 297, 80}, {311, 0, 249, 80}};
        QTest::newRow("the first at its minimum") << 370 << QList<QRect>{{0, 0, 200, 80}, {214, 0, 156, 80}};
        QTest::newRow("both at their minimums") << 364 << QList<QRect>{{0, 0, 200, 80}, {214, 0, 150, 80}};
        QTest::newRow("one pixel short") << 363 << QList<QRect>{{0, 0, 363, 50}, {0, 64, 363, 80}};
    }
    void rowFoldsWhereAColumnMissesItsMinimum()
    {
        QFETCH(int, width);
        QFETCH(QList<QRect>, placed);
        QWidget host;
        auto* row = new FoldingRow(&host);
        row->setSpacing(14);
        auto* first = new FoldBlock(200, 50);
        auto* second = new FoldBlock(150, 80);
        auto* hidden = new FoldBlock(300, 90);
        row->addWidget(first, 6);
        row->addWidget(second, 5);
        row->addWidget(hidden, 1);
        hidden->hide();
        QCOMPARE(row->minimumSize().width(), 200);
        QCOMPARE(row->foldsAt(width), placed.at(1).top() > 0);
        const int height = row->heightForWidth(width);
        QCOMPARE(height, placed.at(1).bottom() + 1);
        row->setGeometry(QRect(0, 0, width, height));
        // Side by side the columns share the row's height.
        QCOMPARE(first->geometry(), placed.at(0));
        QCOMPARE(second->geometry(), placed.at(1));
    }

    void gridShowsFewerColumnsWhereTheyMissTheirMinimum_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The widest minimum is 120, the gap 10: three columns from 380 pixels.
        QTest::newRow("three") << 500 << 3;
        QTest::newRow("three, exactly") << 380 << 3;
        QTest::newRow("two") << 379 << 2;
        QTest::newRow("two, exactly") << 250 << 2;
        QTest::newRow("one") << 249 << 1;
    }
    void gridShowsFewerColumnsWhereTheyMissTheirMinimum()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QWidget host;
        auto* grid = new ColumnGrid(3, &host);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(12);
        QList<FoldBlock*> cards;
        for (const int minimum : {100, 120, 80, 90, 110}) {
            cards.append(new FoldBlock(minimum, 40 + minimum / 10));
            grid->addWidget(cards.last());
        }
        auto* hidden = new FoldBlock(400, 10);
        grid->addWidget(hidden);
        hidden->hide();
        QCOMPARE(grid->minimumSize().width(), 120);
        QCOMPARE(grid->columnsAt(width), columns);
        const int height = grid->heightForWidth(width);
        grid->setGeometry(QRect(0, 0, width, height));
        // Filled row by row; the columns share the width and the cards of a row its height.
        const int room = width - (columns - 1) * 10;
        int top = 0;
        for (int start = 0; start < cards.size(); start += columns) {
            const int end = std::min<int>(int(cards.size()), start + columns);
            int rowHeight = 0;
            for (int i = start; i < end; ++i)
                rowHeight = std::max(rowHeight, cards.at(i)->sizeHint().height());
            for (int i = start; i < end; ++i) {
                const QRect r = cards.at(i)->geometry();
                QCOMPARE(r.top(), top);
                QCOMPARE(r.height(), rowHeight);
                QCOMPARE(r.left(), (i - start) * (room / columns + 10));
                QVERIFY(std::abs(r.width() - room / columns) < columns);
                QVERIFY(r.right() < width);
            }
            top += rowHeight + 12;
        }
        QCOMPARE(height, top - 12);
    }
};

TOVRA_TEST(FoldingLayoutsTest)
#include "folding_layouts_test.moc"
