#pragma once

#include <QString>
#include <QStringList>

// The install helper's use of the system package tools, each started by its configured path
// with a list of arguments (no shell) and waited for with a bound. Failures come back as a
// non-empty Simplified Chinese text.
namespace TovraUpdates {

// Empty when the file is the "tovra-terminal" package of exactly `version` for "amd64".
QString debIdentity(const QString& packageFile, const QString& version);
// The installed package's version when the package database reports it installed, else empty.
QString installedDebVersion();
// Installs the package file, allowing a downgrade, as the administrator: directly when this
// process already is, otherwise through pkexec and the installed program's privileged step.
// Either way the package is installed from a copy only the administrator can write, whose
// digest must equal `sha256`: the file that was verified is the file that gets installed.
QString installDeb(const QString& packageFile, const QString& sha256);
// The privileged step itself: copy, check, install. Runs with administrator rights.
QString installVerifiedCopy(const QString& packageFile, const QString& sha256);
// Runs one tool to its end within `finishMs`; empty when it exited normally with code 0.
QString command(const QString& program, const QStringList& arguments, int finishMs);

// The command-line option of the privileged step: option, package file, digest.
inline constexpr const char* privilegedInstallOption = "--tovra-update-deb-install";

}  // namespace TovraUpdates
