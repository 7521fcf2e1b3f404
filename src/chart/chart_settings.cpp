#include "chart/chart_settings.h"

#include "chart/cloud_indicators.h"

#include <QJsonDocument>
#include <QSettings>

QString chartSettingsPrefix(const QString& symbolKey)
{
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
