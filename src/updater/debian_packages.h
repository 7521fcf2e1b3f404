#pragma once

#include <QString>
#include <QStringList>

// The install helper's use of the system package tools, each started by its configured path
// with a list of arguments (no shell) and waited for with a bound. Failures come back as a
// non-empty Simplified Chinese text.
namespace TovraUpdates {

// What the administrator's step of a task installs: the task's new release, or the package
// of the version that this task's install replaced.
enum class DebStep { Install, Restore };

// Empty when the file is the "tovra-terminal" package of exactly `version` for "amd64".
QString debIdentity(const QString& packageFile, const QString& version);
// The installed package's version when the package database reports it installed, else empty.
QString installedDebVersion();
// Runs the administrator's step of the task: in this process when it already has the rights,
// otherwise through pkexec running `program`, which must not be the package being replaced.
// The step takes nothing from here but the task; it checks the signed release itself.
QString installDeb(DebStep step, const QString& taskPath, const QString& program);
// Runs one tool to its end within `finishMs`; empty when it exited normally with code 0.
QString command(const QString& program, const QStringList& arguments, int finishMs);

// The command-line options of the administrator's step, each followed by the task file.
inline constexpr const char* debInstallOption = "--tovra-update-deb-install";
inline constexpr const char* debRestoreOption = "--tovra-update-deb-restore";

}  // namespace TovraUpdates
