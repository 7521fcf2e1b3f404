/*
 * Drives UpdateControl against a loopback server that plays the release host. Before each test or
 * data row, init() starts the server, puts its port and the test key's public half into the
 * updater configuration, and clears the saved settings. A test then serves a signed manifest,
 * calls check(), waits until the control is idle or ready, and reads the outcome from the status
 * text, the settings, the task directory and the server's request counts. The temporary directory
 * and the desktop language outlive a test, so what one leaves there can reach the next.
 */
#include "release_kit.h"
#include "support/keyboard_focus.h"
#include "support/qt_messages.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "ui/look/desktop_labels.h"
#include "updater/update_control.h"
#include "updater/update_files.h"
#include "updater/updater_common.h"
#include "updater/updater_config.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString manifestPath = QStringLiteral("/desktop/stable.json");
const QString fetchFailure = QStringLiteral("暂时无法获取更新，请稍后重试。");
const QString incompleteDownload = QStringLiteral("更新下载未完成，请重新检查。");
const QString upToDate = QStringLiteral("当前已是最新版本。");

LoopbackServer::Reply bodyReply(const QByteArray& body)
{
    LoopbackServer::Reply reply = LoopbackServer::Reply::json(200, body);
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    return reply;
}

// Drops scheme and host, since replies are registered with the loopback server by path alone.
QString artifactPath(const QJsonObject& artifact)
{
    return QUrl(artifact.value("url").toString()).path();
}

}  // namespace

// The update control against a loopback release host: manifest checks, streamed downloads
// with their limits, and the hand-off to the install helper.
class UpdateControlTest : public QObject {
    Q_OBJECT

    ServiceFixture service;
    // serveManifest() signs with this key and init() configures its public half, so the two must
    // come from the same object for a manifest to be accepted.
    ReleaseKey key;
    QTemporaryDir dir;
    // The manifest entry is built from these bytes. Tests spoil a download by serving something
    // else while the entry stays right.
    QByteArray newAppImage = QByteArray(300000, 'n');

    // Only a path: the file exists once a test has written it, and it then stays for later tests
    // because the directory is shared.
    QString appImagePath() const { return dir.filePath("opt/Tovra.AppImage"); }

    // Calling it again replaces the manifest served so far. The default sequence of 7 is what
    // handOff() expects to find in the task.
    void serveManifest(const QJsonArray& releases, qint64 sequence = 7)
    {
        service.own->on("GET", manifestPath,
                        LoopbackServer::Reply::json(200, QJsonDocument(key.envelope(manifestPayload(releases, sequence))).toJson()));
    }

    // A manifest offering 0.3.6 for the AppImage, served with these bytes.
    QJsonObject offerAppImage(const LoopbackServer::Reply& artifactReply)
    {
        const QJsonObject artifact = artifactEntry("linux-appimage-x86_64", "0.3.6", newAppImage);
        serveManifest({releaseEntry("0.3.6", {artifact}, "Faster charts")});
        service.own->on("GET", artifactPath(artifact), artifactReply);
        return artifact;
    }

    // Works straight after check() because the control is busy as soon as that call returns. A
    // timeout leaves only this helper; the test is marked failed but its next lines still run.
    static void waitIdle(UpdateControl& control)
    {
        QTRY_VERIFY(!control.isChecking());
    }

private slots:
    void initTestCase()
    {
        // The running version for all tests: 0.3.6 counts as an update, and 0.3.5 is the version a
        // Debian rollback package must match.
        QCoreApplication::setApplicationVersion(QStringLiteral("0.3.5"));
        qApp->setProperty("tovraQaProfile", dir.filePath("profile"));
        // QFile does not create missing directories, so tests that write the AppImage need this
        // one to be there.
        QDir().mkpath(dir.filePath("opt"));
    }

    void init()
    {
        QVERIFY(service.start());
        UpdaterConfig config = updaterConfig();
        config.releaseKeyHex = QString::fromLatin1(key.publicKey.toHex());
        // The port is known only once the server runs, so start() has to come before the
        // configuration is filled in.
        config.releasePort = service.own->port();
        overrideUpdaterConfig(config);
        QSettings settings;
        // A saved sequence would carry over otherwise: after a test that stored 11, the default
        // manifest with 7 would be refused as out of order.
        settings.clear();
        // Automatic mode would let a new control check by itself and upset the request counts.
        settings.setValue("updates/automatic", false);
        // Selects the AppImage platform. The Debian tests unset it, so it has to be set again each
        // time.
        qputenv("APPIMAGE", QFile::encodeName(appImagePath()));
        // A failed result left here would be shown by the next control as its first status.
        QFile::remove(cacheDir() + "/last-result.json");
    }

    void upToDateAndSequence()
    {
        serveManifest({releaseEntry("0.3.5", {artifactEntry("linux-appimage-x86_64", "0.3.5", "same")})}, 11);
        UpdateControl control;
        control.check();
        QVERIFY(control.isChecking());
        QCOMPARE(control.text(), QStringLiteral("正在更新…"));
        control.check();  // busy: nothing more is sent
        waitIdle(control);
        QCOMPARE(control.statusText(), upToDate);
        // The sequence is saved even though the manifest offered nothing to install.
        QCOMPARE(QSettings().value("updates/sequence").toLongLong(), 11);
        QCOMPARE(service.own->count("GET", manifestPath), 1);
        QCOMPARE(control.text(), QStringLiteral("检查更新"));

        // An older manifest is refused from now on.
        serveManifest({}, 10);
        control.check();
        waitIdle(control);
        QCOMPARE(control.statusText(), QStringLiteral("发布信息已过期或版本顺序无效。请重新检查更新。"));
        // If the refused 10 were saved, the next check would accept the same old manifest.
        QCOMPARE(QSettings().value("updates/sequence").toLongLong(), 11);
    }

    // The control's own status is said again in the language a switch brings; a text it did not
    // write itself (the release channel's refusal) stays as written.
    void statusFollowsALanguageSwitch_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fetch failure, English") << "failure" << "en" << "Unable to check for updates. Try again later.";
        QTest::newRow("up to date, Traditional") << "latest" << "tw" << "目前已是最新版本。";
        QTest::newRow("ready, English") << "ready" << "en"
                                        << "Tovra 0.3.6\nFaster charts\nThe update signature is verified. Install on exit or restart now.";
        QTest::newRow("refused manifest, English") << "refused" << "en" << "更新发布信息不完整。";
    }

    void statusFollowsALanguageSwitch()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        if (outcome == QLatin1String("failure"))
            service.own->on("GET", manifestPath, LoopbackServer::Reply::json(500, "{}"));
        else if (outcome == QLatin1String("latest"))
            serveManifest({}, 3);
        else if (outcome == QLatin1String("refused"))
            service.own->on("GET", manifestPath, LoopbackServer::Reply::json(200, "<html>"));
        else
            offerAppImage(bodyReply(newAppImage));
        UpdateControl control;
        control.check();
        if (outcome == QLatin1String("ready"))
            QTRY_VERIFY(control.isReady());
        else
            waitIdle(control);
        // Kept to show at the end that switching back brings the very same Chinese text, so
        // nothing was lost on the way through the other language.
        const QString said = control.statusText();
        control.popup();
        auto* dialog = control.findChild<QDialog*>();
        QVERIFY(dialog);
        // The language is shared by the whole process, and a failing check returns early, so the
        // reset has to sit in a guard made before the switch.
        const auto chinese = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        setDesktopLanguage(language, nullptr);
        control.refresh();
        QCOMPARE(control.statusText(), shown);
        // The status is found as the last label in the dialog; a label added after it would break
        // this lookup.
        QCOMPARE(dialog->findChildren<QLabel*>().last()->text(), shown);
        // The dialog's own texts follow too.
        QCOMPARE(dialog->windowTitle(), language == QLatin1String("en") ? QStringLiteral("Tovra updates") : QStringLiteral("Tovra 更新"));
        QCOMPARE(dialog->findChild<QCheckBox*>()->text(), language == QLatin1String("en")
                     ? QStringLiteral("Automatically download and install updates on exit")
                     : QStringLiteral("自動下載更新並於結束時安裝"));
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        control.refresh();
        QCOMPARE(control.statusText(), said);
    }

    void manifestTransport_data()
    {
        QTest::addColumn<LoopbackServer::Reply>("reply");
        QTest::addColumn<QString>("expected");
        const QByteArray envelope = QJsonDocument(key.envelope(manifestPayload({}, 3))).toJson(QJsonDocument::Compact);
        LoopbackServer::Reply largest = LoopbackServer::Reply::json(200, envelope);
        // Exactly 1 MiB is still read and accepted. One byte more, in the row below, ends as a
        // failed fetch and not as a faulty manifest.
        largest.bodySize = 1048576;
        QTest::newRow("exactly 1 MiB") << largest << upToDate;
        LoopbackServer::Reply over = largest;
        over.bodySize = 1048577;
        QTest::newRow("one byte more") << over << fetchFailure;
        // The body is a properly signed manifest, so the status code alone must be enough to
        // refuse it.
        QTest::newRow("server error") << LoopbackServer::Reply::json(500, envelope) << fetchFailure;
        QTest::newRow("not JSON") << LoopbackServer::Reply::json(200, "<html>") << QStringLiteral("更新发布信息不完整。");
        // The envelope is well formed but signed with a second key, so only checking against the
        // configured key can tell it apart.
        QTest::newRow("signed by someone else")
            << LoopbackServer::Reply::json(200, QJsonDocument(ReleaseKey().envelope(manifestPayload({}))).toJson())
            << QStringLiteral("更新发布信息不完整。");
    }

    void manifestTransport()
    {
        QFETCH(LoopbackServer::Reply, reply);
        QFETCH(QString, expected);
        service.own->on("GET", manifestPath, reply);
        // Made before the control so that Qt warnings from the whole check are collected.
        const QtMessages messages;
        UpdateControl control;
        control.check();
        waitIdle(control);
        QCOMPARE(control.statusText(), expected);
        // A reply cut off at its limit is closed and never read.
        QVERIFY2(!messages.contain(QStringLiteral("device not open")), qPrintable(messages.texts.join(u'\n')));
    }

    void redirectElsewhere()
    {
        LoopbackServer::Reply moved = LoopbackServer::Reply::json(302, "{}");
        // The target is the same server under another host name, so a redirect that was followed
        // would show up as a second request.
        moved.headers.append(qMakePair(QByteArray("Location"), (service.own->origin("localhost") + manifestPath).toUtf8()));
        service.own->on("GET", manifestPath, moved);
        UpdateControl control;
        control.check();
        waitIdle(control);
        QCOMPARE(control.statusText(), fetchFailure);
        QCOMPARE(service.own->requests().size(), 1);
    }

    void appImageBecomesReady()
    {
        offerAppImage(bodyReply(newAppImage));
        UpdateControl control;
        control.check();
        // Ready comes only after the manifest was accepted and the download passed its size and
        // digest checks.
        QTRY_VERIFY(control.isReady());
        QVERIFY(!control.isChecking());
        QCOMPARE(control.statusText(), QStringLiteral("Tovra 0.3.6\nFaster charts\n更新已通过签名校验。退出时安装，或立即重启。"));
        QCOMPARE(control.text(), QStringLiteral("重启更新"));
        QFile payload(control.taskDirectoryPath() + "/payload");
        QVERIFY(payload.open(QIODevice::ReadOnly));
        QCOMPARE(payload.readAll(), newAppImage);
        // Ready: no further checks in this process.
        control.check();
        // A request that must not happen cannot be waited for, so a fixed pause gives a stray one
        // time to arrive.
        QTest::qWait(50);
        QCOMPARE(service.own->count("GET", manifestPath), 1);
    }

    // Whatever goes wrong, nothing is left at the payload path.
    void artifactRefused_data()
    {
        QTest::addColumn<LoopbackServer::Reply>("reply");
        QTest::addColumn<QString>("expected");
        // The server promises more and stalls after one byte too many: only a cut on the
        // crossing chunk ends this before the 60-second transfer timeout.
        LoopbackServer::Reply longer;
        // Promises 400000 bytes and stops after 300001, where the manifest allows 300000.
        longer.streamSize = newAppImage.size() + 100000;
        longer.stallAfter = newAppImage.size() + 1;
        QTest::newRow("one byte over, then a stall") << longer << incompleteDownload;
        // Here the reply does end, so the surplus byte is caught without a stall.
        QTest::newRow("one byte over") << bodyReply(newAppImage + 'x') << incompleteDownload;
        QTest::newRow("one byte short") << bodyReply(newAppImage.chopped(1)) << incompleteDownload;
        QTest::newRow("not found") << LoopbackServer::Reply::json(404, "{}") << incompleteDownload;
        QByteArray other = newAppImage;
        // The length stays at 300000, so the size check passes and only the digest can find the
        // changed byte.
        other[10] = 'x';
        QTest::newRow("other digest") << bodyReply(other) << QStringLiteral("更新文件校验失败，请重新下载。");
    }

    void artifactRefused()
    {
        QFETCH(LoopbackServer::Reply, reply);
        QFETCH(QString, expected);
        offerAppImage(reply);
        UpdateControl control;
        control.check();
        waitIdle(control);
        QCOMPARE(control.statusText(), expected);
        QVERIFY(!control.isReady());
        // Looks at the whole task directory, so a partial download under some other name would
        // fail as well.
        QVERIFY(QDir(control.taskDirectoryPath()).isEmpty());
    }

    void debianUpdate()
    {
        // Without this variable the control looks for the linux-deb-x86_64 artifacts.
        qunsetenv("APPIMAGE");
        const QByteArray newPackage(200000, 'p');
        const QByteArray oldPackage(100000, 'o');
        const QJsonObject next = artifactEntry("linux-deb-x86_64", "0.3.6", newPackage);
        const QJsonObject running = artifactEntry("linux-deb-x86_64", "0.3.5", oldPackage);
        // Both releases are needed: 0.3.6 is the package to install, and 0.3.5, the running
        // version, supplies rollback.deb.
        serveManifest({releaseEntry("0.3.5", {running}), releaseEntry("0.3.6", {next})});
        service.own->on("GET", artifactPath(next), bodyReply(newPackage));
        service.own->on("GET", artifactPath(running), bodyReply(oldPackage));
        UpdateControl control;
        control.check();
        QTRY_VERIFY(control.isReady());
        const QDir task(control.taskDirectoryPath());
        // entryList sorts by name, so the expected names must be in that order, and any leftover
        // file makes the lists differ.
        QCOMPARE(task.entryList(QDir::Files), (QStringList{"payload", "payload.deb", "rollback.deb"}));
        QCOMPARE(TovraUpdates::fileDigest(task.filePath("payload.deb")), sha256Hex(newPackage));
        QCOMPARE(TovraUpdates::fileDigest(task.filePath("rollback.deb")), sha256Hex(oldPackage));
    }

    void debianWithoutRollbackPackage()
    {
        qunsetenv("APPIMAGE");
        const QByteArray newPackage(1000, 'p');
        const QJsonObject next = artifactEntry("linux-deb-x86_64", "0.3.6", newPackage);
        // The new package is sound and can be downloaded; the update fails only because the
        // manifest has no package for the running 0.3.5.
        serveManifest({releaseEntry("0.3.6", {next})});
        service.own->on("GET", artifactPath(next), bodyReply(newPackage));
        UpdateControl control;
        control.check();
        waitIdle(control);
        QCOMPARE(control.statusText(), QStringLiteral("发布渠道缺少当前版本的恢复安装包。"));
        QVERIFY(!control.isReady());
    }

    // While the package of the running version downloads, progress names the new version.
    void rollbackProgress()
    {
        qunsetenv("APPIMAGE");
        const QByteArray newPackage(1000, 'p');
        const QJsonObject next = artifactEntry("linux-deb-x86_64", "0.3.6", newPackage);
        QJsonObject running = artifactEntry("linux-deb-x86_64", "0.3.5", "x");
        // Replaces the true size of 1 so that the progress has a useful total: 524288 of 1048576
        // bytes is 0.5 MB.
        running.insert("size", 524288);
        serveManifest({releaseEntry("0.3.5", {running}), releaseEntry("0.3.6", {next})});
        service.own->on("GET", artifactPath(next), bodyReply(newPackage));
        LoopbackServer::Reply half;
        half.streamSize = 524288;
        // Halting at 262144 bytes, or 0.25 MB, holds the progress text still long enough to
        // compare it. The digest made from "x" never matters, as the download does not finish.
        half.stallAfter = 262144;
        service.own->on("GET", artifactPath(running), half);
        UpdateControl control;
        control.check();
        QTRY_COMPARE(control.statusText(), QStringLiteral("Tovra 0.3.6 · 0.25 / 0.5 MB"));
    }

    // The hand-off writes the task and starts a copy of the AppImage as the helper.
    void handOff()
    {
        const QString record = dir.filePath("helper-arguments");
        // A record from an earlier run would end the wait for the helper at once.
        QFile::remove(record);
        QFile program(appImagePath());
        QVERIFY(program.open(QIODevice::WriteOnly));
        // The script notes its own path and arguments, so $0 tells which copy of the file was
        // started.
        program.write("#!/bin/sh\necho \"$0 $*\" > '" + QFile::encodeName(record) + "'\n");
        program.close();
        // Without the execute permission the script could not be started.
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        offerAppImage(bodyReply(newAppImage));
        UpdateControl control;
        control.check();
        QTRY_VERIFY(control.isReady());
        control.install();
        const QString taskPath = control.taskDirectoryPath() + "/task.json";
        QCOMPARE(QSettings().value("updates/pendingTask").toString(), taskPath);
        // Installing takes the place of ready; the control is not in both states at once.
        QVERIFY(!control.isReady());
        QVERIFY(control.isInstalling());
        // The helper is a process of its own, so its output has to be waited for. The shell
        // creates the file before echo fills it, hence the test for size and not for existence.
        QTRY_VERIFY(QFileInfo(record).size() > 0);
        QFile arguments(record);
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        // The program started is the copy called helper in the task directory, not the AppImage
        // that is to be replaced.
        QCOMPARE(QString::fromUtf8(arguments.readAll()).trimmed(),
                 control.taskDirectoryPath() + "/helper --tovra-update-helper " + taskPath);

        const QJsonObject task = TovraUpdates::readJson(taskPath);
        const QString token = task.value("token").toString();
        // \A and \z demand exactly 32 lower-case hex digits; $ would also let a trailing newline
        // through.
        QVERIFY(QRegularExpression("\\A[0-9a-f]{32}\\z").match(token).hasMatch());
        // The task holds the path with links resolved, so a plain comparison would fail where the
        // temporary directory lies behind a link.
        QCOMPARE(task.value("root").toString(), QFileInfo(appImagePath()).canonicalFilePath());
        // The backup lies next to the AppImage, and the token in its name ties it to this one
        // task.
        QCOMPARE(task.value("backup").toString(), task.value("root").toString() + ".tovra-previous-" + token);
        QCOMPARE(task.value("current").toString(), QStringLiteral("0.3.5"));
        QCOMPARE(task.value("platform").toString(), QStringLiteral("linux-appimage-x86_64"));
        QCOMPARE(task.value("kind").toString(), QStringLiteral("appimage"));
        QCOMPARE(task.value("sequence").toInteger(), 7);
        QCOMPARE(task.value("parentPid").toInteger(), QCoreApplication::applicationPid());
        // Set as an application property in initTestCase() and passed on so that the helper
        // process can know it.
        QCOMPARE(task.value("qaProfile").toString(), dir.filePath("profile"));
        QCOMPARE(task.value("manifest").toObject().value("keyId").toString(), key.keyId());
    }

    // A helper that cannot start leaves the update ready; the next attempt finds its copy.
    void helperNotStarted()
    {
        QFile program(appImagePath());
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("not a program");
        program.close();
        // Leaves out the execute permission, so copying the file works but starting the copy
        // fails.
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        offerAppImage(bodyReply(newAppImage));
        UpdateControl control;
        control.check();
        QTRY_VERIFY(control.isReady());
        control.install();
        QCOMPARE(control.statusText(), QStringLiteral("无法启动更新助手。"));
        QVERIFY(control.isReady());
        QVERIFY(!control.isInstalling());
        // A pending task must not stay in the settings when no helper is running to carry it out.
        QVERIFY(!QSettings().contains("updates/pendingTask"));
        // Removed so that its return below proves the second attempt wrote the task anew before it
        // failed on the helper copy left by the first.
        QFile::remove(control.taskDirectoryPath() + "/task.json");
        control.install();
        QCOMPARE(control.statusText(), QStringLiteral("无法准备更新助手。"));
        QVERIFY(QFileInfo::exists(control.taskDirectoryPath() + "/task.json"));
    }

    void dialog()
    {
        TovraUpdates::writeJson(cacheDir() + "/last-result.json", {{"state", "failed"}, {"detail", "<b>新版本启动检查失败</b>"}});
        LoopbackServer::Reply held;
        // Keeps the reply back until releaseAll(), so the control stays busy for as long as the
        // test needs.
        held.hold = true;
        service.own->on("GET", manifestPath, held);
        UpdateControl control;
        control.popup();
        auto* first = control.findChild<QDialog*>();
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Tovra 更新"));
        auto* label = first->findChildren<QLabel*>().last();
        QCOMPARE(label->text(), QStringLiteral("<b>新版本启动检查失败</b>"));
        // The detail comes from a file and has to appear with its tags as written, not as bold
        // text.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        auto* button = first->findChild<QPushButton*>();
        QCOMPARE(button->text(), QStringLiteral("立即检查"));
        QVERIFY(!first->findChild<QCheckBox*>()->isChecked());

        button->click();
        QVERIFY(control.isChecking());
        QVERIFY(!button->isEnabled());
        // The dialog's button is only disabled during a check, while the control's own text
        // changes to say it is busy.
        QCOMPARE(button->text(), QStringLiteral("立即检查"));
        // Closing the dialog while the check runs touches nothing deleted later.
        first->close();
        // The closed dialog is not deleted within close(), so its disappearance has to be waited
        // for.
        QTRY_VERIFY(control.findChild<QDialog*>() == nullptr);
        QVERIFY(service.own->waitForRequests(1));
        // A request may have arrived before its reply is held. Releasing too early would free
        // nothing, and the check would hang.
        QTRY_COMPARE(service.own->heldCount(), 1);
        service.own->releaseAll();
        waitIdle(control);
        QCOMPARE(control.text(), QStringLiteral("检查更新"));

        // Switching automatic mode on checks at once.
        control.popup();
        control.findChild<QCheckBox*>()->setChecked(true);
        QVERIFY(QSettings().value("updates/automatic").toBool());
        // The earlier check is over by now, so being busy again can only come from the switch.
        QVERIFY(control.isChecking());
    }

    // The dialog has nothing to fill in: Return, wherever the keyboard is in it, neither asks
    // the release channel nor restarts into a ready update.
    void returnInTheDialogDoesNothing_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::newRow("no update") << false;
        QTest::newRow("update ready") << true;
    }

    void returnInTheDialogDoesNothing()
    {
        QFETCH(bool, ready);
        // A helper that cannot start keeps an install begun by mistake inside this process.
        QFile program(appImagePath());
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("not a program");
        program.close();
        // An update is on offer in both rows, so a check begun by mistake in the first one would
        // really find something.
        offerAppImage(bodyReply(newAppImage));
        QWidget window;
        // Owned by the window, which deletes it at the end of the test.
        auto* control = new UpdateControl(&window);
        // Key presses reach the focused widget only in an active window.
        QVERIFY(showActive(&window));
        if (ready) {
            control->check();
            QTRY_VERIFY(control->isReady());
        }
        const QString said = control->statusText();
        // Zero in the first row and one in the second, so the comparison at the end is with this
        // count and not with a fixed number.
        const int checks = service.own->count("GET", manifestPath);
        control->popup();
        auto* dialog = window.findChild<QDialog*>();
        QVERIFY(dialog);
        QVERIFY(keyboardIn(dialog));
        auto* action = dialog->findChild<QPushButton*>();
        bool metAction = false;
        // Three stops are meant to lead through the dialog; metAction makes sure the button was
        // among them, since the test would prove little otherwise.
        for (int stop = 0; stop < 3; ++stop) {
            metAction = metAction || keyboard() == action;
            // Qt makes push buttons in a dialog auto-default, so without a counter-measure Return
            // would click one even from another widget.
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QVERIFY(!control->isChecking());
            QVERIFY(!control->isInstalling());
            QCOMPARE(control->isReady(), ready);
            QCOMPARE(control->statusText(), said);
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        }
        QVERIFY(metAction);
        QCOMPARE(service.own->count("GET", manifestPath), checks);
        // install() writes this file before it starts the helper, so its absence shows that no
        // install was tried.
        QVERIFY(!QFileInfo::exists(control->taskDirectoryPath() + "/task.json"));
        dialog->close();
    }

    // After a switch at run time, refreshed and newly made texts are in the new language,
    // even while the saved setting still names the old one.
    void textsFollowALanguageSwitch()
    {
        serveManifest({releaseEntry("0.3.5", {artifactEntry("linux-appimage-x86_64", "0.3.5", "same")})});
        // Stays at cn throughout, so the English and Traditional texts below can only come from
        // the language set at run time.
        QSettings().setValue("appearance/language", "cn");
        const auto restore = qScopeGuard([] { setDesktopLanguage(QStringLiteral("cn"), nullptr); });
        setDesktopLanguage(QStringLiteral("cn"), nullptr);
        UpdateControl control;
        QCOMPARE(control.text(), QStringLiteral("检查更新"));

        setDesktopLanguage(QStringLiteral("en"), nullptr);
        control.refresh();
        QCOMPARE(control.text(), QStringLiteral("Check for updates"));
        control.check();
        waitIdle(control);
        QCOMPARE(control.statusText(), QStringLiteral("You have the latest version."));

        setDesktopLanguage(QStringLiteral("tw"), nullptr);
        control.refresh();
        QCOMPARE(control.text(), QStringLiteral("檢查更新"));
    }

    // The schedule: a start-up check only in automatic mode, activation checks only once the
    // gap since the last check has passed.
    void schedule()
    {
        serveManifest({releaseEntry("0.3.5", {artifactEntry("linux-appimage-x86_64", "0.3.5", "same")})});
        UpdaterConfig config = updaterConfig();
        // Shortened so that the pause of 300 ms below surely covers a start-up check, were there
        // one.
        config.waits.startupCheckMs = 100;
        // Far longer than a check may take on a busy machine, so an activation soon after one
        // is surely inside the gap.
        config.waits.activationGapMs = 600000;
        overrideUpdaterConfig(config);
        auto* application = static_cast<QGuiApplication*>(QCoreApplication::instance());

        {
            // Lives in a block of its own so that it is gone before the automatic control is made
            // and cannot answer the later activations.
            UpdateControl manual;
            QTest::qWait(300);
            // Emitted by hand, so the test does not depend on the window system to activate the
            // application.
            emit application->applicationStateChanged(Qt::ApplicationActive);
            QTest::qWait(100);
            QCOMPARE(service.own->count("GET", manifestPath), 0);
        }

        // Saved before the control is made, because the start-up check depends on it.
        QSettings().setValue("updates/automatic", true);
        UpdateControl control;
        QTRY_COMPARE(service.own->count("GET", manifestPath), 1);
        waitIdle(control);
        emit application->applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(100);
        QCOMPARE(service.own->count("GET", manifestPath), 1);
        // A short gap, surely passed after this wait: waits only ever last longer.
        config.waits.activationGapMs = 300;
        // The control already exists, so this works only because the gap is looked up at each
        // activation and not kept from construction.
        overrideUpdaterConfig(config);
        QTest::qWait(400);
        // The gap has passed by now, so the unchanged count shows that leaving the application
        // does not trigger a check.
        emit application->applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(50);
        QCOMPARE(service.own->count("GET", manifestPath), 1);
        emit application->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(service.own->count("GET", manifestPath), 2);
    }

    // A completed update leaves the status empty even when the result has a detail, whereas
    // dialog() shows the detail of a failed one.
    void completedResultShowsNothing()
    {
        TovraUpdates::writeJson(cacheDir() + "/last-result.json", {{"state", "complete"}, {"detail", "x"}});
        UpdateControl control;
        QCOMPARE(control.statusText(), QString());
    }
};

TOVRA_TEST(UpdateControlTest)
#include "update_control_test.moc"
