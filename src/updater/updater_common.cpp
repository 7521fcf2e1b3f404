/*
 * Supplies the updater's working directory and picks its texts in the interface language.
 */
#include "updater/updater_common.h"

#include "market/language_text.h"
#include "ui/look/desktop_labels.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QVariant>

QString cacheDir()
{
    // Without an application object there is no profile property to read, so the local data
    // directory is used.
    const QString profile = qApp ? qApp->property("tovraQaProfile").toString() : QString();
    const QString base = profile.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : profile;
    const QString directory = base + QStringLiteral("/updates");
    QDir().mkpath(directory);
    return directory;
}

QString updateText(const char* simplified, const char* english, const char* traditional)
{
    // languageText takes Traditional Chinese before English, so the last two arguments change
    // places here.
    return languageText(desktopLanguage(), simplified, traditional, english);
}
