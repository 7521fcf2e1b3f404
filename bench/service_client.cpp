// Costs of the service client: merged-read fan-out, a large reply through the pipeline, and
// what the single-send body costs a small read against a plain GET, against the loopback
// HTTPS server of the test harness.
#include "bench_main.h"
#include "service/service_config.h"
#include "service/single_send_body.h"
#include "service/tovra_api.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

#ifdef TOVRA_BENCH_HAS_LOOPBACK
#include "support/loopback_server.h"
#include "support/service_fixture.h"

namespace {

// A reply of about five megabytes shaped like a long history of rows.
QByteArray largeReply()
{
    QJsonArray rows;
    for (int i = 0; rows.size() < 40000; ++i) {
        rows.append(QJsonObject{{"trade_date", 20000101 + i},
                                {"open", 100.25 + i % 97},
                                {"high", 101.5 + i % 97},
                                {"low", 99.75 + i % 97},
                                {"close", 100.5 + i % 97},
                                {"volume", 1234567.0 + i},
                                {"symbol", "600519.SH"}});
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"rows", rows}}).toJson(QJsonDocument::Compact);
}

struct Loopback {
    LoopbackServer server;
    std::unique_ptr<TovraApi> api;
    QNetworkAccessManager raw;  // for reads sent past the client

    Loopback()
    {
        LoopbackServer::trustCertificate();
        server.start();
        ServiceConfig config = serviceConfig();
        config.tovraOrigin = server.origin();
        overrideServiceConfig(config);
        api = std::make_unique<TovraApi>();
    }
};

// Made on first use and ended in main while the application still runs: the network stack
// closes its connections in threads that need the application's TLS backend.
std::unique_ptr<Loopback> instance;

Loopback& loopback()
{
    if (!instance)
        instance = std::make_unique<Loopback>();
    return *instance;
}

void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_MergedReadFanOut(benchmark::State& state)
{
    Loopback& lb = loopback();
    lb.server.on("GET", "/api/terminal/quote", LoopbackServer::Reply::json(200, R"({"ok":true,"price":101.5})"));
    const int callers = static_cast<int>(state.range(0));
    QUrlQuery query;
    query.addQueryItem("symbol", "AAPL");
    for (auto _ : state) {
        int answered = 0;
        for (int i = 0; i < callers; ++i)
            TovraApiTestAccess::get(*lb.api, QStringLiteral("/api/terminal/quote"), query, [&answered](const TovraResult&) { ++answered; });
        spinUntil([&] { return answered == callers; });
    }
    state.SetItemsProcessed(state.iterations() * callers);
}
BENCHMARK(BM_MergedReadFanOut)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LargeReplyThroughPipeline(benchmark::State& state)
{
    Loopback& lb = loopback();
    const QByteArray body = largeReply();
    lb.server.on("GET", "/api/terminal/history", LoopbackServer::Reply::json(200, body));
    for (auto _ : state) {
        bool done = false;
        TovraApiTestAccess::get(*lb.api, QStringLiteral("/api/terminal/history"), {}, [&done](const TovraResult& result) {
            benchmark::DoNotOptimize(result.body.size());
            done = true;
        });
        spinUntil([&] { return done; });
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_LargeReplyThroughPipeline)->Unit(benchmark::kMillisecond);

// One small read on a kept connection, sent as a plain GET (the baseline) and as a GET with
// the body that refuses the network layer's own resend: what that guard costs a read.
void smallRead(benchmark::State& state, bool singleSend)
{
    Loopback& lb = loopback();
    lb.server.on("GET", "/api/terminal/quote", LoopbackServer::Reply::json(200, R"({"ok":true,"price":101.5})"));
    QNetworkRequest request(QUrl(lb.server.origin() + QStringLiteral("/api/terminal/quote")));
    for (auto _ : state) {
        QNetworkReply* reply = singleSend ? SingleSendBody::send(&lb.raw, request, QByteArrayLiteral("GET"), {})
                                          : lb.raw.get(request);
        spinUntil([reply] { return reply->isFinished(); });
        benchmark::DoNotOptimize(reply->readAll().size());
        delete reply;
    }
}

void BM_SmallReadPlainGet(benchmark::State& state)
{
    smallRead(state, false);
}
BENCHMARK(BM_SmallReadPlainGet)->Unit(benchmark::kMicrosecond);

void BM_SmallReadSingleSend(benchmark::State& state)
{
    smallRead(state, true);
}
BENCHMARK(BM_SmallReadSingleSend)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif

namespace {

void BM_LargeReplyJsonParseOnly(benchmark::State& state)
{
    QJsonArray rows;
    for (int i = 0; i < 40000; ++i)
        rows.append(QJsonObject{{"trade_date", 20000101 + i}, {"open", 100.25}, {"high", 101.5}, {"low", 99.75},
                                {"close", 100.5}, {"volume", 1234567.0 + i}, {"symbol", "600519.SH"}});
    const QByteArray body = QJsonDocument(QJsonObject{{"ok", true}, {"rows", rows}}).toJson(QJsonDocument::Compact);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body).object().size());
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_LargeReplyJsonParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QGuiApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
#ifdef TOVRA_BENCH_HAS_LOOPBACK
    instance.reset();
#endif
    return status;
}
