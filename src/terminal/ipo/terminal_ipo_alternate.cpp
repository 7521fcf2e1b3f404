// The assistant's observation and control of the IPO page's sources panel, the A-share
// subscription list and the entry that opens that list.
#include "terminal/ipo/terminal_ipo.h"

#include "build_config.h"
#include "market/terminal_controls.h"
#include "terminal/ipo/terminal_ipo_export.h"
#include "terminal/ipo/ipo_month_grid.h"
#include "ui/widget_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>

namespace {

// An object or array as itself; anything else, a missing member included, as "[]".
QString digest(const QJsonValue& value)
{
    return TerminalControls::digest(value.isObject() || value.isArray() ? value : QJsonValue(QJsonArray()));
}

// Parses the text, writes it back and accepts it when both forms are equal. "2024-02-30" gives an
// invalid date, whose text is empty, so it is refused. The emptiness test is needed because an
// empty text would otherwise match the empty text of its own invalid date.
bool iso(const QString& text)
{
    return !text.isEmpty() && QDate::fromString(text, Qt::ISODate).toString(Qt::ISODate) == text;
}


// The id a target has to carry as `entryId`, whichever of the accepted spellings the command
// itself used.
const QString& entryId()
{
    static const QString id = QStringLiteral("feature:ipo-subscription");
    return id;
}

}  // namespace

// Builds the observation for one key without changing the page; an empty object means the key
// cannot be served now. `args` matters for the open-feature key alone. A key that is neither the
// sources panel nor the entry is answered as one of the subscription list.
// `operatorAlternateApply` calls this again before acting and compares the fresh `stateHash` with
// the one in the target.
QJsonObject TerminalIpo::operatorAlternateRead(const QString& accountId, const QString& key,
                                               const QJsonObject& args) const
{
    if (accountId.isEmpty() || !isVisible())
        return {};
    // Enters the observation as a hash. `requestRevision` is part of it, so the hash moves with
    // the revision even when the events stay the same.
    const QJsonObject calendar{
        {QStringLiteral("events"), events},
        {QStringLiteral("requestRevision"), requestRevision},
        {QStringLiteral("month"), titleLabel->text()},
        {QStringLiteral("market"), marketBox->currentData().toString()},
        {QStringLiteral("event"), eventBox->currentData().toString()},
        {QStringLiteral("search"), searchEdit->text()},
    };
    QJsonObject observation{
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("connected"), true},
        {QStringLiteral("ready"), QApplication::activeModalWidget() == nullptr},
        {QStringLiteral("busy"), loading},
    };
    // The error text is not passed on as a field of its own: a fixed code stands for any error,
    // null for none.
    const QJsonValue errorCode = error.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                 : QJsonValue(QStringLiteral("NATIVE_IPO_ALTERNATE_READ_FAILED"));
    // Fixed when the program is built. Opening the sources panel compares it, so a target prepared
    // with another value is refused.
    const QString sourceSha256 = QStringLiteral(TOVRA_BUILD_IPO_SOURCE_SHA256);

    if (key == QLatin1String("ipo-page:source")) {
        observation.insert(QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ipo-source-observation/v1"));
        // Asks for a finished load without error, at least one source in the tree and the calendar
        // tab in front. The apply refuses any other value than true, so these are also its
        // conditions for opening the panel.
        observation.insert(QStringLiteral("ready"), !loading && loaded && error.isEmpty()
                                                        && sourcesTree->topLevelItemCount() > 0
                                                        && tabBar->currentIndex() == 0);
        // `isHidden` asks whether the tree itself was hidden, not whether it can be seen at the
        // moment. The apply sets both halves of this test.
        observation.insert(QStringLiteral("open"), sourcesBox->isChecked() && !sourcesTree->isHidden());
        observation.insert(QStringLiteral("calendarStateHash"), digest(calendar));
        observation.insert(QStringLiteral("calendarSourceSha256"), sourceSha256);
        observation.insert(QStringLiteral("sourceHash"), digest(reply.value(QStringLiteral("coverage"))));
        observation.insert(QStringLiteral("sourceCards"), sourcesTree->topLevelItemCount());
        observation.insert(QStringLiteral("sourceLinks"), 0);
    } else if (key == QLatin1String("tovra:open-feature")) {
        const QString requested = args.value(QStringLiteral("targetId")).toString();
        // Exact, case-sensitive matches: the full id, its bare name and the Chinese label with and
        // without a space. Another text still gets an observation, but with `available` false,
        // which the apply refuses.
        const bool available = requested == entryId() || requested == QLatin1String("ipo-subscription")
                               || requested == QStringLiteral("A 股申购") || requested == QStringLiteral("A股申购");
        observation.insert(QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ipo-alternate-entry/v1"));
        observation.insert(QStringLiteral("open"), tabBar->currentIndex() == 1);
        // `loaded` is shared by both tabs, so without the tab test a loaded calendar would be
        // reported as a loaded subscription list.
        observation.insert(QStringLiteral("loaded"), tabBar->currentIndex() == 1 && loaded);
        observation.insert(QStringLiteral("sequence"), subscriptionSequence);
        observation.insert(QStringLiteral("calendarStateHash"), digest(calendar));
        observation.insert(QStringLiteral("calendarSourceSha256"), sourceSha256);
        observation.insert(QStringLiteral("candidate"), QJsonObject{{QStringLiteral("requestedTargetId"), requested},
                                                                    {QStringLiteral("id"), entryId()},
                                                                    {QStringLiteral("available"), available}});
        observation.insert(QStringLiteral("nativeErrorCode"), errorCode);
    } else {
        // The fields below describe the list as it is shown, so there is nothing to report while
        // the calendar tab is in front.
        if (tabBar->currentIndex() != 1)
            return {};
        // Built once for both `csvHash` and `csvBytes`, so the two describe the same bytes. The
        // export action compares its plan with them.
        const QByteArray csv = subscriptionCsv();
        observation.insert(QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-ipo-alternate-observation/v1"));
        observation.insert(QStringLiteral("open"), true);
        observation.insert(QStringLiteral("month"), titleLabel->text());
        observation.insert(QStringLiteral("start"), startDateEdit->date().toString(Qt::ISODate));
        observation.insert(QStringLiteral("end"), endDateEdit->date().toString(Qt::ISODate));
        observation.insert(QStringLiteral("view"), viewBox->currentIndex() == 0 ? QStringLiteral("calendar") : QStringLiteral("list"));
        observation.insert(QStringLiteral("exchange"), marketBox->currentData().toString());
        observation.insert(QStringLiteral("query"), searchEdit->text());
        observation.insert(QStringLiteral("loaded"), loaded);
        // Turns false as soon as a date field no longer agrees with the loaded range. With March 1
        // to 31 loaded and the end moved to April 15, the rows still belong to March, and the
        // export is refused.
        observation.insert(QStringLiteral("rangeMatches"),
                           loaded && startDateEdit->date() == loadedStart && endDateEdit->date() == loadedEnd);
        // Written without dashes, unlike `start` and `end` above: 2024-03-01 is "20240301" here
        // and "2024-03-01" there.
        observation.insert(QStringLiteral("loadedRange"),
                           QJsonObject{{QStringLiteral("start"), loadedStart.toString(QStringLiteral("yyyyMMdd"))},
                                       {QStringLiteral("end"), loadedEnd.toString(QStringLiteral("yyyyMMdd"))}});
        observation.insert(QStringLiteral("readRevision"), requestRevision);
        observation.insert(QStringLiteral("nativeErrorCode"), errorCode);
        observation.insert(QStringLiteral("filteredCount"), filtered.size());
        observation.insert(QStringLiteral("filteredHash"), digest(filtered));
        observation.insert(QStringLiteral("rowsHash"), digest(events));
        // Covers the rows of the table and the status line together, so a change of either one
        // changes the hash.
        observation.insert(QStringLiteral("renderHash"), digest(QJsonObject{{QStringLiteral("table"), visibleRows},
                                                                            {QStringLiteral("note"), statusLabel->text()}}));
        observation.insert(QStringLiteral("exportSequence"), exportSequence);
        observation.insert(QStringLiteral("lastExport"),
                           lastExport.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(lastExport));
        observation.insert(QStringLiteral("csvHash"),
                           QString::fromLatin1(QCryptographicHash::hash(csv, QCryptographicHash::Sha256).toHex()));
        observation.insert(QStringLiteral("csvBytes"), csv.size());
        // Named after the loaded range, not the date fields, for example
        // "tovra-ipo-2024-03-01-2024-03-31.csv".
        observation.insert(QStringLiteral("exportFilename"),
                           QStringLiteral("tovra-ipo-%1-%2.csv")
                               .arg(loadedStart.toString(Qt::ISODate), loadedEnd.toString(Qt::ISODate)));
    }
    // Has to stay the last insertion: the hash covers the members present at this point, and one
    // added later could change without making a target outdated.
    observation.insert(QStringLiteral("stateHash"), digest(observation));
    return observation;
}

// Carries out one command if the target still fits the page. It reads the state anew, compares it
// with what the target was prepared for and then runs the branch of the key. The result is `acted`
// set to true, or an empty object when the command is refused or its export fails.
QJsonObject TerminalIpo::operatorAlternateApply(const QString& accountId, const QJsonObject& command,
                                                const QJsonObject& target)
{
    const QString key = command.value(QStringLiteral("canonicalActionKey")).toString();
    const QJsonObject args = command.value(QStringLiteral("args")).toObject();
    const QJsonObject before = operatorAlternateRead(accountId, key, args);
    if (before.isEmpty())
        return {};
    // Comparing whole JSON values also compares their types, so a missing member or the text
    // "true" does not pass for true. Equal hashes mean that nothing observed has changed since the
    // target was prepared.
    if (before.value(QStringLiteral("ready")) != QJsonValue(true)
        || before.value(QStringLiteral("busy")) != QJsonValue(false)
        || target.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("native-data-control"))
        || target.value(QStringLiteral("action")) != QJsonValue(key)
        || target.value(QStringLiteral("accountId")) != QJsonValue(accountId)
        || target.value(QStringLiteral("beforeHash")) != before.value(QStringLiteral("stateHash")))
        return {};
    const QJsonObject acted{{QStringLiteral("acted"), true}};
    // Meant for members the reading contains: a name absent from both sides would compare as
    // equal.
    const auto same = [&](const char* name) {
        return target.value(QLatin1String(name)) == before.value(QLatin1String(name));
    };

    if (key == QLatin1String("ipo-page:source")) {
        // `stateHash` already covers these four members; here the target must also name them one
        // by one.
        if (target.value(QStringLiteral("feature")) != QJsonValue(QStringLiteral("ipo-source"))
            || !same("calendarStateHash") || !same("calendarSourceSha256") || !same("sourceHash")
            || !same("sourceCards"))
            return {};
        // Both steps are needed, since the reading reports `open` only with the box checked and
        // the tree not hidden.
        sourcesBox->setChecked(true);
        sourcesTree->show();
        return acted;
    }

    if (key == QLatin1String("tovra:open-feature")) {
        const bool onList = tabBar->currentIndex() == 1;
        // The target must foresee the number the list will have afterwards. With
        // `subscriptionSequence` at 3 it has to say 4 when the tab still has to change, and 3 when
        // the list is already in front.
        if (target.value(QStringLiteral("feature")) != QJsonValue(QStringLiteral("ipo-alternate"))
            || target.value(QStringLiteral("entryId")) != QJsonValue(entryId())
            || before.value(QStringLiteral("candidate")).toObject().value(QStringLiteral("available")) != QJsonValue(true)
            || target.value(QStringLiteral("sequence")).toInt(0) != subscriptionSequence + (onList ? 0 : 1))
            return {};
        // Setting the index a tab bar already has emits no change signal, so a list that is in
        // front but not loaded needs a direct `reload`. A loaded one is left as it is.
        if (!onList)
            tabBar->setCurrentIndex(1);
        else if (!loaded)
            reload();
        return acted;
    }

    if (target.value(QStringLiteral("feature")) != QJsonValue(QStringLiteral("ipo-alternate")))
        return {};
    // Keeps everything after the first colon, so "ipo-alternate-modal:range" becomes "range".
    const QString action = key.section(QLatin1Char(':'), 1);

    if (action == QLatin1String("range")) {
        const QString startText = args.value(QStringLiteral("start")).toString();
        const QString endText = args.value(QStringLiteral("end")).toString();
        if (!iso(startText) || !iso(endText))
            return {};
        const QDate start = QDate::fromString(startText, Qt::ISODate);
        const QDate end = QDate::fromString(endText, Qt::ISODate);
        // The ends may lie 365 days apart, which makes 366 days with both counted: 2023-01-01 to
        // 2024-01-01 passes, one day more does not. The target must repeat both texts exactly.
        if (end < start || start.daysTo(end) > 365 || target.value(QStringLiteral("start")) != QJsonValue(startText)
            || target.value(QStringLiteral("end")) != QJsonValue(endText))
            return {};
        startDateEdit->setDate(start);
        endDateEdit->setDate(end);
        // No request is started here; the query action does that once the dates are set.
        invalidate();
        return acted;
    }

    if (action == QLatin1String("month")) {
        const QString value = args.value(QStringLiteral("value")).toString();
        const bool relative = value == QLatin1String("previous") || value == QLatin1String("next");
        const QDate shown = shownMonth();
        // A month such as "2024-03" is completed to 2024-03-01. "2024-3" gives no valid date and
        // is refused below.
        const QDate month = relative ? shown.addMonths(value == QLatin1String("next") ? 1 : -1)
                                     : QDate::fromString(value + QStringLiteral("-01"), Qt::ISODate);
        // Only a relative step reloads, so only that one must announce the next `readRevision`.
        if (!month.isValid() || month.year() < 1900 || month.year() > 2200
            || target.value(QStringLiteral("month")).toString() != month.toString(QStringLiteral("yyyy-MM"))
            || target.value(QStringLiteral("relative")).toBool(false) != relative
            || (relative && target.value(QStringLiteral("readRevision")).toInt(0) != requestRevision + 1))
            return {};
        // Keeps whatever listens to the grid from reacting to the page turn while the dates are
        // still the old ones. The earlier blocking state is put back at the end, not simply
        // switched off.
        const bool blocked = monthGrid->blockSignals(true);
        monthGrid->setCurrentPage(month.year(), month.month());
        startDateEdit->setDate(month);
        // One month on and one day back gives the last day whatever the month's length: 2024-02-01
        // becomes 2024-03-01, then 2024-02-29.
        endDateEdit->setDate(month.addMonths(1).addDays(-1));
        invalidate();
        render();
        // A month given by name changes the dates and the view but leaves the loading to a later
        // query action.
        if (relative)
            reload();
        monthGrid->blockSignals(blocked);
        return acted;
    }

    if (action == QLatin1String("query")) {
        const QDate start = startDateEdit->date();
        const QDate end = endDateEdit->date();
        // The range is checked again because the dates in the fields need not come from the range
        // action, which has its own check.
        if (target.value(QStringLiteral("start")) != QJsonValue(start.toString(Qt::ISODate))
            || target.value(QStringLiteral("end")) != QJsonValue(end.toString(Qt::ISODate))
            || target.value(QStringLiteral("readRevision")).toInt(0) != requestRevision + 1 || start > end
            || start.daysTo(end) > 365)
            return {};
        reload();
        return acted;
    }

    if (action == QLatin1String("view")) {
        const QString field = args.value(QStringLiteral("field")).toString();
        const QString value = args.value(QStringLiteral("value")).toString();
        if (target.value(QStringLiteral("field")) != QJsonValue(field)
            || target.value(QStringLiteral("value")) != QJsonValue(value) || value.size() > 160)
            return {};
        if (field == QLatin1String("view")) {
            if (value == QLatin1String("calendar"))
                viewBox->setCurrentIndex(0);
            else if (value == QLatin1String("list"))
                viewBox->setCurrentIndex(1);
            else
                return {};
        } else if (field == QLatin1String("exchange")) {
            // The value is passed on as it is, without the word "all" that the calendar tab uses
            // for an empty choice.
            if (!selectItemWithData(marketBox, value))
                return {};
        } else if (field == QLatin1String("query")) {
            searchEdit->setText(value);
        } else {
            // An unknown field leaves before the selected day is dropped.
            return {};
        }
        // Dropped for a change of view as well as for a new filter, so no earlier day selection
        // carries over into the render.
        selectedDay = QDate();
        render();
        return acted;
    }

    if (action == QLatin1String("export")) {
        const QJsonObject plan = target.value(QStringLiteral("export")).toObject();
        // The plan must repeat what the reading just found, down to the hash and size of the CSV,
        // and carry the next export number. With `exportSequence` at 2 it has to say 3.
        if (!loaded || !error.isEmpty() || before.value(QStringLiteral("rangeMatches")) != QJsonValue(true)
            || plan.value(QStringLiteral("sequence")).toInt(0) != exportSequence + 1
            || plan.value(QStringLiteral("filteredHash")) != before.value(QStringLiteral("filteredHash"))
            || plan.value(QStringLiteral("count")) != before.value(QStringLiteral("filteredCount"))
            || plan.value(QStringLiteral("sha256")) != before.value(QStringLiteral("csvHash"))
            || plan.value(QStringLiteral("bytes")) != before.value(QStringLiteral("csvBytes"))
            || plan.value(QStringLiteral("filename")) != before.value(QStringLiteral("exportFilename")))
            return {};
        // Made only after the checks, so a refused plan leaves no empty folder behind. As the
        // folder is new for each export, equal file names do not collide.
        const QString folder = ipoAssistantExportFolder();
        if (folder.isEmpty())
            return {};
        const QJsonObject fields{{QStringLiteral("filteredHash"), plan.value(QStringLiteral("filteredHash"))},
                                 {QStringLiteral("count"), plan.value(QStringLiteral("count"))}};
        const QString path = folder + QLatin1Char('/') + plan.value(QStringLiteral("filename")).toString();
        // The CSV is built a second time, but nothing since the reading has changed the rows, so
        // it has the hash and size the plan was checked against.
        return writeExport(path, subscriptionCsv(), fields) ? acted : QJsonObject();
    }
    return {};
}
