#pragma once

#include "market/market_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

// The local watchlist: "watch/instruments" in the settings, changed only under the lock file
// "local-watch.lock" so that windows and processes of the program merge their changes.

enum class LocalWatchResult {
    Changed,      // written; the list is the stored one
    Busy,         // another writer held the lock for the whole wait
    Unreadable,   // the stored value is not a JSON array; nothing written
    WriteFailed,  // the settings reported an error after the write
};

struct LocalWatchChange {
    LocalWatchResult result = LocalWatchResult::Busy;
    QList<Instrument> list;
};

QString localWatchLockPath();

// The stored list's entries with a symbol, in order; anything unreadable gives no entries.
QList<Instrument> decodeWatchlist(const QByteArray& stored);

// One locked read-modify-write: removes the instrument's first entry when `watched`, else
// appends it when the fresh list lacks it. The decision is the caller's, taken on its own
// view of the list; the fresh list only decides whether there is anything to do.
LocalWatchChange toggleLocalWatch(const Instrument& instrument, bool watched, int lockWaitMs = 1000);

// Text, tooltip and enabled state of the quote page's watch button.
struct WatchButtonLook {
    bool enabled = false;
    QString text;
    QString toolTip;
};

WatchButtonLook localWatchLook(bool watched);
WatchButtonLook cloudWatchLook(bool ready, bool saving, const QString& key, bool watched);

// The personal document of the account ("/api/account/tovra").

// Whether a reply body is a usable document of that account.
bool validPersonal(const QJsonObject& reply, const QString& account);
bool cloudWatched(const QJsonObject& document, const QString& id);
// The state with the entry removed (also from every folder) when its id is listed, else
// appended.
QJsonObject toggleCloudWatch(const QJsonObject& state, const QJsonObject& entry);
// The body of a write based on the given revision.
QJsonObject personalSave(const QString& account, const QJsonValue& revision, const QJsonObject& state);

// The watch folders being edited: at most 20, each {"id", "name", "instrumentIds"}.
class WatchFolders {
public:
    static constexpr int maxFolders = 20;
    static constexpr int maxName = 60;

    explicit WatchFolders(QJsonArray folders = {}) : folders(std::move(folders)) {}

    const QJsonArray& items() const { return folders; }
    int count() const { return int(folders.size()); }
    bool validRow(int row) const { return row >= 0 && row < count(); }
    QString name(int row) const;
    bool holds(int row, const QJsonValue& id) const;

    void setMember(int row, const QJsonValue& id, bool member);
    bool canAdd() const { return count() < maxFolders; }
    // White space simplified; empty when the result is not 1 to 60 characters.
    static QString cleanName(const QString& name);
    bool add(const QString& name, const QString& id);
    bool rename(int row, const QString& name);
    bool remove(int row);

private:
    QJsonArray folders;
};
