#include "updater/updater_common.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

QString cacheDir()
{
    const QString profile = qApp ? qApp->property("tovraQaProfile").toString() : QString();
    const QString base = profile.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : profile;
    const QString directory = base + QStringLiteral("/updates");
    QDir().mkpath(directory);
    return directory;
}

QString updateText(const char* simplified, const char* english, const char* traditional)
{
    const QString language = QSettings().value(QStringLiteral("appearance/language"), QStringLiteral("cn")).toString();
    if (language == QLatin1String("en"))
        return QString::fromUtf8(english);
    if (language == QLatin1String("tw"))
        return QString::fromUtf8(traditional);
    return QString::fromUtf8(simplified);
}
