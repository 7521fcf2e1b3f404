/*
 * Shows a table of instruments with their latest daily quotes, either as the watchlist or as the
 * market list, chosen once at construction. A rebuild writes the rows, records which rows belong
 * to each ticker key and shows the series already held. Quotes are then requested only for rows
 * near the visible area, and every answer reported to a visible page fills its rows and triggers
 * the next requests. Account data, language and navigation come in through the hooks, so the page
 * itself holds little more than the grid, the key index and the chosen category.
 */
#include "quote/market_table_page.h"

#include "market/quote_texts.h"
#include "quote/mini_quotes.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/save_path.h"
#include "ui/fitting/eliding_label.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the headings given to the grid in the constructor and the `cells` array in
// populate(), which loops from Symbol to Session.
enum Column { Symbol = 0, Name, Market, Close, Change, Currency, Session };

// What a price cell says when its quote could not be read, in each language.
QStringList noQuoteForms()
{
    // relabel() finds missing quotes by comparing cell text with this list, so fillQuote() must
    // write one of exactly these forms.
    return {QStringLiteral("暂无数据"), QStringLiteral("暫無資料"), QStringLiteral("No data")};
}

QString noQuoteText(const MarketTablePage::Hooks& hooks)
{
    const QStringList forms = noQuoteForms();
    return hooks.tr3(forms.at(0), forms.at(1), forms.at(2));
}

// The backup action's name: its button and its save dialog.
QString backupText(const MarketTablePage::Hooks& hooks)
{
    return hooks.tr3(QStringLiteral("导出备份"), QStringLiteral("匯出備份"), QStringLiteral("Export backup"));
}

}  // namespace

// The parameters share their names with members, and `hooks` is moved from in the initialiser
// list. The lambdas below therefore go through this->hooks; the parameter must not be used in the
// body.
MarketTablePage::MarketTablePage(bool watch, MiniQuotes* quotes, Hooks hooks, QWidget* parent)
    : QWidget(parent), watch(watch), quotes(quotes), hooks(std::move(hooks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    title = label(watch ? QStringLiteral("自选列表") : QStringLiteral("全球市场"), "pageTitle");
    layout->addWidget(title);

    QHBoxLayout* bar = nullptr;
    QWidget* toolbar = strip(&bar, 0);
    // One line, cut with "…" and whole in its tool tip where the buttons leave too little room.
    info = new ElidingLabel;
    info->setObjectName(QStringLiteral("muted"));
    bar->addWidget(info);
    bar->addStretch();
    auto* refreshButton = button(QStringLiteral("刷新"), nullptr);
    if (watch) {
        folders = new QComboBox;
        keepAsWritten(folders);
        setAccessibleNames(folders, QStringLiteral("自选分组"), QStringLiteral("自選分組"), QStringLiteral("Watchlist folder"));
        folders->hide();
        auto* manage = button(QStringLiteral("管理分组"), "manageFolders");
        auto* backup = button(QStringLiteral("导出备份"), "watchlistBackup");
        backupButton = backup;
        bar->addWidget(folders);
        bar->addWidget(manage);
        bar->addWidget(backup);
        // A folder change on a hidden page does not rebuild the table; the new choice takes effect
        // at the next populate().
        connect(folders, &QComboBox::currentIndexChanged, this, [this] {
            if (isVisible())
                populate();
        });
        connect(manage, &QPushButton::clicked, this, [this] {
            // Folders belong to an account, so without one the button leads to signing in.
            if (!this->hooks.accountId().isEmpty())
                this->hooks.manageFolders();
            else
                this->hooks.signIn();
        });
        connect(backup, &QPushButton::clicked, this, &MarketTablePage::exportBackup);
    } else {
        categoryBox = new QComboBox;
        setAccessibleNames(categoryBox, QStringLiteral("资产类别"), QStringLiteral("資產類別"), QStringLiteral("Asset class"));
        // The empty data value means "no filter" to rows() and populate().
        categoryBox->addItem(QStringLiteral("全部市场"), QString());
        for (const char* kind : {"stock", "index", "fund", "fx", "crypto", "fut"})
            categoryBox->addItem(assetName(QLatin1String(kind)), QLatin1String(kind));
        bar->addWidget(categoryBox);
        // Connected only after the items are in: adding the first item selects it, and the signal
        // would run populate() before `grid` exists.
        connect(categoryBox, &QComboBox::currentIndexChanged, this, [this] {
            category = categoryBox->currentData().toString();
            populate();
        });
    }
    bar->addWidget(refreshButton);
    layout->addWidget(toolbar);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(true); });

    // The leading :: is needed because the member `grid` hides the free function of the same name.
    grid = ::grid({QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("市场 / 交易所"), QStringLiteral("日线最新价"),
                   QStringLiteral("变动"), QStringLiteral("币种"), QStringLiteral("交易日")});
    grid->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::ResizeToContents);
    // Texts start at the left edge of their column, prices and changes end at the right one, and
    // each heading sits where its column's texts do.
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0 5px; }"));
    for (const int column : {Close, Change})
        grid->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(grid, 1);
    // Scrolling brings in rows whose quotes may not have been requested yet.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &MarketTablePage::loadVisibleQuotes);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const Instrument chosen = rowInstrument(row);
        // A row without a symbol item decodes to an empty instrument, which must not be opened.
        // This hook is also the one that may be left unset.
        if (!chosen.symbol.isEmpty() && this->hooks.openInstrument)
            this->hooks.openInstrument(chosen);
    });

    // The callback is stored in `quotes`, which may outlive the page, so it holds a QPointer that
    // turns null when the page is destroyed.
    QPointer<MarketTablePage> self(this);
    quotes->addListener([self](const QString& key, const QString& message) {
        // Answers that arrive while the page is hidden are not drawn; populate() picks up the
        // stored series the next time it runs.
        if (!self || !self->isVisible())
            return;
        // The same ticker key can belong to several rows, and each of them has to be filled.
        for (const int row : self->rowsByKey.value(key))
            self->fillQuote(row, key, message);
        // Continues where loadVisibleQuotes() stopped on saturation: each answer gives the
        // remaining visible rows another chance.
        self->loadVisibleQuotes();
    });
}

// Restores the instrument that populate() stored as JSON in the row's symbol cell, or an empty one
// when the cell is missing.
Instrument MarketTablePage::rowInstrument(int row) const
{
    const QTableWidgetItem* first = grid->item(row, Symbol);
    return first ? decodeInstrument(first->data(Qt::UserRole).toJsonObject()) : Instrument{};
}

// Picks one of three sources: the market list filtered by category, the local watchlist when
// nobody is signed in, or the account's watchlist narrowed to the chosen folder.
QList<Instrument> MarketTablePage::rows() const
{
    if (!watch) {
        QList<Instrument> shown;
        for (const Instrument& entry : hooks.instruments()) {
            if (category.isEmpty() || entry.asset == category)
                shown.append(entry);
        }
        return shown;
    }
    if (hooks.accountId().isEmpty())
        return hooks.localWatch();
    const QJsonObject state = hooks.personal().value(QStringLiteral("state")).toObject();
    const QString folder = folders->currentData().toString();
    QStringList members;
    // Collects the ids of the chosen folder. If the folder no longer exists, `members` stays empty
    // and the table shows no rows, not the whole list.
    if (!folder.isEmpty()) {
        for (const QJsonValue& value : state.value(QStringLiteral("folders")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QStringLiteral("id")).toString() != folder)
                continue;
            for (const QJsonValue& id : entry.value(QStringLiteral("instrumentIds")).toArray())
                members << id.toString();
            break;
        }
    }
    QList<Instrument> shown;
    for (const QJsonValue& value : state.value(QStringLiteral("watchlist")).toArray()) {
        const QJsonObject item = value.toObject();
        if (!folder.isEmpty() && !members.contains(item.value(QStringLiteral("id")).toString()))
            continue;
        Instrument entry = decodeInstrument(item);
        // Account entries name things differently from the rest of the page: the market sits in
        // "marketId", and "etf" and "future" are mapped to the "fund" and "fut" keys the category
        // box uses.
        entry.market = item.value(QStringLiteral("marketId")).toString().toUpper();
        if (entry.asset == QLatin1String("etf"))
            entry.asset = QStringLiteral("fund");
        else if (entry.asset == QLatin1String("future"))
            entry.asset = QStringLiteral("fut");
        shown.append(entry);
    }
    return shown;
}

void MarketTablePage::populate()
{
    // Grid and index are rebuilt together because rowsByKey holds row numbers. Sorting or
    // inserting rows without rebuilding it would put quotes on the wrong lines.
    grid->setRowCount(0);
    rowsByKey.clear();
    const bool signedIn = !hooks.accountId().isEmpty();
    if (!watch) {
        title->setText(category.isEmpty() ? QStringLiteral("全球市场") : assetName(category));
        info->setText(QStringLiteral("市场观察 · 双击证券打开图表 · 行情来自 ")
                      + (signedIn ? QStringLiteral("TOVRA") : QStringLiteral("Yahoo Finance")));
    } else if (!signedIn) {
        info->setText(hooks.localWatch().isEmpty() ? QStringLiteral("在证券行情页选择「加入自选」。")
                                                   : QStringLiteral("本机自选 · 双击证券打开图表 · 行情来自 Yahoo Finance"));
    } else {
        info->setText(hooks.personalLoaded() ? QStringLiteral("Tovra 账户自选 · 双击打开 · 行情来自 TOVRA")
                                             : QStringLiteral("账户自选尚未读取 · 可点击刷新"));
    }
    // Both labels are already shown: their new texts take the interface language here.
    relabelWidgetTree(title);
    relabelWidgetTree(info);
    const QList<Instrument> shown = rows();
    grid->setRowCount(int(shown.size()));
    for (int at = 0; at < shown.size(); ++at) {
        const Instrument& entry = shown.at(at);
        const QString dash = QStringLiteral("—");
        // Close, change and session start as dashes and are replaced by fillQuote() once a series
        // is there.
        const QString cells[] = {entry.symbol, entry.name, entry.market, dash, dash, entry.currency, dash};
        // Each item is finished before it joins the table, so the table hears of it once.
        for (int column = Symbol; column <= Session; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == Close || column == Change)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The whole instrument travels with the symbol cell, so that quote requests and double
            // clicks need no second list.
            if (column == Symbol)
                item->setData(Qt::UserRole, encodeInstrument(entry));
            grid->setItem(at, column, item);
        }
        const QString key = tickerKey(entry.symbol);
        rowsByKey[key].append(at);
        // Without this check, fillQuote() would report "no data" for rows that have not been
        // requested yet.
        if (quotes->series(key))
            fillQuote(at, key, QString());
    }
    loadVisibleQuotes();
}

// Called both for series already held and after an answer. A missing series counts as a failed
// read: only the close cell changes, with `message` as its tool tip.
void MarketTablePage::fillQuote(int row, const QString& key, const QString& message)
{
    const Prices* prices = quotes->series(key);
    if (!prices) {
        grid->item(row, Close)->setText(noQuoteText(hooks));
        grid->item(row, Close)->setToolTip(plainToolTip(message));
        return;
    }
    // Relies on a held series having at least one candle.
    const Candle& last = prices->candles.constLast();
    // Small prices get more digits: 1.0842 keeps four decimals, while 10 and above show two.
    grid->item(row, Close)->setText(decimal(last.close, std::abs(last.close) < 10 ? 4 : 2));
    // Removes the error left by an earlier failed read of the same row.
    grid->item(row, Close)->setToolTip(QString());
    // The own service's rows carry no currency: the instrument's own stays rather than a blank.
    if (!prices->currency.isEmpty())
        grid->item(row, Currency)->setText(prices->currency);
    grid->item(row, Session)->setText(formatDate(*prices, last));
    // A single candle or a zero previous close leaves the change cell as it was.
    if (prices->candles.size() >= 2) {
        const double previous = prices->candles.at(prices->candles.size() - 2).close;
        if (previous != 0)
            grid->item(row, Change)->setText(delta((last.close / previous - 1) * 100));
    }
}

// Runs after every rebuild, scroll and answer, so the same row may be requested many times;
// MiniQuotes::request() has to cope with repeats.
void MarketTablePage::loadVisibleQuotes()
{
    if (!isVisible() || grid->rowCount() == 0)
        return;
    // rowAt() gives -1 where no row lies. At the top that means starting from row 0, at the bottom
    // that the table ends above the viewport's edge, so its last row is used.
    const int top = grid->rowAt(0);
    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
    const int first = top < 0 ? 0 : top;
    // Reads two rows ahead of the visible ones: a bottom row of 14 gives 16 in a table of 50 rows,
    // but 15 in a table of 16.
    const int last = bottom < 0 ? grid->rowCount() - 1 : std::min(bottom + 2, grid->rowCount() - 1);
    for (int row = first; row <= last; ++row) {
        if (quotes->saturated())
            return;
        quotes->request(rowInstrument(row));
    }
}

void MarketTablePage::refresh(bool rereadPersonal)
{
    // Comes before populate(), which ends by requesting quotes again.
    quotes->forgetTries();
    if (rereadPersonal && watch && !hooks.accountId().isEmpty())
        hooks.refreshPersonal();
    // Redraws from the personal data at hand, without checking whether the reread above has
    // finished.
    populate();
}

void MarketTablePage::exportBackup()
{
    QJsonObject document;
    const QString account = hooks.accountId();
    if (!account.isEmpty()) {
        const QJsonObject& personal = hooks.personal();
        // Right after an account switch the personal data may still be that of the previous
        // account. Comparing the ids keeps it out of a backup for the current one.
        if (!hooks.personalLoaded() || personal.value(QStringLiteral("accountId")).toString() != account) {
            plainMessage(this, QMessageBox::Information, QStringLiteral("Tovra"),
                         hooks.tr3(QStringLiteral("请等账户同步完成。"), QStringLiteral("請等帳戶同步完成。"),
                                   QStringLiteral("Wait for the account to finish syncing.")));
            return;
        }
        document = personal.value(QStringLiteral("state")).toObject();
    } else {
        QJsonArray list;
        for (const Instrument& entry : hooks.localWatch())
            list.append(encodeInstrument(entry));
        // The local backup uses the same "watchlist" key as the account state, but holds
        // instruments in the encodeInstrument() form.
        document = QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("watchlist"), list}};
    }
    // Serialised before the dialog opens, so the file holds the lists as they were at the click,
    // whatever changes while a path is being chosen.
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    QPointer<MarketTablePage> self(this);
    askSavePath(this, backupText(hooks),
                QStringLiteral("Tovra-personal-") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".json"),
                QStringLiteral("JSON (*.json)"), [self, bytes](const QString& path) {
                    // The page may be gone by the time the dialog answers; an empty path means
                    // there is nothing to save.
                    if (!self || path.isEmpty())
                        return;
                    QSaveFile file(path);
                    // The steps run in order and stop at the first failure. Without a commit, a
                    // file already at that path stays as it was.
                    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                        plainMessage(self, QMessageBox::Warning, QStringLiteral("Tovra"), file.errorString());
                });
}

void MarketTablePage::relabel()
{
    // The button names the action whose dialog carries the same words in three languages.
    if (backupButton)
        backupButton->setText(backupText(hooks));
    // Folder names are the user's and never relabelled; the item for all folders is ours.
    if (folders && folders->count() > 0 && folders->itemData(0).toString().isEmpty())
        folders->setItemText(0, allFoldersText());
    // Price cells are written by the page, not the dictionary: a missing quote is said anew.
    const QStringList forms = noQuoteForms();
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem* close = grid->item(row, Close);
        // Matches all three languages, since the text still carries the previous one. Prices and
        // dashes do not match and stay untouched.
        if (close && forms.contains(close->text()))
            close->setText(noQuoteText(hooks));
    }
}

QString MarketTablePage::allFoldersText() const
{
    return hooks.tr3(QStringLiteral("全部分组"), QStringLiteral("全部分組"), QStringLiteral("All folders"));
}

// Sets the filter and its box without rebuilding the table; the caller has to run populate() or
// refresh() for the rows to follow.
void MarketTablePage::setCategory(const QString& kind)
{
    category = kind;
    if (!categoryBox)
        return;
    // The box's change signal would otherwise call populate() from here.
    const QSignalBlocker blocker(categoryBox);
    // A kind the box does not list gives index -1: the box then shows no selection, while
    // `category` still filters by that kind.
    categoryBox->setCurrentIndex(categoryBox->findData(kind, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}
