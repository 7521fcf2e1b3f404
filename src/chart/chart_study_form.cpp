/*
 * Translates study parameters between stored JSON values and the text of form fields. One
 * parameter table supplies the field names and labels and also drives the building of a patch, so
 * a parameter absent from it can be neither shown nor sent. Number parsing does not stop at bad
 * input but puts 0 in its place.
 */
#include "chart/chart_study_form.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>

const QList<StudyParameter>& studyParameters()
{
    static const QList<StudyParameter> parameters{
        {QStringLiteral("anchor"), QStringLiteral("锚点（auto / session / source）")},
        {QStringLiteral("deviations"), QStringLiteral("标准差倍数")},
        {QStringLiteral("fast"), QStringLiteral("快速周期")},
        {QStringLiteral("period"), QStringLiteral("周期")},
        {QStringLiteral("periods"), QStringLiteral("均线周期（逗号分隔）")},
        {QStringLiteral("signal"), QStringLiteral("信号周期")},
        {QStringLiteral("slow"), QStringLiteral("慢速周期")},
        {QStringLiteral("smooth"), QStringLiteral("平滑周期")},
    };
    return parameters;
}

QString studyFieldText(const QJsonValue& value)
{
    if (value.isArray()) {
        QStringList parts;
        // Elements are cut to whole numbers, not rounded: [5, 10.9] shows as "5, 10".
        for (const QJsonValue& element : value.toArray())
            parts.append(QString::number(static_cast<qint64>(std::trunc(element.toDouble()))));
        return parts.join(QStringLiteral(", "));
    }
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 6);
    return QString();
}

QJsonObject studyPatch(const QJsonObject& study, bool enabled, const QHash<QString, QString>& texts)
{
    QJsonObject patch{{QStringLiteral("enabled"), enabled}};
    for (const StudyParameter& parameter : studyParameters()) {
        if (!study.contains(parameter.name))
            continue;
        const QString text = texts.value(parameter.name).trimmed();
        if (parameter.name == QLatin1String("anchor")) {
            patch.insert(parameter.name, text);
        } else if (parameter.name == QLatin1String("periods")) {
            QJsonArray periods;
            // A bad part keeps its place as 0 and is not skipped, so the mistake stays visible to
            // the settings check: "5, x, 20" becomes [5, 0, 20], and an empty field becomes [0].
            for (const QString& part : text.split(QLatin1Char(','))) {
                bool ok = false;
                const int period = part.trimmed().toInt(&ok, 10);
                periods.append(ok ? period : 0);
            }
            patch.insert(parameter.name, periods);
        } else {
            bool ok = false;
            const double number = text.toDouble(&ok);
            patch.insert(parameter.name, ok ? number : 0.0);
        }
    }
    return patch;
}
