#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The widget-free rules of financial input packs: how big a pack may be, the proof
// references a text names, the fields a choice of states needs declared, and one row's unit
// declaration.
namespace FinancialPack {

inline constexpr qint64 hardLimit = 25165824;

// The largest pack the service takes: its "limits"."packageBytes", never above 24 MiB.
qint64 limit(const QJsonObject& capabilities);
// The lower-case hexadecimal SHA-256 of a pack's bytes.
QString sha256(const QByteArray& bytes);
// The label of a loaded pack: name, size in KiB and the start of its SHA-256.
QString summary(const QString& fileName, const QByteArray& bytes);
// The proof references of a text split at white space, commas and full-width commas, first
// occurrence of each kept.
QStringList proofRefs(const QString& text);
// The fields the checked states require, in order of first appearance.
QStringList requiredFields(const QStringList& checkedStates, const QJsonArray& stateDefinitions);
// Whether a field may be declared with outflows counted as positive (the last definition decides).
bool offersPositiveOutflow(const QJsonArray& fields, const QString& fieldId);

struct Row {
    QString fieldId;
    QString unit;        // empty: no declaration
    bool positive = false;
    QString statement;
};
// One row's unit declaration, or an empty object with `error` set when its explanation is
// shorter than 10 characters.
QJsonObject declaration(const Row& row, const QJsonObject& input, const QJsonObject& definitions, QString* error);

}  // namespace FinancialPack
