/*
 * Lays out blocks of known sizes with a FlowLayout and compares the resulting rectangles with sums
 * worked out by hand. A test fills a Row with blocks, has it lay them out at a chosen width and
 * reads back each block's geometry. The host is never shown, so no window system or event loop
 * affects the numbers. The expected values rest on a gap of 8 pixels between items and between
 * lines.
 */
#include "support/test_registry.h"

#include "ui/layouts/flow_layout.h"

#include <QLineEdit>
#include <QTest>

namespace {

// A control of a fixed preferred size.
class Block : public QWidget {
public:
    Block(int width, int height, bool expanding = false) : hint(width, height)
    {
        setSizePolicy(expanding ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return hint; }

private:
    QSize hint;
};

// The wrapping row: every control keeps its preferred width at any width the row allows, and
// none overlaps another.
class FlowLayoutTest : public QObject {
    Q_OBJECT

    struct Row {
        // Declared before the layout, whose initializer takes its address; the host also owns the
        // layout and the blocks, so the pointers below end with it.
        QWidget host;
        FlowLayout* flow = new FlowLayout(&host);
        QList<Block*> blocks;

        Block* add(int width, int height = 30, bool expanding = false)
        {
            auto* block = new Block(width, height, expanding);
            flow->addWidget(block);
            blocks.append(block);
            return block;
        }
        void layOut(int width)
        {
            // Sets the geometry directly, with the height the layout itself asks for, so results
            // can be read at once.
            flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
        }
    };

private slots:
    void wrapsWithoutSqueezingOrOverlapping_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("all on one line") << 400 << 1;
        QTest::newRow("exactly one line") << 316 << 1;
        // At 315 the 12 wide block drops to a second line, as the first three take 296.
        QTest::newRow("one pixel short") << 315 << 2;
        QTest::newRow("two lines") << 200 << 2;
        QTest::newRow("one per line") << 120 << 4;
        QTest::newRow("narrower than an item") << 50 << 4;
    }
    void wrapsWithoutSqueezingOrOverlapping()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        Row row;
        for (int w : {100, 60, 120, 12})
            row.add(w);
        row.add(40)->hide();  // hidden controls take no room
        // 100 + 8 + 60 + 8 + 120 + 8 + 12 = 316 on one line.
        QCOMPARE(row.flow->sizeHint(), QSize(316, 30));
        QCOMPARE(row.flow->minimumSize(), QSize(120, 30));
        // Four lines give 4 * 30 + 3 * 8 = 144.
        QCOMPARE(row.flow->heightForWidth(width), lines * 30 + (lines - 1) * 8);
        row.layOut(width);
        QSet<int> tops;
        for (int i = 0; i < 4; ++i) {
            const QRect r = row.blocks.at(i)->geometry();
            // At width 50 the three wider blocks are cut to 50, while the last keeps its 12.
            QCOMPARE(r.width(), std::min(row.blocks.at(i)->sizeHint().width(), width));
            QVERIFY(r.left() >= 0 && (r.right() < width || r.width() == width));
            tops.insert(r.top());
            for (int j = 0; j < i; ++j)
                QVERIFY2(!r.intersects(row.blocks.at(j)->geometry()), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        // Blocks of equal height share one top per line, so distinct tops count the lines.
        QCOMPARE(int(tops.size()), lines);
    }

    void expandingItemsTakeTheRoomOfTheirLine()
    {
        Row row;
        row.add(100);
        Block* search = row.add(80, 30, true);
        row.add(60);
        row.layOut(400);
        // Preferred widths and gaps take 100 + 8 + 80 + 8 + 60 = 256; the 144 left over widen this
        // block to 224.
        QCOMPARE(search->geometry(), QRect(108, 0, 80 + 400 - 256, 30));
        QCOMPARE(row.blocks.last()->geometry().right(), 399);
    }

    void lastItemKeepsToTheRightEdgeAndAlignmentsHold()
    {
        Row row;
        row.flow->setLastFlushRight(true);
        row.add(100, 20);
        Block* tools = row.add(60, 30);
        row.layOut(400);
        QCOMPARE(tools->geometry(), QRect(340, 0, 60, 30));
        // Lines centre their items vertically.
        QCOMPARE(row.blocks.first()->geometry(), QRect(0, 5, 100, 20));
        row.flow->setAlignment(row.blocks.first(), Qt::AlignBottom);
        row.layOut(400);
        QCOMPARE(row.blocks.first()->geometry(), QRect(0, 10, 100, 20));
        row.layOut(150);
        // 100 + 8 + 60 exceeds 150, so it wraps: left 150 - 60, top 20 + 8.
        QCOMPARE(tools->geometry(), QRect(90, 28, 60, 30));
    }
};

}  // namespace

TOVRA_TEST(FlowLayoutTest)
#include "flow_layout_test.moc"
