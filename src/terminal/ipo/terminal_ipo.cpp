/*
 * Runs a page of two tabs, an IPO calendar read by month and a subscription list read by date
 * range, with a month grid, a table, a detail tree and two exports. A read starts in reload, which
 * empties the page through invalidate and ties the request to generation; applyReply stores the
 * records in events, and render derives the view from them. The market, event and search filters
 * and the chosen day work on the records already held and send no request. A new read or a valid
 * change of dates raises generation, so late replies are dropped.
 */
#include "terminal/ipo/terminal_ipo.h"

#include "market/date_range.h"
#include "market/record_day.h"
#include "market/terminal_controls.h"
#include "market/terminal_records.h"
#include "service/tovra_api.h"
#include "terminal/ipo/ipo_month_grid.h"
#include "terminal/ipo/terminal_ics.h"
#include "terminal/ipo/terminal_ipo_export.h"
#include "ui/dates/date_range_note.h"
#include "ui/dialogs/save_path.h"
#include "ui/layouts/flow_layout.h"
#include "ui/layouts/page_scroll.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/style_change_watch.h"
#include "ui/record_tree.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Keys of the calendar tab's table, in column order. render uses each one both to look up the
// value in a record and to ask for the heading.
const QStringList& calendarColumns()
{
    static const QStringList keys{QStringLiteral("date"),   QStringLiteral("name"),     QStringLiteral("symbol"),
                                  QStringLiteral("market"), QStringLiteral("type"),     QStringLiteral("exchange"),
                                  QStringLiteral("price"),  QStringLiteral("currency")};
    return keys;
}

// Subscription records name the day ipo_date and the code ts_code where calendar records have date
// and symbol. render chooses its day key by the same tab number, so the two choices must change
// together.
const QStringList& subscriptionTableColumns()
{
    static const QStringList keys{QStringLiteral("ipo_date"), QStringLiteral("name"),   QStringLiteral("ts_code"),
                                  QStringLiteral("price"),    QStringLiteral("amount"), QStringLiteral("market_amount")};
    return keys;
}

}  // namespace

// Creates the widgets, sets the choices that depend on the tab, and connects the handlers that use
// the page's members last, so none of them runs while a member is still unset. No request is sent
// here; records arrive only after reload.
TerminalIpo::TerminalIpo(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    // A short window scrolls the page rather than cutting the weeks of the grid.
    QVBoxLayout* layout = scrollingPageLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(12);

    tabBar = new QTabBar(this);
    tabBar->addTab(QStringLiteral("全球 IPO 日历"));
    tabBar->addTab(QStringLiteral("A 股申购"));
    tabBar->setExpanding(false);
    layout->addWidget(tabBar);

    // The filters wrap onto more lines in a narrow window, each control whole; the search
    // field takes what room its line leaves.
    auto* filterRow = new QWidget(this);
    auto* filters = new FlowLayout(filterRow);
    filters->setLineSpacing(8);
    titleLabel = new QLabel(this);
    titleLabel->setProperty("role", "sectionTitle");
    viewBox = new QComboBox(this);
    viewBox->addItems({QStringLiteral("月历"), QStringLiteral("列表")});
    marketBox = new QComboBox(this);
    eventBox = new QComboBox(this);
    // The page keeps its Simplified Chinese texts in every interface language: the window's
    // dictionary would otherwise translate the odd item and leave the rest.
    for (QComboBox* box : {viewBox, marketBox, eventBox})
        keepAsWritten(box);
    setAccessibleNames(viewBox, QStringLiteral("视图"), QStringLiteral("檢視"), QStringLiteral("View"));
    setAccessibleNames(marketBox, QStringLiteral("市场"), QStringLiteral("市場"), QStringLiteral("Market"));
    setAccessibleNames(eventBox, QStringLiteral("事件"), QStringLiteral("事件"), QStringLiteral("Event"));
    // The range starts as the whole current month. The first of the next month less one day is the
    // last day whatever the month's length, 28 or 29 in February.
    const QDate monthStart(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    startDateEdit = new QDateEdit(monthStart, this);
    endDateEdit = new QDateEdit(monthStart.addMonths(1).addDays(-1), this);
    for (QDateEdit* edit : {startDateEdit, endDateEdit})
        edit->setCalendarPopup(true);
    setAccessibleNames(startDateEdit, QStringLiteral("起始日期"), QStringLiteral("起始日期"), QStringLiteral("Start date"));
    setAccessibleNames(endDateEdit, QStringLiteral("截止日期"), QStringLiteral("截止日期"), QStringLiteral("End date"));
    // Under the dates while they are reversed; the rows of the range read before stay. Its line
    // is kept while the subscription tab shows, so the note moves neither a filter nor the
    // calendar; the text it holds hidden gives the line its height.
    rangeNote = dateRangeNote(false, this);
    rangeNote->setText(reversedDateRangeText());
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("公司、代码或交易所"));
    setAccessibleNames(searchEdit, QStringLiteral("公司、代码或交易所"), QStringLiteral("公司、代碼或交易所"), QStringLiteral("Company, symbol or exchange"));
    auto* readButton = new QPushButton(QStringLiteral("读取"), this);
    allDatesButton = new QPushButton(QStringLiteral("显示全部日期"), this);
    csvButton = new QPushButton(QStringLiteral("导出 CSV"), this);
    icsButton = new QPushButton(QStringLiteral("导出 ICS"), this);
    icsButton->setObjectName(QStringLiteral("ipoExportIcs"));
    filters->addWidget(titleLabel);
    filters->addWidget(viewBox);
    filters->addWidget(marketBox);
    filters->addWidget(eventBox);
    filters->addWidget(startDateEdit);
    filters->addWidget(endDateEdit);
    searchEdit->setMinimumWidth(180);
    filters->addWidget(searchEdit);
    filters->addWidget(readButton);
    filters->addWidget(allDatesButton);
    filters->addWidget(csvButton);
    filters->addWidget(icsButton);
    layout->addWidget(filterRow);
    layout->addWidget(rangeNote);

    sourcesBox = new QGroupBox(QStringLiteral("来源与覆盖范围"), this);
    sourcesBox->setCheckable(true);
    // The tree is hidden by its own call below because toggled is connected only after this change
    // and so does not report it.
    sourcesBox->setChecked(false);
    sourcesBox->setProperty("role", "panel");
    auto* sourcesLayout = new QVBoxLayout(sourcesBox);
    sourcesTree = new QTreeWidget(sourcesBox);
    sourcesTree->setHeaderLabels({QStringLiteral("市场 / 来源"), QStringLiteral("覆盖状态")});
    sourcesTree->setRootIsDecorated(false);
    sourcesTree->setMaximumHeight(150);
    sourcesTree->hide();
    sourcesLayout->addWidget(sourcesTree);
    connect(sourcesBox, &QGroupBox::toggled, sourcesTree, &QWidget::setVisible);
    layout->addWidget(sourcesBox);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    monthGrid = new MonthGrid(splitter);
    monthGrid->setGridVisible(true);
    monthGrid->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto* right = new QSplitter(Qt::Vertical, splitter);
    recordTable = new QTableWidget(right);
    keepAsWritten(recordTable);  // service records under the headings the page sets
    recordTable->verticalHeader()->hide();
    recordTable->verticalHeader()->setDefaultSectionSize(34);
    recordTable->setShowGrid(false);
    recordTable->setSelectionMode(QAbstractItemView::SingleSelection);
    recordTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordTable->setAlternatingRowColors(true);
    recordTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordTable->horizontalHeader()->setStretchLastSection(true);
    // One line a row: names elide within a bounded column instead of wrapping out of the row.
    recordTable->setWordWrap(false);
    recordTable->horizontalHeader()->setMaximumSectionSize(320);
    // Widths from the rows in view only: the table is rebuilt on every search keystroke.
    recordTable->horizontalHeader()->setResizeContentsPrecision(0);
    detailTree = new QTreeWidget(right);
    detailTree->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("内容")});
    // Room for the six weeks a month can span and a few rows of the table.
    splitter->setMinimumHeight(300);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 5);
    layout->addWidget(splitter, 1);

    statusLabel = new QLabel(this);
    statusLabel->setTextFormat(Qt::PlainText);
    summaryLabel = new QLabel(this);
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    summaryLabel->setProperty("role", "muted");
    layout->addWidget(statusLabel);
    layout->addWidget(summaryLabel);

    // Refills the choices for the current tab and drops the chosen day. Rebuilding a box puts its
    // selection back on the first entry, whose empty data means no filter in render. The market
    // values differ by tab because render uses them differently: SH, SZ and BJ are matched as the
    // ending of a code, while cn, hk and us are compared with the market field.
    const auto syncControls = [this] {
        const int tab = tabBar->currentIndex();
        const bool marketBlocked = marketBox->blockSignals(true);
        const bool eventBlocked = eventBox->blockSignals(true);
        marketBox->clear();
        marketBox->addItem(QStringLiteral("全部市场"), QString());
        if (tab == 1) {
            for (const char* market : {"SH", "SZ", "BJ"})
                marketBox->addItem(QLatin1String(market), QLatin1String(market));
        } else {
            marketBox->addItem(QStringLiteral("A 股"), QStringLiteral("cn"));
            marketBox->addItem(QStringLiteral("港股"), QStringLiteral("hk"));
            marketBox->addItem(QStringLiteral("美股"), QStringLiteral("us"));
        }
        eventBox->clear();
        eventBox->addItem(QStringLiteral("全部事件"), QString());
        eventBox->addItem(QStringLiteral("申购"), QStringLiteral("subscription"));
        eventBox->addItem(QStringLiteral("上市"), QStringLiteral("listing"));
        eventBox->addItem(QStringLiteral("定价"), QStringLiteral("pricing"));
        eventBox->addItem(QStringLiteral("预计"), QStringLiteral("expected"));
        eventBox->setVisible(tab == 0);
        startDateEdit->setVisible(tab == 1);
        endDateEdit->setVisible(tab == 1);
        QSizePolicy notePolicy = rangeNote->sizePolicy();
        notePolicy.setRetainSizeWhenHidden(tab == 1);
        rangeNote->setSizePolicy(notePolicy);
        rangeNote->hide();
        selectedDay = QDate();
        sourcesBox->setVisible(tab == 0);
        if (tab == 1)
            ++subscriptionSequence;
        marketBox->blockSignals(marketBlocked);
        eventBox->blockSignals(eventBlocked);
    };
    syncControls();
    // Set on the page, so the date edits' pop-up calendars follow, and never changed: like every
    // other text of the page, the grid's month and weekday names stay Simplified Chinese in every
    // interface language and whatever the machine's own locale.
    setLocale(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    monthGrid->setFirstDayOfWeek(Qt::Monday);

    connect(tabBar, &QTabBar::currentChanged, this, [this, syncControls](int) {
        syncControls();
        // The other tab's rows are no answer here, even when reversed dates hold back the read.
        invalidate();
        reload();
    });
    connect(monthGrid, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // In the subscription tab the grid's page sets the range, and each setDate runs the
        // dateChanged handler. Going from January to March first gives 1 March to 31 January,
        // which is refused and brings up the note; the second call makes the range valid and hides
        // it again. The read comes last so that it uses both new dates.
        if (tabBar->currentIndex() == 1) {
            const QDate first(year, month, 1);
            startDateEdit->setDate(first);
            endDateEdit->setDate(first.addMonths(1).addDays(-1));
        }
        selectedDay = QDate();
        reload();
    });
    // Return or Enter on the highlighted day narrows the list as a click on the day does.
    for (const auto chosen : {&QCalendarWidget::clicked, &QCalendarWidget::activated}) {
        connect(monthGrid, chosen, this, [this](QDate day) {
            selectedDay = day;
            render();
        });
    }
    connect(allDatesButton, &QPushButton::clicked, this, [this] {
        selectedDay = QDate();
        render();
    });
    connect(readButton, &QPushButton::clicked, this, &TerminalIpo::reload);
    // These filters need no new read, since render applies them to the events already held. The
    // activated signal comes from a user's choice, not from the refilling in syncControls.
    for (QComboBox* box : {marketBox, eventBox, viewBox})
        connect(box, &QComboBox::activated, this, &TerminalIpo::render);
    connect(searchEdit, &QLineEdit::textChanged, this, &TerminalIpo::render);
    for (QDateEdit* edit : {startDateEdit, endDateEdit}) {
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            // The calendar tab reads by month, so a change of these dates must not discard its
            // records.
            if (tabBar->currentIndex() != 1)
                return;
            if (refuseReversedRange()) {
                // The read a change of dates asked for is refused: with the rows gone, the
                // line says what the table holds.
                if (!loaded && !loading)
                    render();
                return;
            }
            // A valid new range empties the page but waits for the read button, so stepping
            // through dates does not send a request at each step. The message has to follow
            // invalidate, whose render writes a status of its own.
            rangeNote->hide();
            invalidate();
            statusLabel->setText(QStringLiteral("日期范围已改变，点击读取。"));
        });
    }
    // Fills the detail tree from the selected record. Row n of the table is item n of visibleRows,
    // so the table must not be sorted on its own. The bound check covers a signal that comes while
    // visibleRows is already emptied and the table still holds the former rows.
    connect(recordTable, &QTableWidget::itemSelectionChanged, this, [this] {
        detailTree->clear();
        const int row = recordTable->currentRow();
        if (row >= 0 && row < visibleRows.size()) {
            appendRecordTree(detailTree->invisibleRootItem(), visibleRows.at(row), QStringLiteral("cn"), 0);
            detailTree->resizeColumnToContents(0);
        }
    });
    // A theme switch changes the fonts after the columns were measured.
    auto* refit = new StyleChangeWatch(this, [this] { fitColumns(); });
    for (QWidget* view : {static_cast<QWidget*>(recordTable), static_cast<QWidget*>(detailTree),
                          static_cast<QWidget*>(sourcesTree)})
        view->installEventFilter(refit);
    connect(csvButton, &QPushButton::clicked, this, &TerminalIpo::exportFiltered);
    connect(icsButton, &QPushButton::clicked, this, &TerminalIpo::exportCalendar);
}

TerminalIpo::~TerminalIpo() = default;

// Measures contents, so render calls it after filling the table. Of the eight calendar columns the
// loop fits 0 to 6; a table without columns is left alone.
void TerminalIpo::fitColumns()
{
    // The last column keeps stretching to the table's edge.
    for (int column = 0; column + 1 < recordTable->columnCount(); ++column)
        recordTable->resizeColumnToContents(column);
    detailTree->resizeColumnToContents(0);
    sourcesTree->resizeColumnToContents(0);
}

// The first day stands for the whole month on the grid's page. The calendar request, the title and
// the name of the calendar file all take their month from here.
QDate TerminalIpo::shownMonth() const
{
    return QDate(monthGrid->yearShown(), monthGrid->monthShown(), 1);
}

// Returns true when the range must not be read, after passing the note to sayReversedRange. For a
// valid range it leaves the note as it is, so hiding it is up to the caller. It does not touch the
// records or generation either, so a read already under way can still deliver its reply.
bool TerminalIpo::refuseReversedRange()
{
    if (!reversedDateRange(startDateEdit->date(), endDateEdit->date()))
        return false;
    sayReversedRange(rangeNote);
    return true;
}

void TerminalIpo::reload()
{
    if (tabBar->currentIndex() == 1 && refuseReversedRange())
        return;
    // invalidate clears loading and raises generation, so both lines that depend on them come
    // after it. A number captured earlier would be one behind, and the reply would be dropped as
    // outdated.
    invalidate();
    ++requestRevision;
    loading = true;
    const quint64 captured = generation;
    const int tab = tabBar->currentIndex();
    // The dates travel with the request, so loadedStart and loadedEnd later describe the records
    // received even if the edits have changed since.
    const QDate start = startDateEdit->date();
    const QDate end = endDateEdit->date();
    QPointer<TerminalIpo> self(this);
    statusLabel->setText(QStringLiteral("正在读取日历…"));
    // The reply may come after the page is destroyed or has moved on, hence the guarded pointer
    // and the number. If two quick reads carry 7 and 8, the reply to the first finds generation at
    // 8 and is dropped, in whichever order the two arrive.
    auto handler = [self, captured, tab, start, end](const TovraResult& result) {
        if (!self || self->generation != captured)
            return;
        self->applyReply(tab, start, end, result);
    };
    if (tab == 1) {
        api->ipo(start, end, handler);
    } else {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("month"), shownMonth().toString(QStringLiteral("yyyy-MM")));
        api->terminalRead(QStringLiteral("/api/tovra-tools/ipo-calendar"), query, handler);
    }
}

// Expects a reply of the current generation, which the handler in reload has checked. On failure
// it returns with loaded still false; invalidate has emptied the records before, so the message is
// shown and both exports stay disabled.
void TerminalIpo::applyReply(int tab, QDate start, QDate end, const TovraResult& result)
{
    loading = false;
    if (!result.succeeded()) {
        error = result.message;
        statusLabel->setText(result.message);
        return;
    }
    // Subscriptions come under data, calendar events under events. A missing member or one of
    // another type is an error, while an empty array is a valid answer with no records.
    const QJsonValue records = result.body.value(tab == 1 ? QStringLiteral("data") : QStringLiteral("events"));
    if (!records.isArray()) {
        error = QStringLiteral("服务返回的日历格式无效。");
        statusLabel->setText(error);
        return;
    }
    loaded = true;
    events = records.toArray();
    reply = result.body;
    loadedStart = start;
    loadedEnd = end;
    sourcesTree->clear();
    QStringList parts;
    const QJsonValue coverage = result.body.value(QStringLiteral("coverage"));
    if (tab == 0) {
        // The calendar's coverage is a list with one entry per item shown, the subscription's a
        // single object. A value of another type converts to an empty one, which leaves the
        // summary blank instead of failing the read.
        for (const QJsonValue& value : coverage.toArray()) {
            const QJsonObject entry = value.toObject();
            const QString market = entry.value(QStringLiteral("market")).toString().toUpper();
            const QString source = entry.value(QStringLiteral("source")).toString();
            const QString status = entry.value(QStringLiteral("status")).toString();
            auto* item = new QTreeWidgetItem(sourcesTree, {market + QStringLiteral(" · ") + source, status});
            appendRecordTree(item, entry, QStringLiteral("cn"), 0);
            parts << market + QStringLiteral("  ") + status + QStringLiteral("  ") + source;
        }
    } else {
        const QJsonObject range = coverage.toObject();
        for (const char* key : {"requested_start", "requested_end", "status"}) {
            if (range.contains(QLatin1String(key)))
                parts << TerminalRecords::scalar(range.value(QLatin1String(key)), QStringLiteral("cn"));
        }
    }
    summaryLabel->setText(parts.join(QStringLiteral("    ·    ")));
    render();
}

// Empties the page and outdates pending replies by raising generation; the requests themselves are
// not cancelled. The filters, the chosen day and the sources tree stay. The closing render writes
// a record count into the status line, so a caller with a message of its own sets it afterwards.
void TerminalIpo::invalidate()
{
    loading = false;
    loaded = false;
    error.clear();
    ++generation;
    events = QJsonArray();
    visibleRows = QJsonArray();
    summaryLabel->clear();
    detailTree->clear();
    statusLabel->clear();
    render();
}

// Rebuilds the grid's counts, the table and the button states from events and the current filters.
// A record that fails the market, event or search test is skipped for the grid as well as for the
// table. visibleRows must be complete before a row is selected, because the selection handler
// reads it.
void TerminalIpo::render()
{
    titleLabel->setText(shownMonth().toString(QStringLiteral("yyyy-MM")));
    filtered = QJsonArray();
    const int tab = tabBar->currentIndex();
    const QString search = searchEdit->text().trimmed();
    const QString market = marketBox->currentData().toString();
    const QString event = eventBox->currentData().toString();
    monthGrid->setVisible(viewBox->currentIndex() == 0);
    allDatesButton->setVisible(selectedDay.isValid());
    visibleRows = QJsonArray();
    const QString dayKey = tab == 1 ? QStringLiteral("ipo_date") : QStringLiteral("date");
    auto days = std::make_shared<MonthGrid::DayNames>();
    for (const QJsonValue& value : std::as_const(events)) {
        const QJsonObject record = value.toObject();
        const QString name = record.value(QStringLiteral("name")).toVariant().toString();
        const QJsonValue symbol = record.value(QStringLiteral("symbol"));
        const QString code = symbol.isString() ? symbol.toString()
                                               : record.value(QStringLiteral("ts_code")).toVariant().toString();
        const QString exchange = record.value(QStringLiteral("exchange")).toString();
        if (!market.isEmpty()) {
            if (tab == 1) {
                // The dot is part of the match: SH accepts a code such as 123456.SH, but not one
                // that merely ends in those letters.
                if (!code.endsWith(QLatin1Char('.') + market))
                    continue;
            } else if (record.value(QStringLiteral("market")) != QJsonValue(market)) {
                continue;
            }
        }
        if (tab == 0 && !event.isEmpty() && record.value(QStringLiteral("type")) != QJsonValue(event))
            continue;
        // Name, code and exchange are searched as one text; the blanks keep the end of one field
        // from running into the start of the next and giving a false match.
        if (!search.isEmpty()
            && !(name + QLatin1Char(' ') + code + QLatin1Char(' ') + exchange).contains(search, Qt::CaseInsensitive))
            continue;
        // Added before the day is looked at, so filtered holds records of every day and undated
        // ones too, while visibleRows follows selectedDay. If 5 records pass, 2 of them on the
        // chosen day and 1 undated, filtered has 5, the grid counts 4 and the table shows 2; with
        // no day chosen the table shows all 5.
        filtered.append(value);
        const QDate day = lenientDay(record.value(dayKey));
        if (day.isValid()) {
            (*days)[day].append(name);
            if (!selectedDay.isValid() || selectedDay == day)
                visibleRows.append(value);
        } else if (!selectedDay.isValid()) {
            visibleRows.append(value);
        }
    }
    // The grid takes a null map as nothing to draw. It shares the map it is given, so each render
    // builds a new one instead of changing the last.
    if (days->isEmpty())
        days.reset();
    monthGrid->setDays(std::move(days));

    columnKeys = tab == 1 ? subscriptionTableColumns() : calendarColumns();
    QStringList headings;
    for (const QString& key : std::as_const(columnKeys))
        headings << TerminalRecords::heading(key, QStringLiteral("cn"));
    recordTable->clearContents();
    recordTable->setColumnCount(columnKeys.size());
    recordTable->setRowCount(visibleRows.size());
    recordTable->setHorizontalHeaderLabels(headings);
    for (int row = 0; row < visibleRows.size(); ++row) {
        const QJsonObject record = visibleRows.at(row).toObject();
        for (int column = 0; column < columnKeys.size(); ++column) {
            recordTable->setItem(row, column, new QTableWidgetItem(TerminalRecords::scalar(
                                                  record.value(columnKeys.at(column)), QStringLiteral("cn"))));
        }
    }
    // Selecting the first row fills the detail tree through the selection handler. Without a row
    // to select, the tree is cleared here, or the former record would stay in it.
    if (!visibleRows.isEmpty())
        recordTable->selectRow(0);
    else
        detailTree->clear();
    fitColumns();

    QString status = QStringLiteral("%1 条记录").arg(visibleRows.size());
    if (selectedDay.isValid())
        status = selectedDay.toString(Qt::ISODate) + QStringLiteral("   ·   ") + status;
    statusLabel->setText(status);
    csvButton->setEnabled(loaded && !loading && !visibleRows.isEmpty());
    icsButton->setVisible(tab == 0);
    // Depends on filtered, not on visibleRows, so the calendar export stays available when the
    // chosen day has no record.
    icsButton->setEnabled(tab == 0 && loaded && !loading && !filtered.isEmpty());
}

// Serves both tabs: subscriptions have a fixed set of columns, while those of the calendar are
// worked out from the records themselves.
QByteArray TerminalIpo::subscriptionCsv() const
{
    return ipoCsv(filtered, tabBar->currentIndex() == 1 ? ipoSubscriptionColumns() : TerminalRecords::columns(filtered));
}

// Takes finished bytes and does not look at the list again. The write is offered the next number,
// which is kept only on success: after export 3, a failed write leaves the sequence at 3 and the
// next attempt is offered 4 again.
bool TerminalIpo::writeExport(const QString& path, const QByteArray& bytes, QJsonObject fields, int undated)
{
    const IpoExportWrite outcome = writeIpoExport(path, bytes, std::move(fields), exportSequence + 1);
    if (!outcome.ok) {
        statusLabel->setText(outcome.error);
        return false;
    }
    ++exportSequence;
    lastExport = outcome.record;
    // Events without a day have no place in a calendar: say how many.
    statusLabel->setText(QStringLiteral("已导出 ") + path
                         + (undated > 0 ? QStringLiteral("（%1 个事件没有日期，未写入）").arg(undated) : QString()));
    return true;
}

void TerminalIpo::exportFiltered()
{
    if (visibleRows.isEmpty() || !loaded || loading)
        return;
    // The name uses the range the records were read for, not the date edits, which may hold a
    // reversed range while the earlier rows stay.
    const QString name = tabBar->currentIndex() == 1
                             ? QStringLiteral("tovra-ipo-%1-%2.csv")
                                   .arg(loadedStart.toString(Qt::ISODate), loadedEnd.toString(Qt::ISODate))
                             : QStringLiteral("tovra-ipo.csv");
    // The rows shown when Export is clicked are the ones written: replies keep arriving while
    // the dialog is open.
    const QByteArray bytes = subscriptionCsv();
    const QJsonObject fields{{QStringLiteral("count"), filtered.size()},
                             {QStringLiteral("filteredHash"), TerminalControls::digest(filtered)}};
    QPointer<TerminalIpo> self(this);
    askSavePath(this, QStringLiteral("导出 IPO 日历"), name, QStringLiteral("CSV (*.csv)"),
                     [self, bytes, fields](const QString& path) {
                         if (self && !path.isEmpty())
                             self->writeExport(path, bytes, fields);
                     });
}

void TerminalIpo::exportCalendar()
{
    if (loading || !loaded || tabBar->currentIndex() != 0 || filtered.isEmpty())
        return;
    // Unlike the CSV export, this one builds its bytes after a path is chosen, so it remembers the
    // state at the click to compare with later.
    const quint64 captured = generation;
    const QJsonArray events = filtered;
    const QString name = QStringLiteral("Tovra-IPO-") + shownMonth().toString(QStringLiteral("yyyy-MM"))
                         + QStringLiteral(".ics");
    QPointer<TerminalIpo> self(this);
    askSavePath(this, QStringLiteral("导出日历"), name, QStringLiteral("iCalendar (*.ics)"),
                     [self, captured, events](const QString& path) {
                         // Writes nothing if the list has changed while the dialog was open. A new
                         // read shows in generation, but a changed filter or search alters
                         // filtered alone, so both are compared.
                         if (!self || path.isEmpty() || self->generation != captured || self->filtered != events
                             || self->tabBar->currentIndex() != 0 || self->loading || !self->loaded)
                             return;
                         // filtered may hold undated records, which the calendar document leaves
                         // out; their number goes to writeExport for its message.
                         int leftOut = 0;
                         const QByteArray bytes = terminalIpoCalendarIcs(self->filtered, ipoCalendarLanguage(),
                                                                         QDateTime::currentDateTimeUtc(), &leftOut);
                         const QJsonObject fields{{QStringLiteral("eventsHash"), TerminalControls::digest(self->filtered)},
                                                  {QStringLiteral("eventCount"), self->filtered.size()}};
                         self->writeExport(path, bytes, fields, leftOut);
                     });
}
