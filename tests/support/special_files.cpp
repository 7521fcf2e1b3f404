#include "support/special_files.h"

#include <QFile>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

QList<SpecialFiles::Kind> SpecialFiles::notRegular()
{
    return {{"FIFO without a writer", QStringLiteral("fifo")},
            {"terminal", QStringLiteral("terminal")},
            {"folder", QStringLiteral("folder")}};
}

SpecialFiles::~SpecialFiles()
{
    if (terminal >= 0)
        ::close(terminal);
}

QString SpecialFiles::make(const QString& kind)
{
    if (kind == QLatin1String("folder"))
        return dir.path();
    if (kind == QLatin1String("missing"))
        return dir.filePath(QStringLiteral("missing.json"));
    if (kind == QLatin1String("fifo")) {
        const QString path = dir.filePath(QStringLiteral("pipe%1.json").arg(fifos.size()));
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return {};
        fifos.append(path);
        return path;
    }
    if (kind == QLatin1String("terminal") && terminal < 0) {
        // Non-blocking, so the watchdog's end-of-file never waits on a full terminal.
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const char* name = terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0 ? ::ptsname(terminal) : nullptr;
        if (name)
            return QFile::decodeName(name);
        if (terminal >= 0)
            ::close(terminal);
        terminal = -1;
    }
    return {};
}

void SpecialFiles::release() const
{
    for (const QString& path : fifos) {
        // Succeeds only while a reader holds the FIFO open or waits in opening it.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    if (terminal >= 0) {
        // Line by line input: end of file at the start of a line ends a read with nothing.
        const ssize_t sent = ::write(terminal, "\x04", 1);
        Q_UNUSED(sent);
    }
}

bool SpecialFiles::returnsPromptly(const std::function<void()>& read, std::chrono::milliseconds patience)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, patience, [&] { return done; }))
            return;
        released = true;
        // A reader may open the file again after each release: keep releasing until it is back.
        while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; }))
            release();
    });
    read();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return !released;
}
