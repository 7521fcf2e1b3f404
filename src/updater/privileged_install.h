#pragma once

#include "updater/debian_packages.h"

#include <QString>

// The one step of a Debian update that runs with administrator rights. It is started by a user
// process and so trusts nothing it is handed but the path of a task file: the release, digest,
// size, version and package identity come from the signed manifest checked here with the
// built-in key, or, for a restore, from the record that its own install step left.
namespace TovraUpdates {

// Install: the task's newest signed release above the installed version, once the installed
// version is the task's current one; it first notes what it replaces. Restore: the package of
// the version that the install step of this same task replaced, checked against the digest
// noted then. Empty on success, else the reason; nothing reaches the package tool before every
// check has passed.
QString runPrivilegedStep(DebStep step, const QString& taskPath);

// The longest the step can take once it runs: each tool within its bound, only regular files
// read, no more bytes than the release declares.
int privilegedStepMs();

}  // namespace TovraUpdates
