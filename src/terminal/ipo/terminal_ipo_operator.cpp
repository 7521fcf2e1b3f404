// The assistant's observation and control of the IPO calendar tab.
#include "terminal/ipo/terminal_ipo.h"

#include "market/terminal_controls.h"
#include "terminal/ipo/terminal_ics.h"
#include "terminal/ipo/terminal_ipo_export.h"
#include "terminal/ipo/ipo_month_grid.h"
#include "ui/widget_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>

namespace {

// The keys the calendar tab answers itself. `operatorRead` refuses any other that is not handed
// on, and `operatorApply` relies on that refusal.
const QSet<QString>& allowed()
{
    static const QSet<QString> keys{
        QStringLiteral("ipo-page:month"),  QStringLiteral("ipo-page:market"),  QStringLiteral("ipo-page:event"),
        QStringLiteral("ipo-page:view"),   QStringLiteral("ipo-page:day"),     QStringLiteral("ipo-page:search"),
        QStringLiteral("ipo-page:refresh"), QStringLiteral("ipo-page:today"), QStringLiteral("ipo-page:export-ics")};
    return keys;
}

// Keys for the sources panel and the subscription list. Both the read and the apply ask this
// first, because the calendar tab's own checks would refuse them whenever the other tab is in
// front.
bool handedOn(const QString& key)
{
    return key == QLatin1String("ipo-page:source") || key.startsWith(QLatin1String("ipo-alternate-modal:"))
           || key == QLatin1String("tovra:open-feature");
}

// An item without data is reported as "all"; `operatorApply` turns that word back into empty data
// when it selects an item.
QString choice(const QComboBox* box)
{
    const QString data = box->currentData().toString();
    return data.isEmpty() ? QStringLiteral("all") : data;
}

// An invalid date has an empty text, so a day that is not selected comes out as null.
QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A missing member, a text or a fraction such as 2.5 counts as 0, which cannot pass where the next
// number of a counter starting at 0 is expected.
int integerOf(const QJsonValue& value)
{
    return value.toInt(0);
}


}  // namespace

// The part of the observation that `stateHash` covers, and so what must not change between reading
// and acting. The rows and the current date are left out; the actions that depend on them compare
// them separately.
QJsonObject TerminalIpo::calendarState() const
{
    return QJsonObject{
        {QStringLiteral("month"), shownMonth().toString(QStringLiteral("yyyy-MM"))},
        {QStringLiteral("market"), choice(marketBox)},
        {QStringLiteral("eventType"), choice(eventBox)},
        {QStringLiteral("view"), viewBox->currentIndex() == 0 ? QStringLiteral("month") : QStringLiteral("list")},
        {QStringLiteral("search"), searchEdit->text()},
        {QStringLiteral("selectedDay"), textOrNull(selectedDay.toString(Qt::ISODate))},
        {QStringLiteral("loading"), loading},
        {QStringLiteral("error"), textOrNull(error)},
        {QStringLiteral("requestRevision"), requestRevision},
        {QStringLiteral("exportSequence"), exportSequence},
    };
}

// Reports the calendar tab without changing it. An empty object means that the key is unknown, the
// account is empty, or the page or its calendar tab is not in front.
QJsonObject TerminalIpo::operatorRead(const QString& accountId, const QString& key, const QJsonObject& args) const
{
    if (handedOn(key))
        return operatorAlternateRead(accountId, key, args);
    if (!allowed().contains(key) || accountId.isEmpty() || !isVisible() || tabBar->currentIndex() != 0)
        return {};

    const QJsonObject state = calendarState();
    // Starts as a copy, so the members of the state appear beside the added ones. The hash below
    // is taken from `state`, which stays untouched.
    QJsonObject observation = state;
    const QString month = state.value(QStringLiteral("month")).toString();
    const QString day = selectedDay.toString(Qt::ISODate);

    const QJsonValue requested = args.contains(QStringLiteral("value")) ? args.value(QStringLiteral("value"))
                                                                         : QJsonValue(QJsonValue::Null);
    const QDate candidateDay = QDate::fromString(args.value(QStringLiteral("value")).toString(), Qt::ISODate);
    // Concerns the day action alone: the month grid must be in use and the day must lie in the
    // month it shows. With March 2024 shown, 2024-03-31 is available and 2024-04-01 is not.
    const bool available = key == QLatin1String("ipo-page:day") && viewBox->currentIndex() == 0
                           && !monthGrid->isHidden() && candidateDay.isValid()
                           && candidateDay.year() == monthGrid->yearShown()
                           && candidateDay.month() == monthGrid->monthShown();

    observation.insert(QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ipo-observation/v1"));
    observation.insert(QStringLiteral("connected"), true);
    observation.insert(QStringLiteral("ready"), QApplication::activeModalWidget() == nullptr);
    observation.insert(QStringLiteral("accountId"), accountId);
    observation.insert(QStringLiteral("stateHash"), TerminalControls::digest(state));
    observation.insert(QStringLiteral("eventsHash"), TerminalControls::digest(events));
    observation.insert(QStringLiteral("filteredHash"), TerminalControls::digest(filtered));
    observation.insert(QStringLiteral("filteredCount"), filtered.size());
    observation.insert(QStringLiteral("today"), QDate::currentDate().toString(Qt::ISODate));
    // Names a month only after a load that ended without error. During a load or after a failed
    // one it is null, although `month` is still given.
    observation.insert(QStringLiteral("loadedMonth"),
                       loaded && !loading && error.isEmpty() ? QJsonValue(month) : QJsonValue(QJsonValue::Null));
    observation.insert(QStringLiteral("renderedMonth"), titleLabel->text());
    observation.insert(QStringLiteral("renderedMarket"), state.value(QStringLiteral("market")));
    observation.insert(QStringLiteral("renderedEventType"), state.value(QStringLiteral("eventType")));
    // Taken from the grid itself instead of the view box, so a reader can tell whether a chosen
    // view has really been applied.
    observation.insert(QStringLiteral("renderedView"), monthGrid->isHidden() ? QStringLiteral("list") : QStringLiteral("month"));
    observation.insert(QStringLiteral("renderedSearch"), searchEdit->text());
    // The day counts as rendered once the status line begins with it. A selection that has not
    // reached that line gives null here while `selectedDay` already has the date.
    observation.insert(QStringLiteral("renderedSelectedDay"),
                       selectedDay.isValid() && statusLabel->text().startsWith(day + QStringLiteral("   ·"))
                           ? QJsonValue(day)
                           : QJsonValue(QJsonValue::Null));
    observation.insert(QStringLiteral("candidate"),
                       QJsonObject{{QStringLiteral("requestedValue"), requested},
                                   {QStringLiteral("available"), available},
                                   {QStringLiteral("value"), available ? requested : QJsonValue(QJsonValue::Null)}});
    observation.insert(QStringLiteral("exportAvailable"), icsButton->isEnabled());
    observation.insert(QStringLiteral("lastExport"),
                       lastExport.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(lastExport));
    observation.insert(QStringLiteral("nativeErrorCode"),
                       error.isEmpty() ? QJsonValue(QJsonValue::Null)
                                       : QJsonValue(QStringLiteral("NATIVE_IPO_CALENDAR_READ_FAILED")));
    return observation;
}

// Carries out one command on the calendar tab. It takes a fresh reading, refuses a target that no
// longer fits it and then runs the action; an empty object means refused or failed. The target
// states the expected outcome in advance, such as the month or the next counter value, and each
// branch checks that before it acts.
QJsonObject TerminalIpo::operatorApply(const QString& accountId, const QJsonObject& command, const QJsonObject& target)
{
    const QString key = command.value(QStringLiteral("canonicalActionKey")).toString();
    const QJsonObject args = command.value(QStringLiteral("args")).toObject();
    if (handedOn(key))
        return operatorAlternateApply(accountId, command, target);

    const QJsonObject before = operatorRead(accountId, key, args);
    if (before.isEmpty())
        return {};
    // A load in progress refuses the command, since its reply could replace the rows while the
    // action relies on them. The hash shows whether filters, month, selection or counters have
    // changed since the target was prepared.
    if (before.value(QStringLiteral("ready")) != QJsonValue(true)
        || before.value(QStringLiteral("loading")) != QJsonValue(false)
        || target.value(QStringLiteral("beforeHash")).toString() != before.value(QStringLiteral("stateHash")).toString()
        || target.value(QStringLiteral("accountId")).toString() != accountId
        || target.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("native-data-control"))
        || target.value(QStringLiteral("feature")) != QJsonValue(QStringLiteral("ipo"))
        || target.value(QStringLiteral("action")).toString() != key)
        return {};

    const QJsonObject acted{{QStringLiteral("acted"), true}};
    const QString action = key.section(QLatin1Char(':'), 1);

    if (action == QLatin1String("export-ics")) {
        const QJsonObject plan = target.value(QStringLiteral("export")).toObject();
        const QString filename = QStringLiteral("Tovra-IPO-") + before.value(QStringLiteral("month")).toString()
                                 + QStringLiteral(".ics");
        // The plan's `eventsHash` is compared with `filteredHash`, because the file is made from
        // the filtered rows and not from all loaded events. The name follows the month shown, for
        // example "Tovra-IPO-2024-03.ics".
        if (integerOf(plan.value(QStringLiteral("sequence"))) != exportSequence + 1
            || plan.value(QStringLiteral("eventsHash")) != before.value(QStringLiteral("filteredHash"))
            || plan.value(QStringLiteral("eventCount")) != before.value(QStringLiteral("filteredCount"))
            || plan.value(QStringLiteral("filename")) != QJsonValue(filename)
            || before.value(QStringLiteral("exportAvailable")) != QJsonValue(true))
            return {};
        // Creates the folder, so it comes after the last check of the plan.
        const QString folder = ipoAssistantExportFolder();
        if (folder.isEmpty())
            return {};
        const QJsonObject fields{{QStringLiteral("eventsHash"), before.value(QStringLiteral("filteredHash"))},
                                 {QStringLiteral("eventCount"), before.value(QStringLiteral("filteredCount"))}};
        // Filled in by the calendar builder and handed on for the status line. `eventCount` above
        // is the number of filtered rows, so it includes these.
        int undated = 0;
        const QByteArray bytes =
            terminalIpoCalendarIcs(filtered, ipoCalendarLanguage(), QDateTime::currentDateTimeUtc(), &undated);
        return writeExport(folder + QLatin1Char('/') + filename, bytes, fields, undated) ? acted : QJsonObject();
    }

    if (action == QLatin1String("month") || action == QLatin1String("today") || action == QLatin1String("refresh")) {
        const QDate shown = shownMonth();
        const QDate today = QDate::currentDate();
        // A refresh keeps this value and loads the shown month again.
        QDate month = shown;
        if (action == QLatin1String("today")) {
            month = QDate(today.year(), today.month(), 1);
        } else if (action == QLatin1String("month")) {
            const QString value = args.value(QStringLiteral("value")).toString();
            if (value == QLatin1String("previous"))
                month = shown.addMonths(-1);
            else if (value == QLatin1String("next"))
                month = shown.addMonths(1);
            else
                month = QDate::fromString(value + QStringLiteral("-01"), Qt::ISODate);
        }
        // Today and refresh load in any case, a month only when it differs from the one shown.
        // With March 2024 shown and `requestRevision` at 7, "next" needs a target with 2024-04 and
        // 8, while "2024-03" needs 7 and then changes nothing.
        const bool reloadNeeded = action != QLatin1String("month") || month != shown;
        // Also catches a month text that could not be parsed, as that leaves an invalid date.
        if (!month.isValid() || month.year() < 1900 || month.year() > 2200)
            return {};
        if (target.value(QStringLiteral("month")).toString() != month.toString(QStringLiteral("yyyy-MM")))
            return {};
        if (integerOf(target.value(QStringLiteral("requestRevision"))) != requestRevision + (reloadNeeded ? 1 : 0))
            return {};
        // The target names the day it was prepared for, so one made before midnight is refused
        // afterwards, even within the same month.
        if (action == QLatin1String("today")
            && target.value(QStringLiteral("selectedDay")).toString() != today.toString(Qt::ISODate))
            return {};
        if (!reloadNeeded)
            return acted;
        // Turning the page and selecting a day could otherwise set off listeners of the grid
        // before `selectedDay` and the new request are in place. The earlier blocking state is
        // restored after `reload`.
        const bool blocked = monthGrid->blockSignals(true);
        monthGrid->setCurrentPage(month.year(), month.month());
        if (action == QLatin1String("today")) {
            monthGrid->setSelectedDate(today);
            selectedDay = today;
        } else if (action == QLatin1String("month")) {
            // A day of the month left behind would not belong to the new page. A refresh stays on
            // its page and keeps the selection.
            selectedDay = QDate();
        }
        reload();
        monthGrid->blockSignals(blocked);
        return acted;
    }

    // The target uses the names of the state's members: "event" is checked as "eventType" and
    // "day" as "selectedDay", while the others keep the action's name.
    const QString field = action == QLatin1String("event") ? QStringLiteral("eventType")
                          : action == QLatin1String("day") ? QStringLiteral("selectedDay")
                                                           : action;
    const QString value = target.value(QStringLiteral("value")).toString();
    if (target.value(QStringLiteral("field")).toString() != field
        || value != args.value(QStringLiteral("value")).toString())
        return {};

    if (action == QLatin1String("day")) {
        // The reading was made with the same `args`, and `value` has been found equal to theirs,
        // so this answer holds for the day about to be selected.
        if (before.value(QStringLiteral("candidate")).toObject().value(QStringLiteral("available")) != QJsonValue(true))
            return {};
        selectedDay = QDate::fromString(value, Qt::ISODate);
        monthGrid->setSelectedDate(selectedDay);
        render();
    } else if (action == QLatin1String("view")) {
        // The first view is called "month" here, while the subscription list calls the same index
        // "calendar".
        if (value == QLatin1String("month"))
            viewBox->setCurrentIndex(0);
        else if (value == QLatin1String("list"))
            viewBox->setCurrentIndex(1);
        else
            return {};
        render();
    } else if (action == QLatin1String("search")) {
        // The type is checked because a number or a missing value would read as an empty text and
        // clear the search.
        if (!args.value(QStringLiteral("value")).isString() || value.size() > 160)
            return {};
        selectedDay = QDate();
        searchEdit->setText(value);
        render();
    } else if (action == QLatin1String("event") || action == QLatin1String("market")) {
        QComboBox* box = action == QLatin1String("event") ? eventBox : marketBox;
        // "all" stands for the item with empty data. A value that cannot be selected is refused
        // before the selected day is dropped.
        if (!selectItemWithData(box, value == QLatin1String("all") ? QString() : value))
            return {};
        selectedDay = QDate();
        render();
    } else {
        return {};
    }
    return acted;
}
