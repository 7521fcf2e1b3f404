/*
 * Fills a market desk: cards, a price panel, a quote table and market activity in one column,
 * headlines in the other. reset stores the area, region and language and puts loading texts in
 * both columns; market and news later rebuild their own column from service rows, choosing content
 * and wording by those stored values. Within market, the rows are grouped by code and sorted by
 * date into one map that feeds the cards, the panel and the table, with the last row of each group
 * taken as the latest. Clicks leave through the readArticle, openRegion and openQuote callbacks,
 * which are tested before each call.
 */
#include "terminal/data/terminal_desk.h"

#include "market/terminal_records.h"
#include "terminal/data/terminal_prices.h"
#include "ui/layouts/column_grid.h"
#include "ui/layouts/folding_row.h"
#include "ui/look/desktop_labels.h"
#include "ui/record_tree.h"
#include "ui/widget_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order within benchmarks and etfs matters: a region's card shows the first symbol that has
// rows. stocks serves only to recognise a row that doesn't state its asset.
struct Region {
    QString id, tw, cn, en, exchanges;
    QStringList benchmarks, stocks, etfs;
};

// Built once, on the first call. The order here is the order of the cards in the overview, and id
// is the value handed to openRegion.
const QList<Region>& allRegions()
{
    static const QList<Region> regions = {
        {"kr", "韓國", "韩国", "South Korea", "KRX · KOSPI · KOSDAQ", {"KS11"}, {}, {}},
        {"cn", "A 股", "A 股", "Mainland China", "SSE · SZSE · BSE",
         {"000001.SH", "399001.SZ", "000300.SH", "000688.SH", "399006.SZ", "899050.BJ"},
         {"600519.SH", "300750.SZ", "601318.SH", "002594.SZ"}, {"510300.SH", "510500.SH", "588000.SH"}},
        {"hk", "港股", "港股", "Hong Kong", "HKEX", {"HSI", "HKTECH"}, {"00700.HK", "09988.HK", "00941.HK", "00388.HK"},
         {"02800.HK", "02828.HK"}},
        {"us", "美股", "美股", "United States", "NYSE · NASDAQ", {"SPX", "IXIC", "DJI"},
         {"NVDA", "AAPL", "MSFT", "AMZN", "TSLA", "GOOGL"}, {"SPY", "QQQ", "IWM", "TLT"}},
        {"jp", "日本", "日本", "Japan", "JPX", {"N225"}, {}, {}},
        {"uk", "英國", "英国", "United Kingdom", "LSE", {"FTSE"}, {}, {}},
        {"eu", "歐洲", "欧洲", "Europe", "XETRA · EURONEXT", {"GDAXI", "FCHI", "CSX5P"}, {}, {}},
        {"tw", "台灣", "台湾", "Taiwan", "TWSE · TPEx", {"TWII"}, {}, {}},
        {"au", "澳大利亞", "澳大利亚", "Australia", "ASX", {"AS51"}, {}, {}},
    };
    return regions;
}

// Empties a column. Widgets are hidden and deleted later, never at once: the click that asked
// for the new content may be running in one of them.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            clear(nested);
        }
        // takeAt gives the item up to the caller, so it is deleted here. Deleting a widget's item
        // leaves the widget alone; for a nested layout the item is the layout itself, which the
        // recursion has just emptied.
        delete item;
    }
}

// Reads a figure sent as a number or as text: 12.5 and "12.5" both give 12.5, while null, a
// missing field or "n/a" give NaN. Callers test with isfinite before showing a figure, and a sum
// with a NaN part is itself NaN.
double price(const QJsonValue& value)
{
    bool ok = true;
    double result = 0;
    if (value.isDouble())
        result = value.toDouble();
    else if (value.isString() || value.isBool())
        result = value.toVariant().toDouble(&ok);
    else
        return std::nan("");
    // Text such as "inf" or "nan" converts without an error, so the result is checked as well as
    // ok.
    return ok && std::isfinite(result) ? result : std::nan("");
}

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    // By default a label guesses from its content whether it holds rich text; plain format shows
    // tags in a text as they are written.
    label->setTextFormat(Qt::PlainText);
    keepAsWritten(label);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(14);
    label->setFont(font);
    return label;
}

// The row's date as text, with trade_date preferred over date. Callers compare these texts
// directly, so the order is right as long as the dates share one year-first format: "20240105"
// sorts before "20240112".
QString stamp(const QJsonObject& row)
{
    const QString trade = row.value(QStringLiteral("trade_date")).toVariant().toString();
    return trade.isEmpty() ? row.value(QStringLiteral("date")).toVariant().toString() : trade;
}

// The key that joins a row to its series: ts_code if that is a text, else symbol, else ticker. A
// row with none of them gives an empty text, and market leaves such rows out of its series.
QString code(const QJsonObject& row)
{
    for (const char* key : {"ts_code", "symbol"}) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return row.value(QStringLiteral("ticker")).toString();
}

// A link whose caption is a service name or a text picked for the language: shown as written,
// never a mnemonic and never relabelled.
QPushButton* link(const QString& text)
{
    auto* button = new QPushButton(literalButtonText(text));
    keepAsWritten(button);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton {text-align:left;padding:6px 3px;font-weight:600;}"));
    return button;
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    keepAsWritten(label);
    return label;
}

// Takes pct_chg, or pct_change where the first isn't a finite number. NaN means that neither is
// usable, which callers show as a dash or leave out, and which the quote table sorts last.
double percentChange(const QJsonObject& row)
{
    const double pct = price(row.value(QStringLiteral("pct_chg")));
    return std::isfinite(pct) ? pct : price(row.value(QStringLiteral("pct_change")));
}

// A small line of closes without axes. It is scaled to its own lowest and highest value, so the
// heights of two cards can't be compared with each other.
class Spark : public QWidget {
public:
    explicit Spark(QList<double> values) : values(std::move(values))
    {
        setMinimumHeight(40);
        setMaximumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qsizetype n = values.size();
        // One value would divide by zero in the x step below, and an empty list has no minimum to
        // read.
        if (n < 2)
            return;
        const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
        const double min = *lowest;
        const double max = *highest;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        QPainterPath path;
        for (qsizetype i = 0; i < n; ++i) {
            // Spreads the points evenly with 2 pixels free at both sides: at width 104, five
            // values fall at 2, 27, 52, 77 and 102.
            const double x = (w - 4) * i / (n - 1) + 2;
            // y grows downwards, so the offset is subtracted: at height 46 the lowest value lies
            // at 43 and the highest at 3. Equal values would give 0/0 and are drawn at half height
            // instead.
            const double y = min == max ? h * 0.5 : (h - 3) - (values.at(i) - min) * (h - 6) / (max - min);
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        // The colour compares the last value with the first one drawn, not with the previous day,
        // so it can differ from the colour of the day's change beside the figure.
        QPen pen(QColor(values.last() >= values.first() ? "#46816e" : "#b45b58"), 1.9, Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }

private:
    QList<double> values;
};

// Languages other than "en" and "tw" get the cn name, the same rule as TerminalDesk::label.
QString regionName(const Region& region, const QString& language)
{
    return language == QLatin1String("en") ? region.en : language == QLatin1String("tw") ? region.tw : region.cn;
}

}  // namespace

// Sets up the empty frame only; the two columns get their content from reset, market and news. The
// source line is added under the scroll area rather than inside it, so it stays in sight while the
// desk scrolls.
TerminalDesk::TerminalDesk(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    // The headlines beside the market column where both fit, else under it: the desk keeps to a
    // narrow window's width.
    auto* row = new FoldingRow(content);
    // Keeps the content from being squeezed below what its columns need; the scroll area scrolls
    // instead.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(18);
    auto* left = new QWidget;
    marketColumn = new QVBoxLayout(left);
    marketColumn->setContentsMargins(1, 1, 1, 1);
    marketColumn->setAlignment(Qt::AlignTop);
    auto* right = new QWidget;
    newsColumn = new QVBoxLayout(right);
    newsColumn->setContentsMargins(1, 1, 1, 1);
    // Each column keeps to the height of what it holds, from the top: the shorter one must not
    // spread its parts apart to match the taller one.
    row->addWidget(left, 7, Qt::AlignTop);
    row->addWidget(right, 3, Qt::AlignTop);
    // The scroll area takes ownership of the content. Its layout is already in place, as Qt asks
    // for before this call.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    sourceLabel = new QLabel(this);
    sourceLabel->setProperty("role", "muted");
    sourceLabel->setWordWrap(true);
    sourceLabel->setTextFormat(Qt::PlainText);
    keepAsWritten(sourceLabel);
    outer->addWidget(sourceLabel);
}

QString TerminalDesk::label(const QString& cn, const QString& tw, const QString& en) const
{
    return language == QLatin1String("en") ? en : language == QLatin1String("tw") ? tw : cn;
}

void TerminalDesk::setSource(const QString& text)
{
    sourceLabel->setText(text);
}

// The three members are stored first because label, market and news read them. The empty rows
// passed here still give an overview its region cards, without figures, and the loading text
// stands where the quote table will be.
void TerminalDesk::reset(const QString& newArea, const QString& newRegion, const QString& newLanguage)
{
    area = newArea;
    region = newRegion;
    language = newLanguage;
    sourceLabel->clear();
    market({}, {}, QString(), label(QStringLiteral("正在读取行情…"), QStringLiteral("正在讀取行情…"), QStringLiteral("Loading quotes…")));
    news({}, label(QStringLiteral("正在读取精选报道…"), QStringLiteral("正在讀取精選報道…"), QStringLiteral("Loading selected headlines…")));
}

// Rebuilds the headline column. Articles without a title or an id are passed over and don't count
// towards the limit; emptyText, or a default wording when it is empty, appears only if no card was
// made.
void TerminalDesk::news(const QJsonArray& articles, const QString& emptyText)
{
    clear(newsColumn);
    newsColumn->addWidget(heading(label(QStringLiteral("精选要闻"), QStringLiteral("精選要聞"), QStringLiteral("Selected headlines"))));
    int cards = 0;
    for (const QJsonValue& value : articles) {
        const QJsonObject article = value.toObject();
        const QString title = article.value(QStringLiteral("title")).toString();
        const QString id = article.value(QStringLiteral("id")).toString();
        if (title.isEmpty() || id.isEmpty())
            continue;
        // Stops at the tenth usable article, so nine cards are shown. The count ends at 10 then,
        // which does no harm as it is only compared with 0 afterwards.
        if (++cards > 9)
            break;
        auto* card = new QFrame;
        card->setProperty("role", "panel");
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 15, 16, 14);
        layout->setSpacing(8);
        // The first ten characters keep the day of an ISO time: "2024-01-05T09:30:00" gives
        // "2024-01-05".
        auto* meta = plainLabel(article.value(QStringLiteral("publisher")).toString() + QStringLiteral("  ")
                                + article.value(QStringLiteral("published_at")).toString().left(10));
        meta->setProperty("role", "muted");
        auto* titleLabel = plainLabel(title);
        titleLabel->setWordWrap(true);
        QFont bold = titleLabel->font();
        bold.setWeight(QFont::Bold);
        titleLabel->setFont(bold);
        QPushButton* read = link(label(QStringLiteral("阅读全文"), QStringLiteral("閱讀全文"), QStringLiteral("Read story")) + QStringLiteral("  ↗"));
        read->setObjectName(QStringLiteral("deskStoryLink"));
        // The id is copied, since the article is gone by the time of a click. The callback is
        // looked up at the click, so it may be set or changed after the cards are built.
        connect(read, &QPushButton::clicked, this, [this, id] {
            if (readArticle)
                readArticle(id);
        });
        layout->addWidget(meta);
        layout->addWidget(titleLabel);
        layout->addWidget(read);
        newsColumn->addWidget(card);
    }
    if (cards == 0) {
        newsColumn->addWidget(plainLabel(!emptyText.isEmpty() ? emptyText
                                                              : label(QStringLiteral("暂无精选报道"), QStringLiteral("暫無精選報導"),
                                                                      QStringLiteral("No published headlines"))));
    }
    // Kept at the top by a stretch under the cards, not by aligning the column: an aligned
    // column takes the height its wrapped titles need at its widest, and a narrow window cut
    // their lines.
    newsColumn->addStretch(1);
}

// Rebuilds the whole market column from top to bottom: cards, price panel, quote list, activity.
// rows may hold many dates for each instrument; secondaryRows feed only the activity section at
// the end. emptyText is used when no row has a code, in place of the quote table.
void TerminalDesk::market(const QJsonArray& rows, const QJsonArray& secondaryRows, const QString& sourceLine,
                          const QString& emptyText)
{
    clear(marketColumn);
    sourceLabel->setText(sourceLine);

    // Sorted by code, which fixes the order of the instrument cards whatever order the rows came
    // in. A list is created only by appending to it, so none is empty and last() can be called on
    // each one below.
    QMap<QString, QList<QJsonObject>> series;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString key = code(row);
        if (!key.isEmpty())
            series[key].append(row);
    }
    // After this the last row of a list is the latest. Of two rows with the same date, the one
    // sent later stays behind the other and so counts as the latest.
    for (auto& list : series)
        std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) { return stamp(a) < stamp(b); });

    auto* gridWidget = new QWidget;
    // Three cards a row, fewer where three would not fit.
    auto* grid = new ColumnGrid(3, gridWidget);
    grid->setHorizontalSpacing(13);
    grid->setVerticalSpacing(13);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    marketColumn->addWidget(gridWidget);
    int counter = 0;
    // Besides stocks, these areas open with an overview by region when none is chosen. They are
    // kept apart from stocks because their overview also has a price panel and a note on cards
    // without quotes.
    const bool published = area == QLatin1String("etf") || area == QLatin1String("debt") || area == QLatin1String("derivatives");

    // Adds one card. symbols are candidates in order of preference, and the first with rows gives
    // the figure. With a regionId the title opens that region; with an empty one the card stands
    // for a single instrument and its title opens the quote. The captures by reference are sound
    // because the function is called only while market runs.
    const auto addCard = [&](const QString& title, const QString& subtitle, const QStringList& symbols, const QString& regionId) {
        auto* card = new QFrame;
        card->setProperty("role", "panel");
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        card->setObjectName(QStringLiteral("deskRegionCard"));
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 13, 16, 13);
        layout->setSpacing(6);
        QPushButton* titleLink = link(title + QStringLiteral("   ›"));
        titleLink->setObjectName(QStringLiteral("deskRegionLink"));
        titleLink->setStyleSheet(QStringLiteral("QPushButton {text-align:left;padding:0;background:transparent;border:0;"
                                                "font-size:16px;font-weight:650;} QPushButton:hover {text-decoration:underline;}"));
        titleLink->setMinimumHeight(25);
        layout->addWidget(titleLink);
        auto* subtitleLabel = plainLabel(subtitle);
        subtitleLabel->setWordWrap(true);
        subtitleLabel->setProperty("role", "muted");
        layout->addWidget(subtitleLabel);

        QString symbol;
        // For Hong Kong, HKTECH is shown only when HSI has no rows. If no candidate has rows,
        // symbol stays empty and the card has no figure.
        for (const QString& candidate : symbols) {
            if (series.contains(candidate)) {
                symbol = candidate;
                break;
            }
        }
        QJsonObject latest;
        if (!symbol.isEmpty()) {
            // Indexing a map that isn't const would add a missing key; symbol is known to be
            // present from the search above, so series stays as it was.
            const QList<QJsonObject>& list = series[symbol];
            latest = list.last();
            const double close = price(latest.value(QStringLiteral("close")));
            // The closes of these symbols are yields, so the figure gets a percent sign.
            const bool yield = area == QLatin1String("debt") && symbol.startsWith(QLatin1String("UST"));
            QLabel* value = heading(std::isfinite(close) ? QLocale().toString(close, 'f', 2) + (yield ? QStringLiteral("%") : QString())
                                                         : QStringLiteral("—"));
            value->setObjectName(QStringLiteral("deskQuoteValue"));
            value->setMinimumHeight(32);
            value->setProperty("role", "metric");
            value->setToolTip(plainToolTip(symbol + QStringLiteral("   ") + stamp(latest)));
            auto* valueRow = new QHBoxLayout;
            valueRow->setSpacing(6);
            valueRow->addWidget(value, 1);
            const double change = percentChange(latest);
            if (std::isfinite(change)) {
                auto* changeLabel = plainLabel((change > 0 ? QStringLiteral("+") : QString()) + QString::number(change, 'f', 2)
                                               + QStringLiteral("%"));
                changeLabel->setStyleSheet(change >= 0 ? QStringLiteral("color:#218365") : QStringLiteral("color:#c35445"));
                valueRow->addWidget(changeLabel);
            }
            layout->addLayout(valueRow);
            // Names the instrument behind a region's figure. An instrument card already has its
            // code as the subtitle.
            if (!regionId.isEmpty() && subtitle != symbol)
                subtitleLabel->setText(subtitle + QStringLiteral("   ·   ") + symbol);
            // Rows without a usable close are left out, so the line joins the days on either side
            // of the gap. Fewer than two closes give no line.
            QList<double> closes;
            for (const QJsonObject& row : list) {
                const double c = price(row.value(QStringLiteral("close")));
                if (std::isfinite(c))
                    closes.append(c);
            }
            if (closes.size() >= 2)
                layout->addWidget(new Spark(closes));
        } else if (!rows.isEmpty() && region.isEmpty() && published) {
            // Reached when rows did arrive but none fits this card. With no rows at all, as while
            // loading, the text under the cards speaks for the whole desk.
            auto* none = plainLabel(label(QStringLiteral("本版暂无报价"), QStringLiteral("本版暫無報價"), QStringLiteral("No quotes in this edition")));
            none->setProperty("role", "muted");
            layout->addWidget(none);
            layout->addStretch();
        }
        // regionId and latest are copied because both are gone when the click comes. A region card
        // never falls back to opening a quote, and an instrument card without a latest row does
        // nothing.
        connect(titleLink, &QPushButton::clicked, this, [this, regionId, latest] {
            if (!regionId.isEmpty()) {
                if (openRegion)
                    openRegion(regionId);
            } else if (!latest.isEmpty() && openQuote) {
                openQuote(latest);
            }
        });
        // A card with a quote needs height for its figure and line; one without holds little more
        // than title and subtitle.
        card->setMinimumHeight(symbol.isEmpty() ? 95 : 179);
        grid->addWidget(card);
        ++counter;
    };

    // The overview has one card per region. A chosen region, or another area such as money, gets
    // one card per instrument instead.
    const bool overview = region.isEmpty()
                          && (area == QLatin1String("stocks") || published);
    if (overview) {
        for (const Region& entry : allRegions()) {
            // Leaves out regions that have nothing for the area: debt keeps cn and us, derivatives
            // keep cn, and etf keeps the regions that list funds. Stocks keep them all.
            if ((area == QLatin1String("debt") && entry.id != QLatin1String("cn") && entry.id != QLatin1String("us"))
                || (area == QLatin1String("derivatives") && entry.id != QLatin1String("cn"))
                || (area == QLatin1String("etf") && entry.etfs.isEmpty()))
                continue;
            // For debt and derivatives this is a placeholder: the branches below replace both
            // values for each region that gets this far.
            QStringList symbols = area == QLatin1String("etf") ? entry.etfs : entry.benchmarks;
            QString subtitle = entry.exchanges;
            if (area == QLatin1String("debt") && entry.id == QLatin1String("us")) {
                // In order of preference: UST10Y is shown only when UST2Y has no rows.
                symbols = {QStringLiteral("UST2Y"), QStringLiteral("UST10Y"), QStringLiteral("UST30Y")};
                subtitle = label(QStringLiteral("美国国债收益率"), QStringLiteral("美國國債收益率"), QStringLiteral("US Treasury yields"));
            } else if (area == QLatin1String("debt") && entry.id == QLatin1String("cn")) {
                symbols.clear();
                // There is no fixed list of bonds, so the card takes the first row with a Shanghai
                // or Shenzhen code, in the order sent rather than by code.
                for (const QJsonValue& value : rows) {
                    const QString c = code(value.toObject());
                    if (c.endsWith(QLatin1String(".SH")) || c.endsWith(QLatin1String(".SZ"))) {
                        symbols = {c};
                        break;
                    }
                }
                subtitle = label(QStringLiteral("可转债"), QStringLiteral("可轉債"), QStringLiteral("Convertible bonds"));
            } else if (area == QLatin1String("derivatives")) {
                symbols.clear();
                // The keys come in code order, so the card shows the lowest matching code:
                // IF2401.CFX before IF2402.CFX.
                for (const QString& key : series.keys()) {
                    if (key.startsWith(QLatin1String("IF")) && key.endsWith(QLatin1String(".CFX")))
                        symbols << key;
                }
                subtitle = label(QStringLiteral("中金所 · 股指期货"), QStringLiteral("中金所 · 股指期貨"), QStringLiteral("CFFEX · Equity index futures"));
            }
            addCard(regionName(entry, language), subtitle, symbols, entry.id);
        }
    } else {
        // addCard raises counter, so at most six cards are made, the first six by code.
        // Instruments beyond them can still appear in the quote list.
        for (auto it = series.constBegin(); it != series.constEnd() && counter <= 5; ++it) {
            const QJsonValue name = it->last().value(QStringLiteral("name"));
            addCard(name.isString() ? name.toString() : it.key(), it.key(), {it.key()}, QString());
        }
    }

    // Price panel.
    if (!series.isEmpty()) {
        const bool panelPublished = region.isEmpty() && published;
        // The panel is shown for a chosen region, for money, and for the overviews of etf, debt
        // and derivatives. The stocks overview goes without one.
        if (!region.isEmpty() || panelPublished || area == QLatin1String("money"))
            marketColumn->addWidget(new TerminalPrices(api, area, language, series, panelPublished));
    }

    // Quote list.
    QList<QJsonObject> latestRows;
    // Stocks found among the latest rows. Together with indexOnly it decides the list's content
    // and heading, and it is filled only in the stocks area.
    QList<QJsonObject> focus;
    // Holds while each row seen is an index; a fund, a stock or a row of unknown kind clears it.
    // It affects only the heading.
    bool indexOnly = !series.isEmpty();
    for (auto it = series.constBegin(); it != series.constEnd(); ++it) {
        const QJsonObject row = it->last();
        latestRows.append(row);
        if (area != QLatin1String("stocks"))
            continue;
        const QString symbol = code(row).toUpper();
        bool classified = false;
        // Known benchmarks and funds are settled by the region lists, whatever their asset field
        // says. Neither goes into focus.
        for (const Region& entry : allRegions()) {
            if (entry.benchmarks.contains(symbol)) {
                classified = true;
                break;
            }
            if (entry.etfs.contains(symbol)) {
                indexOnly = false;
                classified = true;
                break;
            }
        }
        if (classified)
            continue;
        // The remaining rows go by their asset. The stocks lists count only where it is empty:
        // NVDA without an asset is a stock, while an unlisted code without one merely clears
        // indexOnly.
        const QString asset = row.value(QStringLiteral("asset")).toString();
        bool inStocks = false;
        for (const Region& entry : allRegions())
            inStocks = inStocks || entry.stocks.contains(symbol);
        if (asset == QLatin1String("index") || asset == QLatin1String("global-index"))
            continue;
        if (asset == QLatin1String("stock") || asset == QLatin1String("hk-stock") || asset == QLatin1String("us-stock")
            || (asset.isEmpty() && inStocks))
            focus.append(row);
        indexOnly = false;
    }
    // As soon as one stock is found the list narrows to stocks, and index and fund rows drop out
    // of it. Otherwise it holds the latest row of every instrument.
    QList<QJsonObject> shown = latestRows;
    if (!focus.isEmpty()) {
        shown = focus;
        marketColumn->addWidget(heading(label(QStringLiteral("今日焦点股"), QStringLiteral("今日焦點股"), QStringLiteral("Stocks in focus"))));
    } else if (area == QLatin1String("stocks") && indexOnly) {
        marketColumn->addWidget(heading(label(QStringLiteral("主要市场指数"), QStringLiteral("主要市場指數"), QStringLiteral("Market benchmarks"))));
    } else {
        marketColumn->addWidget(heading(label(QStringLiteral("市场标的"), QStringLiteral("市場標的"), QStringLiteral("Market instruments"))));
    }
    if (series.isEmpty()) {
        QLabel* state = plainLabel(!emptyText.isEmpty() ? emptyText
                                                        : label(QStringLiteral("尚无已发布行情"), QStringLiteral("尚無已發佈行情"),
                                                                QStringLiteral("No published quotes available")));
        state->setObjectName(QStringLiteral("deskMarketState"));
        state->setWordWrap(true);
        marketColumn->addWidget(state);
    } else {
        // Largest rise first, rows without a change last: 1.2, none, -0.5 becomes 1.2, -0.5, none.
        // Finiteness is compared first because NaN is neither above nor below a number, which
        // would leave the sort without a consistent order.
        std::stable_sort(shown.begin(), shown.end(), [](const QJsonObject& a, const QJsonObject& b) {
            const double ca = percentChange(a);
            const double cb = percentChange(b);
            if (std::isfinite(ca) != std::isfinite(cb))
                return std::isfinite(ca);
            return std::isfinite(ca) && ca > cb;
        });
        // Cut after sorting, so the twelve with the highest change remain.
        if (shown.size() > 12)
            shown = shown.mid(0, 12);
        auto* table = new QTableWidget(int(shown.size()), 4);
        table->setObjectName(QStringLiteral("deskMarketQuotes"));
        keepAsWritten(table);
        table->setHorizontalHeaderLabels({label(QStringLiteral("证券"), QStringLiteral("證券"), QStringLiteral("Security")),
                                          label(QStringLiteral("最新"), QStringLiteral("最新"), QStringLiteral("Last")),
                                          label(QStringLiteral("涨跌幅"), QStringLiteral("漲跌幅"), QStringLiteral("Change %")),
                                          label(QStringLiteral("日期"), QStringLiteral("日期"), QStringLiteral("Date"))});
        table->verticalHeader()->setDefaultSectionSize(41);
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        // Headings sit over their column's texts: the name at the left, the figures at the right.
        table->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        for (int column = 1; column < 4; ++column)
            table->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setShowGrid(false);
        for (int r = 0; r < shown.size(); ++r) {
            const QJsonObject& row = shown.at(r);
            const QJsonValue name = row.value(QStringLiteral("name"));
            const QString symbol = code(row);
            QString last = TerminalRecords::scalar(row.value(QStringLiteral("close")), QStringLiteral("cn"));
            // The sign is added only to a real number, so the text for a missing close doesn't get
            // one.
            if (area == QLatin1String("debt") && symbol.startsWith(QLatin1String("UST"))
                && std::isfinite(price(row.value(QStringLiteral("close")))))
                last += QLatin1Char('%');
            const double change = percentChange(row);
            auto* security = new QTableWidgetItem(name.isString() ? name.toString() : symbol);
            auto* lastItem = new QTableWidgetItem(last);
            auto* changeItem = new QTableWidgetItem(std::isfinite(change) ? QString::number(change, 'f', 2) + QLatin1Char('%')
                                                                          : QStringLiteral("—"));
            auto* dateItem = new QTableWidgetItem(stamp(row));
            for (QTableWidgetItem* item : {lastItem, changeItem, dateItem})
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A change of zero or none keeps the table's own text colour.
            if (std::isfinite(change) && change != 0)
                changeItem->setForeground(QColor(change > 0 ? "#258566" : "#c65443"));
            table->setItem(r, 0, security);
            table->setItem(r, 1, lastItem);
            table->setItem(r, 2, changeItem);
            table->setItem(r, 3, dateItem);
        }
        // Exactly as tall as its rows, measured with the style's heading: a taller table left an
        // empty band under a short list, a shorter one hid the last row.
        table->horizontalHeader()->ensurePolished();
        // 41 is the row height set above, and the two must change together. Twelve rows take 492
        // pixels plus the heading and 5 to spare. The scroll bar is off, so a row that didn't fit
        // could not be reached by it.
        const int height = table->horizontalHeader()->sizeHint().height() + 5 + 41 * int(shown.size());
        table->setMinimumHeight(height);
        table->setMaximumHeight(height);
        // Keeps its own copy of the rows in table order. The row number fits as an index because
        // the table can't be sorted by the user; switching sorting on would break that link.
        connect(table, &QTableWidget::cellDoubleClicked, this, [this, shown](int row, int) {
            if (row >= 0 && row < shown.size() && openQuote)
                openQuote(shown.at(row));
        });
        marketColumn->addWidget(table);
    }

    // Market activity.
    if (secondaryRows.isEmpty())
        return;
    // A sum with a missing part is NaN and shows as a dash, never as a smaller total.
    const auto figure = [](double value) { return std::isfinite(value) ? QLocale().toString(value, 'f', 2) : QStringLiteral("—"); };
    if (area == QLatin1String("stocks") && region == QLatin1String("cn")) {
        // Only the newest day is used. The dates are compared as text, and rows of earlier days
        // are passed over below; if a code occurs twice on that day, the later row replaces the
        // earlier one.
        QString latestDate;
        for (const QJsonValue& value : secondaryRows)
            latestDate = std::max(latestDate, stamp(value.toObject()));
        QMap<QString, QJsonObject> markets;
        for (const QJsonValue& value : secondaryRows) {
            const QJsonObject row = value.toObject();
            if (stamp(row) == latestDate)
                markets.insert(code(row), row);
        }
        const QJsonObject sh = markets.value(QStringLiteral("SH_MARKET"));
        const QJsonObject sz = markets.value(QStringLiteral("SZ_MARKET"));
        // Needs both markets: if either amount is missing, the total is a dash rather than one
        // exchange's figure passed off as two.
        const double turnover = price(sh.value(QStringLiteral("amount"))) + price(sz.value(QStringLiteral("amount")));
        // Without a volume for the whole Shenzhen market, its SZ_MAIN and SZ_GEM rows are added up
        // instead. If one of those is missing too, the result stays NaN and the total volume shows
        // a dash.
        double shenzhen = price(sz.value(QStringLiteral("vol")));
        if (!std::isfinite(shenzhen))
            shenzhen = price(markets.value(QStringLiteral("SZ_MAIN")).value(QStringLiteral("vol")))
                       + price(markets.value(QStringLiteral("SZ_GEM")).value(QStringLiteral("vol")));
        const double volume = price(sh.value(QStringLiteral("vol"))) + shenzhen;
        marketColumn->addWidget(heading(label(QStringLiteral("市场成交"), QStringLiteral("市場成交"), QStringLiteral("Trading activity"))
                                        + QStringLiteral("   ") + latestDate));
        marketColumn->addWidget(plainLabel(label(QStringLiteral("沪深股票成交额 · 亿元"), QStringLiteral("滬深股票成交額 · 億元"),
                                                 QStringLiteral("Shanghai + Shenzhen · CNY 100m"))
                                           + QStringLiteral("   ") + figure(turnover)));
        marketColumn->addWidget(plainLabel(label(QStringLiteral("沪深股票成交量 · 亿股"), QStringLiteral("滬深股票成交量 · 億股"),
                                                 QStringLiteral("Shanghai + Shenzhen · 100m shares"))
                                           + QStringLiteral("   ") + figure(volume)));
        // Pairs each market's row with the index its link opens. A market without a row on the
        // newest day gets no link.
        for (const auto& [index, row] : {std::pair{QStringLiteral("000001.SH"), sh}, std::pair{QStringLiteral("399001.SZ"), sz}}) {
            if (row.isEmpty())
                continue;
            const QString name = index == QLatin1String("000001.SH")
                                     ? label(QStringLiteral("上海市场"), QStringLiteral("上海市場"), QStringLiteral("Shanghai"))
                                     : label(QStringLiteral("深圳市场"), QStringLiteral("深圳市場"), QStringLiteral("Shenzhen"));
            QPushButton* button = link(name + QStringLiteral("   ") + figure(price(row.value(QStringLiteral("amount"))))
                                       + QStringLiteral("   ·   ") + label(QStringLiteral("换手率"), QStringLiteral("換手率"), QStringLiteral("Turnover"))
                                       + QStringLiteral("  ") + figure(price(row.value(QStringLiteral("tr")))) + QLatin1Char('%'));
            // The market row carries a code such as SH_MARKET, so openQuote gets a small record
            // made for the index instead of the row itself.
            const QJsonObject target{{QStringLiteral("symbol"), index}, {QStringLiteral("asset"), QStringLiteral("index")},
                                     {QStringLiteral("market"), QStringLiteral("cn")}};
            connect(button, &QPushButton::clicked, this, [this, target] {
                if (openQuote)
                    openQuote(target);
            });
            marketColumn->addWidget(button);
        }
        return;
    }
    // Elsewhere the activity rows have no totals worked out from them; they are listed as a tree
    // of metrics and values.
    marketColumn->addWidget(heading(label(QStringLiteral("市场活动"), QStringLiteral("市場活動"), QStringLiteral("Market activity"))));
    auto* tree = new QTreeWidget;
    keepAsWritten(tree);
    tree->setHeaderLabels({label(QStringLiteral("指标"), QStringLiteral("指標"), QStringLiteral("Metric")),
                           label(QStringLiteral("数值"), QStringLiteral("數值"), QStringLiteral("Value"))});
    appendRecordTree(tree->invisibleRootItem(), secondaryRows, language, 0);
    marketColumn->addWidget(tree);
}
