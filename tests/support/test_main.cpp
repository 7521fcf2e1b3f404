#include "support/test_registry.h"
#include "ui/dialogs/save_path.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

namespace tovra::testing {
namespace {

struct Entry {
    const char* name;
    TestFactory factory;
};

std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

int registerTest(const char* name, TestFactory factory)
{
    registry().push_back({name, std::move(factory)});
    return static_cast<int>(registry().size());
}

}  // namespace tovra::testing

// Runs every registered class, or only the one named by "-class Name"; other arguments go
// to QtTest unchanged.
int main(int argc, char** argv)
{
    QStringList passOn;
    QString only;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-class") && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        passOn << arg;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Test classes run as parallel processes: each gets a home of its own, so standard
    // locations (lock files, caches, data) are never shared between them.
    QTemporaryDir home;
    const QByteArray homePath = QFile::encodeName(home.path());
    qputenv("HOME", homePath);
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qputenv("XDG_CACHE_HOME", homePath + "/.cache");
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SORVANEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra Native Test"));
    QStandardPaths::setTestModeEnabled(true);

    // Exports land in a documents folder that dies with the run, never the user's own.
    QTemporaryDir documents;
    setDocumentsFolder(documents.path());

    // Settings of every test live in INI files of a directory that dies with the run.
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    int failures = 0;
    int ran = 0;
    using tovra::testing::brokenSteps;
    for (const auto& entry : tovra::testing::registry()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        // A shared step broken in one class says nothing about the next.
        brokenSteps().clear();
        std::unique_ptr<QObject> test(entry.factory());
        failures += QTest::qExec(test.get(), passOn);
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "no test class named %s\n", qPrintable(only));
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
