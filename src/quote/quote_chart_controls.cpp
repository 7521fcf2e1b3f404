/*
 * Lets a caller read and drive the quote page's chart controls as JSON. The chart supplies its own
 * observation and entries; the page adds what it owns itself: range, candle interval, expansion
 * and dates. An entry taken from the list is handed back to be applied, and the reply compares the
 * state before and after. Expanding hides the widgets around the chart and remembers them for the
 * collapse, and both directions advance a counter that feeds the observation's sequence.
 */
#include "quote/quote_page.h"

#include "chart/chart.h"
#include "quote/chart_entry_values.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The order must match the items of periodBox: an index into this array is used as the box's index
// and the other way round, so "week" stands for item 1.
const char* const grains[] = {"day", "week", "month", "year", "intraday"};

QJsonObject failure(const char* code)
{
    return {{QStringLiteral("acted"), false}, {QStringLiteral("error"), QLatin1String(code)}};
}

// The id is the chart's id, a colon and the key, which keeps equal keys of two charts apart. The
// second alias is the part after the key's first colon: "interval:week" gives "week", while
// "dates" has no colon and gives an empty alias.
QJsonObject pageEntry(const QString& chartId, const QString& key, const QString& kind, const QString& label,
                      bool supported, bool current)
{
    const qsizetype colon = key.indexOf(u':');
    return {
        {QStringLiteral("id"), chartId + u':' + key},
        {QStringLiteral("chartId"), chartId},
        {QStringLiteral("key"), key},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("label"), label},
        {QStringLiteral("aliases"), QJsonArray{label, colon < 0 ? QString() : key.mid(colon + 1)}},
        {QStringLiteral("supported"), supported},
        {QStringLiteral("current"), current},
    };
}

QString isoDayText(QDate day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

}  // namespace

// A widget counts as visible only if its ancestors are shown too, so a page that is hidden as a
// whole reports its chart as not mounted.
bool QuotePage::chartMounted() const
{
    return chart->isVisible() && quoteTabs->isVisible() && quoteTabs->currentIndex() == ChartTab;
}

QJsonObject QuotePage::chartObservation() const
{
    if (!chartMounted())
        return {{QStringLiteral("error"), QStringLiteral("CHART_NOT_MOUNTED")}};
    QJsonObject observation = chart->nativeObservation();
    QJsonObject state = observation.value(QLatin1String("state")).toObject();
    const bool custom = range == QLatin1String("custom");
    const int period = periodBox->currentIndex();
    state.insert(QStringLiteral("range"), chartEntryValues::rangeKey(range));
    // While custom dates are in force, presetRange still names the preset held beside them;
    // otherwise both fields carry the same key.
    state.insert(QStringLiteral("presetRange"), chartEntryValues::rangeKey(custom ? presetRange : range));
    state.insert(QStringLiteral("granularity"),
                 period >= 0 && period < int(std::size(grains)) ? QString::fromLatin1(grains[period]) : QString());
    state.insert(QStringLiteral("expanded"), expanded);
    state.insert(QStringLiteral("custom"), custom);
    state.insert(QStringLiteral("explicitDates"), custom);
    QDate from = customFrom;
    QDate to = customTo;
    // Without custom dates the span is that of the loaded candles, first to last on the prices'
    // own clock. With no candles both dates stay invalid and come out as empty strings.
    if (!custom) {
        from = prices.isEmpty() ? QDate() : prices.clockTime(prices.candles.constFirst()).date();
        to = prices.isEmpty() ? QDate() : prices.clockTime(prices.candles.constLast()).date();
    }
    state.insert(QStringLiteral("dates"), QJsonObject{{QStringLiteral("from"), isoDayText(from)}, {QStringLiteral("to"), isoDayText(to)}});
    // The sum moves when either side changes: with the chart at 7 and the page at 2 the sequence
    // is 9. Expansion happens outside the chart, hence the page's own counter.
    const qint64 sequence = observation.value(QLatin1String("sequence")).toInteger(0);
    observation.insert(QStringLiteral("sequence"), sequence + controlSequence);
    observation.insert(QStringLiteral("state"), state);
    return observation;
}

QJsonArray QuotePage::chartEntries() const
{
    if (!chartMounted())
        return {};
    QJsonArray entries = chart->controlEntries();
    // The chart's id is read from its first entry, so without one the page's entries could not be
    // given an id.
    if (entries.isEmpty())
        return {};
    const QString chartId = entries.first().toObject().value(QLatin1String("chartId")).toString();
    for (QPushButton* choice : rangeButtons) {
        const QString key = choice->property("range").toString();
        entries.append(pageEntry(chartId, QStringLiteral("range:") + chartEntryValues::rangeKey(key), QStringLiteral("range"),
                                 choice->text(), choice->isEnabled(), key == range));
    }
    for (int i = 0; i < int(std::size(grains)); ++i) {
        const QString name = QString::fromLatin1(grains[i]);
        entries.append(pageEntry(chartId, QStringLiteral("interval:") + name, QStringLiteral("interval"),
                                 periodBox->itemText(i), name != QLatin1String("intraday") || intradayAvailable(),
                                 periodBox->currentIndex() == i));
    }
    QJsonObject toggle = pageEntry(chartId, QStringLiteral("toggle:expanded"), QStringLiteral("toggle"),
                                   tr3(QStringLiteral("放大／收起图表"), QStringLiteral("放大／收起圖表"),
                                       QStringLiteral("Expand / close chart")),
                                   true, expanded);
    toggle.insert(QStringLiteral("value"), expanded);
    toggle.insert(QStringLiteral("valueType"), QStringLiteral("boolean"));
    entries.append(toggle);
    QJsonObject dates = pageEntry(chartId, QStringLiteral("dates"), QStringLiteral("action"),
                                  tr3(QStringLiteral("日期范围"), QStringLiteral("日期範圍"), QStringLiteral("Date range")),
                                  true, range == QLatin1String("custom"));
    // Taken from the observation, so the entry offers the same dates that a reader of the state
    // sees, for preset ranges as well.
    dates.insert(QStringLiteral("value"),
                 chartObservation().value(QLatin1String("state")).toObject().value(QLatin1String("dates")));
    dates.insert(QStringLiteral("valueType"), QStringLiteral("{from:YYYY-MM-DD,to:YYYY-MM-DD}"));
    entries.append(dates);
    return entries;
}

// Checks the value before changing anything, so a refused value leaves the page as it was. Keys
// the page does not own go to the chart, whose result is returned as it is, without the before and
// after report built here.
QJsonObject QuotePage::applyChartEntry(const QJsonObject& entry, const QJsonValue& value)
{
    const QString key = entry.value(QLatin1String("key")).toString();
    const QString id = entry.value(QLatin1String("id")).toString();
    const QJsonObject before = chartObservation().value(QLatin1String("state")).toObject();
    if (key == QLatin1String("toggle:expanded")) {
        if (!value.isBool())
            return failure("TOVRA_CONTROL_VALUE_INVALID");
        expandChart(value.toBool());
    } else if (key == QLatin1String("dates")) {
        const auto dates = chartEntryValues::dateRange(value, QDate::currentDate());
        if (!dates)
            return failure("TOVRA_CONTROL_VALUE_INVALID");
        // Both dates are stored before the switch, because setRange() is given only the word
        // "custom" and the observation reads the dates from these fields.
        customFrom = dates->first;
        customTo = dates->second;
        setRange(QStringLiteral("custom"));
    } else if (key.startsWith(QLatin1String("range:")) || key.startsWith(QLatin1String("interval:"))) {
        // The key itself names the choice, so a range or interval accepts no value besides null or
        // undefined.
        if (!value.isNull() && !value.isUndefined())
            return failure("TOVRA_CONTROL_VALUE_INVALID");
        const QString wanted = key.mid(key.indexOf(u':') + 1);
        if (key.startsWith(QLatin1String("range:"))) {
            for (QPushButton* choice : std::as_const(rangeButtons)) {
                if (choice->isEnabled() && chartEntryValues::rangeKey(choice->property("range").toString()) == wanted) {
                    // A click runs whatever is connected to the button, so the choice takes the
                    // same path as one made by hand.
                    choice->click();
                    break;
                }
            }
        } else {
            const auto grain = std::find_if(std::begin(grains), std::end(grains),
                                            [&](const char* name) { return wanted == QLatin1String(name); });
            if (grain == std::end(grains) || (wanted == QLatin1String("intraday") && !intradayAvailable()))
                return failure("TOVRA_CONTROL_UNSUPPORTED");
            // The position in grains is the item to select: "month" is found at offset 2 and
            // selects item 2.
            periodBox->setCurrentIndex(int(grain - std::begin(grains)));
        }
    } else {
        return chart->applyControl(id, value);
    }
    // State and entries are read again after the action, so target shows the control as it now
    // stands while dispatchedTarget keeps the entry as it was passed in. If the id is no longer
    // listed, target stays an empty object.
    const QJsonObject after = chartObservation().value(QLatin1String("state")).toObject();
    QJsonObject target;
    for (const QJsonValue& listed : chartEntries())
        if (listed.toObject().value(QLatin1String("id")).toString() == id)
            target = listed.toObject();
    return {
        {QStringLiteral("acted"), true},
        {QStringLiteral("id"), id},
        {QStringLiteral("chartId"), entry.value(QLatin1String("chartId"))},
        {QStringLiteral("changed"), before != after},
        {QStringLiteral("before"), before},
        {QStringLiteral("after"), after},
        {QStringLiteral("target"), target},
        {QStringLiteral("dispatchedTarget"), entry},
        {QStringLiteral("semantic"), QStringLiteral("control_changed")},
    };
}

void QuotePage::expandChart(bool expand)
{
    // A repeated call with the same state returns here, so the sequence advances only on a real
    // change.
    if (expand == expanded)
        return;
    if (expand) {
        QList<QWidget*> frame;
        if (QWidget* top = window(); top != this) {
            // A name that is not found in the window gives a null pointer, which the hiding loop
            // below skips.
            for (const char* name : {"header", "navBar", "featureBar", "rail"})
                frame << top->findChild<QWidget*>(QLatin1String(name));
        }
        frame << functionTabs << researchBox << quoteTabs->tabBar() << quoteStatus;
        // The page's own column: the layout that holds the tabs (inside the page's scroll area).
        QLayout* column = quoteTabs->parentWidget()->layout();
        for (int i = 0; column && i < column->count(); ++i) {
            QWidget* own = column->itemAt(i)->widget();
            // The tabs stay because the chart is inside them. Spacers and nested layouts have no
            // widget of their own and are passed over.
            if (own && own != quoteTabs)
                frame << own;
        }
        for (QWidget* widget : std::as_const(frame)) {
            // A widget that was already hidden is not recorded, so collapsing does not reveal it.
            // This also covers one that was collected twice: it is hidden by its second turn and
            // is recorded once.
            if (widget && !widget->isHidden()) {
                hiddenByExpand.append(widget);
                widget->hide();
            }
        }
    } else {
        // Only what the expansion hid comes back; widgets gone meanwhile are skipped.
        for (const QPointer<QWidget>& widget : std::as_const(hiddenByExpand))
            if (widget)
                widget->show();
        hiddenByExpand.clear();
    }
    ++controlSequence;
    // Set before relabelExpand(), which picks the button text and the shortcut's state from it.
    expanded = expand;
    relabelExpand();
}

void QuotePage::relabelExpand()
{
    expandButton->setText(expanded ? tr3(QStringLiteral("收起"), QStringLiteral("收起"), QStringLiteral("Collapse"))
                                   : tr3(QStringLiteral("放大"), QStringLiteral("放大"), QStringLiteral("Expand")));
    // The collapse shortcut is active only while expanded, so its keys are left to other uses the
    // rest of the time.
    collapseShortcut->setEnabled(expanded);
}
