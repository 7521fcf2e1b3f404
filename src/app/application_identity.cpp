#include "app/application_identity.h"

#include "service/service_config.h"
#include "ui/look/desktop_labels.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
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

bool setInterfaceFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    // The platform's family, as fontconfig resolves it, keeps Latin text as it was; an alias
    // such as "Sans Serif" is no family of its own and would be passed over in a list.
    static const QString latin = QFontInfo(font).family();
    // Naming the CJK face spares fontconfig a fallback search for each size and weight, and
    // keeps Chinese text from its default pick, the Japanese face with Japanese glyph forms.
    const bool traditional = desktopLanguage() == QLatin1String("tw");
    const QString han = traditional ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC");
    // Qt keeps one CJK fallback engine per first family, size and weight, whatever follows in
    // the list, so a switch to the other face would go unseen in sizes already drawn. Family
    // names match without regard to case: the Latin family spelled in capitals before the
    // Traditional face gives each face engines of its own.
    font.setFamilies({traditional ? latin.toUpper() : latin, han});
    if (QApplication::font() == font)
        return false;
    QApplication::setFont(font);
    return true;
}
