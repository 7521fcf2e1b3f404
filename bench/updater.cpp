// Costs of the updater: a 256 MiB artifact streamed from the loopback release host to disk
// and verified, against the bare transfer of the same bytes; and reading a bundle of 20,000
// small entries, against writing the same files directly. Memory: the peak resident size may
// grow by a small fraction of the artifact only, since it is never held whole.
#include "bench_main.h"
#include "service/service_config.h"
#include "updater/update_bundle.h"
#include "updater/update_control.h"
#include "updater/updater_config.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "support/loopback_server.h"
#endif

#include <memory>
#include <sys/resource.h>
#include <zlib.h>

namespace {

// Linux reports ru_maxrss in KiB, so 204800 becomes 200. It is the high-water mark of the whole
// process and never falls: the difference of two readings shows only growth beyond the earlier
// peak.
double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Gives up after five minutes and does not report it, so callers must check for themselves whether
// their condition was met.
void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

#ifdef TOVRA_BENCH_HAS_LOOPBACK

constexpr qint64 artifactBytes = 256LL * 1024 * 1024;
const QString artifactPath = QStringLiteral("/desktop/releases/0.3.6/tovra-0.3.6.appimage");

struct ReleaseHost {
    LoopbackServer server;
    TovraUpdates::Release release;
    QTemporaryDir dir;

    ReleaseHost()
    {
        LoopbackServer::trustCertificate();
        // The server has to be running before its origin and port are read into the two
        // configurations below.
        server.start();
        ServiceConfig service = serviceConfig();
        service.tovraOrigin = server.origin();
        overrideServiceConfig(service);
        UpdaterConfig config = updaterConfig();
        config.releasePort = server.port();
        overrideUpdaterConfig(config);
        LoopbackServer::Reply reply;
        reply.streamSize = artifactBytes;
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        server.on("GET", artifactPath, reply);

        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hashes the expected body 1 MiB at a time, in 256 steps, without holding it whole.
        // artifactBytes must stay a multiple of 1 MiB, or the last step would hash bytes past the
        // end.
        for (qint64 offset = 0; offset < artifactBytes; offset += 1 << 20)
            hash.addData(LoopbackServer::patternBytes(offset, 1 << 20));
        release.version = QStringLiteral("0.3.6");
        release.kind = QStringLiteral("appimage");
        release.size = artifactBytes;
        release.sha256 = QString::fromLatin1(hash.result().toHex());
        // The address carries no port: the updater's configuration is given it above, and the bare
        // transfer sets it on its own copy.
        release.url = QUrl(QStringLiteral("https://127.0.0.1") + artifactPath);
    }
};

std::unique_ptr<ReleaseHost>& hostSlot()
{
    static std::unique_ptr<ReleaseHost> slot;
    return slot;
}

// Built on first use, so hashing 256 MiB and starting the server happen once, ahead of the timed
// loops, and only if a download benchmark runs. The reference holds until the application's post
// routine empties the slot.
ReleaseHost& host()
{
    std::unique_ptr<ReleaseHost>& slot = hostSlot();
    if (!slot) {
        slot = std::make_unique<ReleaseHost>();
        // Ended with the application, not after it: closing its connections needs the TLS backend.
        qAddPostRoutine([] { hostSlot().reset(); });
    }
    return *slot;
}

void BM_ArtifactDownloadAndVerify(benchmark::State& state)
{
    ReleaseHost& releases = host();
    // Read after host(), so the peak reached while setting up does not count as growth.
    const double before = peakResidentMb();
    UpdateControl control;
    for (auto _ : state) {
        const QString path = releases.dir.filePath(QStringLiteral("payload"));
        QFile::remove(path);
        bool done = false;
        control.download(releases.release, path, [&done] { done = true; });
        // Only the callback counts as success. A status text with this beginning also ends the
        // wait, so a failed download is reported at once and not after the full five minutes.
        spinUntil([&] { return done || control.statusText().startsWith(QStringLiteral("更新")); });
        if (!done) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * artifactBytes);
    state.counters["peak_growth_mb"] = peakResidentMb() - before;
    // Growth as a share of the artifact: 12.8 MiB more gives 12.8 / 256 = 0.05, while a value near
    // 1 would suggest it was held whole.
    state.counters["peak_growth_of_artifact"] = (peakResidentMb() - before) / (artifactBytes / 1048576.0);
}
BENCHMARK(BM_ArtifactDownloadAndVerify)->Iterations(2)->Unit(benchmark::kMillisecond);

// Baseline: the same bytes over the same connection, read and dropped.
void BM_ArtifactBareTransfer(benchmark::State& state)
{
    ReleaseHost& releases = host();
    QNetworkAccessManager network;
    QUrl url = releases.release.url;
    url.setPort(releases.server.port());
    for (auto _ : state) {
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        qint64 received = 0;
        QObject::connect(reply, &QNetworkReply::readyRead, [reply, &received] { received += reply->readAll().size(); });
        spinUntil([reply] { return reply->isFinished(); });
        // Picks up what was still buffered when the reply finished. The total then exposes an
        // error or a timeout, since either leaves it short.
        received += reply->readAll().size();
        reply->deleteLater();
        if (received != artifactBytes) {
            state.SkipWithError("transfer incomplete");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * artifactBytes);
}
BENCHMARK(BM_ArtifactBareTransfer)->Iterations(2)->Unit(benchmark::kMillisecond);
#endif

// 20,000 entries only fit the 1 MiB header with short names: half of them small files, half
// directories, each named by three characters.
constexpr int bundleEntries = 20000;

bool isFile(int index)
{
    return index % 2 == 0;
}

QByteArray entryContent(int index)
{
    return QByteArray::number(index);
}

// Adding 36 * 36 makes the base-36 number three digits long from the start: index 0 gives "100"
// and 19999 gives "gfj". The names are distinct, as they must be with files and directories side
// by side in one folder.
QString entryPath(int index)
{
    return QString::number(index + 36 * 36, 36).right(3);
}

// Layout: an 8-byte mark, the header's length as 4 big-endian bytes, the JSON header, then the
// file blocks in entry order. Directories have no block. Each block is the unpacked size in 4
// big-endian bytes followed by a zlib stream, the form qUncompress reads.
QByteArray bundleOfSmallEntries()
{
    QJsonArray entries;
    QByteArray blocks;
    for (int i = 0; i < bundleEntries; ++i) {
        if (!isFile(i)) {
            entries.append(QJsonObject{{"path", entryPath(i)}, {"type", "directory"}});
            continue;
        }
        const QByteArray data = entryContent(i);
        // compress() takes the buffer's capacity in length and leaves the real size there, hence
        // the resize after it.
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        QByteArray packed(static_cast<qsizetype>(length), '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
                 static_cast<uLong>(data.size()));
        packed.resize(static_cast<qsizetype>(length));
        QByteArray prefix(4, '\0');
        qToBigEndian(static_cast<quint32>(data.size()), prefix.data());
        blocks += prefix + packed;
        // packedSize includes the 4-byte prefix. Entries store no offset, so a block's start is
        // the sum of the packed sizes before it.
        entries.append(QJsonObject{{"path", entryPath(i)}, {"type", "file"}, {"size", data.size()}, {"packedSize", packed.size() + 4}});
    }
    const QByteArray header = QJsonDocument(QJsonObject{{"schema", 1}, {"entries", entries}}).toJson(QJsonDocument::Compact);
    QByteArray length(4, '\0');
    qToBigEndian(static_cast<quint32>(header.size()), length.data());
    // The header comes to roughly 880,000 bytes; ten more characters in each path would add
    // 200,000 and break the limit. Stopping here keeps an oversized bundle from being measured.
    if (header.size() > 1048576)
        qFatal("the benchmark bundle's header is over the limit");
    return QByteArrayLiteral("TOVRAUP1") + length + header + blocks;
}

void BM_BundleOfSmallEntries(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("update.bundle"));
    QFile file(bundle);
    file.open(QIODevice::WriteOnly);
    file.write(bundleOfSmallEntries());
    file.close();
    int run = 0;
    for (auto _ : state) {
        const QString staging = dir.filePath(QStringLiteral("staging-%1").arg(run++));
        // An empty result means success. Each run unpacks to a new path that is not created
        // beforehand, and its removal is left out of the timing.
        if (!TovraUpdates::extractBundle(bundle, staging).isEmpty()) {
            state.SkipWithError("bundle refused");
            break;
        }
        state.PauseTiming();
        QDir(staging).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bundleEntries);
}
BENCHMARK(BM_BundleOfSmallEntries)->Iterations(3)->Unit(benchmark::kMillisecond);

// Baseline: the same files written directly, each through an atomic save.
void BM_SmallFilesWrittenDirectly(benchmark::State& state)
{
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("plain-%1").arg(run++));
        // QSaveFile does not create missing folders, so the target must exist before the first
        // file is opened.
        QDir().mkpath(target);
        for (int i = 0; i < bundleEntries; ++i) {
            const QString path = target + u'/' + entryPath(i);
            if (!isFile(i)) {
                QDir().mkpath(path);
                continue;
            }
            QSaveFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(entryContent(i));
            // The file appears under its own name only on commit, which renames the temporary one;
            // without it the content would be discarded.
            out.commit();
        }
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * bundleEntries);
}
BENCHMARK(BM_SmallFilesWrittenDirectly)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
