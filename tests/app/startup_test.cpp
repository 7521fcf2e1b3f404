/*
 * Checks how the application starts: its identity values, the profile option on the command line,
 * the window's defaults and saved settings, its shortcuts and its teardown. Most tests put values
 * into the settings, build a Window and compare what the window shows with what the settings then
 * hold. They share process-wide state, namely the QSettings defaults, the application name and a
 * property on qApp. initTestCase() records the user directory and the name once, before anything
 * changes them, and init() and cleanup() rely on those records to put the state back around each
 * test.
 */
#include "support/test_registry.h"

#include "app/application_identity.h"
#include "app/window.h"
#include "quote/quote_page.h"
#include "market/market_model.h"
#include "service/service_config.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

// argv built from texts, alive as long as the object.
class Arguments {
public:
    // Pointers are taken in a second pass, once storage has stopped growing. data() on a non-const
    // QByteArray detaches it, so each pointer leads to a writable buffer of its own, as a char**
    // argv needs.
    explicit Arguments(const QStringList& list)
    {
        for (const QString& text : list)
            storage.push_back(text.toLocal8Bit());
        for (QByteArray& bytes : storage)
            pointers.push_back(bytes.data());
        // By convention argv[argc] is null. count() goes by storage and leaves the terminator out:
        // three texts give a count of 3 and four pointers.
        pointers.push_back(nullptr);
    }
    int count() const { return int(storage.size()); }
    char** values() { return pointers.data(); }

private:
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
};

// The path a default-constructed QSettings would use at this moment. It follows the default
// format, the user path, and the organisation and application names, so the result is different
// after any of them changes.
QString settingsFile()
{
    return QSettings().fileName();
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

    QString userSettingsDir;
    // Part of the settings path, so a test that renames the application would otherwise move the
    // settings file for the tests after it.
    QString testAppName;

    // Undoes what a profile changes. setPath() affects only QSettings objects made afterwards, so
    // objects still open keep their old file. Setting an invalid QVariant removes the dynamic
    // property, which is why qaProfile() can test for its absence with isValid().
    void restoreUserSettings()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userSettingsDir);
        qApp->setProperty("tovraQaProfile", QVariant());
    }

private slots:
    void initTestCase()
    {
        testAppName = QCoreApplication::applicationName();
        // The INI file lives at <dir>/<organisation>/<application>.ini.
        QDir dir = QFileInfo(settingsFile()).absoluteDir();
        // absoluteDir() gives <dir>/<organisation>. One step up gives <dir>, the form setPath()
        // expects, since QSettings appends the organisation itself.
        dir.cdUp();
        userSettingsDir = dir.absolutePath();
    }

    // The defaults are restored before clear(), so that it empties the user file of the tests and
    // not a profile some test had switched to.
    void init()
    {
        restoreUserSettings();
        QSettings().clear();
    }

    // Qt Test calls this after a failed test too, so a check that returns early can't leave a
    // profile or a changed name behind.
    void cleanup()
    {
        restoreUserSettings();
        QCoreApplication::setApplicationName(testAppName);
    }

    // nameApplication() changes the application name and with it the settings path; cleanup() puts
    // the name back.
    void identity()
    {
        nameApplication();
        setApplicationLook();
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("SORVANEL"));
        QCOMPARE(QCoreApplication::organizationDomain(), QUrl(tovraOrigin()).host());
        // The line above compares two computed values, which would also match if both were empty.
        // This rules that out.
        QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tovra Native"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Tovra"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("0.3.5"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.corvellanthemis.Tovra"));
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void qaProfile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");  // relative to the work directory; empty: none
        QTest::newRow("no arguments") << QStringList{"tovra"} << QString();
        // The option is the last argument here, so no directory follows it and it has no effect.
        QTest::newRow("option without value") << QStringList{"tovra", "--other", "--tovra-qa-profile"} << QString();
        // The name has to match as a whole: one extra letter makes it another option, and "a"
        // isn't taken as a directory.
        QTest::newRow("other option") << QStringList{"tovra", "--tovra-qa-profilex", "a"} << QString();
        QTest::newRow("relative directory") << QStringList{"tovra", "--tovra-qa-profile", "qa/one"} << QStringLiteral("qa/one");
        QTest::newRow("last one wins")
            << QStringList{"tovra", "--tovra-qa-profile", "first", "--tovra-qa-profile", "second"} << QStringLiteral("second");
    }

    void qaProfile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QTemporaryDir work;
        const QString previousDir = QDir::currentPath();
        // A relative profile directory is resolved against the current directory, so the call runs
        // inside a temporary one. The old directory is set again before the first check, because a
        // failing check returns at once and would leave later tests in a removed directory.
        QDir::setCurrent(work.path());
        const QString before = settingsFile();
        Arguments argv(arguments);
        const QString profile = applyQaProfile(argv.count(), argv.values());
        QDir::setCurrent(previousDir);

        // Without a usable option nothing may change: no directory is returned, the settings path
        // stays as it was and the property isn't set.
        if (expected.isEmpty()) {
            QVERIFY(profile.isEmpty());
            QCOMPARE(settingsFile(), before);
            QVERIFY(!qApp->property("tovraQaProfile").isValid());
            return;
        }
        const QString absolute = QDir(work.path()).absoluteFilePath(expected);
        QCOMPARE(profile, absolute);
        QVERIFY(QFileInfo(absolute).isDir());
        QCOMPARE(qApp->property("tovraQaProfile").toString(), absolute);
        // The added slash makes this a test for a path inside the directory. Without it, a profile
        // ".../qa/one" would also accept ".../qa/one2/x.ini".
        QVERIFY(settingsFile().startsWith(absolute + u'/'));
        QCOMPARE(QSettings().format(), QSettings::IniFormat);
    }

    // The profile is in force before the window reads its settings, and the window's writes
    // stay in the profile.
    void profileLeavesUserSettingsAlone()
    {
        {
            QSettings user;
            user.setValue(QStringLiteral("appearance/dark"), false);
            user.setValue(QStringLiteral("appearance/language"), QStringLiteral("tw"));
            user.sync();
        }
        // The path is fixed here, before the profile is applied, so this object still refers to
        // the user's file when it is opened again at the end.
        QFile userFile(settingsFile());
        QVERIFY(userFile.open(QIODevice::ReadOnly));
        const QByteArray userBytes = userFile.readAll();
        userFile.close();

        QTemporaryDir profileDir;
        {
            // Written to the place where a default QSettings looks once the profile directory is
            // the user path, so the organisation folder and the file name must match the names in
            // force. Leaving the block flushes the values to disk.
            QSettings profile(profileDir.filePath(QStringLiteral("SORVANEL/") + QCoreApplication::applicationName() + ".ini"),
                              QSettings::IniFormat);
            profile.setValue(QStringLiteral("appearance/dark"), true);
            profile.setValue(QStringLiteral("appearance/language"), QStringLiteral("en"));
        }
        Arguments argv({QStringLiteral("tovra"), QStringLiteral("--tovra-qa-profile"), profileDir.path()});
        applyQaProfile(argv.count(), argv.values());
        {
            // Each stage has its own language: "tw" in the user file, "en" in the profile and "cn"
            // after the window's write. A read or write that went to the wrong file therefore
            // shows up as a wrong value.
            Window window;
            QVERIFY(window.darkTheme());
            QCOMPARE(window.language(), QStringLiteral("en"));
            window.applyTheme(false);
            window.setLanguage(QStringLiteral("cn"));
        }
        QCOMPARE(QSettings().value(QStringLiteral("appearance/language")).toString(), QStringLiteral("cn"));

        // With the defaults back, the user settings are checked twice: byte for byte in the file,
        // and through QSettings, which must still say "tw".
        restoreUserSettings();
        QVERIFY(userFile.open(QIODevice::ReadOnly));
        QCOMPARE(userFile.readAll(), userBytes);
        QCOMPARE(QSettings().value(QStringLiteral("appearance/language")).toString(), QStringLiteral("tw"));
    }

    // init() has cleared the settings, so the values seen here are the window's own defaults.
    void firstStart()
    {
        Window window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Tovra  ·  SORVANEL"));
        QCOMPARE(window.size(), QSize(1470, 915));
        QCOMPARE(window.minimumSize(), QSize(850, 600));
        QVERIFY(!window.darkTheme());
        QCOMPARE(window.language(), QStringLiteral("cn"));
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        QCOMPARE(window.currentInstrument(), universe().first());

        // The start itself counts as the first history entry. shortcuts() builds on this when it
        // expects two entries after one move.
        QCOMPARE(window.routes()->entries().size(), 1);
        QCOMPARE(window.routes()->index(), 0);
        const Route& first = window.routes()->entries().first();
        QCOMPARE(first.page, int(Window::HomePage));
        QCOMPARE(first.area, QStringLiteral("market"));
        QVERIFY(first.function.isEmpty() && first.feature.isEmpty());

        auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("mainTabs"));
        QVERIFY(stack);
        QCOMPARE(stack->count(), 9);
        QCOMPARE(window.quotePage()->contentsMargins(), QMargins(23, 16, 23, 12));
        QCOMPARE(stack->widget(Window::ResearchPage)->contentsMargins(), QMargins(23, 16, 23, 12));

        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("areaLabel"))->text(), QStringLiteral("市场总览"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("areaBadge"))->text(), QStringLiteral("DASHBOARD"));
        QVERIFY(qApp->styleSheet().contains(QLatin1String("#f8f8f5")));
        QVERIFY(qApp->styleSheet().contains(QLatin1String(":/assets/chevron-light.png")));
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("lang_cn"))->isChecked());
        // The window isn't shown yet, so isVisible() would be false for every child. isVisibleTo()
        // tells whether the child would appear if the window did.
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("navBar"))->isVisibleTo(&window));
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("featureBar"))->isVisibleTo(&window));
        QVERIFY(window.findChild<QFrame*>(QStringLiteral("rail"))->isVisibleTo(&window));

        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("appearance/dark")).toBool(), false);
        // Read back from the settings and not from the window, so the default language must have
        // been stored during the start.
        QCOMPARE(settings.value(QStringLiteral("appearance/language")).toString(), QStringLiteral("cn"));

        // Widths and isVisible() mean something only once the window is on screen. At 1470 pixels
        // it is past the 1080 where the wide rail of 184 and the clock appear.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.findChild<QFrame*>(QStringLiteral("rail"))->width(), 184);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("hkt"))->isVisible());
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("hkt"))->text().startsWith(QLatin1String("HKT ")));
    }

    // The stored values differ from those firstStart() expects, so a window that ignored the
    // settings would fail here.
    void savedPreferences()
    {
        const Instrument tencent{QStringLiteral("00700.HK"), QStringLiteral("腾讯控股"), QStringLiteral("stock"),
                                 QStringLiteral("HKD"), QStringLiteral("HKEX")};
        {
            QSettings settings;
            settings.setValue(QStringLiteral("appearance/dark"), true);
            settings.setValue(QStringLiteral("appearance/language"), QStringLiteral("en"));
            settings.setValue(QStringLiteral("appearance/showNavigation"), false);
            // The instrument is stored as compact JSON text, and the window has to decode it to an
            // equal one.
            settings.setValue(QStringLiteral("market/last"), QJsonDocument(encodeInstrument(tencent)).toJson(QJsonDocument::Compact));
        }
        Window window;
        QVERIFY(window.darkTheme());
        QCOMPARE(window.language(), QStringLiteral("en"));
        QCOMPARE(window.currentInstrument(), tencent);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("areaLabel"))->text(), QStringLiteral("Market overview"));
        QVERIFY(qApp->styleSheet().contains(QLatin1String(":/assets/chevron-dark.png")));
        QVERIFY(!window.findChild<QFrame*>(QStringLiteral("rail"))->isVisibleTo(&window));
        auto* toggle = window.findChild<QPushButton*>(QStringLiteral("toggleNavigation"));
        QVERIFY(!toggle->isChecked());
        // setChecked() emits toggled() but not clicked(), so the rail and the stored value must
        // follow the checked state itself.
        toggle->setChecked(true);
        QVERIFY(window.findChild<QFrame*>(QStringLiteral("rail"))->isVisibleTo(&window));
        QCOMPARE(QSettings().value(QStringLiteral("appearance/showNavigation")).toBool(), true);
    }

    // A start that changes no setting leaves the settings file alone: each write rewrites and
    // syncs the whole file (here it would also drop the comment).
    void unchangedSettingsAreNotRewritten()
    {
        {
            // The block's end writes the values to disk, so the line appended below lands in a
            // finished file.
            QSettings settings;
            settings.setValue(QStringLiteral("appearance/dark"), true);
            settings.setValue(QStringLiteral("appearance/language"), QStringLiteral("tw"));
        }
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::Append));
        file.write("; kept by hand\n");
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        {
            // The window is gone before the file is compared, so a write made while closing would
            // be noticed as well.
            Window window;
            QVERIFY(window.darkTheme());
            QCOMPARE(window.language(), QStringLiteral("tw"));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Three ways for the stored text to be unusable: an object with an empty symbol, text that
    // doesn't parse, and valid JSON that isn't an object. Each must lead to the same instrument as
    // a start with nothing stored.
    void lastInstrumentFallback_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty symbol") << QByteArray(R"({"symbol":"","name":"X"})");
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("array") << QByteArray("[1,2]");
    }

    void lastInstrumentFallback()
    {
        QFETCH(QByteArray, stored);
        QSettings().setValue(QStringLiteral("market/last"), stored);
        Window window;
        QCOMPARE(window.currentInstrument(), universe().first());
    }

    void unknownLanguageIsSimplified_data()
    {
        QTest::addColumn<QString>("code");
        // Codes are case-sensitive: "en" is a language, "EN" is treated like any unknown code.
        QTest::newRow("upper case") << QStringLiteral("EN");
        QTest::newRow("unknown") << QStringLiteral("fr");
        QTest::newRow("empty") << QString();
    }

    void unknownLanguageIsSimplified()
    {
        QFETCH(QString, code);
        QSettings().setValue(QStringLiteral("appearance/language"), code);
        Window window;
        QCOMPARE(window.language(), QStringLiteral("cn"));
        // The fallback is also written back, so the unusable code doesn't stay in the settings.
        QCOMPARE(QSettings().value(QStringLiteral("appearance/language")).toString(), QStringLiteral("cn"));
    }

    // Two widths one pixel apart pin the limit: 1079 still gets the narrow rail without the clock,
    // 1080 the wide rail with it.
    void resizeFollowsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("railWidth");
        QTest::addColumn<bool>("clockShown");
        QTest::newRow("narrow") << 1079 << 156 << false;
        QTest::newRow("wide") << 1080 << 184 << true;
    }

    void resizeFollowsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, railWidth);
        QFETCH(bool, clockShown);
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(width, 800);
        // The layout may take up the new size only after some events, so this waits for the rail.
        // The clock is then checked once, without waiting, so it has to change no later than the
        // rail.
        QTRY_COMPARE(window.findChild<QFrame*>(QStringLiteral("rail"))->width(), railWidth);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("hkt"))->isVisible(), clockShown);
    }

    void shortcuts()
    {
        Window window;
        window.show();
        window.activateWindow();
        // Shortcuts of a window fire only while it is active; being exposed isn't enough.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(window.currentPage(), int(Window::WorkspacePage));
        QCOMPARE(window.routes()->context().value(QStringLiteral("page")).toString(), QStringLiteral("stocks"));
        QTest::keyClick(&window, Qt::Key_8, Qt::AltModifier);  // seven areas only
        // Two entries are the start page and the move made by Alt+2, so Alt+8 added none. The Left
        // and Right steps below then move between these two.
        QCOMPARE(window.routes()->entries().size(), 2);
        QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window.currentPage(), int(Window::HomePage));
        QTest::keyClick(&window, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(window.currentPage(), int(Window::WorkspacePage));

        auto* search = window.findChild<QLineEdit*>(QStringLiteral("symbolSearch"));
        search->setText(QStringLiteral("AAPL"));
        // Clears any selection first, so that the selected text found below can come only from
        // Ctrl+K.
        search->deselect();
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(search->hasFocus());
        QCOMPARE(search->selectedText(), QStringLiteral("AAPL"));
        QVERIFY(!search->findChild<QLabel*>(QStringLiteral("hintKey"))->isVisible());
    }

    // No two key bindings of the window can be live at once for the same key: Qt's shortcut
    // map finds such a key ambiguous and runs neither. Every page is built and both in-window
    // chat panes are open, so every binding they make is there.
    void bindingsOfTheWindowNeverShareAKey()
    {
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int page = 0; page < Window::SearchPage; ++page)
            window.navigate(page);
        window.assistant().openDock();
        window.assistant().openAssistant();

        const QList<QShortcut*> bindings = window.findChildren<QShortcut*>();
        // Guards against an empty or nearly empty list, with which the pair loop would pass
        // without comparing anything.
        QVERIFY(bindings.size() > 10);
        // The widget a binding's scope is measured from, or null when its parent isn't a widget.
        const auto reach = [](const QShortcut* binding) { return qobject_cast<QWidget*>(binding->parent()); };
        const auto name = [&reach](const QShortcut* binding) {
            const QWidget* widget = reach(binding);
            return widget ? QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() : QString();
        };
        // Decides from scope alone whether both bindings can be live together. Application scope
        // meets everything; otherwise both need a widget in the same window. There, window scope
        // on either side or a shared widget is enough, and failing that one widget must contain
        // the other and include its children in its scope. So a page binding with children scope
        // overlaps one on a field inside that page, while bindings on two sibling fields don't
        // overlap.
        const auto overlap = [&reach](const QShortcut* a, const QShortcut* b) {
            if (a->context() == Qt::ApplicationShortcut || b->context() == Qt::ApplicationShortcut)
                return true;
            QWidget* first = reach(a);
            QWidget* second = reach(b);
            if (!first || !second || first->window() != second->window())
                return false;
            if (a->context() == Qt::WindowShortcut || b->context() == Qt::WindowShortcut || first == second)
                return true;
            return (a->context() == Qt::WidgetWithChildrenShortcut && first->isAncestorOf(second))
                || (b->context() == Qt::WidgetWithChildrenShortcut && second->isAncestorOf(first));
        };
        // Starting j at i + 1 visits each pair once and never compares a binding with itself:
        // three bindings give the pairs 0-1, 0-2 and 1-2.
        for (qsizetype i = 0; i < bindings.size(); ++i)
            for (qsizetype j = i + 1; j < bindings.size(); ++j)
                if (bindings.at(i)->key() == bindings.at(j)->key())
                    QVERIFY2(!overlap(bindings.at(i), bindings.at(j)),
                             qPrintable(bindings.at(i)->key().toString() + QStringLiteral(" on ") + name(bindings.at(i))
                                        + QStringLiteral(" and ") + name(bindings.at(j))));
    }

    // The window's own members, the service client among them, go before its child widgets.
    void shutDownOrder()
    {
        // C++ destroys the members of a derived class before its base destructor runs, and it is
        // the QWidget base that deletes the remaining children. A member turned into a mere child
        // widget or child object would lose its place in this order.
        auto window = std::make_unique<Window>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList order;
        connect(window->client(), &QObject::destroyed, this, [&order] { order << QStringLiteral("client"); });
        connect(window->findChild<QStackedWidget*>(QStringLiteral("mainTabs")), &QObject::destroyed, this,
                [&order] { order << QStringLiteral("pages"); });
        // The slots run directly, during destruction, and write to the local list, so the window
        // has to go while that list still exists.
        window.reset();
        QCOMPARE(order, (QStringList{QStringLiteral("client"), QStringLiteral("pages")}));
    }
};

// The class has Q_OBJECT in a .cpp file, so moc's output is included below, after the full class
// definition.
TOVRA_TEST(StartupTest)
#include "startup_test.moc"
