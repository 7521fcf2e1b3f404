#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

// Benchmarks run offscreen and keep whatever the code under test stores away from the user's
// own settings: standard paths in test mode, INI settings in a directory that dies with the run.
class BenchEnvironment {
public:
    BenchEnvironment()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A desktop session has a runtime folder; without one Qt warns on its first look-up.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
            QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        }
        // The off-screen platform says so each time a shown window's size limits change; it
        // is about the stand-in platform, not the code measured.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
                return;
            std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
        });
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

private:
    QTemporaryDir settingsDir;
    QTemporaryDir runtimeDir;
};

// Under `valgrind --tool=callgrind --collect-atstart=no`, counts instructions only between
// one countInstructions() and the next: the timed part of a benchmark, a
// measure that the machine's load leaves alone. Elsewhere it does nothing.
inline void countInstructions()
{
#if __has_include(<valgrind/callgrind.h>)
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole main() of a benchmark program that needs widgets, under the program's own names.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SORVANEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra Native Bench"));
    return runBenchmarks(argc, argv);
}
