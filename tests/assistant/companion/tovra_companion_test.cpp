/*
 * Exercises the companion widget in a real window: how its size is loaded, zoomed and stored, how
 * its box and mask follow from that size, which animation a state starts, and where it sits. The
 * size is kept in QSettings under companion/size, which outlives a widget, so the store is cleared
 * around each test. The last test takes one companion from its dock through resizing, moving,
 * hiding and floating, and its steps depend on the ones before.
 */
#include "support/test_registry.h"

#include "assistant/companion/companion_geometry.h"
#include "assistant/companion/tovra_companion.h"

#include <QFrame>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The companion: stored size, sprite geometry, animations and the native view and targets,
// in a window with a navigation rail like the program's.
class TovraCompanionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    // Replacing the held window deletes the previous one. The fixed size of 1440 by 900 is what
    // the expected positions are worked out from, and the caller gets a pointer it does not own.
    QWidget* makeWindow(bool withRail)
    {
        window = std::make_unique<QWidget>();
        window->resize(1440, 900);
        if (withRail) {
            auto* rail = new QFrame(window.get());
            rail->setObjectName(QStringLiteral("rail"));
            rail->setGeometry(0, 0, 200, 900);
            auto* column = new QVBoxLayout(rail);
            column->addStretch();
            column->addWidget(new QWidget);
            column->addWidget(new QWidget);
        }
        return window.get();
    }

private slots:
    void init() { QSettings().clear(); }
    void cleanup()
    {
        // The window goes first, so that anything its children might store while being destroyed
        // is wiped by the clear after it.
        window.reset();
        QSettings().clear();
    }

    void storedSizeIsClamped_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("none") << QVariant() << 144;
        QTest::newRow("100") << QVariant(100) << 128;
        QTest::newRow("500") << QVariant(500) << 320;
        QTest::newRow("200") << QVariant(200) << 200;
        // Text that is no number converts to 0 and is then raised to the lower bound 128; the
        // default 144 is for a missing key only.
        QTest::newRow("text") << QVariant(QStringLiteral("big")) << 128;
    }

    void storedSizeIsClamped()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, loaded);
        if (stored.isValid())
            QSettings().setValue("companion/size", stored);
        // This companion lives on the stack and is gone before cleanup deletes the window it was
        // given, so it is not deleted twice.
        TovraCompanion companion(makeWindow(false));
        QCOMPARE(companion.configuredSize(), loaded);
    }

    void zoomStaysInRangeAndIsStored()
    {
        // From 316 a step of 12 would reach 328 and stops at 320. The clamped size is what gets
        // stored, without a separate call to save it.
        QSettings().setValue("companion/size", 316);
        TovraCompanion companion(makeWindow(false));
        companion.zoom(12);
        QCOMPARE(companion.configuredSize(), 320);
        QCOMPARE(QSettings().value("companion/size").toInt(), 320);
        companion.zoom(-500);
        QCOMPARE(companion.configuredSize(), 128);
        QCOMPARE(QSettings().value("companion/size").toInt(), 128);
    }

    void geometry()
    {
        QCOMPARE(chat::companionWidgetSize(144), QSize(84, 144));
        QCOMPARE(chat::companionBand(144), 26);
        // Even the smallest height keeps a width of 1, so the widget does not become empty.
        QCOMPARE(chat::companionWidgetSize(1), QSize(1, 1));
        // A narrow area caps the height by its width.
        QCOMPARE(chat::companionMaximum(QSize(100, 900)), 170);
        QCOMPARE(chat::companionMaximum(QSize(1440, 300)), 300);
        // The largest x that keeps the widget inside is 1000 - 84 = 916, and y is raised from -5
        // to 0.
        QCOMPARE(chat::confinedPoint(QRect(0, 0, 1000, 700), QSize(84, 144), QPoint(990, -5)), QPoint(916, 0));
        // The area is smaller than the widget, so the limit 50 - 84 is negative; the top-left
        // corner wins over it.
        QCOMPARE(chat::confinedPoint(QRect(0, 0, 50, 50), QSize(84, 144), QPoint(20, 20)), QPoint(0, 0));

        TovraCompanion companion(makeWindow(false));
        QCOMPARE(companion.geometry().size(), QSize(84, 144));
        // The mask leaves out the 26 rows at the top, and 144 - 26 = 118 remain. Qt passes mouse
        // events in a masked-out part to whatever lies below.
        QCOMPARE(companion.mask().boundingRect(), QRect(0, 26, 84, 118));
        // Without a rail it waits in the bottom-right corner.
        QCOMPARE(companion.pos(), QPoint(1440 - 84 - 8, 900 - 144));
    }

    void animations()
    {
        TovraCompanion companion(makeWindow(false));
        QCOMPARE(companion.currentAnimation(), QStringLiteral("idle"));
        // A state need not share its animation's name: "done" plays "nod".
        companion.state(QStringLiteral("done"));
        QCOMPARE(companion.currentAnimation(), QStringLiteral("nod"));
        companion.state(QStringLiteral("error"));
        QCOMPARE(companion.currentAnimation(), QStringLiteral("error"));
        companion.state(QStringLiteral("listening"));
        QCOMPARE(companion.currentAnimation(), QStringLiteral("listening"));
        // A sheet that does not load keeps the animation that runs.
        companion.play(QStringLiteral("missing"));
        QCOMPARE(companion.currentAnimation(), QStringLiteral("listening"));
        for (const char* name : {"idle", "thinking", "working", "listening", "nod", "error", "headPat", "poke", "dragging",
                                 "dragRelease", "blink", "headTilt", "slySmile", "wave", "sleep", "wake", "tap", "walk"}) {
            // An image that fails to load has size 0 by 0, so the size check also catches a sheet
            // missing from the resources.
            const QImage sheet(QStringLiteral(":/assets/companion/") + QLatin1String(name) + QStringLiteral(".png"));
            QCOMPARE(sheet.size(), QSize(1280, 1152));
            QVERIFY(sheet.hasAlphaChannel());
        }
    }

    void docksInTheRailAndAnswersTargets()
    {
        QWidget* main = makeWindow(true);
        // A child counts as visible only once its window is shown, and the layout has to run
        // before the slot has its final place.
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        auto* companion = new TovraCompanion(main);
        QWidget* slot = main->findChild<QWidget*>(QStringLiteral("companionDockSlot"));
        QVERIFY(slot);
        QTRY_VERIFY(slot->isVisible());
        // The slot reserves only the unmasked 118 rows; the empty band above them may overlap the
        // rail.
        QCOMPARE(slot->height(), 144 - 26);
        // The slot's position is relative to the rail, so it is mapped to the window before the
        // lower edges are compared. The check is retried because the position settles through the
        // event loop.
        QTRY_COMPARE(companion->y() + companion->height(), slot->mapTo(main, QPoint(0, 0)).y() + slot->height());

        const QJsonObject seen = companion->observation();
        QCOMPARE(seen.value("petSize").toInt(), 144);
        // This maximum follows from the window's height; a size command is still refused above
        // 320, as shown below.
        QCOMPARE(seen.value("petMaximumSize").toInt(), 900);
        QCOMPARE(seen.value("petMotionBounds").toObject().value("maxX").toInt(), 1440 - 84);

        QVERIFY(!companion->applyTarget({{"kind", "pet-size"}, {"size", 127}, {"renderedSize", 127}}));
        QVERIFY(!companion->applyTarget({{"kind", "pet-size"}, {"size", 321}, {"renderedSize", 321}}));
        // The size is in range but the rendered size disagrees with it, and that alone refuses the
        // target. The three refusals leave 144 in place.
        QVERIFY(!companion->applyTarget({{"kind", "pet-size"}, {"size", 200}, {"renderedSize", 199}}));
        QCOMPARE(companion->configuredSize(), 144);
        QVERIFY(companion->applyTarget({{"kind", "pet-size"}, {"size", 200}, {"renderedSize", 200}}));
        QCOMPARE(companion->height(), 200);

        const QPoint before = companion->pos();
        QVERIFY(!companion->applyTarget({{"kind", "pet-point"}, {"x", "10"}, {"y", 20}}));
        QCOMPARE(companion->pos(), before);
        // A fractional coordinate is accepted and ends on a whole pixel. Placing the companion
        // also takes it out of the rail, so the slot is hidden.
        QVERIFY(companion->applyTarget({{"kind", "pet-point"}, {"x", 400.4}, {"y", 300}}));
        QCOMPARE(companion->pos(), QPoint(400, 300));
        QVERIFY(!slot->isVisible());
        // Out of bounds: applied, clamped, reported false.
        QVERIFY(!companion->applyTarget({{"kind", "pet-point"}, {"x", 5000}, {"y", 300}}));
        // The limit uses the current width, since the companion was enlarged to a height of 200
        // above.
        QCOMPARE(companion->x(), 1440 - companion->width());

        companion->hide();
        QVERIFY(companion->observation().isEmpty());
        QVERIFY(!companion->applyTarget({{"kind", "pet-point"}, {"x", 10}, {"y", 10}}));
        companion->show();
        // The same call switches both ways: the first floats the companion, the second brings it
        // back. While it floats, the observation is empty, as it is when hidden.
        companion->detach();
        QVERIFY(companion->isFloating());
        QVERIFY(companion->observation().isEmpty());
        companion->detach();
        QVERIFY(!companion->isFloating());
        QVERIFY(!companion->observation().isEmpty());
    }
};

TOVRA_TEST(TovraCompanionTest)
#include "tovra_companion_test.moc"
