/*
 * Reads and writes chart preferences through the application's default QSettings. Study settings,
 * drawings and their visibility are filed per symbol: the caller builds a prefix once and hands it
 * to the reads and writes, which append a fixed key name. Studies and drawings are stored as JSON
 * bytes, so a damaged value parses to an empty document and reads as nothing saved. The magnet
 * switch has one key shared by the symbols.
 */
#include "chart/chart_settings.h"

#include "chart/cloud_indicators.h"
#include "service/uuid_check.h"

#include <QJsonDocument>
#include <QSettings>

QString chartSettingsPrefix(const QString& symbolKey)
{
    // Encoding turns a slash inside the symbol key into %2F, so it cannot open a further settings
    // group: "A/B" gives "chart/A%2FB/".
    return QStringLiteral("chart/") + QString::fromLatin1(symbolKey.toUtf8().toPercentEncoding()) + QLatin1Char('/');
}

QJsonObject readStudySettings(const QString& prefix)
{
    QJsonObject studies = ChartStudies::defaults();
    const QByteArray stored = QSettings().value(prefix + QStringLiteral("indicators")).toByteArray();
    const QJsonObject saved = QJsonDocument::fromJson(stored).object();
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
        ChartStudies::update(studies, it.key(), it.value());
    return studies;
}

void writeStudySettings(const QString& prefix, const QJsonObject& studies)
{
    QSettings().setValue(prefix + QStringLiteral("indicators"), QJsonDocument(studies).toJson(QJsonDocument::Compact));
}

QJsonArray readLocalDrawings(const QString& prefix)
{
    const QByteArray stored = QSettings().value(prefix + QStringLiteral("drawings")).toByteArray();
    QJsonArray objects;
    for (const QJsonValue& entry : QJsonDocument::fromJson(stored).array()) {
        if (entry.isObject()) {
            objects.append(entry);
            continue;
        }
        const QJsonArray old = entry.toArray();
        // All five elements are required even for a horizontal line, which uses only the first
        // time and price.
        if (!entry.isArray() || old.size() != 5)
            continue;
        const bool horizontal = old[0].toBool();
        QJsonArray points{QJsonObject{{QStringLiteral("time"), old[1]}, {QStringLiteral("price"), old[2]}}};
        if (!horizontal)
            points.append(QJsonObject{{QStringLiteral("time"), old[3]}, {QStringLiteral("price"), old[4]}});
        // The converted entry is not stored here, so its id changes with each read until the
        // caller writes the list back.
        objects.append(QJsonObject{{QStringLiteral("id"), newUuid()},
                                   {QStringLiteral("type"), horizontal ? QStringLiteral("horizontal") : QStringLiteral("trend")},
                                   {QStringLiteral("points"), points}});
    }
    return objects;
}

void writeLocalDrawings(const QString& prefix, const QJsonArray& objects)
{
    QSettings().setValue(prefix + QStringLiteral("drawings"), QJsonDocument(objects).toJson(QJsonDocument::Compact));
}

bool readDrawingsVisible(const QString& prefix)
{
    return QSettings().value(prefix + QStringLiteral("visible"), true).toBool();
}

void writeDrawingsVisible(const QString& prefix, bool visible)
{
    QSettings().setValue(prefix + QStringLiteral("visible"), visible);
}

bool readMagnet()
{
    return QSettings().value(QStringLiteral("chart/magnet"), false).toBool();
}

void writeMagnet(bool on)
{
    QSettings().setValue(QStringLiteral("chart/magnet"), on);
}
