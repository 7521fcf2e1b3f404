/*
 * Turns JSON price rows into a candle or line chart with a crosshair, a tooltip and four
 * selectors. Rows take one path: load picks the observations of the chosen symbol, adopt filters
 * them into sorted daily candles, and render groups these and hands the result to the plot. Unless
 * the panel is in published mode, load then asks the service for history, and a usable reply goes
 * through adopt and render again. Replies arrive later, so a generation counter decides whether
 * one still belongs to the current selection.
 */
#include "terminal/data/terminal_prices.h"

#include "service/tovra_api.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Painting and mouse hit-testing share these margins. The 63 taken off the width is this 54 plus 9
// on the right; the 33 taken off the height is the top 10 plus 23 below, where the dates are
// written.
constexpr int left = 54;
constexpr int top = 10;

// Accepts a JSON number or numeric text. Null, missing or unparsable values become NaN, so callers
// must test with isfinite before they compare or draw.
double number(const QJsonValue& value)
{
    bool ok = true;
    const double result = value.isDouble() ? value.toDouble() : value.toVariant().toString().toDouble(&ok);
    return ok && std::isfinite(result) ? result : std::nan("");
}

QString general(double value, int digits)
{
    return QString::number(value, 'g', digits);
}

}  // namespace

TerminalPricePlot::TerminalPricePlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("regionalPricePlot"));
    setMinimumHeight(205);
    // Without tracking, Qt sends move events only while a button is held, and the crosshair would
    // not follow a plain hover.
    setMouseTracking(true);
}

void TerminalPricePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width() - 63.0;
    const double h = height() - 33.0;
    QColor grid = palette().color(QPalette::Text);
    const QColor text = grid;
    grid.setAlpha(55);
    painter.setPen(grid);
    // The grid is drawn before the empty check, so a plot with no candles still shows its frame of
    // four lines.
    for (int k = 0; k < 4; ++k)
        painter.drawLine(QPointF(left, top + k * h / 3), QPointF(left + w, top + k * h / 3));
    const int n = candles.size();
    if (n == 0)
        return;
    double lo = candles.first().low;
    double hi = candles.first().high;
    for (const Candle& candle : candles) {
        lo = std::min(lo, candleMode ? candle.low : candle.close);
        hi = std::max(hi, candleMode ? candle.high : candle.close);
    }
    // A flat series would make y divide by zero. Widening it puts the price mid-height: 5 gives a
    // range of 4.99 to 5.01.
    if (lo == hi) {
        hi += 0.01;
        lo -= 0.01;
    }
    // A single candle sits in the centre, which also avoids dividing by n - 1 = 0.
    const auto x = [&](int i) { return n == 1 ? left + w / 2 : left + i * w / (n - 1); };
    // Screen y grows downwards, so hi lands on the top edge and lo on the bottom. At a height of
    // 205, h is 172; with lo 10 and hi 20, the price 15 gives 10 + 172 - 86 = 96.
    const auto y = [&](double v) { return top + h - (v - lo) * h / (hi - lo); };
    QFont small = painter.font();
    small.setPointSize(8);
    painter.setFont(small);
    painter.setPen(text);
    for (int k = 0; k < 4; ++k) {
        // Steps by thirds like the grid, so each label is level with its line: a range of 10 to 40
        // is labelled 40, 30, 20, 10.
        const double v = hi - k * (hi - lo) / 3;
        painter.drawText(QRectF(1, y(v) - 8, 50, 16), Qt::AlignRight | Qt::AlignVCenter, QLocale().toString(v, 'g', 5));
    }
    // A body takes about 63% of its slot, held between 1 and 9 pixels. With w = 630 and 62 candles
    // it is 0.63 * 630 / 63 = 6.3.
    const double bar = std::clamp(0.63 * w / (n + 1), 1.0, 9.0);
    if (candleMode) {
        for (int i = 0; i < n; ++i) {
            const Candle& c = candles.at(i);
            const QColor colour(c.close >= c.open ? "#337d68" : "#ad514c");
            painter.setPen(colour);
            painter.setBrush(colour);
            painter.drawLine(QPointF(x(i), y(c.high)), QPointF(x(i), y(c.low)));
            // The rectangle starts at the higher of the two prices, whichever way the candle went.
            // The one-pixel minimum keeps a candle visible when open equals close.
            painter.drawRect(QRectF(x(i) - bar / 2, std::min(y(c.close), y(c.open)), bar,
                                    std::max(1.0, std::abs(y(c.close) - y(c.open)))));
        }
    } else {
        QPainterPath path(QPointF(x(0), y(candles.first().close)));
        for (int i = 1; i < n; ++i)
            path.lineTo(x(i), y(candles.at(i).close));
        painter.setPen(QPen(QColor("#39788b"), 1.7));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.setPen(text);
    const QRectF dates(left, top + h + 3, w, 17);
    painter.drawText(dates, Qt::AlignLeft, candles.first().time.date().toString(Qt::ISODate));
    painter.drawText(dates, Qt::AlignRight, candles.last().time.date().toString(Qt::ISODate));
    if (hover >= 0 && hover < n) {
        painter.setPen(QPen(text, 1, Qt::DashLine));
        painter.drawLine(QPointF(x(hover), top), QPointF(x(hover), top + h));
    }
}

void TerminalPricePlot::mouseMoveEvent(QMouseEvent* event)
{
    const double w = width() - 63.0;
    const double h = height() - 33.0;
    const QPointF at = event->position();
    const int n = candles.size();
    if (n > 0 && QRectF(left, top, w, h).contains(at)) {
        // Inverts the x mapping of paintEvent and rounds to the nearest candle. With w = 600 and
        // 61 candles, 304 pixels from the left edge gives 30.4, so index 30. With one candle the
        // product is 0, which selects it.
        hover = std::clamp(int(std::round((at.x() - left) / w * (n - 1))), 0, n - 1);
        const Candle& c = candles.at(hover);
        setToolTip(c.time.date().toString(Qt::ISODate)
                   + QStringLiteral("    O %1    H %2    L %3    C %4")
                         .arg(general(c.open, 6), general(c.high, 6), general(c.low, 6), general(c.close, 6)));
    } else {
        hover = -1;
    }
    update();
}

void TerminalPricePlot::leaveEvent(QEvent* event)
{
    // No further move event comes once the pointer has left, so the crosshair has to be cleared
    // here.
    hover = -1;
    update();
    QWidget::leaveEvent(event);
}

TerminalPrices::TerminalPrices(TovraApi* api, const QString& marketKind, const QString& language,
                               QMap<QString, QList<QJsonObject>> observations, bool published, QWidget* parent)
    : QWidget(parent), api(api), marketKind(marketKind), language(language), observations(std::move(observations)),
      published(published)
{
    const bool english = language == QLatin1String("en");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(english ? QStringLiteral("Price action")
                             : language == QLatin1String("tw") ? QStringLiteral("行情走勢")
                                                               : QStringLiteral("行情走势"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPointSize(14);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    symbolBox = new QComboBox;
    rangeBox = new QComboBox;
    intervalBox = new QComboBox;
    styleBox = new QComboBox;
    for (QComboBox* box : {symbolBox, rangeBox, intervalBox, styleBox})
        header->addWidget(box);
    // Under the panel's title, which names what they choose.
    setAccessibleNames(symbolBox, QStringLiteral("行情走势 · 证券"), QStringLiteral("行情走勢 · 證券"), QStringLiteral("Price action · Security"));
    setAccessibleNames(rangeBox, QStringLiteral("行情走势 · 区间"), QStringLiteral("行情走勢 · 區間"), QStringLiteral("Price action · Range"));
    setAccessibleNames(intervalBox, QStringLiteral("行情走势 · 周期"), QStringLiteral("行情走勢 · 週期"), QStringLiteral("Price action · Interval"));
    setAccessibleNames(styleBox, QStringLiteral("行情走势 · 样式"), QStringLiteral("行情走勢 · 樣式"), QStringLiteral("Price action · Style"));

    static const QStringList leading{QStringLiteral("SPX"), QStringLiteral("IXIC"), QStringLiteral("DJI"),
                                     QStringLiteral("HSI"), QStringLiteral("HKTECH"), QStringLiteral("N225")};
    // Reads the member through this, because the parameter of the same name has already been moved
    // from.
    QStringList symbols = this->observations.keys();
    // Leading indices come first in their listed order; the rest share rank 99, and the stable
    // sort keeps them in the map's key order. AAPL, HSI, SPX becomes SPX, HSI, AAPL. The first
    // entry is the one loaded at start.
    std::stable_sort(symbols.begin(), symbols.end(), [](const QString& a, const QString& b) {
        const auto rank = [](const QString& s) {
            const qsizetype at = leading.indexOf(s);
            return at < 0 ? 99 : int(at);
        };
        return rank(a) < rank(b);
    });
    symbolBox->addItems(symbols);
    for (const auto& [text, days] : {std::pair{"1M", 30}, std::pair{"3M", 90}, std::pair{"6M", 180},
                                     std::pair{"1Y", 365}, std::pair{"3Y", 1095}})
        rangeBox->addItem(QLatin1String(text), days);
    rangeBox->setCurrentIndex(3);
    // The range matters only to the history request, which published mode does not make.
    rangeBox->setVisible(!published);
    // The order is significant: render passes the index, not the text, to groupCandles. Likewise
    // index 0 of the style box means candles.
    intervalBox->addItems(english ? QStringList{QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month")}
                                  : QStringList{QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")});
    styleBox->addItems(english ? QStringList{QStringLiteral("Candles"), QStringLiteral("Line")}
                               : QStringList{QStringLiteral("K 线"), QStringLiteral("折线")});
    layout->addLayout(header);
    plot = new TerminalPricePlot(this);
    layout->addWidget(plot);
    status = new QLabel;
    // The status line can show text from the service, which must not be interpreted as rich text.
    status->setTextFormat(Qt::PlainText);
    layout->addWidget(status);

    connect(symbolBox, &QComboBox::activated, this, &TerminalPrices::load);
    connect(rangeBox, &QComboBox::activated, this, &TerminalPrices::load);
    // Interval and style only change how the held candles are shown, so they redraw without a new
    // request.
    connect(intervalBox, &QComboBox::activated, this, &TerminalPrices::render);
    connect(styleBox, &QComboBox::activated, this, &TerminalPrices::render);
    // Must come last: load reads the selectors and writes to the plot and the status label.
    load();
}

void TerminalPrices::load()
{
    // Raised before the early returns, so even a selection that sends no request invalidates a
    // reply still under way.
    const quint64 current = ++generation;
    const QString symbol = symbolBox->currentText();
    const QList<QJsonObject> rows = observations.value(symbol);
    QJsonArray array;
    for (const QJsonObject& row : rows)
        array.append(row);
    adopt(array);
    const bool english = language == QLatin1String("en");
    if (published) {
        status->setText((english ? QStringLiteral("Published workspace observations")
                         : language == QLatin1String("tw") ? QStringLiteral("工作台已發佈觀測")
                                                           : QStringLiteral("工作台已发布观测"))
                        + QStringLiteral("   ·   %1").arg(candles.size()));
        return;
    }
    if (rows.isEmpty())
        return;
    // The last row's own asset type wins; otherwise the market kind decides, for example
    // "derivatives" asks for "future", and an unlisted kind asks for "stock".
    QString kind = rows.last().value(QStringLiteral("asset")).toString();
    if (kind.isEmpty()) {
        kind = marketKind == QLatin1String("money")         ? QStringLiteral("rate")
               : marketKind == QLatin1String("derivatives") ? QStringLiteral("future")
               : marketKind == QLatin1String("debt")        ? QStringLiteral("debt")
                                                            : QStringLiteral("stock");
    }
    status->setText(english ? QStringLiteral("Loading selected history…") : QStringLiteral("正在读取所选区间的历史行情…"));
    QPointer<TerminalPrices> self(this);
    api->history(symbol, kind, rangeBox->currentData().toInt(), [self, current, english](const TovraResult& result) {
        // The panel may be destroyed before the reply comes, so the pointer is tested before the
        // generation is read through it.
        if (!self || self->generation != current)
            return;
        // A failed or empty reply returns before adopt, which leaves the observations drawn
        // earlier on screen.
        if (!result.succeeded()) {
            self->status->setText((english ? QStringLiteral("Available workspace observations   ·   ")
                                           : QStringLiteral("当前工作台已返回的数据   ·   "))
                                  + result.message);
            return;
        }
        const QJsonArray rows = tovraRows(result.body);
        if (rows.isEmpty()) {
            self->status->setText(english ? QStringLiteral("No history returned for this range") : QStringLiteral("此区间没有返回历史记录"));
            return;
        }
        // Adopt runs first because the status below counts the candles it leaves, in days before
        // grouping.
        self->adopt(rows);
        self->status->setText(QStringLiteral("%1   ·   %2")
                                  .arg(result.body.value(QStringLiteral("source_endpoint")).toString())
                                  .arg(self->candles.size()));
    });
}

void TerminalPrices::adopt(const QJsonArray& rows)
{
    QList<Candle> adopted;
    QSet<QDate> seen;
    bool consistent = true;
    const QString symbol = symbolBox->currentText();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue code = row.value(QStringLiteral("ts_code"));
        const QString rowSymbol = code.isString() ? code.toString() : row.value(QStringLiteral("symbol")).toString();
        // Rows naming another symbol are dropped; a row that names none is taken as belonging to
        // the selected one.
        if (!rowSymbol.isEmpty() && rowSymbol != symbol)
            continue;
        // Going through a variant accepts the date as a number or as text, so 20240131 and
        // "20240131" read alike.
        QString dateText = row.value(QStringLiteral("trade_date")).toVariant().toString();
        if (dateText.isEmpty())
            dateText = row.value(QStringLiteral("date")).toString();
        QDate date = QDate::fromString(dateText, QStringLiteral("yyyyMMdd"));
        if (!date.isValid())
            date = QDate::fromString(dateText, Qt::ISODate);
        const double close = number(row.value(QStringLiteral("close")));
        // A date and a finite close are the minimum for a candle. For a repeated date the first
        // usable row wins, since a rejected row is not entered in seen.
        if (!date.isValid() || !std::isfinite(close) || seen.contains(date))
            continue;
        seen.insert(date);
        Candle candle;
        candle.open = number(row.value(QStringLiteral("open")));
        candle.high = number(row.value(QStringLiteral("high")));
        candle.low = number(row.value(QStringLiteral("low")));
        candle.close = close;
        // High and low must enclose both open and close. Open 10, close 12 and high 11 fails, and
        // the candle is flattened to 12 on all four prices.
        const bool ok = std::isfinite(candle.open) && std::isfinite(candle.high) && std::isfinite(candle.low)
                        && candle.low <= std::min(candle.open, close) && candle.high >= std::max(candle.open, close);
        if (!ok) {
            candle.open = candle.high = candle.low = close;
            // One such row switches the whole series to the line style, because invented flat
            // candles would look like real ones. The selector keeps its setting.
            consistent = false;
        }
        candle.volume = number(row.value(QStringLiteral("vol")));
        candle.time = QDateTime(date, QTime(0, 0), Qt::UTC);
        adopted.append(candle);
    }
    // The plot labels its date axis from the first and last candle and joins neighbours, so it
    // needs ascending time whatever order the rows came in.
    std::sort(adopted.begin(), adopted.end(), [](const Candle& a, const Candle& b) { return a.time < b.time; });
    ohlcValid = consistent;
    candles = adopted;
    render();
}

void TerminalPrices::render()
{
    plot->candleMode = styleBox->currentIndex() == 0 && ohlcValid;
    // Days of the service rows, kept at midnight UTC.
    plot->candles = groupCandles(candles, intervalBox->currentIndex(), QTimeZone::utc());
    plot->setProperty("observationCount", plot->candles.size());
    // The old index referred to the previous list and could point at a different candle after
    // regrouping.
    plot->hover = -1;
    plot->update();
}
