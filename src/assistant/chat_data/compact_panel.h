#pragma once

#include "service/tovra_chat_session.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The compact assistant as a page of the native protocol: its keys, its observation and the
// check of a planned target. Pure functions over JSON; the hub supplies what is on screen.
namespace compactPanel {

// One of the seven "compact-ui:" keys.
bool knownKey(const QString& key);

// The panel a key opens: "receipt", "memory", or empty for the other keys.
QString panelKind(const QString& key);

// The command's "targetRunId" when the parameters are an object holding it as text.
QString targetRunId(const QJsonValue& parameters);

// Whether the run has anything to show in that panel.
bool receiptsAvailable(const QJsonObject& run);
bool memoryAvailable(const QJsonObject& run);

// What the main window shows of the compact assistant while it is observed.
struct Shown {
    QString compactMode;
    bool compactOpen = false;
    bool researchWindowOpen = false;
    bool answerOpen = false;
    // Empty unless the panel dialog exists and is visible.
    QString inspectionKind;
    QString inspectionRunId;
};

// The compact observation ("tovra.qt-compact-observation/v1"); the loaded run counts as its
// source only when it is the run the command names.
QJsonObject observation(const QString& accountId, const TovraChatSession& session, const Shown& shown,
                        const QJsonObject& loadedRun, const QString& targetRunId);

// The plan's target is the one this command implies: kind "command", the key, and the same
// parameters (JSON equality; both absent is equal).
bool plannedTarget(const QString& key, const QJsonValue& parameters, const QJsonObject& target);

}  // namespace compactPanel
