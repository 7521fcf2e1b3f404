/*
 * Checks how a release manifest is authenticated and how one release is chosen from it. Many rows
 * take a valid payload or envelope and replace a member; choose then signs a payload with the
 * class's key and calls select, and the returned message is compared in full, with an empty one
 * meaning accepted. ed25519Verify and authenticate have tables of their own, so a failure there
 * points below the choice. initTestCase fixes the service clock before the rows are built; rows
 * that lie on a time limit depend on that, and cleanupTestCase releases it.
 */
#include "support/test_registry.h"
#include "updater/ed25519.h"
#include "updater/updater_core.h"
#include "release_kit.h"

#include "service/json_text.h"
#include "service/service_config.h"
#include "support/local_zone.h"

#include <QTest>

namespace {

const QString appImage = QStringLiteral("linux-appimage-x86_64");
const QString deb = QStringLiteral("linux-deb-x86_64");
const QString incomplete = QStringLiteral("更新发布信息不完整。");
const QString badSignature = QStringLiteral("无法验证 Tovra 发布签名。");
const QString malformed = QStringLiteral("发布信息格式无效。");
// The rules on channel, sequence, releases and times share this one message, so a row proves its
// own rule only while the other members stay valid.
const QString expired = QStringLiteral("发布信息已过期或版本顺序无效。请重新检查更新。");
const QString badVersion = QStringLiteral("发布版本格式无效。");
const QString badArtifact = QStringLiteral("更新文件的身份或下载地址无效。");

// Works on a copy, so the caller's valid object can serve the next row; Undefined stands for a
// member that is absent.
QJsonObject withMember(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

}  // namespace

// The key is made once with the test object, and the data functions run on that same object, so an
// envelope signed while building a row still verifies in the test.
class ReleaseManifestTest : public QObject {
    Q_OBJECT

    ReleaseKey key;

    // Signs correctly and takes 0.3.5 as the installed version, so a refusal comes from the
    // payload. With newer the search is for a release above 0.3.5, without it for 0.3.5 itself.
    QString choose(const QJsonObject& payload, TovraUpdates::Release& release, const QString& platform = appImage,
                   bool newer = true, qint64 stored = 0)
    {
        return TovraUpdates::select(key.envelope(payload), key.publicKey, platform, QStringLiteral("0.3.5"), stored, release, newer);
    }

private slots:
    // The clock stands still: a time a few seconds from now stays that far from the check's
    // now, however long the rows take.
    void initTestCase()
    {
        ServiceConfig config = serviceConfig();
        config.tovraOrigin = QStringLiteral("https://127.0.0.1:4443");
        config.clockMs = [now = QDateTime::currentMSecsSinceEpoch()] { return now; };
        overrideServiceConfig(config);
    }

    void cleanupTestCase()
    {
        ServiceConfig config = serviceConfig();
        // The configuration outlives this class, and a stopped clock would stay with whatever runs
        // next in the process.
        config.clockMs = {};
        overrideServiceConfig(config);
    }

    void rfc8032Vectors_data()
    {
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("empty message") << QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
                                       << QByteArray()
                                       << QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                                              "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QTest::newRow("one byte") << QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
                                  << QByteArray::fromHex("72")
                                  << QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                                         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        QTest::newRow("two bytes") << QByteArray::fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
                                   << QByteArray::fromHex("af82")
                                   << QByteArray::fromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                                                          "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
    }

    // The published vectors verify, and any single changed byte of key, message or signature fails.
    void rfc8032Vectors()
    {
        QFETCH(QByteArray, publicKey);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QVERIFY(ed25519Verify(signature, publicKey, message));
        // Steps of seven over 64 bytes flip a bit at 0, 7 and so on to 63: ten places, five in
        // each half, with the first and last byte among them.
        for (int i = 0; i < signature.size(); i += 7) {
            QByteArray changed = signature;
            changed[i] = static_cast<char>(changed[i] ^ 0x01);
            QVERIFY2(!ed25519Verify(changed, publicKey, message), qPrintable(QString::number(i)));
        }
        QByteArray otherKey = publicKey;
        otherKey[5] = static_cast<char>(otherKey[5] ^ 0x80);
        QVERIFY(!ed25519Verify(signature, otherKey, message));
        QVERIFY(!ed25519Verify(signature, publicKey, message + QByteArray(1, 'x')));
        QVERIFY(!ed25519Verify(signature.left(63), publicKey, message));
    }

    void authentication_data()
    {
        QTest::addColumn<QJsonObject>("envelope");
        QTest::addColumn<QString>("expected");
        const QByteArray payload = QJsonDocument(manifestPayload({})).toJson(QJsonDocument::Compact);
        const QJsonObject good = key.envelope(payload);
        QTest::newRow("signed by the test key") << good << QString();
        QTest::newRow("schema as text") << withMember(good, "schema", QStringLiteral("1")) << incomplete;
        QTest::newRow("schema missing") << withMember(good, "schema", QJsonValue::Undefined) << incomplete;
        QTest::newRow("key id in upper case") << withMember(good, "keyId", key.keyId().toUpper()) << incomplete;
        QTest::newRow("signature missing") << withMember(good, "signature", QJsonValue::Undefined) << incomplete;
        // Qt's Base64 decoder skips foreign characters by default and would still yield the signed
        // bytes, so this row demands a strict decode.
        QTest::newRow("payload outside the alphabet")
            << withMember(good, "payload", good.value("payload").toString().insert(4, u'*')) << incomplete;

        QByteArray changed = payload;
        changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
        QTest::newRow("one changed byte")
            << withMember(good, "payload", QString::fromLatin1(changed.toBase64())) << badSignature;
        // The signature is over the bytes as sent, not over a re-serialised object.
        const QByteArray spaced = QJsonDocument(manifestPayload({})).toJson(QJsonDocument::Indented);
        QTest::newRow("re-serialised payload")
            << withMember(good, "payload", QString::fromLatin1(spaced.toBase64())) << badSignature;
        // Correctly signed, so this gets past the signature and fails only for not being an
        // object.
        QTest::newRow("array payload") << key.envelope(QByteArrayLiteral("[1,2]")) << malformed;

        // The decoded payload may have 1 MiB exactly, not a byte more.
        QByteArray largest = payload;
        // Drops the closing brace, fills with spaces and closes again; blanks there are legal
        // JSON. If 100 bytes remain, 1048475 spaces and the brace make 1048576, the limit.
        largest.chop(1);
        largest += QByteArray(TovraUpdates::maxPayloadBytes - largest.size() - 1, ' ') + '}';
        QTest::newRow("payload of exactly the limit") << key.envelope(largest) << QString();
        // A trailing space keeps the JSON valid and the whole is signed anew, so the size is the
        // one thing wrong.
        QTest::newRow("payload one byte over") << key.envelope(largest + ' ') << incomplete;
        // The incomplete envelope wins over the bad signature.
        QTest::newRow("incomplete and badly signed")
            << withMember(withMember(good, "payload", QString::fromLatin1(changed.toBase64())), "schema", 2) << incomplete;
    }

    void authentication()
    {
        QFETCH(QJsonObject, envelope);
        QFETCH(QString, expected);
        // A marker that must survive a refusal: authenticate may write the payload only once it is
        // verified, so a caller never holds unproven content.
        QJsonObject payload{{QStringLiteral("untouched"), true}};
        QCOMPARE(TovraUpdates::authenticate(envelope, key.publicKey, payload), expected);
        if (expected.isEmpty())
            QCOMPARE(payload.value("channel").toString(), QStringLiteral("stable"));
        else
            QVERIFY(payload.value("untouched").toBool());
    }

    void payloadRules_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("expected");
        const QJsonObject good = manifestPayload({}, 7);
        QTest::newRow("valid") << good << qint64(0) << QString();
        // A manifest seen before may come again; a sequence lower than the stored one is a step
        // back and is refused.
        QTest::newRow("sequence equal to the stored one") << good << qint64(7) << QString();
        QTest::newRow("sequence below the stored one") << good << qint64(8) << expired;
        // Zero isn't below the stored 0 and -3 is above the stored -5, so comparing alone would
        // pass both; the sequence must be positive besides.
        QTest::newRow("sequence zero") << withMember(good, "sequence", 0) << qint64(0) << expired;
        QTest::newRow("sequence negative") << withMember(good, "sequence", -3) << qint64(-5) << expired;
        QTest::newRow("sequence fractional") << withMember(good, "sequence", 1.5) << qint64(0) << expired;
        QTest::newRow("sequence missing") << withMember(good, "sequence", QJsonValue::Undefined) << qint64(0) << expired;
        QTest::newRow("other channel") << withMember(good, "channel", "beta") << qint64(0) << expired;
        QTest::newRow("releases not an array") << withMember(good, "releases", QJsonObject()) << qint64(0) << expired;
        // 86400 seconds is exactly the day allowed and still passes, 86402 doesn't. The expiry
        // moves to 90000 because the usual hour would end before the issue time.
        QTest::newRow("issued a day ahead")
            << withMember(withMember(good, "issuedAt", momentIn(86400)), "expiresAt", momentIn(90000)) << qint64(0) << QString();
        QTest::newRow("issued a day and a second ahead")
            << withMember(withMember(good, "issuedAt", momentIn(86402)), "expiresAt", momentIn(90000)) << qint64(0) << expired;
        // The expiry moment itself already counts as expired.
        QTest::newRow("expires now") << withMember(good, "expiresAt", momentIn(0)) << qint64(0) << expired;
        const QString moment = momentIn(100);
        QTest::newRow("issued when it expires")
            << withMember(withMember(good, "issuedAt", moment), "expiresAt", moment) << qint64(0) << expired;
        QTest::newRow("unparsable time") << withMember(good, "issuedAt", "yesterday") << qint64(0) << expired;
    }

    void payloadRules()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(qint64, stored);
        QFETCH(QString, expected);
        TovraUpdates::Release release;
        QCOMPARE(choose(payload, release, appImage, true, stored), expected);
    }

    // The publisher's times are UTC, as the service's are: one without an offset names the same
    // instant whatever this machine's zone, here eight hours ahead of UTC, where reading it as
    // local time would put it eight hours earlier.
    void timesWithoutAnOffsetAreUtc_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("accepted");
        // Without an offset the first and last rows expose a local reading, eight hours early: an
        // expiry two hours ahead would seem six hours past and be refused, and an issue 25 hours
        // ahead would seem 17 and be accepted. The Z and +08:00 forms must give the same answers.
        for (const char* form : {"no offset", "Z", "+08:00"}) {
            QTest::addRow("expires in two hours, %s", form) << "expiresAt" << qint64(7200) << form << true;
            QTest::addRow("expired two hours ago, %s", form) << "expiresAt" << qint64(-7200) << form << false;
            QTest::addRow("issued 23 hours ahead, %s", form) << "issuedAt" << qint64(82800) << form << true;
            QTest::addRow("issued 25 hours ahead, %s", form) << "issuedAt" << qint64(90000) << form << false;
        }
    }

    void timesWithoutAnOffsetAreUtc()
    {
        QFETCH(QString, member);
        QFETCH(qint64, seconds);
        QFETCH(QString, form);
        QFETCH(bool, accepted);
        // POSIX writes zones with the sign turned round, so -8 is eight hours ahead of UTC; the
        // object must live until choose has run.
        const LocalZone ahead("<+08>-8");
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(serviceNowMs(), Qt::UTC).addSecs(seconds);
        QString text = instant.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        if (form == QLatin1String("Z"))
            text += QLatin1Char('Z');
        else if (form != QLatin1String("no offset"))
            text = instant.toOffsetFromUtc(8 * 3600).toString(Qt::ISODateWithMs);
        // The service reads the text as this instant; so must the manifest.
        QCOMPARE(utcInstant(text).value_or(-1), instant.toMSecsSinceEpoch());
        QJsonObject payload = withMember(manifestPayload({}), member, text);
        // An issue time 23 or 25 hours ahead lies beyond the usual one-hour expiry, which would
        // refuse both; 200000 seconds, over 55 hours, leaves the issue limit to decide.
        if (member == QLatin1String("issuedAt"))
            payload = withMember(payload, "expiresAt", momentIn(200000));
        TovraUpdates::Release release;
        QCOMPARE(choose(payload, release), accepted ? QString() : expired);
    }

    // A sound manifest with nothing newer still yields its sequence and envelope.
    void nothingNewer()
    {
        const QJsonObject payload = manifestPayload(
            {releaseEntry("0.3.5", {artifactEntry(appImage, "0.3.5", "same")}), releaseEntry("0.3.4", {artifactEntry(appImage, "0.3.4", "old")})},
            42);
        TovraUpdates::Release release;
        // A leftover value shows that select clears the version; no message and an empty version
        // together mean there is nothing to install.
        release.version = QStringLiteral("stale");
        QCOMPARE(choose(payload, release), QString());
        QVERIFY(release.version.isEmpty());
        QCOMPARE(release.sequence, 42);
        QCOMPARE(release.manifest.value("keyId").toString(), key.keyId());
    }

    void versionChoice_data()
    {
        QTest::addColumn<QJsonArray>("releases");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sha256");
        // Contents differ between the entries of a row, so the digest tells which entry was taken
        // even when versions are equal.
        const auto entry = [](const char* version, const QByteArray& content) {
            return releaseEntry(version, {artifactEntry(appImage, version, content)});
        };
        // Segments compare as numbers: 10 is above 9, where text order would pick 0.3.9.
        QTest::newRow("numeric order") << QJsonArray{entry("0.3.9", "a"), entry("0.3.10", "b"), entry("0.3.5", "c"), entry("0.3.4", "d")}
                                       << true << "0.3.10" << sha256Hex("b");
        QTest::newRow("leading zero has no weight")
            << QJsonArray{entry("0.3.06", "a"), entry("0.3.7", "b")} << true << "0.3.7" << sha256Hex("b");
        // The first of equals stays, so a later release replaces the choice only when strictly
        // higher; among the artifacts of one release it is the last that counts, as a row below
        // shows.
        QTest::newRow("equal versions: the first") << QJsonArray{entry("0.4.0", "a"), entry("0.4.0", "b")} << true << "0.4.0"
                                                   << sha256Hex("a");
        // 00.3.5 has the same value but other text and is passed over, so the exact release is
        // matched by its text; the higher 0.3.6 doesn't matter either.
        QTest::newRow("the installed version exactly")
            << QJsonArray{entry("00.3.5", "a"), entry("0.3.5", "b"), entry("0.3.6", "c")} << false << "0.3.5" << sha256Hex("b");
        // 0.3.7 is higher but has only the deb, and it must not clear the 0.3.6 already found.
        QTest::newRow("newer without this platform keeps the choice")
            << QJsonArray{entry("0.3.6", "a"), releaseEntry("0.3.7", {artifactEntry(deb, "0.3.7", "x")})} << true << "0.3.6"
            << sha256Hex("a");
        QTest::newRow("last valid artifact of the release")
            << QJsonArray{releaseEntry("0.3.6", {artifactEntry(appImage, "0.3.6", "a"), artifactEntry(appImage, "0.3.6", "b")})}
            << true << "0.3.6" << sha256Hex("b");
        // An unusable artifact is never looked at when its release is skipped or for another platform.
        QJsonObject broken = artifactEntry(appImage, "0.3.4", "x");
        // The platform is the wanted one, so skipping release 0.3.4 is all that keeps this address
        // from being refused.
        broken.insert("url", "ftp://elsewhere/x");
        QJsonObject foreign = artifactEntry(deb, "0.3.6", "x");
        foreign.insert("url", "not a url at all");
        QTest::newRow("skipped release is not examined")
            << QJsonArray{releaseEntry("0.3.4", {broken}), releaseEntry("0.3.6", {foreign, artifactEntry(appImage, "0.3.6", "a")})}
            << true << "0.3.6" << sha256Hex("a");
    }

    void versionChoice()
    {
        QFETCH(QJsonArray, releases);
        QFETCH(bool, newer);
        QFETCH(QString, version);
        QFETCH(QString, sha256);
        TovraUpdates::Release release;
        QCOMPARE(choose(manifestPayload(releases), release, appImage, newer), QString());
        QCOMPARE(release.version, version);
        QCOMPARE(release.sha256, sha256);
        QCOMPARE(release.kind, QStringLiteral("appimage"));
    }

    // One malformed version fails the whole manifest, wherever it stands.
    void malformedVersions_data()
    {
        QTest::addColumn<QJsonValue>("element");
        QTest::newRow("two segments") << QJsonValue(releaseEntry("0.4", {}));
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("0.4.0"));
        // In a pattern, $ also matches before a final line end, so a check ending in it would let
        // this through.
        QTest::newRow("trailing line end") << QJsonValue(releaseEntry("0.4.0\n", {}));
        QTest::newRow("letters") << QJsonValue(releaseEntry("0.4.0-beta", {}));
    }

    void malformedVersions()
    {
        QFETCH(QJsonValue, element);
        TovraUpdates::Release release;
        // The usable 0.3.6 comes first, so a choice already made doesn't save the manifest.
        const QJsonArray releases{releaseEntry("0.3.6", {artifactEntry(appImage, "0.3.6", "a")}), element};
        QCOMPARE(choose(manifestPayload(releases), release), badVersion);
    }

    void artifactRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        const QString base = QStringLiteral("https://127.0.0.1/desktop/releases/0.3.6/");
        QTest::newRow("plain address") << "url" << QJsonValue(base + "tovra") << true;
        // 443 is the default for https and names the same server, yet the stated port is refused.
        QTest::newRow("explicit port 443") << "url" << QJsonValue("https://127.0.0.1:443/desktop/releases/0.3.6/tovra") << false;
        QTest::newRow("query") << "url" << QJsonValue(base + "tovra?x=1") << false;
        QTest::newRow("fragment") << "url" << QJsonValue(base + "tovra#x") << false;
        QTest::newRow("user information") << "url" << QJsonValue("https://me@127.0.0.1/desktop/releases/0.3.6/tovra") << false;
        QTest::newRow("plain http") << "url" << QJsonValue("http://127.0.0.1/desktop/releases/0.3.6/tovra") << false;
        QTest::newRow("other host") << "url" << QJsonValue("https://mirror.test/desktop/releases/0.3.6/tovra") << false;
        QTest::newRow("other version folder") << "url" << QJsonValue("https://127.0.0.1/desktop/releases/0.3.7/tovra") << false;
        // The text starts with the right folder, but decoded it climbs two levels, to
        // /desktop/secret; the dots in the next row lead to the folder of 0.3.7.
        QTest::newRow("encoded dot segment") << "url" << QJsonValue(base + "%2e%2e/%2E%2E/secret") << false;
        QTest::newRow("dot segment") << "url" << QJsonValue(base + "../0.3.7/tovra") << false;
        // 2147483648 is 2 GiB, one more than a 32-bit int holds, hence the double here and the
        // need for a wider type in the check.
        QTest::newRow("largest size") << "size" << QJsonValue(2147483648.0) << true;
        QTest::newRow("one byte larger") << "size" << QJsonValue(2147483649.0) << false;
        QTest::newRow("empty") << "size" << QJsonValue(0) << false;
        QTest::newRow("negative") << "size" << QJsonValue(-1) << false;
        QTest::newRow("fractional") << "size" << QJsonValue(10.5) << false;
        QTest::newRow("upper-case digest") << "sha256" << QJsonValue(sha256Hex("a").toUpper()) << false;
        QTest::newRow("short digest") << "sha256" << QJsonValue(sha256Hex("a").left(63)) << false;
        QTest::newRow("package for the AppImage platform") << "kind" << QJsonValue("deb") << false;
    }

    void artifactRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        QJsonObject artifact = artifactEntry(appImage, "0.3.6", "a");
        artifact.insert(key, value);
        TovraUpdates::Release release;
        QCOMPARE(choose(manifestPayload({releaseEntry("0.3.6", {artifact}, QString(5000, u'n'))}), release),
                 accepted ? QString() : badArtifact);
        // The 5000 characters of notes are cut to 4000 and not refused. QUrl gives -1 as the port
        // when the address states none.
        if (accepted) {
            QCOMPARE(release.notes.size(), 4000);
            QCOMPARE(release.url.port(), -1);
        }
    }

    void platforms()
    {
        // qgetenv gives an empty value both for unset and for empty, so whether it was set is kept
        // apart.
        const QByteArray saved = qgetenv("APPIMAGE");
        const bool had = qEnvironmentVariableIsSet("APPIMAGE");
        // Being set is what counts: an empty APPIMAGE still means the AppImage platform, with an
        // empty root.
        qputenv("APPIMAGE", QByteArray());
        QCOMPARE(TovraUpdates::platform(), appImage);
        QCOMPARE(TovraUpdates::installationKind(), QStringLiteral("appimage"));
        QVERIFY(TovraUpdates::installedRoot().isEmpty());
        qunsetenv("APPIMAGE");
        QCOMPARE(TovraUpdates::platform(), deb);
        QCOMPARE(TovraUpdates::installedRoot(), QStringLiteral("/usr/bin/tovra-terminal"));
        QCOMPARE(TovraUpdates::requiredKind(QStringLiteral("mac-universal")), QStringLiteral("bundle"));
        if (had)
            qputenv("APPIMAGE", saved);
    }
};

TOVRA_TEST(ReleaseManifestTest)
#include "release_manifest_test.moc"
