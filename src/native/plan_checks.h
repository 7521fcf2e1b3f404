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

}  // namespace TovraNative
