#pragma once

#include "service/tovra_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// A signed-in account's drawings of one instrument, kept in the service's annotation document
// with revisions and server-side undo and redo. Holds the last adopted document, the history
// state and at most one write whose outcome is not yet known; such a write is never posted
// again but settled by later reads. Every change of its state is reported through `changed`.
class CloudDrawings : public QObject {
public:
    CloudDrawings(QObject* parent, std::function<void()> changed);

    void bind(TovraApi* api, const QString& ownerKey, const QString& instrumentKey);
    void refresh();
    // Sends the edit turning `before` (the chart's list) into `after`, when ready.
    void replace(const QJsonArray& before, const QJsonArray& after);
    // "undo" or "redo", when the history state allows it.
    void history(const QString& action);
    bool canHistory(const QString& action) const;
    // Ready for an edit: bound to an account, loaded, idle and nothing unconfirmed.
    bool ready() const;
    QJsonObject operatorState() const;

    QString owner() const { return ownerKey; }
    QString instrument() const { return instrumentKey; }
    QString statusText() const { return status; }
    bool isLoaded() const { return loaded; }
    bool isBusy() const { return busy; }
    bool hasPending() const { return !pending.isEmpty(); }
    QJsonArray objects() const { return document.value(QLatin1String("objects")).toArray(); }
    const QJsonObject& adopted() const { return document; }
    // Moves on with every effective bind.
    quint64 bindings() const { return generation; }

private:
    void read(const QString& message);
    void submit(const QString& action, QJsonObject input);
    void setStatus(const QString& text);
    bool accept(const QJsonObject& body);
    bool acknowledged(const QJsonObject& body) const;
    bool live() const;
    // The reply handler's guard: the store still exists and is bound as it was.
    std::function<bool()> guard();

    std::function<void()> changed;
    QPointer<TovraApi> api;
    QString ownerKey;
    QString instrumentKey;
    QString status;
    QString pendingAction;
    QJsonObject document;
    QJsonObject historyState;
    QJsonObject pending;
    TovraChatSession session;
    quint64 generation = 0;
    bool busy = false;
    bool loaded = false;
};

// A revision as the service writes it: a finite integral number from 0 to 2^53 - 1; else -1.
qint64 drawingRevision(const QJsonValue& value);
