/*
 * Checks when afterFirstFrame runs the work handed to it: after the first paint of a window being
 * shown, at the next event turn for one that is not shown, and not at all once the window is
 * destroyed. PaintWatch filters the window's events and records whether the work came before that
 * paint.
 */
#include "support/test_registry.h"

#include "app/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Notes whether the work had run when the widget's first paint began.
class PaintWatch : public QObject {
public:
    // Keeps a reference, not a copy, so the flag must outlive the watch.
    explicit PaintWatch(const bool& ran) : ran(ran) {}
    bool painted = false;
    bool ranBeforePaint = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only the first paint counts, since the work may rightly have run by a later one.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            ranBeforePaint = ran;
        }
        return false;
    }

private:
    const bool& ran;
};

}  // namespace

class FirstFrameTest : public QObject {
    Q_OBJECT

private slots:
    void shownWindowWaitsForItsFirstPaint()
    {
        QWidget window;
        window.resize(200, 100);
        bool ran = false;
        PaintWatch watch(ran);
        window.installEventFilter(&watch);
        afterFirstFrame(&window, [&ran] { ran = true; });
        window.show();
        // Posted events and timers of the first turns come before the window is exposed.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(watch.painted);
        QVERIFY(!watch.ranBeforePaint);
        // One turn after the paint.
        QCoreApplication::sendPostedEvents();
        QVERIFY(ran);
    }

    void hiddenWindowRunsAtTheFirstTurn()
    {
        QWidget window;
        int runs = 0;
        afterFirstFrame(&window, [&runs] { ++runs; });
        // The work must not run inside the call itself.
        QCOMPARE(runs, 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(runs, 1);
        // Showing it later runs nothing again.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Leaves time for the paint, so a second run tied to it would be counted.
        QTest::qWait(20);
        QCOMPARE(runs, 1);
    }

    void closedWindowTakesTheWorkWithIt()
    {
        bool ran = false;
        auto window = std::make_unique<QWidget>();
        afterFirstFrame(window.get(), [&ran] { ran = true; });
        window->show();
        // Destroyed before the event loop turns, while the work is still pending.
        window.reset();
        QTest::qWait(20);
        QVERIFY(!ran);
    }
};

TOVRA_TEST(FirstFrameTest)
#include "first_frame_test.moc"
