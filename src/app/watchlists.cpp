/*
 * Holds the rules for reading, changing and labelling two watchlists: one kept in the program's
 * settings, the other inside an account's JSON document. The local list is changed in place under
 * a file lock. The document functions do no I/O: validPersonal checks a reply, cloudWatched
 * searches it, toggleCloudWatch returns a changed copy of its state, and personalSave wraps a
 * state with the revision it is based on. The folder class edits its own copy of the folder array,
 * which callers read back through items().
 */
#include "app/watchlists.h"
#include "market/json_member.h"

#include <QDir>
#include <QJsonDocument>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

const QString watchKey = QStringLiteral("watch/instruments");

// A JSON number that holds a whole value; -1 otherwise.
qint64 integral(const QJsonValue& value)
{
    if (!value.isDouble())
        return -1;
    const double number = value.toDouble();
    // The bound is 2^53, past which a double can no longer hold every whole number; it also keeps
    // the cast to qint64 in range. 3.5 fails because its floor is 3.
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9007199254740992.0)
        return -1;
    return qint64(number);
}

QJsonArray encodeList(const QList<Instrument>& list)
{
    QJsonArray entries;
    for (const Instrument& entry : list)
        entries.append(encodeInstrument(entry));
    return entries;
}

}  // namespace

QString localWatchLockPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/local-watch.lock");
}

QList<Instrument> decodeWatchlist(const QByteArray& stored)
{
    QList<Instrument> list;
    const QJsonArray entries = QJsonDocument::fromJson(stored).array();
    for (const QJsonValue& value : entries) {
        const Instrument entry = decodeInstrument(value.toObject());
        if (!entry.symbol.isEmpty())
            list.append(entry);
    }
    return list;
}

LocalWatchChange toggleLocalWatch(const Instrument& instrument, bool watched, int lockWaitMs)
{
    const QString key = tickerKey(instrument.symbol);
    // QLockFile does not create directories, so without this the lock attempt would fail on a
    // fresh profile and be reported as Busy.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    // Declared before the settings object and so destroyed after it: every return releases the
    // lock only once the settings are finished with.
    QLockFile lock(localWatchLockPath());
    if (!lock.tryLock(lockWaitMs))
        return {LocalWatchResult::Busy, {}};

    QSettings settings;
    // Picks up what other processes have written since this one last loaded the settings.
    settings.sync();
    const QByteArray stored = settings.value(watchKey).toByteArray();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    // An empty value just means nothing is stored yet. Other unparsable text must stop here,
    // because decodeWatchlist would turn it into an empty list and the write below would replace
    // it.
    if (!stored.isEmpty() && (error.error != QJsonParseError::NoError || !document.isArray()))
        return {LocalWatchResult::Unreadable, {}};

    QList<Instrument> fresh = decodeWatchlist(stored);
    qsizetype found = -1;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        if (tickerKey(fresh.at(i).symbol) == key) {
            found = i;
            break;
        }
    }
    // When another writer already made the same change, neither branch runs; the list is still
    // written back and returned as Changed. Stored entries without a symbol were dropped while
    // decoding, so this write removes them too.
    if (watched && found >= 0)
        fresh.removeAt(found);
    else if (!watched && found < 0)
        fresh.append(instrument);

    settings.setValue(watchKey, QJsonDocument(encodeList(fresh)).toJson(QJsonDocument::Compact));
    // Forces the write out while the lock is still held, and lets status() report its failure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return {LocalWatchResult::WriteFailed, {}};
    return {LocalWatchResult::Changed, fresh};
}

WatchButtonLook localWatchLook(bool watched)
{
    return {true, watched ? QStringLiteral("★  已在自选") : QStringLiteral("☆  加入自选"),
            watched ? QStringLiteral("从本机自选列表移除") : QStringLiteral("添加到本机自选列表")};
}

WatchButtonLook cloudWatchLook(bool ready, bool saving, const QString& key, bool watched)
{
    WatchButtonLook look;
    look.enabled = ready && !saving && !key.isEmpty();
    // Saving wins over the watched state, so the star is hidden while a write is in flight.
    look.text = saving    ? QStringLiteral("正在同步…")
              : watched   ? QStringLiteral("★  账户自选")
                          : QStringLiteral("☆  加入账户自选");
    if (!ready)
        look.toolTip = QStringLiteral("尚未确认账户自选状态");
    else if (key.isEmpty())
        look.toolTip = QStringLiteral("当前证券没有可确认的 Tovra 市场标识");
    else
        look.toolTip = watched ? QStringLiteral("从账户自选列表移除") : QStringLiteral("添加到账户自选列表");
    return look;
}

bool validPersonal(const QJsonObject& reply, const QString& account)
{
    if (account.isEmpty())
        return false;
    // Compares type as well as value: a missing member, 1 or "true" is refused.
    if (reply.value(QLatin1String("ok")) != QJsonValue(true))
        return false;
    if (stringMember(reply, "accountId") != account)
        return false;
    // Revision 0 is accepted; a missing, fractional or negative one ends up below zero.
    if (integral(reply.value(QLatin1String("revision"))) < 0)
        return false;
    const QJsonObject state = reply.value(QLatin1String("state")).toObject();
    if (!state.value(QLatin1String("watchlist")).isArray() || !state.value(QLatin1String("portfolios")).isArray()
        || !state.value(QLatin1String("folders")).isArray())
        return false;
    // A missing or non-integer version becomes 0 and is refused.
    const int version = state.value(QLatin1String("version")).toInt(0);
    return version == 1 || version == 2;
}

bool cloudWatched(const QJsonObject& document, const QString& id)
{
    const QJsonArray entries = document.value(QLatin1String("state")).toObject().value(QLatin1String("watchlist")).toArray();
    const QJsonValue wanted(id);
    for (const QJsonValue& entry : entries) {
        if (entry.toObject().value(QLatin1String("id")) == wanted)
            return true;
    }
    return false;
}

QJsonObject toggleCloudWatch(const QJsonObject& state, const QJsonObject& entry)
{
    // Starts from a full copy, so members not touched here, such as the portfolios, go back
    // unchanged in the next write.
    QJsonObject next = state;
    QJsonArray watchlist = state.value(QLatin1String("watchlist")).toArray();
    const QString id = stringMember(entry, "id");
    qsizetype found = -1;
    for (qsizetype i = 0; i < watchlist.size(); ++i) {
        if (stringMember(watchlist.at(i).toObject(), "id") == id) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        watchlist.append(entry);
    } else {
        watchlist.removeAt(found);
        QJsonArray folders = state.value(QLatin1String("folders")).toArray();
        for (qsizetype i = 0; i < folders.size(); ++i) {
            // Entries that are not objects stay in place as they are.
            if (!folders.at(i).isObject())
                continue;
            QJsonObject folder = folders.at(i).toObject();
            const QJsonArray members = folder.value(QLatin1String("instrumentIds")).toArray();
            QJsonArray kept;
            for (const QJsonValue& member : members) {
                if (member != QJsonValue(id))
                    kept.append(member);
            }
            // The size differs only if the id was listed: removing "a" from ["a","b","a"] keeps
            // one of three. The folder is a copy, so it has to be put back into the array.
            if (kept.size() != members.size()) {
                folder.insert(QStringLiteral("instrumentIds"), kept);
                folders.replace(i, folder);
            }
        }
        next.insert(QStringLiteral("folders"), folders);
    }
    next.insert(QStringLiteral("watchlist"), watchlist);
    return next;
}

QJsonObject personalSave(const QString& account, const QJsonValue& revision, const QJsonObject& state)
{
    // The revision is passed on as the JSON value it came as, with no number conversion.
    return {{QStringLiteral("accountId"), account},
            {QStringLiteral("expectedRevision"), revision},
            {QStringLiteral("state"), state}};
}

QString WatchFolders::name(int row) const
{
    return validRow(row) ? stringMember(folders.at(row).toObject(), "name") : QString();
}

bool WatchFolders::holds(int row, const QJsonValue& id) const
{
    return validRow(row) && folders.at(row).toObject().value(QLatin1String("instrumentIds")).toArray().contains(id);
}

void WatchFolders::setMember(int row, const QJsonValue& id, bool member)
{
    if (!validRow(row))
        return;
    QJsonObject folder = folders.at(row).toObject();
    QJsonArray members = folder.value(QLatin1String("instrumentIds")).toArray();
    qsizetype last = -1;
    // Searches from the end, so with duplicates the last occurrence is the one removed and the
    // order of the others holds.
    for (qsizetype i = members.size() - 1; i >= 0; --i) {
        if (members.at(i) == id) {
            last = i;
            break;
        }
    }
    if (member && last < 0)
        members.append(id);
    else if (!member && last >= 0)
        members.removeAt(last);
    else
        return;
    folder.insert(QStringLiteral("instrumentIds"), members);
    folders.replace(row, folder);
}

QString WatchFolders::cleanName(const QString& name)
{
    // Trims the ends and folds inner runs of white space: "  My   list " becomes "My list", 7
    // long. Length counts UTF-16 units, so an emoji outside the basic plane takes two of the 60.
    const QString clean = name.simplified();
    return clean.size() >= 1 && clean.size() <= maxName ? clean : QString();
}

bool WatchFolders::add(const QString& name, const QString& id)
{
    const QString clean = cleanName(name);
    // With 19 folders one more fits; with 20 the call is refused. Neither the id nor the name is
    // checked for duplicates, so a unique id is up to the caller.
    if (!canAdd() || clean.isEmpty())
        return false;
    folders.append(QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), clean},
                               {QStringLiteral("instrumentIds"), QJsonArray()}});
    return true;
}

bool WatchFolders::rename(int row, const QString& name)
{
    const QString clean = cleanName(name);
    if (!validRow(row) || clean.isEmpty())
        return false;
    // Only the name is replaced; the folder keeps its id and its members.
    QJsonObject folder = folders.at(row).toObject();
    folder.insert(QStringLiteral("name"), clean);
    folders.replace(row, folder);
    return true;
}

bool WatchFolders::remove(int row)
{
    if (!validRow(row))
        return false;
    // Later folders move up one row, so row numbers kept from before the call no longer match.
    folders.removeAt(row);
    return true;
}
