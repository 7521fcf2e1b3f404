// The discovery page's trading activity: the most traded securities of four mainland desks on
#include "market/json_member.h"
// their latest trading day, and the focus quote tiles.
#include "terminal/overview/terminal_hot.h"

#include "service/tovra_api.h"
#include "terminal/news/terminal_news_filters.h"
#include "terminal/overview/terminal_hot_widgets.h"
#include "ui/look/style_change_watch.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

// Draws the turnover share of a row as a translucent bar growing from the right.
class AmountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The bar is painted first so that the base class draws the text over it. Selected cells get
    // no bar and keep the plain selection background.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!(option.state & QStyle::State_Selected)) {
            painter->save();
            double ratio = index.data(Qt::UserRole).toDouble();
            // Limits the share to 0 to 1. A NaN fails both comparisons and becomes 0.
            ratio = ratio > 1 ? 1 : (ratio > 0 ? ratio : 0);
            const QRect r = option.rect;
            QColor strong = option.palette.color(QPalette::Text);
            strong.setAlpha(22);
            // The gradient spans the whole cell and not just the bar, so a short bar lies entirely
            // in the stronger right-hand part.
            QLinearGradient gradient(QPointF(r.left() + 2, r.top() + 6), QPointF(r.right() - 2, r.top() + 6));
            gradient.setColorAt(0, Qt::transparent);
            gradient.setColorAt(1, strong);
            // In a cell 147 pixels wide a share of 0.5 gives (147 - 4) * 0.5 = 71.5 pixels,
            // measured leftwards from 2 pixels inside the right edge.
            const double w = (r.width() - 4) * ratio;
            painter->fillRect(QRectF((r.right() - 2) - w, r.top() + 6, w, r.height() - 12), gradient);
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// One ranked security, ready for the table. amount is in yuan whatever unit the service used.
// close and change stay JSON values so that a null can mean "not known", which the table shows as
// a dash and not as 0.
struct Entry {
    QString symbol;
    QString name;
    QDate date;
    double amount = 0;
    QJsonValue close;
    QJsonValue change;
};

// The exchange suffix of a code: what follows its last ".", empty without one.
QStringView exchangeOf(const QString& code)
{
    // The result points into the given string and is valid only as long as that string lives.
    // "600000.SH" gives "SH".
    const qsizetype dot = code.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView() : QStringView(code).mid(dot + 1);
}

// Tries the members in this order and takes the first that holds a valid day. Text of 8 characters
// is read as a compact date; from anything else the first 10 characters are read as ISO, so
// "2024-05-06 15:00:00" gives 6 May 2024. Without a usable member the date is invalid.
QDate rowDate(const QJsonObject& row)
{
    for (const char* key : {"trade_date", "trade_time", "time", "datetime", "date"}) {
        const QString text = row.value(QLatin1String(key)).toVariant().toString();
        const QDate date = text.size() == 8 ? compactDate(text) : QDate::fromString(text.left(10), Qt::ISODate);
        if (date.isValid())
            return date;
    }
    return QDate();
}

// A dark theme is recognised by its base colour being darker than 120 of 255, and gets lighter
// shades. No change, 0, is coloured like a rise.
QColor changeColour(double change, const QPalette& palette)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 120;
    if (change >= 0)
        return QColor(dark ? "#69d3a7" : "#167050");
    return QColor(dark ? "#fa927f" : "#b5402f");
}

}  // namespace

// Accepts JSON numbers and text that reads as a number, since either form may arrive: 12.5 and
// "12.5" both pass, while "", "abc", true and null do not. Infinite values and NaN are refused as
// well. Use out only when the result is true; on some failures it is left as it was, on others it
// is changed.
bool hotNumeric(const QJsonValue& value, double& out)
{
    if (value.isNull() || value.isUndefined() || value.isBool() || value.isArray() || value.isObject())
        return false;
    bool ok = true;
    out = value.isDouble() ? value.toDouble() : value.toString().toDouble(&ok);
    if (!ok)
        out = 0;
    return ok && std::isfinite(out);
}

// Formats with thousands separators and drops needless zeros: 1234.5 with 4 decimals becomes
// "1,234.5000" and then "1,234.5", and 12 becomes "12". The test for a point protects whole
// numbers, since without it "1,200" would lose its zeros.
QString hotNumberLabel(double value, int decimals)
{
    QString text = QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// The value is already in percent: 1.234 gives "+1.23%". A negative number brings its own sign,
// and 0 gets none.
QString hotPercent(double value)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 2) + QLatin1Char('%');
}

void TerminalHot::installActivityDelegate()
{
    // A view does not take ownership of its delegate, so the table is made its parent and deletes
    // it.
    turnover->setItemDelegateForColumn(4, new AmountDelegate(turnover));
    // The change colours depend on the theme, which may switch while the rows are shown.
    turnover->installEventFilter(new StyleChangeWatch(this, [this] { colourChanges(); }));
}

// Works from the raw change stored with each cell, not from its text, so it can run again at any
// time. Cells showing a dash have no stored value and keep the default colour.
void TerminalHot::colourChanges()
{
    const QPalette shown = palette();
    for (int row = 0; row < turnover->rowCount(); ++row) {
        QTableWidgetItem* change = turnover->item(row, 3);
        const QVariant value = change ? change->data(Qt::UserRole) : QVariant();
        if (value.isValid())
            change->setForeground(changeColour(value.toDouble(), shown));
    }
}

// Empties the table and fills it for the chosen kind. Stocks are drawn at once from what the front
// page delivered, while the other kinds need a request. showActivity() appends rows, so the
// clearing here has to come before it.
void TerminalHot::activity()
{
    // Raised for stocks as well, although they send no request: a late reply for the kind chosen
    // before must not add its rows to theirs.
    const qint64 generation = ++activityGeneration;
    const QString key = activityKind->currentData().toString();
    // Stays false if the reply cannot be used, which lets load() try again before the minute is
    // over.
    activityLoaded = false;
    turnover->setRowCount(0);
    turnover->setFixedHeight(80);
    activityStatus->setText(language == QLatin1String("en") ? QStringLiteral("Loading trading activity…")
                                                            : QStringLiteral("正在读取成交额…"));
    if (key == QLatin1String("stocks")) {
        showActivity(stockActivity, QString(), key);
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    query.addQueryItem(QStringLiteral("labels"), QStringLiteral("1"));
    const bool etf = key == QLatin1String("etf");
    const bool debt = key == QLatin1String("debt");
    query.addQueryItem(QStringLiteral("domain"), etf ? QStringLiteral("ETF") : debt ? QStringLiteral("Debt") : QStringLiteral("Derivatives"));
    query.addQueryItem(QStringLiteral("dataset"),
                       etf ? QStringLiteral("rt_etf_k") : debt ? QStringLiteral("cb_daily") : QStringLiteral("fut_daily"));
    if (etf) {
        query.addQueryItem(QStringLiteral("ts_code"), QStringLiteral("5*.SH"));
        query.addQueryItem(QStringLiteral("topic"), QStringLiteral("HQ_FND_TICK"));
    } else {
        // These two kinds ask for a span of days, because today may have no trading yet or none at
        // all. On 12 May the range starts on 2 May, and showActivity() picks the latest day it
        // finds in the reply.
        const QDate today = QDate::currentDate();
        query.addQueryItem(QStringLiteral("start_date"), today.addDays(-10).toString(QStringLiteral("yyyyMMdd")));
        query.addQueryItem(QStringLiteral("end_date"), today.toString(QStringLiteral("yyyyMMdd")));
    }
    QPointer<TerminalHot> self(this);
    api->terminalRead(QStringLiteral("/api/terminal/market"), query, [self, generation, key](const TovraResult& result) {
        if (!self || self->activityGeneration != generation)
            return;
        // The key is the one captured with the request, so the rows are read by the rules of the
        // kind that was asked for.
        self->showActivity(result.body, result.message, key);
    });
}

// Turns a reply into at most eight ranked rows: filter by exchange and currency, find the latest
// day, keep one row per security, sort by amount, then fill the table. The table must be empty on
// entry.
void TerminalHot::showActivity(const QJsonObject& body, const QString& message, const QString& key)
{
    // "ok" must be the JSON value true and "data" an array. An empty object fails here, which is
    // how stocks without an accepted front page end up with the unavailable text.
    if (body.value(QStringLiteral("ok")) != QJsonValue(true) || !body.value(QStringLiteral("data")).isArray()) {
        activityStatus->setText(!message.isEmpty() ? message
                                : language == QLatin1String("en") ? QStringLiteral("Trading activity unavailable")
                                                                  : QStringLiteral("暂无对应成交数据"));
        return;
    }
    static const QStringList mainland{QStringLiteral("SH"), QStringLiteral("SZ"), QStringLiteral("BJ")};
    static const QStringList futures{QStringLiteral("SHF"), QStringLiteral("DCE"), QStringLiteral("CZC"),
                                     QStringLiteral("CFX"), QStringLiteral("INE"), QStringLiteral("GFE")};
    const bool derivatives = key == QLatin1String("derivatives");
    // Futures and convertibles give the amount in units of ten thousand yuan, the other two kinds
    // in yuan. An amount of 12.5 therefore becomes 125,000 further down. The factor is the same
    // for all rows of a reply, so ranking can use the raw numbers.
    const bool tenThousands = derivatives || key == QLatin1String("debt");
    const QStringList& exchanges = derivatives ? futures : mainland;

    // The service sends a thousand rows or more of which eight are shown: the first pass reads
    // only what picks the latest day, the second what picks a row per security, and only the
    // eight ranked rows are read whole.
    struct Candidate {
        QJsonObject row;
        QString symbol;
        QDate date;  // invalid when the row has none, which sorts before every day
        double amount = 0;
    };
    QDate latest;
    QList<Candidate> candidates;
    const QJsonArray data = body.value(QStringLiteral("data")).toArray();
    candidates.reserve(data.size());
    for (const QJsonValue& value : data) {
        Candidate candidate{value.toObject(), {}, {}, 0};
        // Refers into the candidate, so it must not be read once the candidate is moved into the
        // list at the end of the loop.
        const QJsonObject& row = candidate.row;
        candidate.symbol = firstStringMember(row, {"ts_code", "symbol"});
        // Codes without a suffix are dropped too, because the empty suffix is in neither list.
        if (!exchanges.contains(exchangeOf(candidate.symbol)))
            continue;
        const QJsonValue currencyValue = row.value(QLatin1String("currency"));
        // A row without a currency, or with a null or empty one, is taken as yuan. Any other
        // currency is left out, since its amount could not be ranked against the rest.
        if (!currencyValue.isUndefined()) {
            const QString currency = currencyValue.toVariant().toString().toUpper();
            if (!(currency.isEmpty() || currency == QLatin1String("CNY") || currency == QLatin1String("RMB")))
                continue;
        }
        candidate.date = rowDate(row);
        // The day is noted before the amount is tested. If the newest day has rows but no usable
        // amounts, the table stays empty instead of showing an older day's ranking.
        latest = std::max(latest, candidate.date);
        // Besides skipping untraded securities, this guarantees that the largest amount is above 0
        // when the bar shares are divided by it.
        if (!hotNumeric(row.value(QLatin1String("amount")), candidate.amount) || candidate.amount <= 0)
            continue;
        candidates.append(std::move(candidate));
    }

    // The latest row of each security on the latest day; the first of equal times stays.
    QHash<QString, qsizetype> chosen;
    // Holds indexes into candidates, one per security. chosen maps a symbol to its place in this
    // list, so a later row can replace an earlier one without a search.
    QList<qsizetype> order;
    // Futures and convertibles are asked for over several days, so without any date nothing can be
    // chosen. For the other kinds an invalid latest day equals the invalid date of each row, and
    // all of them stay in.
    if (!(tenThousands && !latest.isValid())) {
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const Candidate& candidate = candidates.at(i);
            if (candidate.date != latest)
                continue;
            const auto it = chosen.find(candidate.symbol);
            if (it == chosen.end()) {
                // The place is taken from the size before the append, so these two lines must keep
                // their order.
                chosen.insert(candidate.symbol, order.size());
                order.append(i);
            } else if (firstStringMember(candidate.row, {"trade_time", "time", "datetime"})
                       > firstStringMember(candidates.at(order.at(*it)).row, {"trade_time", "time", "datetime"})) {
                order[*it] = i;
            }
        }
    }
    // Larger amounts come first, and equal ones are ordered by symbol. Without that second rule
    // securities with equal amounts could change places between loads, because partial_sort does
    // not keep their order.
    const auto higher = [&candidates](qsizetype a, qsizetype b) {
        const Candidate& x = candidates.at(a);
        const Candidate& y = candidates.at(b);
        return x.amount != y.amount ? x.amount > y.amount : x.symbol < y.symbol;
    };
    const qsizetype shown = std::min<qsizetype>(order.size(), 8);
    std::partial_sort(order.begin(), order.begin() + shown, order.end(), higher);
    QList<Entry> ranked;
    for (qsizetype i = 0; i < shown; ++i) {
        const Candidate& candidate = candidates.at(order.at(i));
        const QJsonObject& row = candidate.row;
        Entry entry;
        entry.symbol = candidate.symbol;
        entry.date = candidate.date;
        double close = 0;
        const bool closeOk = hotNumeric(row.value(QStringLiteral("close")), close);
        double pct = 0;
        double previous = 0;
        // The service's own percentage is used except for futures. For them, and where it is
        // missing, the change is computed from the previous close: 102 against 100 gives (102 /
        // 100 - 1) * 100 = 2. Without a previous close above 0 it stays null.
        if (!derivatives && hotNumeric(row.value(QStringLiteral("pct_chg")), pct))
            entry.change = pct;
        else if (closeOk && hotNumeric(row.value(QStringLiteral("pre_close")), previous) && previous > 0)
            entry.change = (close / previous - 1) * 100;
        entry.name = firstStringMember(row, {"name", "label", "security_name"});
        if (entry.name.isEmpty())
            entry.name = entry.symbol;
        entry.amount = candidate.amount * (tenThousands ? 10000 : 1);
        entry.close = closeOk ? QJsonValue(close) : QJsonValue(QJsonValue::Null);
        ranked.append(entry);
    }

    for (const Entry& entry : std::as_const(ranked)) {
        const int row = turnover->rowCount();
        turnover->insertRow(row);
        // Ranks are padded to two digits, from "01" to "08".
        turnover->setItem(row, 0, new QTableWidgetItem(QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'))));
        auto* security = new QTableWidgetItem(entry.name + QStringLiteral("   ") + entry.symbol);
        // Symbol and name are stored apart from the joined text, because openActivityRow() needs
        // them separately.
        security->setData(Qt::UserRole, entry.symbol);
        security->setData(Qt::UserRole + 1, entry.name);
        security->setToolTip(plainToolTip(security->text()));
        turnover->setItem(row, 1, security);
        auto* price = new QTableWidgetItem(entry.close.isDouble() ? hotNumberLabel(entry.close.toDouble(), 4) : QStringLiteral("—"));
        auto* change = new QTableWidgetItem(entry.change.isDouble() ? hotPercent(entry.change.toDouble()) : QStringLiteral("—"));
        // Stored only when known: colourChanges() takes a missing value as the sign to leave the
        // cell alone.
        if (entry.change.isDouble())
            change->setData(Qt::UserRole, entry.change.toDouble());
        QString amountText;
        // English shows millions, so 1,234,567,890 reads "1,234.57 M". Chinese changes the unit
        // with the size: from 100,000,000 it divides by that, from 10,000 by ten thousand, and
        // below it shows the plain number. 250,000,000 thus reads 2.5 with the larger unit.
        if (language == QLatin1String("en")) {
            amountText = hotNumberLabel(entry.amount / 1000000, 2) + QStringLiteral(" M");
        } else {
            const bool hundredMillions = entry.amount >= 100000000;
            const bool tenThousand = !hundredMillions && entry.amount >= 10000;
            const double divisor = hundredMillions ? 100000000 : tenThousand ? 10000 : 1;
            const QString unit = hundredMillions ? tr3(QStringLiteral("亿"), QStringLiteral("億"), QStringLiteral("亿"))
                                 : tenThousand   ? tr3(QStringLiteral("万"), QStringLiteral("萬"), QStringLiteral("万"))
                                                 : QString();
            amountText = hotNumberLabel(entry.amount / divisor, 2) + unit;
        }
        auto* amount = new QTableWidgetItem(amountText);
        // The share for the delegate's bar, relative to the first and largest amount. With 300
        // million on top, a row of 150 million gets 0.5, and the first row always gets 1.
        amount->setData(Qt::UserRole, entry.amount / ranked.first().amount);
        amount->setToolTip(QLocale().toString(entry.amount, 'f', 0) + QStringLiteral(" CNY"));
        for (QTableWidgetItem* item : {price, change, amount})
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        turnover->setItem(row, 2, price);
        turnover->setItem(row, 3, change);
        turnover->setItem(row, 4, amount);
    }
    // The cells are created without a change colour, so they are coloured once all rows are in
    // place.
    colourChanges();
    // Fits the header and all rows, since the table has no vertical scroll bar. Eight rows of 44
    // pixels need 352 plus the header and 4 pixels to spare.
    turnover->setFixedHeight(turnover->horizontalHeader()->height()
                             + turnover->rowCount() * turnover->verticalHeader()->defaultSectionSize() + 4);
    if (turnover->parentWidget() && turnover->parentWidget()->layout())
        turnover->parentWidget()->layout()->activate();

    QStringList parts{activityKind->currentText()};
    if (latest.isValid())
        parts << latest.toString(Qt::ISODate);
    const QString source = body.value(QStringLiteral("source")).toString();
    if (!source.isEmpty())
        parts << source;
    // Anything but true, also a missing member, marks the list as a sample, so that partial
    // coverage is not taken for the whole market.
    if (body.value(QStringLiteral("is_complete")) != QJsonValue(true))
        parts << tr3(QStringLiteral("当前覆盖样本"), QStringLiteral("當前覆蓋樣本"), QStringLiteral("Covered sample"));
    if (ranked.isEmpty())
        parts << tr3(QStringLiteral("暂无成交数据"), QStringLiteral("暫無成交資料"), QStringLiteral("No trading data"));
    activityStatus->setText(parts.join(QStringLiteral("   ·   ")));
    // An empty ranking counts as loaded as well: the reply was valid, and load() need not ask
    // again for it.
    activityLoaded = true;
}

// activity() clears the rows whenever the kind changes, so the current kind is that of the clicked
// row. Currency and market are fixed because showActivity() lets only yuan rows from Chinese
// exchanges through.
void TerminalHot::openActivityRow(int row)
{
    const QTableWidgetItem* rank = turnover->item(row, 0);
    const QTableWidgetItem* security = turnover->item(row, 1);
    if (!openInstrument || !rank || !security)
        return;
    const QString key = activityKind->currentData().toString();
    const QString asset = key == QLatin1String("etf")           ? QStringLiteral("fund")
                          : key == QLatin1String("debt")        ? QStringLiteral("bond")
                          : key == QLatin1String("derivatives") ? QStringLiteral("fut")
                                                                : QStringLiteral("stock");
    openInstrument(Instrument{security->data(Qt::UserRole).toString(), security->data(Qt::UserRole + 1).toString(), asset,
                              QStringLiteral("CNY"), QStringLiteral("cn")});
}

// Fills the tiles from the left over list without gaps: if the second of five items has no price,
// the tiles show the first, third and fourth. Tiles that remain get an empty item, which hides
// them.
void TerminalHot::renderFocus(const QJsonArray& items, const QString& note)
{
    int tile = 0;
    for (const QJsonValue& value : items) {
        if (tile >= focusQuotes.size())
            break;
        const QJsonObject item = value.toObject();
        double price = 0;
        if (item.value(QStringLiteral("symbol")).toString().isEmpty()
            || !hotNumeric(item.value(QStringLiteral("quote")).toObject().value(QStringLiteral("price")), price))
            continue;
        focusQuotes.at(tile++)->display(item, language);
    }
    for (; tile < focusQuotes.size(); ++tile)
        focusQuotes.at(tile)->display({}, language);
    focusNote->setText(note);
}

// Opens the instrument behind a tile. The item's own asset type wins; without one it follows from
// the market, and a market other than "us" or "hk" is treated as a plain stock. An empty symbol
// opens nothing.
void TerminalHot::openFocus(const QJsonObject& item)
{
    const QString symbol = item.value(QStringLiteral("symbol")).toString();
    if (!openInstrument || symbol.isEmpty())
        return;
    const QString market = item.value(QStringLiteral("market")).toVariant().toString();
    const QJsonValue asset = item.value(QStringLiteral("asset"));
    const QString chosen = asset.isString()                  ? asset.toString()
                           : market == QLatin1String("us") ? QStringLiteral("us-stock")
                           : market == QLatin1String("hk") ? QStringLiteral("hk-stock")
                                                           : QStringLiteral("stock");
    openInstrument(Instrument{symbol, item.value(QStringLiteral("name")).toVariant().toString(), chosen,
                              item.value(QStringLiteral("currency")).toVariant().toString(), market});
}

// Keeps the item and language for paintEvent(), which runs later and draws from them. An empty
// item hides the tile.
void FocusQuote::display(const QJsonObject& shownItem, const QString& shownLanguage)
{
    item = shownItem;
    language = shownLanguage;
    const QString text = item.value(QStringLiteral("symbol")).toVariant().toString() + QLatin1Char(' ')
                         + item.value(QStringLiteral("name")).toVariant().toString();
    setAccessibleName(text);
    setToolTip(plainToolTip(text));
    setProperty("symbol", item.value(QStringLiteral("symbol")).toVariant().toString());
    setVisible(!item.isEmpty());
    update();
}

// Draws the whole tile itself: symbol and price on top, name and change below, currency and time
// at the bottom.
void FocusQuote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QJsonObject quote = item.value(QStringLiteral("quote")).toObject();
    const int w = width();
    const int h = height();
    const bool dark = palette().color(QPalette::Base).lightness() < 120;
    const QColor muted(dark ? "#aeb5ae" : "#6e746c");
    const QColor text = palette().color(QPalette::Text);
    painter.setPen(QColor(dark ? "#464a45" : "#dedfd9"));
    painter.drawLine(0, 0, w, 0);
    // Both corner points belong to the rectangle: a tile 200 wide is drawn on from 3 to 196, which
    // makes 194 pixels.
    const QRect r(QPoint(3, 8), QPoint(w - 4, h - 8));

    painter.setFont(TovraEditorial::font(12, QFont::DemiBold));
    painter.setPen(muted);
    painter.drawText(r, Qt::AlignTop | Qt::AlignLeft, item.value(QStringLiteral("symbol")).toString());

    double price = 0;
    painter.setFont(TovraEditorial::font(21, QFont::Bold));
    painter.setPen(text);
    painter.drawText(r, Qt::AlignTop | Qt::AlignRight,
                     hotNumeric(quote.value(QStringLiteral("price")), price) ? hotNumberLabel(price, 4) : QStringLiteral("—"));

    const QFont small = TovraEditorial::font(13, QFont::DemiBold);
    double change = 0;
    const bool hasChange = hotNumeric(quote.value(QStringLiteral("changePct")), change);
    // The space kept free for the change, its text plus 12 pixels. The name is cut to what
    // remains, so the two cannot overlap. Without a change the name has the full width.
    const int badge = hasChange ? QFontMetrics(small).horizontalAdvance(hotPercent(change)) + 12 : 0;
    painter.setFont(small);
    painter.drawText(QRect(QPoint(r.left(), r.top() + 23), QPoint(r.right() - badge, r.bottom())), Qt::AlignTop,
                     QFontMetrics(small).elidedText(item.value(QStringLiteral("name")).toString(), Qt::ElideRight,
                                                    r.width() - badge));
    if (hasChange) {
        painter.setPen(change >= 0 ? QColor(dark ? "#67cda2" : "#167050") : QColor(dark ? "#fb8f7c" : "#b6402f"));
        painter.drawText(QRect(QPoint(r.left(), r.top() + 24), r.bottomRight()), Qt::AlignTop | Qt::AlignRight,
                         hotPercent(change));
    }
    const QFont footerFont = TovraEditorial::font(12, QFont::Normal);
    painter.setFont(footerFont);
    painter.setPen(muted);
    const QString footer = item.value(QStringLiteral("currency")).toString() + QStringLiteral("  ·  ")
                           + TovraEditorial::displayTime(quote.value(QStringLiteral("asOf")).toVariant().toString(), language);
    painter.drawText(r, Qt::AlignBottom | Qt::AlignLeft, QFontMetrics(footerFont).elidedText(footer, Qt::ElideRight, r.width()));
    // Since the tile paints itself, it must also show the keyboard focus itself.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(text);
        painter.drawRoundedRect(QRect(1, 1, w - 3, h - 3), 3, 3);
    }
}
