/*
 * Turns a service's capability and definition JSON, together with what the user typed, into the
 * limits, labels and declarations of a financial input pack. The functions hold no state and can
 * be called in any order; the JSON is read leniently, so a member of the wrong type falls back to
 * a default or an empty value. The declaration builder is the one that combines the others' rules:
 * it asks the outflow lookup whether the row's flag counts at all.
 */
#include "quant/financial_pack.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <cmath>

namespace FinancialPack {

qint64 limit(const QJsonObject& capabilities)
{
    const QJsonValue value = capabilities.value(QLatin1String("limits")).toObject().value(QLatin1String("packageBytes"));
    // Range first: only a whole number within 0..24 MiB is converted.
    const double number = value.toDouble(hardLimit);
    // A missing, non-numeric, fractional or too large value gives the hard limit. The negated
    // comparison also catches NaN, which would pass a plain "greater than" test.
    if (!value.isDouble() || !(number <= static_cast<double>(hardLimit)) || std::floor(number) != number)
        return hardLimit;
    // A negative whole number such as -5 becomes 0, so no bytes are allowed.
    return number < 0 ? 0 : static_cast<qint64>(number);
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString summary(const QString& fileName, const QByteArray& bytes)
{
    const QString digest = sha256(bytes);
    // The file name is joined on outside arg(), so a "%1" inside it stays literal. 1536 bytes show
    // as "1.5 KiB".
    return fileName + QStringLiteral(" · %1 KiB · SHA256 %2")
                          .arg(QString::number(static_cast<double>(bytes.size()) / 1024.0, 'g', 6), digest.left(16));
}

QStringList proofRefs(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,，]+"));
    QStringList refs;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        if (!refs.contains(part))
            refs.append(part);
    }
    return refs;
}

QStringList requiredFields(const QStringList& checkedStates, const QJsonArray& stateDefinitions)
{
    QStringList fields;
    for (const QString& state : checkedStates) {
        // No break after a match: definitions sharing an id all contribute their fields.
        for (const QJsonValue& value : stateDefinitions) {
            const QJsonObject definition = value.toObject();
            if (definition.value(QLatin1String("id")).toString() != state)
                continue;
            for (const QJsonValue& field : definition.value(QLatin1String("requiredFields")).toArray()) {
                if (!fields.contains(field.toString()))
                    fields.append(field.toString());
            }
        }
    }
    return fields;
}

bool offersPositiveOutflow(const QJsonArray& fields, const QString& fieldId)
{
    bool offered = false;
    for (const QJsonValue& value : fields) {
        const QJsonObject field = value.toObject();
        // Compared with a JSON true, so 1 or "true" does not count as an offer.
        if (field.value(QLatin1String("id")).toString() == fieldId)
            offered = field.value(QLatin1String("positive_outflow")) == QJsonValue(true);
    }
    return offered;
}

QJsonObject declaration(const Row& row, const QJsonObject& input, const QJsonObject& definitions, QString* error)
{
    const QString statement = row.statement.trimmed();
    if (statement.size() < 10) {
        if (error)
            *error = QStringLiteral("每项单位声明需至少10字的明确依据。");
        return {};
    }
    // Starts as JSON null, which is what a unit without a matching option declares.
    QJsonValue currency;
    for (const QJsonValue& value : definitions.value(QLatin1String("unitOptions")).toArray()) {
        const QJsonObject option = value.toObject();
        if (option.value(QLatin1String("nativeUnit")).toString() == row.unit) {
            currency = option.value(QLatin1String("currency"));
            break;
        }
    }
    const bool offered = offersPositiveOutflow(definitions.value(QLatin1String("fields")).toArray(), row.fieldId);
    // A field that offers no choice gets null instead of false, whatever the row's flag says.
    return QJsonObject{{QStringLiteral("fieldId"), row.fieldId},
                       {QStringLiteral("inputRoot"), input.value(QLatin1String("inputRoot"))},
                       {QStringLiteral("nativeUnit"), row.unit},
                       {QStringLiteral("currency"), currency},
                       {QStringLiteral("positiveOutflow"), offered ? QJsonValue(row.positive) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("statement"), statement}};
}

}  // namespace FinancialPack
