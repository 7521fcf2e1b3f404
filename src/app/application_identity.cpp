#include "app/application_identity.h"

#include "service/service_config.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>
#include <QUrl>

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("SORVANEL"));
    QCoreApplication::setOrganizationDomain(QUrl(tovraOrigin()).host());
    QCoreApplication::setApplicationName(QStringLiteral("Tovra Native"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tovra"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.5"));
}

QString applyQaProfile(int argc, char** argv)
{
    QString profile;
    // Every argument that has a following one is looked at; the value is not skipped.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) != QLatin1String("--tovra-qa-profile"))
            continue;
        profile = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath();
        QDir().mkpath(profile);
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile);
        qApp->setProperty("tovraQaProfile", profile);
    }
    return profile;
}

void setApplicationLook()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvellanthemis.Tovra"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/tovra.png")));
    setInterfaceFont();
}

void setInterfaceFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    if (QApplication::font() != font)
        QApplication::setFont(font);
}
