/*
 * Turns the index histories into the pulse plot and the texts around it. The date window is chosen
 * first, each index's candles are reduced to daily closes, and pulseView puts these on one base;
 * plot, legend and period line then read from that single view. The lists run in parallel, so
 * position i means the same index in homeIndices, the closes and the tracks.
 */
#include "terminal/overview/terminal_home.h"

#include "terminal/overview/home_layout.h"
#include "terminal/overview/home_tables.h"
#include "terminal/overview/home_text.h"
#include "terminal/overview/pulse_plot.h"
#include "terminal/overview/pulse_series.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// The pulse card from the histories held: tracks from a common base, legend, daily change and
// methodology. Requests nothing; every call recomputes everything.
void TerminalHome::updatePulse()
{
    const bool member = !account.isEmpty();
    // Today is taken in UTC, so the window does not depend on the time zone of the user's machine.
    const PulseWindow window = pulseWindow(member, pulseStart, pulseEnd, QDateTime::currentDateTimeUtc().date());
    const QList<HomeIndex>& indices = homeIndices();
    QList<DailyCloses> closes;
    for (const HomeIndex& index : indices) {
        // An index without a history gives an empty Prices. Its entry is still appended, which
        // keeps the positions in closes in step with the indices.
        const Prices history = histories.value(index.code);
        closes.append(pulseCloses(history.candles, window.end, history.zone));
    }
    const PulseView view = pulseView(closes, window.start, language);

    pulsePlot->tracks = view.tracks;
    pulsePlot->base = view.base;
    // While no track has data there is no latest session, and the plot ends at the window's end
    // instead.
    pulsePlot->end = view.latest.isValid() ? view.latest : window.end;
    pulsePlot->dates = view.dates;
    pulsePlot->setProperty("seriesCount", view.seriesCount);
    pulsePlot->emptyText = tr3(QStringLiteral("等待指数历史行情"), QStringLiteral("等待指數歷史行情"), QStringLiteral("Waiting for index history"));
    pulsePlot->dirty = true;
    pulsePlot->update();

    // Needed because this runs again after each reply: old rows, and the methodology text added at
    // the bottom, would otherwise pile up.
    clearLayout(legend);
    QStringList daily;
    for (int i = 0; i < indices.size(); ++i) {
        const HomeIndex& index = indices.at(i);
        // Relies on pulseView returning a track for each index, even one without points.
        const Track& track = view.tracks.at(i);
        const DailyCloses& series = closes.at(i);
        auto* row = new QHBoxLayout;
        row->setSpacing(9);
        row->setContentsMargins(1, 2, 1, 2);
        QLabel* swatch = homeLabel(QStringLiteral("━"), "");
        swatch->setStyleSheet(QStringLiteral("color:") + index.colour + QStringLiteral("; font-weight:bold;"));
        row->addWidget(swatch);
        QPushButton* name = homeLink(track.name);
        name->setObjectName(QStringLiteral("legendLink"));
        name->setAccessibleName(track.name);
        // The click handler keeps its own copy of this instrument, as the local is gone by then.
        const Instrument instrument{index.code, track.name, QStringLiteral("index"), index.currency, index.market};
        connect(name, &QPushButton::clicked, this, [this, instrument] {
            if (openInstrument)
                openInstrument(instrument);
        });
        row->addWidget(name);
        row->addStretch();
        row->addWidget(homeLabel(index.code, "muted"));
        // The last point is the return over the whole period. NaN marks an index without points,
        // so that missing data is not passed on as a zero return.
        QLabel* value = homeLabel(signedPercent(track.points.isEmpty() ? std::nan("") : track.points.constLast().second),
                                  "legendValue");
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each legend row is a separate layout, so a shared minimum width is what lines the
        // figures up in a column.
        value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("−100.00%")) + 5);
        value->setStyleSheet(QStringLiteral("color:") + index.colour + u';');
        row->addWidget(value);
        QLabel* day = homeLabel(series.isEmpty() ? QStringLiteral("—") : isoDay(series.lastKey()), "muted");
        day->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        day->setMinimumWidth(QFontMetrics(day->font()).horizontalAdvance(QStringLiteral("2026-11-18")) + 5);
        row->addWidget(day);
        legend->addLayout(row);
        legend->addWidget(homeRule());

        // An index without closes is left out of the daily text, although its legend row stays and
        // shows a dash for the day.
        if (showDaily && !series.isEmpty())
            daily.append(track.name + QStringLiteral("   ")
                         + signedPercent(pulseDailyChange(index.code, series, pulseRows, window.end)) + QStringLiteral("    ")
                         + isoDay(series.lastKey()));
    }

    // The dates of the data drawn are preferred; the window's bounds fill in until they exist.
    const QDate from = view.base.isValid() ? view.base : window.start;
    const QDate to = view.latest.isValid() ? view.latest : window.end;
    pulseStatus->setText(isoDay(from) + QStringLiteral(" — ") + isoDay(to) + QStringLiteral("    ·    ")
                         + tr3(QStringLiteral("区间涨跌幅 · 基准 "), QStringLiteral("區間漲跌幅 · 基準 "), QStringLiteral("Period return · Base "))
                         + isoDay(view.base));

    const auto arrow = [](bool open) { return open ? QStringLiteral("▾  ") : QStringLiteral("▸  "); };
    setLinkText(dailyLink, arrow(showDaily) + tr3(QStringLiteral("当日涨跌"), QStringLiteral("當日漲跌"), QStringLiteral("Daily change")));
    pulseNote->setVisible(showDaily);
    pulseNote->setText(showDaily ? daily.join(u'\n') : QString());
    setLinkText(methodLink, arrow(showMethod) + tr3(QStringLiteral("数据与口径"), QStringLiteral("資料與口徑"), QStringLiteral("Data & methodology")));
    // Placed in the legend's own layout, so folding the section needs no extra step: the next call
    // clears it away.
    if (showMethod) {
        QLabel* method = homeLabel((member ? QStringLiteral("Tovra") : QStringLiteral("Yahoo Finance")) + QStringLiteral("   ·   ")
                                       + tr3(QStringLiteral("以区间起点前 14 日内最近的共同交易日为基准。缺失的交易日不填零。"),
                                             QStringLiteral("以區間起點前 14 日內最近的共同交易日為基準。缺失的交易日不填零。"),
                                             QStringLiteral("Uses the latest common session within 14 days before the start. "
                                                            "Missing sessions stay missing.")),
                                   "muted");
        method->setWordWrap(true);
        legend->addWidget(method);
    }
}
