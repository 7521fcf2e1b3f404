// A second instance holding the paper journal's lock: locks "<journal>.lock", says "locked" on
// standard output and keeps the lock until its standard input closes or the given time ends.
#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QLockFile lock(args.at(1) + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        return 1;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    QThread::msleep(args.at(2).toULong());
    return 0;
}
