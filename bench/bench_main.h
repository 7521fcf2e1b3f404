#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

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
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

private:
    QTemporaryDir settingsDir;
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
