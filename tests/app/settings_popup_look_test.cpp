#include "support/test_registry.h"

#include "app/window.h"
#include "support/ink_contrast.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/theme_restore.h"

#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// How strongly a button's text stands out from its ground, as the popup draws it.
double textContrast(QWidget* popup, QPushButton* button)
{
    const QImage image = popup->grab().toImage();
    const QRect area(button->mapTo(popup, QPoint(0, 0)), button->size());
    return inkContrast(image, area, commonestColour(image, area));
}

}  // namespace

// The window's settings popup (设置与帮助) in both themes and each language: its entries that
// work are drawn as enabled buttons, only a disabled one dimmed; the buttons of its language
// row stand equally high, and so do its action entries, whatever the script of their texts.
class SettingsPopupLookTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void entriesLookAsTheyWork_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (const char* language : {"cn", "tw", "en"}) {
            QTest::addRow("light %s", language) << false << QString::fromLatin1(language);
            QTest::addRow("dark %s", language) << true << QString::fromLatin1(language);
        }
    }

    void entriesLookAsTheyWork()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        const auto restore = restoreThemeAtEnd();
        ServiceFixture fx;
        QVERIFY(fx.start());
        QSettings().setValue(QStringLiteral("appearance/language"), language);
        QSettings().setValue(QStringLiteral("appearance/dark"), dark);
        Window window;
        QVERIFY(showActive(&window));
        auto* preferences = window.findChild<QPushButton*>(QStringLiteral("preferences"));
        QVERIFY(preferences && preferences->menu());
        preferences->menu()->popup(preferences->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(preferences->menu()));

        QMenu* popup = preferences->menu();
        const auto named = [&window](const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); };
        QList<QPushButton*> languages{named("lang_tw"), named("lang_cn"), named("lang_en")};
        QList<QPushButton*> actions;
        for (QPushButton* each : preferences->menu()->findChildren<QPushButton*>()) {
            if (each->property("quickAction").toBool() && each->isVisible())
                actions.append(each);
        }
        QCOMPARE(actions.size(), 3);  // Copy to Chat, the guide, feedback
        for (const QList<QPushButton*>& row : {languages, actions}) {
            for (QPushButton* each : row) {
                QVERIFY(each && each->isVisible());
                QTRY_COMPARE(each->height(), row.first()->height());
            }
        }

        // Each entry reads as plainly as the theme's switch beside it; a disabled one is dimmer.
        auto* theme = named("themeButton");
        const double enabled = textContrast(popup, theme);
        for (QPushButton* each : actions) {
            QVERIFY2(textContrast(popup, each) >= enabled - 1,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(each->text()).arg(textContrast(popup, each)).arg(enabled)));
        }
        QPushButton* dimmed = actions.last();
        const double shown = textContrast(popup, dimmed);
        dimmed->setEnabled(false);
        QVERIFY2(textContrast(popup, dimmed) < shown - 1, qPrintable(QStringLiteral("%1 against %2").arg(textContrast(popup, dimmed)).arg(shown)));
        preferences->menu()->close();
    }
};

TOVRA_TEST(SettingsPopupLookTest)
#include "settings_popup_look_test.moc"
