#include "chart/paint_strips.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

QThreadPool& paintWorkers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

namespace {

thread_local QThreadPool* stripPool = nullptr;
thread_local bool stripBackground = false;

// Lowers the calling thread's priority, once; on Linux each thread has a nice value of its own.
void lowerThisThread()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    }
#endif
}

}  // namespace

StripWorkers::StripWorkers(QThreadPool& pool, bool background)
    : before(stripPool)
    , backgroundBefore(stripBackground)
{
    stripPool = &pool;
    stripBackground = background;
    if (background)
        lowerThisThread();
}

StripWorkers::~StripWorkers()
{
    stripPool = before;
    stripBackground = backgroundBefore;
}

int stripCount(long long items)
{
    constexpr long long kItemsPerStrip = 1 << 15;
    // A few strips a thread, so that a worker the system holds back leaves its share to the others.
    constexpr int kStripsPerThread = 4;
    return int(std::clamp<long long>(items / kItemsPerStrip, 1, kStripsPerThread * (paintWorkers().maxThreadCount() + 1)));
}

void forEachStrip(int count, const std::function<void(int)>& work)
{
    if (count <= 0)
        return;
    // Strips go to whoever asks next, the painting thread included: a worker that starts late
    // finds fewer left, and one that has not started when all are taken is taken back.
    std::atomic<int> next{0};
    QSemaphore finished;
    const auto drain = [&] {
        for (int strip = next.fetch_add(1); strip < count; strip = next.fetch_add(1))
            work(strip);
    };
    QThreadPool& pool = stripPool ? *stripPool : paintWorkers();
    const bool background = stripBackground;
    std::vector<std::unique_ptr<QRunnable>> helpers;
    const int wanted = std::min(count - 1, pool.maxThreadCount());
    for (int i = 0; i < wanted; ++i) {
        helpers.emplace_back(QRunnable::create([&] {
            const StripWorkers same(pool, background);
            drain();
            finished.release();
        }));
        helpers.back()->setAutoDelete(false);
        pool.start(helpers.back().get());
    }
    drain();
    int running = 0;
    for (const std::unique_ptr<QRunnable>& helper : helpers)
        running += pool.tryTake(helper.get()) ? 0 : 1;
    finished.acquire(running);
}
