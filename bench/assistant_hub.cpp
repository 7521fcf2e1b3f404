// The assistant hub's own work on large replies and files: taking in an index page of 40
// conversations and a conversation of 80 long turns (parsing the reply body, appending and
// de-duplicating the page, finding the linked goal and the parent turn); writing a report of
// 500 chunks (about 5 MB) as Markdown through an atomic save; refusing a 20 MB picture and a
// picture whose header claims 65535 x 65535, both before any pixel is decoded.
// Measured on a Release build, 8 shared cores under load (CPU time): the index page 0.06 ms;
// the conversation (4.9 MB body) 5 ms, nearly all of it parsing the JSON; the report (4.9 MB of
// Markdown) 7.5 ms CPU and 24 ms wall with the atomic save; both refusals together 0.02 ms.
#include "bench_main.h"

#include "assistant/chat_data/attachment_files.h"
#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/research_report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

QString uuid(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

QByteArray indexBody()
{
    QJsonArray entries;
    for (int i = 0; i < 40; ++i)
        entries.append(QJsonObject{{"id", uuid(i)}, {"title", QStringLiteral("贵州茅台现金流与分红研究 %1").arg(i)},
                                   {"updatedAt", "2026-12-01T08:00:00Z"}, {"lastMessage", QString(200, QChar(0x7814))}});
    return QJsonDocument(QJsonObject{{"conversations", entries}, {"nextCursor", "c-40"}}).toJson(QJsonDocument::Compact);
}

QByteArray conversationBody()
{
    QJsonArray turns;
    for (int i = 0; i < 80; ++i)
        turns.append(QJsonObject{{"id", uuid(1000 + i)}, {"clientRequestId", uuid(2000 + i)},
                                 {"conversationId", uuid(1)}, {"status", "SUCCEEDED"}, {"channel", "main"},
                                 {"researchGoalId", i == 10 ? uuid(3) : QString()},
                                 {"message", QString(400, QChar(0x95EE))},
                                 {"reply", QJsonObject{{"text", QString(20000, QChar(0x7B54))}}}});
    return QJsonDocument(QJsonObject{{"turns", turns}}).toJson(QJsonDocument::Compact);
}

QJsonObject largeReport()
{
    QJsonArray pages;
    for (int page = 0; page < 10; ++page) {
        QJsonArray chunks;
        for (int i = 0; i < 50; ++i) {
            const int index = page * 50 + i;
            if (index % 25 == 24) {
                chunks.append(QJsonObject{{"source", QJsonObject{{"title", QStringLiteral("来源 %1").arg(index)},
                                                                 {"url", QStringLiteral("https://example.com/%1").arg(index)}}}});
                continue;
            }
            chunks.append(QJsonObject{{"section", QJsonObject{{"id", QStringLiteral("s%1").arg(index / 20)},
                                                              {"title", QStringLiteral("第 %1 节").arg(index / 20)}}},
                                      {"block", QJsonObject{{"text", QString(3400, QChar(0x62A5))}}},
                                      {"part", index % 3 == 1 ? 1 : 0}});
        }
        pages.append(QJsonObject{{"reportHash", QString(64, QLatin1Char('a'))}, {"offset", page * 50}, {"chunks", chunks}});
    }
    return QJsonObject{{"goalId", uuid(3)}, {"index", QJsonObject{{"units", 500}}}, {"pages", pages}};
}

void IndexPageOf40(benchmark::State& state)
{
    const QByteArray body = indexBody();
    for (auto _ : state) {
        QJsonArray held;
        chat::appendIndexPage(held, QJsonDocument::fromJson(body).object().value("conversations").toArray());
        benchmark::DoNotOptimize(held.size());
    }
}
BENCHMARK(IndexPageOf40);

void ConversationOf80LongTurns(benchmark::State& state)
{
    const QByteArray body = conversationBody();
    state.counters["bytes"] = double(body.size());
    for (auto _ : state) {
        const QJsonArray turns = QJsonDocument::fromJson(body).object().value("turns").toArray();
        benchmark::DoNotOptimize(chat::turnInProgress(turns.last().toObject()));
        benchmark::DoNotOptimize(chat::latestGoalId(turns));
        benchmark::DoNotOptimize(chat::parentTurnId(turns));
    }
}
BENCHMARK(ConversationOf80LongTurns);

void SaveReportOf500Chunks(benchmark::State& state)
{
    const QJsonObject report = largeReport();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.md"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = chat::reportContent(report).toUtf8();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            state.SkipWithError("save failed");
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(SaveReportOf500Chunks)->Unit(benchmark::kMillisecond);

void RefuseLargePictures(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    {
        QFile file(big);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(20 * 1024 * 1024))
            state.SkipWithError("no file");
    }
    // A well-formed PNG whose header claims 65535 x 65535, with almost no pixel data.
    const QString claimed = dir.filePath(QStringLiteral("claims.png"));
    {
        QFile file(claimed);
        const QByteArray png = QByteArray::fromHex(
            "89504e470d0a1a0a0000000d494844520000ffff0000ffff080200000039674e"
            "070000000549444154789c6300003829d9a20000000049454e44ae426082");
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
            state.SkipWithError("no file");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(chat::attachImageFile(big).outcome);
        benchmark::DoNotOptimize(chat::attachImageFile(claimed).outcome);
    }
}
BENCHMARK(RefuseLargePictures);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
