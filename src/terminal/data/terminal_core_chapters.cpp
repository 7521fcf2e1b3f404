/*
 * Shows records as a table, with a foldable identity and coverage part above and a foldable detail
 * part below. setCatalog fills the upper part; setRecords replaces or extends the rows and ends in
 * selected, which writes the current record's text, locator, source link and typed table into the
 * detail. The stored records and the table run in step: row r is the record at index r, and
 * selected relies on it. showIdentity puts the upper part in place of the rows until setRecords
 * next has some to show.
 */
#include "terminal/data/terminal_core_chapters.h"

#include "market/terminal_records.h"
#include "market/whole_text.h"
#include "terminal/data/terminal_core_typed_table.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes a read-only table in which one whole row is selected at a time. The widget has no parent
// yet, so the caller must place it in a layout or splitter that takes it over.
template <class Table>
Table* table(const QString& name)
{
    auto* widget = new Table;
    widget->setObjectName(name);
    widget->setShowGrid(false);
    widget->setAlternatingRowColors(true);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->verticalHeader()->hide();
    widget->verticalHeader()->setDefaultSectionSize(38);
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Widths from the rows in view: fitting every column to thousands of rows took seconds.
    widget->horizontalHeader()->setResizeContentsPrecision(0);
    widget->horizontalHeader()->setStretchLastSection(true);
    return widget;
}

// Null and missing values become a dash, so a cell tells "not given" from an empty text. joined
// filters both out beforehand and gets no dashes.
QString primitive(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("—");
    return TerminalRecords::scalar(value, QStringLiteral("cn"));
}

// Missing, null and empty parts are skipped together with their separator: a context with an end
// but no start gives the end date alone, without an arrow.
QString joined(const QJsonObject& object, const QList<QString>& keys, const QString& separator)
{
    QStringList parts;
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isNull() || value.isUndefined())
            continue;
        const QString text = primitive(value);
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(separator);
}

// The string under the first key that holds one (an empty string counts).
QString firstString(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return QString();
}

// A missing field or one of another type gives an empty object, so look-ups chained through it end
// in empty values and need no checks between.
QJsonObject objectOf(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toObject();
}

// Only web links of their own: http or https, a host, no user information.
bool webLink(const QUrl& url)
{
    // QUrl keeps the scheme in lower case, so a link written with HTTPS passes too. User
    // information is refused because text before an "@" can be mistaken for the host.
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
           && !url.host(QUrl::FullyDecoded).isEmpty() && url.userInfo().isEmpty();
}

// The table's cell texts of one record of the given kind, column by column.
QStringList recordCells(int kind, const QJsonObject& record)
{
    // The number and order of the cells must match the column lists in setRecords: six for facts,
    // five each for evidence and documents. Empty texts are returned as they are; setRecords turns
    // them into dashes.
    QStringList cells;
    if (kind == 0) {
        const QJsonObject conceptObject = objectOf(record, "concept");
        QString metric = firstString(conceptObject, {"local_name", "qname"});
        // The record's own label is used only if the concept has neither name as a string. A name
        // that is present but empty therefore stays empty.
        if (!conceptObject.value(QStringLiteral("local_name")).isString() && !conceptObject.value(QStringLiteral("qname")).isString())
            metric = firstString(record, {"label", "record_kind"});
        const QJsonValue value = record.value(QStringLiteral("value"));
        const QJsonObject valueObject = value.toObject();
        QString valueText;
        // A value is either an object or a plain scalar. From an object the "decimal" field is
        // preferred and "raw" is taken when that field is absent. An empty object goes through the
        // scalar branch.
        if (value.isObject() && !valueObject.isEmpty())
            valueText = primitive(valueObject.contains(QStringLiteral("decimal")) ? valueObject.value(QStringLiteral("decimal"))
                                                                                   : valueObject.value(QStringLiteral("raw")));
        else
            valueText = primitive(value);
        valueText = groupedDecimal(valueText);
        // A plain scalar has no unit, as its value object is empty. Only the exact text "usd" is
        // put in capitals; other units appear as the service wrote them.
        const QString unit = valueObject.value(QStringLiteral("unit_ref")).toString();
        if (!unit.isEmpty())
            valueText += QLatin1Char(' ') + (unit == QLatin1String("usd") ? QStringLiteral("USD") : unit);
        const QJsonObject context = objectOf(record, "context");
        const QJsonValue instant = context.value(QStringLiteral("instant"));
        // A figure for one point in time has an instant; one for a span has start and end, shown
        // as "2024-01-01 → 2024-12-31".
        const QString period = instant.isString() ? instant.toString()
                                                  : joined(context, {QStringLiteral("start"), QStringLiteral("end")}, QStringLiteral(" → "));
        const QJsonValue consolidated = context.value(QStringLiteral("is_consolidated"));
        // Three cases are kept apart: without a boolean the cell says that the basis was not
        // given, since toBool alone would turn a missing flag into false.
        const QString basis = !consolidated.isBool() ? QStringLiteral("合并口径未提供")
                              : consolidated.toBool() ? QStringLiteral("合并口径")
                                                      : QStringLiteral("分项口径");
        cells << firstString(record, {"period_key", "year_key"})
              << joined(objectOf(record, "taxonomy"), {QStringLiteral("section"), QStringLiteral("function"), QStringLiteral("subsection")}, QStringLiteral(" › "))
              << metric << valueText
              << period + QStringLiteral(" · ") + basis + QStringLiteral(" · ") + record.value(QStringLiteral("evidence_class")).toString()
              << joined(objectOf(record, "source"), {QStringLiteral("form"), QStringLiteral("accession"), QStringLiteral("source_id")}, QStringLiteral(" · "));
    } else if (kind == 1) {
        const QJsonObject display = objectOf(record, "display");
        QString title = firstString(display, {"title"});
        if (!display.value(QStringLiteral("title")).isString())
            title = record.value(QStringLiteral("record_kind")).isString() ? record.value(QStringLiteral("record_kind")).toString()
                                                                           : QStringLiteral("EVIDENCE");
        cells << title << firstString(record, {"period_key", "year_key"})
              << joined(objectOf(record, "taxonomy"), {QStringLiteral("section_code"), QStringLiteral("function_code"), QStringLiteral("subsection_code")}, QStringLiteral(" › "))
              << firstString(display, {"content_state"})
              << joined(objectOf(record, "source"), {QStringLiteral("source_authority"), QStringLiteral("form"), QStringLiteral("accession_number"), QStringLiteral("source_id")}, QStringLiteral(" · "));
    } else {
        // A document names its form, accession and source id in the record itself, where facts and
        // evidence hold them in a "source" object.
        const QJsonValue rights = record.value(QStringLiteral("rights_status"));
        cells << firstString(record, {"filed_date"}) << firstString(record, {"form"}) << firstString(record, {"accession"})
              << primitive(record.value(QStringLiteral("evidence_count"))) + QStringLiteral(" · ")
                     + (rights.isString() ? rights.toString() : QStringLiteral("UNKNOWN"))
              << joined(record, {QStringLiteral("form"), QStringLiteral("accession"), QStringLiteral("source_id")}, QStringLiteral(" · "));
    }
    return cells;
}

}  // namespace

// Puts commas between groups of three digits in the whole part. It works on the text, so long
// figures lose no digits to a floating-point conversion. Text that is no plain decimal, such as
// "1e6", a dash or a number with commas already in it, comes back unchanged.
QString groupedDecimal(const QString& text)
{
    static const QRegularExpression decimalValue = wholePattern("[+-]?[0-9]+(?:\\.[0-9]+)?");
    if (!matchesWhole(decimalValue, text))
        return text;
    QString out = text;
    const int sign = out.startsWith(QLatin1Char('-')) || out.startsWith(QLatin1Char('+')) ? 1 : 0;
    const qsizetype point = out.indexOf(QLatin1Char('.'));
    // Runs from right to left, so an inserted comma does not shift the places still to come. For
    // "-1234567.5" the point is at 8: commas go in at 5 and 2, giving "-1,234,567.5". The bound is
    // the sign's length, so "-123", where the first place is 1, gets no comma behind its minus.
    for (qsizetype at = (point < 0 ? out.size() : point) - 3; at > sign; at -= 3)
        out.insert(at, QLatin1Char(','));
    return out;
}

TerminalCoreChapters::TerminalCoreChapters(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    identityTitle = new QLabel;
    identityTitle->setProperty("role", "sectionTitle");
    identityTitle->setWordWrap(true);
    identityTitle->setTextFormat(Qt::PlainText);
    layout->addWidget(identityTitle);
    identityNote = new QLabel;
    identityNote->setWordWrap(true);
    identityNote->setProperty("role", "muted");
    identityNote->setTextFormat(Qt::PlainText);

    coverageDisclosure = new QGroupBox(QStringLiteral("证券身份与目录覆盖"));
    coverageDisclosure->setObjectName(QStringLiteral("coreCoverageDisclosure"));
    // The check box serves as the fold: checked means open. Other methods open and close the part
    // through setChecked, which runs the toggled handler when the state changes.
    coverageDisclosure->setCheckable(true);
    coverageDisclosure->setChecked(false);
    auto* coverageLayout = new QVBoxLayout(coverageDisclosure);
    coverageTable = table<QTableWidget>(QStringLiteral("coreCoverage"));
    coverageTable->setMaximumHeight(180);
    coverageLayout->addWidget(identityNote);
    coverageLayout->addWidget(coverageTable);
    // The handler is connected after the first setChecked, so it does not run for the starting
    // state. The closed look is therefore set by hand, with the same height the handler uses.
    identityNote->hide();
    coverageTable->hide();
    coverageDisclosure->setMaximumHeight(32);
    connect(coverageDisclosure, &QGroupBox::toggled, this, [this](bool open) {
        identityNote->setVisible(open);
        coverageTable->setVisible(open);
        coverageDisclosure->setMaximumHeight(open ? 260 : 32);
    });
    layout->addWidget(coverageDisclosure);

    auto* splitter = new QSplitter(Qt::Vertical);
    publishedRecords = table<QTableWidget>(QStringLiteral("corePublishedRecords"));
    publishedRecords->setWordWrap(false);
    publishedRecords->setStyleSheet(QStringLiteral("QTableWidget#corePublishedRecords::item { padding: 0 8px; }"));
    // Replaces the fit-to-contents mode that the table helper set, because setRecords gives the
    // columns fixed widths for each kind and that mode would override them.
    publishedRecords->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    publishedRecords->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    publishedRecords->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    publishedRecords->verticalHeader()->setDefaultSectionSize(43);
    splitter->addWidget(publishedRecords);
    detailGroup = new QGroupBox(QStringLiteral("所选记录与披露来源"));
    detailGroup->setCheckable(true);
    detailGroup->setChecked(false);
    detailGroup->setMaximumHeight(32);
    auto* detailLayout = new QVBoxLayout(detailGroup);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    evidenceText = new QTextBrowser;
    evidenceText->setObjectName(QStringLiteral("coreEvidenceText"));
    // The browser must not follow links itself: a click arrives as anchorClicked and opens outside
    // only if webLink accepts the address.
    evidenceText->setOpenLinks(false);
    evidenceText->setFrameShape(QFrame::NoFrame);
    evidenceTypedTable = table<TerminalCoreTypedView>(QStringLiteral("coreEvidenceTypedTable"));
    typedTable = new TerminalCoreTypedTable(evidenceTypedTable);
    evidenceTypedTable->setTypedTable(typedTable);
    // Fitted once a table below: fitting on every reset, span and show measured the rows in
    // view of 200 columns several times over.
    evidenceTypedTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    keepAsWritten(evidenceTypedTable);  // the service's column labels
    bodyLayout->addWidget(evidenceText);
    bodyLayout->addWidget(evidenceTypedTable);
    body->hide();
    detailLayout->addWidget(body);
    splitter->addWidget(detailGroup);
    // The body is shown before the columns are fitted, because fitTypedColumns does nothing for a
    // hidden table. The large maximum lifts the 32 pixel cap while the part is open, so the
    // splitter can give it room.
    connect(detailGroup, &QGroupBox::toggled, this, [this, body, splitter](bool open) {
        body->setVisible(open);
        detailGroup->setMaximumHeight(open ? 16777215 : 32);
        splitter->setSizes(open ? QList<int>{180, 220} : QList<int>{600, 32});
        fitTypedColumns();
    });
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({600, 32});
    layout->addWidget(splitter, 1);
    // Follows the user moving through the rows. setRecords blocks this signal while it fills the
    // table and calls selected itself.
    connect(publishedRecords, &QTableWidget::itemSelectionChanged, this, &TerminalCoreChapters::selected);
    connect(evidenceText, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (webLink(url))
            QDesktopServices::openUrl(url);
    });
}

void TerminalCoreChapters::setCatalog(const QJsonObject& catalog)
{
    const QJsonObject company = objectOf(catalog, "company");
    identityTitle->setText(joined(company, {QStringLiteral("ticker"), QStringLiteral("company_name")}, QStringLiteral(" · ")));
    QStringList parts;
    for (const auto& [key, caption] : {std::pair{"security_id", "证券 ID"}, std::pair{"cik", "CIK"},
                                       std::pair{"exchange_mic", "交易所"}, std::pair{"listing_currency", "上市币种"}}) {
        // Only non-empty strings get a caption, so an absent field leaves no label without a value
        // in the note.
        const QJsonValue value = company.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            parts << QString::fromUtf8(caption) + QStringLiteral("：") + value.toString();
    }
    QString note = parts.join(QStringLiteral(" · ")) + QStringLiteral("\n目录记录不代表所选报告期的完整报表。");
    const QJsonArray coverage = catalog.value(QStringLiteral("coverage")).toArray();
    // Clearing a table removes its headings along with its items, so they are set again on each
    // catalog.
    coverageTable->clear();
    coverageTable->setColumnCount(4);
    coverageTable->setHorizontalHeaderLabels({QStringLiteral("章节"), QStringLiteral("状态"), QStringLiteral("可公开记录"), QStringLiteral("隔离记录")});
    coverageTable->setRowCount(int(coverage.size()));
    for (int r = 0; r < coverage.size(); ++r) {
        const QJsonObject entry = coverage.at(r).toObject();
        const QJsonValue status = entry.value(QStringLiteral("status"));
        // Column 0 must hold the bare chapter code: the dialog's double-click handler reads this
        // text and looks it up in the chapter selector.
        coverageTable->setItem(r, 0, new QTableWidgetItem(entry.value(QStringLiteral("section_code")).toString()));
        coverageTable->setItem(r, 1, new QTableWidgetItem(status.isString() ? status.toString().toUpper() : QStringLiteral("UNKNOWN")));
        // A chapter whose status is unknown shows a dash, because a number here would read as an
        // established count.
        coverageTable->setItem(r, 2, new QTableWidgetItem(status == QJsonValue(QStringLiteral("unknown"))
                                                              ? QStringLiteral("—")
                                                              : primitive(entry.value(QStringLiteral("publishable_record_count")))));
        coverageTable->setItem(r, 3, new QTableWidgetItem(primitive(entry.value(QStringLiteral("quarantine_record_count")))));
    }
    // This total comes from the catalog's own quarantine object, not from adding up the chapter
    // rows. A missing or non-numeric count reads as 0 and adds no sentence.
    const int quarantined = objectOf(catalog, "quarantine").value(QStringLiteral("quarantine_record_count")).toInt(0);
    if (quarantined > 0)
        note += QStringLiteral("\n%1 条记录处于隔离状态，不包含在可公开事实中。").arg(quarantined);
    identityNote->setText(note);
}

// Hides the record table and the detail without emptying them. It must be called after setRecords,
// which folds the disclosure and shows both parts again when there are rows.
void TerminalCoreChapters::showIdentity()
{
    coverageDisclosure->setChecked(true);
    publishedRecords->hide();
    detailGroup->hide();
}

// Takes over a page of records and rebuilds or extends the table. Rows are kept only when `append`
// is set and the kind is unchanged; otherwise the list starts again from this page, and an empty
// page hides table and detail.
void TerminalCoreChapters::setRecords(int kind, const QJsonArray& rows, bool append)
{
    coverageDisclosure->setChecked(false);
    // The detail opens by itself for evidence, whose text and typed table appear only there, and
    // folds for facts and documents.
    detailGroup->setChecked(kind == 1);
    // A continuation page only adds rows: the rows already shown hold the same records, so only
    // the new ones are written, which keeps a long paging session from growing slower per page.
    const bool continuing = append && kind == recordKind && !records.isEmpty() && publishedRecords->rowCount() == records.size();
    // The test for a continuation is made above, before this line and the next change the list and
    // kind it compares.
    if (kind != recordKind || !append)
        records = QJsonArray();
    recordKind = kind;
    // With 50 records shown and 50 more arriving, the first new row is 50 and rows 50 to 99 are
    // written. When the table is rebuilt, writing starts at row 0.
    const int firstNew = continuing ? int(records.size()) : 0;
    for (const QJsonValue& row : rows)
        records.append(row);
    // Without this, selection changes during the refill would call selected while rows and items
    // are still incomplete. The earlier state is kept so that the end restores it and does not
    // simply unblock.
    const bool blocked = publishedRecords->blockSignals(true);

    struct Column {
        const char* heading;
        int width;
    };
    static const QList<Column> facts{{"申报期间", 88}, {"分类", 190}, {"指标", 215}, {"数值与单位", 160}, {"数据期间／口径", 292}, {"来源", 190}};
    static const QList<Column> evidence{{"标题", 258}, {"申报期间", 100}, {"分类", 220}, {"内容状态", 120}, {"来源", 260}};
    static const QList<Column> documents{{"申报日期", 120}, {"文件类型", 100}, {"申报编号", 205}, {"证据数／权利状态", 180}, {"来源", 280}};
    const QList<Column>& columns = kind == 1 ? evidence : kind == 2 ? documents : facts;
    if (!continuing) {
        publishedRecords->clear();
        QStringList headings;
        for (const Column& column : columns)
            headings << QString::fromUtf8(column.heading);
        publishedRecords->setColumnCount(int(columns.size()));
        publishedRecords->setHorizontalHeaderLabels(headings);
        // The table is already shown: its new headings take the interface language here.
        relabelWidgetTree(publishedRecords);
    }
    // On a continuation this only adds empty rows at the end; the items of the earlier rows stay
    // in place.
    publishedRecords->setRowCount(int(records.size()));
    publishedRecords->setVisible(!records.isEmpty());
    detailGroup->setVisible(!records.isEmpty());

    for (int r = firstNew; r < records.size(); ++r) {
        const QStringList cells = recordCells(kind, records.at(r).toObject());
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c).isEmpty() ? QStringLiteral("—") : cells.at(c));
            // The tooltip takes the cell's original text, which the fixed column width may cut
            // off, and not the dash that stands for an empty one.
            item->setToolTip(plainToolTip(cells.at(c)));
            // Column 3 of the facts holds value and unit; aligning it right lets magnitudes be
            // compared down the column.
            if (kind == 0 && c == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            publishedRecords->setItem(r, c, item);
        }
    }
    for (int c = 0; c < columns.size(); ++c)
        publishedRecords->setColumnWidth(c, columns.at(c).width);
    publishedRecords->horizontalHeader()->setStretchLastSection(true);
    if (publishedRecords->rowCount() > 0) {
        // selected goes by the current row and not by the selection, so both are set to the first
        // row.
        publishedRecords->selectRow(0);
        publishedRecords->setCurrentCell(0, 0);
    }
    publishedRecords->blockSignals(blocked);
    // Called directly because the signal was blocked. With no rows it empties the detail, so
    // nothing of the former list stays behind.
    selected();
}

// Needs a table that is both visible and filled, and is called from both sides: by selected after
// filling it and by the fold handler after opening the detail. If the table was filled while
// folded, the second call does the fitting.
void TerminalCoreChapters::fitTypedColumns()
{
    // A hidden view would measure every row: the columns are fitted when it shows.
    if (evidenceTypedTable->isVisible() && typedTable->rowCount() > 0) {
        evidenceTypedTable->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
        // The rows measured are laid out now: their spans are set before the first paint.
        evidenceTypedTable->placeRowsInView();
    }
}

void TerminalCoreChapters::selected()
{
    // The old text and typed table go first, so each early return below leaves nothing of the
    // previously chosen record.
    evidenceText->clear();
    typedTable->clear();
    evidenceTypedTable->hide();
    const int row = publishedRecords->currentRow();
    // The current row is -1 when the table has none; the upper bound keeps a row without a stored
    // record from being read.
    if (row < 0 || row >= records.size())
        return;
    const QJsonObject record = records.at(row).toObject();
    const QJsonObject display = objectOf(record, "display");
    // A document record is its own source, so its link and locator are looked up in the record
    // itself.
    const QJsonObject source = recordKind == 2 ? record : objectOf(record, "source");

    QString html;
    QString title = display.value(QStringLiteral("title")).isString() ? display.value(QStringLiteral("title")).toString()
                    : record.value(QStringLiteral("record_kind")).isString() ? record.value(QStringLiteral("record_kind")).toString()
                                                                              : QStringLiteral("披露来源");
    // Text from the service is escaped before it enters the HTML, so a "<" in a title or passage
    // is shown as a character and not read as markup.
    html += QStringLiteral("<h3>") + title.toHtmlEscaped() + QStringLiteral("</h3>");
    const QString text = display.value(QStringLiteral("text")).toString();
    // Escaping comes before line breaks are turned into break tags; the other way round the tags
    // themselves would appear as text.
    if (!text.isEmpty())
        html += QStringLiteral("<p>") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
    // The record's own locator takes precedence, and the one in its source is used only when that
    // is empty or missing.
    QJsonObject locator = objectOf(record, "public_locator");
    if (locator.isEmpty())
        locator = objectOf(source, "public_locator");
    QStringList parts;
    for (auto it = locator.begin(); it != locator.end(); ++it) {
        // Only texts and numbers are listed. Nested objects, lists, flags and nulls are left out,
        // as they have no short form for this one line.
        if (it.value().isString() || it.value().isDouble())
            parts << it.key() + QStringLiteral(": ") + primitive(it.value());
    }
    html += QStringLiteral("<p>") + parts.join(QStringLiteral(" · ")).toHtmlEscaped() + QStringLiteral("</p>");
    // Tolerant parsing accepts small mistakes in the address, such as an unescaped space. An empty
    // or broken address has no host, so webLink rejects it and the link is left out.
    const QUrl url(source.value(QStringLiteral("source_url")).toString(), QUrl::TolerantMode);
    if (webLink(url)) {
        // The host is part of the link text, so the reader sees where it leads before clicking.
        html += QStringLiteral("<p><a href=\"") + url.toString(QUrl::PrettyDecoded).toHtmlEscaped() + QStringLiteral("\">查看披露原文 · ")
                + url.host(QUrl::FullyDecoded).toHtmlEscaped() + QStringLiteral("</a></p>");
    }
    const QString state = display.value(QStringLiteral("content_state")).toString();
    // The counts depend on the state: without one the paragraph is left out, and with one a
    // missing count shows as a dash.
    if (!state.isEmpty()) {
        html += QStringLiteral("<p>") + state.toHtmlEscaped() + QStringLiteral(" · ")
                + primitive(display.value(QStringLiteral("observed_count"))).toHtmlEscaped() + QStringLiteral(" / ")
                + primitive(display.value(QStringLiteral("included_count"))).toHtmlEscaped() + QStringLiteral("</p>");
    }
    // Replaces the whole text, so the notes about cut-off rows and columns can only be appended
    // after it.
    evidenceText->setHtml(html);

    const QJsonObject typed = objectOf(display, "table");
    // A table without columns or without rows is not shown; its view was hidden at the start and
    // stays so.
    if (typed.value(QStringLiteral("columns")).toArray().isEmpty() || typed.value(QStringLiteral("rows")).toArray().isEmpty())
        return;
    // Shown first: a hidden view fits its columns to every row, not to the rows in view.
    evidenceTypedTable->show();
    // Rows and columns are limited here, while sentRows and sentColumns are compared with the
    // limits below to decide whether the reader is told about a cut.
    typedTable->setTable(typed, maxTypedRows, maxTypedColumns);
    fitTypedColumns();
    // The row limit is written out as 2000 in this text, whereas the column note takes its limit
    // from the constant. A change of maxTypedRows has to be carried into the text by hand.
    if (typedTable->sentRows() > maxTypedRows)
        evidenceText->append(QStringLiteral("仅显示前2000行，共%1行；原始字段保留返回内容。").arg(typedTable->sentRows()));
    if (typedTable->sentColumns() > maxTypedColumns)
        evidenceText->append(QStringLiteral("仅显示前%1列，共%2列；原始字段保留返回内容。").arg(maxTypedColumns).arg(typedTable->sentColumns()));
}
