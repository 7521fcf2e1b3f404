/*
 * Drives the hooks that tie the updater into the program: command-line handling, the work done at
 * start, the cache folder and the choice of interface text. The command-line hook takes note of a
 * health task, and the start hook later answers it from a timer, so the two must be called in that
 * order. The start hook also takes over the result of a pending install named in the settings.
 * Profile folder, application version, updater configuration and language are process-wide, so a
 * test that changes one of them puts it back.
 */
#include "support/test_registry.h"
#include "ui/look/desktop_labels.h"
#include "updater/update_files.h"
#include "updater/updater.h"
#include "updater/updater_common.h"
#include "updater/updater_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// Runs the command-line hook on these arguments (after a program name).
bool commandLine(const QStringList& arguments)
{
    // Owns the bytes that argv points into, so it is filled completely before the first pointer is
    // taken and must outlive the call.
    std::vector<QByteArray> storage{QByteArrayLiteral("tovra")};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    // As in main, argv ends with a null that the count leaves out: two arguments give a count of 3
    // and 4 entries.
    argv.push_back(nullptr);
    // An arbitrary marker: a hook that declines must also leave the exit code alone, so a changed
    // value counts as handled below.
    int exitCode = 42;
    const bool handled = tovraUpdaterCommandLine(static_cast<int>(storage.size()), argv.data(), exitCode);
    return handled || exitCode != 42;
}

}  // namespace

// The one profile folder lives as long as the test object, so files written by one test are still
// there for the next; only the settings are cleared in between.
class UpdaterHooksTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.3.5"));
        UpdaterConfig config = updaterConfig();
        // Shortens the wait before the health reply. The change is made on a copy of the current
        // configuration, so its other values stay as they were.
        config.waits.healthReplyDelayMs = 50;
        overrideUpdaterConfig(config);
        // Moves the profile, and with it the cache folder, into the temporary directory. It must
        // be set before a test calls a hook.
        qApp->setProperty("tovraQaProfile", dir.path());
    }

    // Qt Test runs this before each data row too, so a pending task or language stored by one test
    // cannot reach the next.
    void init() { QSettings().clear(); }

    void healthTaskScan_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("task");
        QTest::newRow("none") << QStringList{"--tovra-qa-profile", "/tmp/qa"} << QString();
        QTest::newRow("anywhere") << QStringList{"--tovra-qa-profile", "/tmp/qa", "--tovra-update-health", "t.json"} << "t.json";
        // The scan goes on after a match, so "b" replaces "a".
        QTest::newRow("last pair wins") << QStringList{"--tovra-update-health", "a", "--tovra-update-health", "b"} << "b";
        QTest::newRow("option without value") << QStringList{"x", "--tovra-update-health"} << QString();
        // The option must match a whole argument exactly, case included, with its value in the
        // next argument.
        QTest::newRow("joined by equals") << QStringList{"--tovra-update-health=t.json"} << QString();
        QTest::newRow("other case") << QStringList{"--TOVRA-update-health", "t.json"} << QString();
    }

    void healthTaskScan()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, task);
        QCOMPARE(healthTaskIn(QStringList{"tovra"} + arguments), task);
    }

    // Only the two-argument form is the helper; anything else starts the program normally.
    void notTheHelper()
    {
        // The option is in the right place, but "extra" makes three arguments. The next check has
        // two, with the option in second place.
        QVERIFY(!commandLine({"--tovra-update-helper", dir.filePath("task.json"), "extra"}));
        QVERIFY(!commandLine({"--tovra-qa-profile", "--tovra-update-helper"}));
    }

    void healthReply_data()
    {
        QTest::addColumn<QJsonValue>("token");
        QTest::addColumn<bool>("written");
        QTest::newRow("32 characters") << QJsonValue(QString(32, u'a')) << true;
        QTest::newRow("31 characters") << QJsonValue(QString(31, u'a')) << false;
        QTest::newRow("33 characters") << QJsonValue(QString(33, u'a')) << false;
        QTest::newRow("a number") << QJsonValue(12345678) << false;
    }

    void healthReply()
    {
        QFETCH(QJsonValue, token);
        QFETCH(bool, written);
        // Named after the row, so the healthy.json written for the valid token cannot be mistaken
        // for a reply in the other rows.
        const QString taskDirectory = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QDir().mkpath(taskDirectory);
        QCOMPARE(TovraUpdates::writeJson(taskDirectory + "/task.json", {{"token", token}}), QString());
        // A health task does not count as handled: the program starts normally, and the path is
        // kept for the start hook.
        QVERIFY(!commandLine({"--tovra-update-health", taskDirectory + "/task.json"}));
        tovraUpdaterStarted();
        // A timer due after the health reply's has run only once that one has: then the reply
        // is written or never will be, however busy the machine.
        bool past = false;
        // Declared after the flag and so destroyed before it: if the wait fails and the test
        // returns early, the timer is cancelled and cannot write to a dead variable.
        QObject scope;
        // With the delay set to 50 ms this fires after 100 ms.
        QTimer::singleShot(2 * updaterConfig().waits.healthReplyDelayMs, &scope, [&past] { past = true; });
        QTRY_VERIFY(past);
        if (written)
            QCOMPARE(TovraUpdates::readJson(taskDirectory + "/healthy.json"), (QJsonObject{{"token", token}, {"version", "0.3.5"}}));
        else
            QVERIFY(!QFileInfo::exists(taskDirectory + "/healthy.json"));
    }

    // The result of a handed-off install is taken over once it exists, and only then.
    void pendingResult()
    {
        const QString taskDirectory = dir.filePath("pending");
        QDir().mkpath(taskDirectory);
        QSettings().setValue("updates/pendingTask", taskDirectory + "/task.json");
        const QString last = cacheDir() + "/last-result.json";
        // Makes sure that a file found here later was written by this test.
        QFile::remove(last);

        // The result is looked for beside the task file. While there is none, the setting stays,
        // so a later start can try again.
        tovraUpdaterStarted();
        QVERIFY(!QFileInfo::exists(last));
        QVERIFY(QSettings().contains("updates/pendingTask"));

        // An empty object is treated like a missing result: the file exists, yet the setting is
        // kept.
        TovraUpdates::writeJson(taskDirectory + "/result.json", {});
        tovraUpdaterStarted();
        QVERIFY(QSettings().contains("updates/pendingTask"));

        const QJsonObject result{{"state", "failed"}, {"detail", "新版本启动检查失败，已恢复 0.3.4。"}, {"version", "0.3.6"}};
        TovraUpdates::writeJson(taskDirectory + "/result.json", result);
        tovraUpdaterStarted();
        QCOMPARE(TovraUpdates::readJson(last), result);
        QVERIFY(!QSettings().contains("updates/pendingTask"));
    }

    // A result that cannot be kept is still let go: the setting does not linger.
    void unwritableCache()
    {
        QTemporaryDir other;
        // A plain file occupies the name of the cache folder, so the folder cannot be created.
        // Unlike removed permissions, this also stops a superuser.
        QFile blocker(other.filePath("updates"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qApp->setProperty("tovraQaProfile", other.path());
        TovraUpdates::writeJson(other.filePath("result.json"), {{"state", "complete"}});
        QSettings().setValue("updates/pendingTask", other.filePath("task.json"));
        tovraUpdaterStarted();
        QVERIFY(!QSettings().contains("updates/pendingTask"));
        // Later tests expect the shared profile again, cacheDirectory directly so.
        qApp->setProperty("tovraQaProfile", dir.path());
    }

    void cacheDirectory()
    {
        QCOMPARE(cacheDir(), dir.path() + "/updates");
        // Callers write straight into the returned path, as with last-result.json above, so the
        // folder has to exist already.
        QVERIFY(QFileInfo(dir.path() + "/updates").isDir());
    }

    // The interface language decides, whatever the saved setting says: another running
    // instance may have saved its own.
    void language_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("cn") << "cn" << "en" << "检查更新";
        QTest::newRow("en") << "en" << "tw" << "Check for updates";
        QTest::newRow("tw") << "tw" << "en" << "檢查更新";
        // Codes are compared exactly. "EN" and "tw " match neither "en" nor "tw" and fall back to
        // simplified Chinese, although the stored setting would have given another text.
        QTest::newRow("EN") << "EN" << "en" << "检查更新";
        QTest::newRow("tw and a blank") << "tw " << "tw" << "检查更新";
    }

    void language()
    {
        QFETCH(QString, language);
        QFETCH(QString, stored);
        QFETCH(QString, text);
        // A failed QCOMPARE returns at once, so the guard is what resets the process-wide language
        // for later tests.
        const auto restore = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        QSettings().setValue("appearance/language", stored);
        setDesktopLanguage(language, nullptr);
        QCOMPARE(updateText("检查更新", "Check for updates", "檢查更新"), text);
    }
};

TOVRA_TEST(UpdaterHooksTest)
#include "updater_hooks_test.moc"
