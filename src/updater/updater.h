#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What the program's entry and its window call of the updater.

// First thing in main, before any application object: runs the install helper (and ends the
// process) for "--tovra-update-helper <task>", otherwise remembers the health-check task of
// "--tovra-update-health <task>". Never returns true in this build.
bool tovraUpdaterCommandLine(int argc, char** argv, int& exitCode);

// Once after the main window is shown: schedules the health reply when one was asked for and
// takes over the result of an install handed to a helper earlier.
void tovraUpdaterStarted();

// The update control, for the window's navigation rail.
QWidget* makeTovraUpdateControl(QWidget* parent);

// The task that follows the last "--tovra-update-health" with a value; empty when none.
QString healthTaskIn(const QStringList& arguments);
