#pragma once

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>

// Sends `signal` to the one process `pid`. kill() takes a pid of 0 or less for a process group
// (0: the caller's own, the test runner with it; -1: every process it may signal), so such a
// pid is refused: nothing is sent, and the answer is false with errno EINVAL.
inline bool signalProcess(qint64 pid, int signal)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        errno = EINVAL;
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), signal) == 0;
}

// Kills a process that this test started, while it is still running. Once QProcess has seen
// the process end (it looks while the test processes events) its processId() is 0.
inline bool killRunning(QProcess& process)
{
    return process.state() == QProcess::Running && signalProcess(process.processId(), SIGKILL);
}
