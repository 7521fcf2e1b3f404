#include "support/test_registry.h"

#include "app/application_identity.h"
#include "app/first_frame.h"
#include "app/window.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QTest>

namespace {

// The window as it is drawn right after its first frame, the running clock blanked.
QImage firstFrame(Window& window)
{
    QImage frame;
    afterFirstFrame(&window, [&window, &frame] {
        frame = window.grab().toImage();
        const QLabel* clock = window.findChild<QLabel*>(QStringLiteral("hkt"));
        QPainter(&frame).fillRect(QRect(clock->mapTo(&window, QPoint(0, 0)), clock->size()), Qt::black);
    });
    window.show();
    if (!TOVRA_WAIT_FOR([&frame] { return !frame.isNull(); }))
        return {};
    return frame;
}

}  // namespace

// Runs in a process of its own: once any plugin is loaded, holding the lookup back hides nothing.
class PluginHoldTest : public QObject {
    Q_OBJECT

private slots:
    // Every image of the first frame is one Qt reads without plugins or one the program
    // draws, so the frame built while plugin lookup is held back is the frame built with it;
    // the lookup is back once the frame is painted.
    void firstFrameNeedsNoPlugin()
    {
        QSettings().clear();
        const QStringList paths = QCoreApplication::libraryPaths();
        QVERIFY(!paths.isEmpty());
        QImage held;
        {
            holdPluginsUntilFirstFrame();
            setApplicationLook();
            QVERIFY(QCoreApplication::libraryPaths().isEmpty());
            QVERIFY(!QApplication::windowIcon().isNull());
            Window window;
            held = firstFrame(window);
            QCOMPARE(QCoreApplication::libraryPaths(), paths);
        }
        QVERIFY(!held.isNull());
        Window window;
        QCOMPARE(held, firstFrame(window));
    }
};

TOVRA_TEST(PluginHoldTest)
#include "plugin_hold_test.moc"
