#pragma once

#include <QJsonObject>
#include <QString>

// Plan checks of the page families: each recomputes from the desktop's own snapshot and the
// command what the service's planned target must be, and accepts the plan only when the target
// agrees in every member that matters. Pure; every mismatch, missing member or wrong type is false.
namespace TovraNative {

// News and analysis keys; args is the command's "command"."args".
bool validateNews(const QString& key, const QJsonObject& args, const QJsonObject& observation,
                  const QJsonObject& target);

// IPO calendar page keys outside the feature family "ipo".
bool validateIpo(const QString& key, const QJsonObject& args, const QJsonObject& observation,
                 const QJsonObject& target);

// Personal panel keys, against the observation that carries the command's candidate.
bool validatePersonal(const QString& key, const QJsonObject& observation, const QJsonObject& target);

// Guide keys and compact panel keys; command is the whole command object.
bool validatePanel(const QString& key, const QJsonObject& command, const QJsonObject& snapshot,
                   const QJsonObject& target);

// Companion keys; parameters is the command's "command"."parameters" object.
bool validatePet(const QString& key, const QJsonObject& parameters, const QJsonObject& snapshot,
                 const QJsonObject& target);

// "tovra:open-feature" toward any feature but the protected one; command is the whole command.
bool validFeatureNavigation(const QJsonObject& command, const QJsonObject& snapshot, const QJsonObject& target);

// The other "tovra:" keys: the planned navigation is the candidate the desktop resolved.
bool validTerminalAction(const QString& key, const QJsonObject& snapshot, const QJsonObject& target);

// The chart keys; instanceId is the one the desktop sent with its authorisation request.
bool validChartControl(const QString& key, const QJsonObject& args, const QJsonObject& snapshot,
                       const QJsonObject& target, const QJsonValue& instanceId);

// Whether the chart plan check ties the target's "value" to the command for this key. Where it
// does not, the control id names the choice and apply passes no value of the service's on.
bool chartValuePlanned(const QString& key);

// The discovery page ("hot-page:") and the terminal's search-and-data keys.
bool validMarket(const QString& key, const QJsonObject& args, const QJsonObject& snapshot,
                 const QJsonObject& target);

}  // namespace TovraNative
