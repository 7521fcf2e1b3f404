#pragma once

#include "account_support.h"
#include "app/window.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"

#include <QObject>
#include <QSettings>
#include <QTest>

#include <memory>

// A test class over the real window: each test function gets a window of its own, shown and
// active, over fresh loopback services and settings, in a home of the class's own.
class WindowTestCase : public QObject {
    Q_OBJECT

protected:
    ServiceFixture fx;
    std::unique_ptr<PrivateHome> home;
    std::unique_ptr<Window> window;

private slots:
    void initTestCase() { home = std::make_unique<PrivateHome>(); }
    void cleanupTestCase() { home.reset(); }
    void init()
    {
        QSettings().clear();
        QVERIFY(fx.start());
        window = std::make_unique<Window>();
        QVERIFY(showActive(window.get()));
    }
    void cleanup()
    {
        window.reset();
        QSettings().clear();
    }
};
