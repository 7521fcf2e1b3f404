#pragma once

#include <QString>

// The install helper's transaction: a separate process, without windows or event loop, that
// replaces the installation with a verified update, health-checks the new version and restores
// the previous one when it fails. Its progress is left in "transaction.json" and its outcome in
// "result.json" beside the task file.
namespace TovraUpdates {

// Runs the whole transaction of a task file synchronously. Empty when the new version passed
// its health check, else the failure text (also written to the result file).
QString runInstaller(const QString& taskPath);

// Whether a process exists (signal 0 succeeds or is refused for want of rights).
bool running(qint64 pid);

}  // namespace TovraUpdates
