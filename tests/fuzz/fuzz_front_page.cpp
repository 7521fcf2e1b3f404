// Feeds arbitrary bytes, as a signed-in home front page, through the readers of its rows,
// activity, desks and focus universe, and the pulse built from what they store.
#include "terminal/overview/focus_ranking.h"
#include "terminal/overview/front_page.h"
#include "terminal/overview/pulse_series.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are wrapped without a copy, which holds because data outlives this call. Input
    // that is not a JSON object gives an empty one, and each lookup below then yields an empty
    // value.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject home = QJsonDocument::fromJson(bytes).object();
    const QJsonObject pulse = home.value(QStringLiteral("pulse")).toObject();
    const QJsonObject volume = home.value(QStringLiteral("volume")).toObject();

    QHash<QString, Prices> histories;
    DailyAmounts amounts;
    const QJsonArray pulseRows = pulse.value(QStringLiteral("rows")).toArray();
    // Both row lists go into the same histories and amounts, so the second call may meet series
    // the first one stored.
    storeFrontRows(pulseRows, false, histories, amounts);
    storeFrontRows(volume.value(QStringLiteral("rows")).toArray(), true, histories, amounts);
    for (const Prices& history : std::as_const(histories)) {
        // Times must rise strictly: the negated comparison also traps on two candles with equal
        // times.
        for (qsizetype i = 1; i < history.candles.size(); ++i)
            if (!(history.candles.at(i - 1).time < history.candles.at(i).time))
                __builtin_trap();
        volumeMultiple(history.candles);
    }
    mainlandActivity(volume.value(QStringLiteral("activity")));

    const QJsonObject desks = home.value(QStringLiteral("desks")).toObject();
    for (auto it = desks.constBegin(); it != desks.constEnd(); ++it)
        if (deskLines(it.value().toObject(), it.key(), QStringLiteral("Companies"), QStringLiteral("Links")).size() > 4)
            __builtin_trap();

    const QJsonArray focus = rankFocusUniverse(home.value(QStringLiteral("focusUniverse")).toArray());
    if (focus.size() > 3)
        __builtin_trap();

    // A fixed end date keeps a run repeatable for the same input. The pulse view below then starts
    // on 18 February 2026.
    const QDate end(2026, 11, 18);
    QList<DailyCloses> closes;
    for (const char* code : {"HSI", "000300.SH", "IXIC", "SPX", "N225"}) {
        // A code without stored rows yields an empty history, so the view is still given five
        // series, some of them possibly empty.
        closes.append(pulseCloses(histories.value(QLatin1String(code)).candles, end));
        pulseDailyChange(QLatin1String(code), closes.constLast(), pulseRows, end);
    }
    const PulseView view = pulseView(closes, end.addMonths(-9), QStringLiteral("en"));
    for (const Track& track : view.tracks)
        for (const auto& point : track.points)
            if (!std::isfinite(point.second))
                __builtin_trap();
    return 0;
}
