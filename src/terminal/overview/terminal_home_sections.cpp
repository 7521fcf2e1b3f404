/*
 * Draws the headline, desk, focus and volume sections from state that is already stored; nothing
 * here sends a request. The first three empty their layout and build new widgets on each call,
 * while drawVolume keeps its widgets and rewrites their contents. Clicks leave through the page's
 * callbacks, which are tested at the moment of the click. The click handlers keep copies of the
 * article, area id or instrument they pass on, because the stored rows may be replaced while a
 * widget is still on screen.
 */
#include "terminal/overview/terminal_home.h"

#include "market/terminal_catalog.h"
#include "service/json_text.h"
#include "terminal/overview/front_page.h"
#include "terminal/overview/home_layout.h"
#include "terminal/overview/home_tables.h"
#include "terminal/overview/home_text.h"
#include "terminal/overview/market_globe.h"
#include "terminal/overview/volume_bars.h"
#include "ui/fitting/eliding_button.h"
#include "ui/layouts/column_grid.h"
#include "ui/widget_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// Lists the headlines in the order they are held and passes over items without a title.
void TerminalHome::drawNews()
{
    clearLayout(newsColumn);
    int shown = 0;
    for (const QJsonValue& value : std::as_const(headlines)) {
        const QJsonObject item = value.toObject();
        // A missing "extra" or "display_title" ends in an undefined value here, so the one
        // isString() test covers both cases and the plain title is used.
        const QJsonValue display = item.value(QStringLiteral("extra")).toObject().value(QStringLiteral("display_title"));
        const QString headline = display.isString() ? display.toString() : item.value(QStringLiteral("title")).toString();
        if (headline.isEmpty())
            continue;
        // Cut with "…" at whatever width the column has, whole in the tool tip.
        auto* link = button<ElidingButton>(literalButtonText(headline), "textLink");
        // With the Ignored policy the layout may make the link narrower than its text, so a long
        // headline does not widen the column.
        link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        link->setToolTip(plainToolTip(headline));
        link->setAccessibleName(headline);
        connect(link, &QPushButton::clicked, this, [this, item] {
            if (openArticle)
                openArticle(item);
        });
        newsColumn->addWidget(link);
        // The first ten characters of an ISO timestamp are its date: "2026-11-18T08:30" is shown
        // as "2026-11-18".
        newsColumn->addWidget(homeLabel(item.value(QStringLiteral("publisher")).toString() + QStringLiteral("    ")
                                            + item.value(QStringLiteral("published_at")).toString().left(10),
                                        "muted"));
        newsColumn->addWidget(homeRule());
        ++shown;
        // Each headline adds three entries: link, publisher line and rule. The count runs 3, 6, 9,
        // 12, so the list stops after four headlines.
        if (newsColumn->count() > 11)
            break;
    }
    // An edition whose items carry no title at all reads as an edition without headlines.
    if (shown == 0)
        newsColumn->addWidget(homeLabel(newsStatus, "muted"));
}

// Makes a card for each terminal area whether or not data for it has come. An area missing from
// desks hands an empty object to deskLines, and its title can still be clicked.
void TerminalHome::drawDesks()
{
    clearLayout(deskGrid);
    const QString companies = tr3(QStringLiteral("公司"), QStringLiteral("公司"), QStringLiteral("Companies"));
    const QString links = tr3(QStringLiteral("关系"), QStringLiteral("關係"), QStringLiteral("Links"));
    const QList<TerminalArea>& areas = terminalAreas();
    for (int n = 0; n < areas.size(); ++n) {
        const TerminalArea& area = areas.at(n);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("deskPreview"));
        auto* column = new QVBoxLayout(card);
        column->setSpacing(5);
        const QString name = area.names.text(language);
        QPushButton* title = homeLink(area.code + QStringLiteral("    ") + name + QStringLiteral("    ↗"));
        title->setObjectName(QStringLiteral("deskPreviewTitle"));
        title->setAccessibleName(area.code + QStringLiteral("    ") + name);
        const QString id = area.id;
        connect(title, &QPushButton::clicked, this, [this, id] {
            if (openArea)
                openArea(id, QString());
        });
        column->addWidget(title);
        for (const QString& line : deskLines(desks.value(id).toObject(), id, companies, links))
            column->addWidget(homeLabel(line, "muted"));
        // Cards of one grid row share its height; the lines stay under their title.
        column->addStretch();
        deskGrid->addWidget(card);
    }
}

// Builds one quote card from a focus row, with or without a quote. The frame has no parent yet;
// the caller must add it to a layout, which gives it an owner.
QWidget* TerminalHome::focusTicker(const QJsonObject& row)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("quoteTicker"));
    QVBoxLayout* column = homeColumn(frame, 3);
    column->setContentsMargins(22, 17, 22, 17);

    const QString symbol = row.value(QStringLiteral("symbol")).toString();
    // A row without a name shows its symbol instead.
    QString name = row.value(QStringLiteral("name")).toString(symbol);
    // This name follows the page language, whatever name the row carries.
    if (symbol == QLatin1String("000660.KS"))
        name = tr3(QStringLiteral("SK海力士"), QStringLiteral("SK海力士"), QStringLiteral("SK hynix Inc."));
    const QString currency = row.value(QStringLiteral("currency")).toString();
    const QString market = row.value(QStringLiteral("market")).toString();
    const QJsonObject quote = row.value(QStringLiteral("quote")).toObject();

    auto* nameLine = new QHBoxLayout;
    // A long company name ends in an ellipsis in a narrow card; the tool tip holds it whole.
    QPushButton* nameLink = button<ElidingButton>(QString(), nullptr);
    setLinkText(nameLink, name);
    nameLink->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    nameLink->setToolTip(plainToolTip(name));
    nameLink->setAccessibleName(name);
    nameLink->setObjectName(QStringLiteral("focusName"));
    QPushButton* arrow = homeLink(QStringLiteral("↗"));
    arrow->setAccessibleName(name);
    const Instrument instrument{symbol, name, QStringLiteral("stock"), currency, market};
    // The name and the arrow open the same instrument, so the whole line acts as one link.
    for (QPushButton* button : {nameLink, arrow}) {
        connect(button, &QPushButton::clicked, this, [this, instrument] {
            if (openInstrument)
                openInstrument(instrument);
        });
    }
    // The stretch gives the name all the room the arrow leaves, which sets the width at which it
    // is cut.
    nameLine->addWidget(nameLink, 1);
    nameLine->addWidget(arrow, 0);
    column->addLayout(nameLine);
    column->addWidget(homeLabel(symbol + QStringLiteral("   /   ") + currency, "eyebrow"));
    column->addSpacing(6);

    auto* priceLine = new QHBoxLayout;
    // Testing the type keeps a price of zero apart from a missing one: 0 is printed as a number,
    // while an absent price becomes a dash.
    const QJsonValue price = quote.value(QStringLiteral("price"));
    QLabel* priceLabel = homeLabel(price.isDouble() ? decimal(price.toDouble(), 2) : QStringLiteral("—"), "focusPrice");
    // Marks the card with the account it was drawn for; the value is empty for a guest.
    priceLabel->setProperty("editionOwner", account);
    priceLine->addWidget(priceLabel);
    priceLine->addStretch();
    const QJsonValue change = quote.value(QStringLiteral("changePct"));
    QLabel* changeLabel = homeLabel(signedPercent(change.isDouble() ? change.toDouble() : std::nan("")), "focusChange");
    // An unchanged price counts as a gain and is green. Without a change value the label keeps its
    // normal colour.
    if (change.isDouble())
        changeLabel->setStyleSheet(change.toDouble() >= 0 ? QStringLiteral("color:#087a54") : QStringLiteral("color:#be3047"));
    priceLine->addWidget(changeLabel);
    column->addLayout(priceLine);

    const QString time = focusQuoteTime(quote.value(QStringLiteral("asOf")).toString(), market);
    QString status;
    if (account.isEmpty()) {
        status = tr3(QStringLiteral("访客观察 · Yahoo Finance 日线"), QStringLiteral("訪客觀察 · Yahoo Finance 日線"),
                     QStringLiteral("Guest watch · Yahoo Finance daily"));
    } else {
        // Two codes are translated; another status is shown just as the service sent it.
        status = quote.value(QStringLiteral("status")).toString();
        if (status == QLatin1String("intraday"))
            status = tr3(QStringLiteral("盘中"), QStringLiteral("盤中"), QStringLiteral("Intraday"));
        else if (status == QLatin1String("last_regular_session"))
            status = tr3(QStringLiteral("最近交易时段"), QStringLiteral("最近交易時段"), QStringLiteral("Last regular session"));
    }
    // The separator is dropped together with an empty time, so the line does not begin with a dot.
    QLabel* statusLine = homeLabel(time + (time.isEmpty() ? QString() : QStringLiteral("   ·   ")) + status, "muted");
    statusLine->setWordWrap(true);
    column->addWidget(statusLine);

    // Rows built for the guest watch list have no such field, so those cards end without this
    // line.
    const QJsonValue cap = row.value(QStringLiteral("marketCapUsd"));
    if (cap.isDouble())
        column->addWidget(homeLabel(tr3(QStringLiteral("市值"), QStringLiteral("市值"), QStringLiteral("Market cap"))
                                        + QStringLiteral("   USD ") + amount(cap.toDouble()),
                                    "muted"));
    return frame;
}

// Rebuilds the focus card from focusRows. The status text appears only when there are no rows, so
// a failed reload does not cover quotes already shown.
void TerminalHome::drawFocus()
{
    clearLayout(focusColumn);
    if (focusRows.isEmpty())
        focusColumn->addWidget(homeLabel(focusStatus, "muted"));
    QVBoxLayout* list = homeColumn(nullptr, 0);
    focusColumn->addLayout(list);
    for (int i = 0; i < focusRows.size(); ++i) {
        if (i > 0)
            list->addWidget(homeRule());
        // The equal stretch shares spare height among the tickers, while the rules between them
        // get none.
        list->addWidget(focusTicker(focusRows.at(i).toObject()), 1);
    }
}

// Refreshes what depends on the selected region or on the fund volumes: region buttons, globe,
// figures, bars and the mainland strip. region must be a valid position in homeRegions, since at()
// requires one.
void TerminalHome::drawVolume()
{
    const QList<HomeRegion>& regions = homeRegions();
    const HomeRegion& selected = regions.at(region);
    // A fund without a history gives an empty Prices, which leads to the dashes and "unavailable"
    // texts below. The named copy also keeps the candles reference valid to the end of the
    // function.
    const Prices held = histories.value(selected.etf);
    const QList<Candle>& candles = held.candles;
    const qsizetype n = candles.size();

    // A fund for which no multiple can be formed is left out rather than entered as zero; the
    // buttons show a dash for it.
    QHash<QString, double> multiples;
    for (const HomeRegion& row : regions) {
        if (const std::optional<double> multiple = volumeMultiple(histories.value(row.etf).candles))
            multiples.insert(row.etf, *multiple);
    }
    for (int i = 0; i < regionButtons.size() && i < regions.size(); ++i) {
        const HomeRegion& row = regions.at(i);
        const QString name = tr3(row.cn, row.tw, row.en);
        const auto multiple = multiples.constFind(row.etf);
        const QString shown = multiple == multiples.constEnd() ? QStringLiteral("—") : decimal(*multiple, 2) + u'×';
        regionButtons.at(i)->setText(name + u'\n' + shown);
        regionButtons.at(i)->setAccessibleName(name + QStringLiteral(" · ") + row.etf + QStringLiteral(" · ") + shown);
        // The checked state follows region, so the buttons agree with the figures after each
        // redraw.
        regionButtons.at(i)->setChecked(i == region);
    }
    // Equal multiples keep the globe's rendering.
    if (globe && globe->multiples != multiples) {
        globe->multiples = multiples;
        // The cached picture was made with the old multiples, so it is dropped before the repaint.
        globe->cache = QPixmap();
        globe->update();
    }

    const QDate latest = n > 0 ? held.clockTime(candles.constLast()).date() : QDate();
    const QMap<QDate, double> turnover = amounts.value(selected.etf);
    // An amount counts only if it belongs to the same session as the last candle. Otherwise an
    // older turnover would stand beside a newer date, so the share volume is shown with its own
    // unit.
    const bool hasAmount = latest.isValid() && turnover.contains(latest);
    mapRegion->setText(tr3(selected.cn, selected.tw, selected.en));
    mapEdition->setText(selected.etf + (latest.isValid() ? QStringLiteral("  ·  ") + isoDay(latest) : QString()));
    if (hasAmount) {
        // Scaled to match the unit label: 2,345,600,000 dollars become 2345.6 million.
        turnoverValue->setText(decimal(turnover.value(latest) / 1000000, 2));
        mapUnit->setText(tr3(QStringLiteral("ETF 成交额 · 百万美元"), QStringLiteral("ETF 成交額 · 百萬美元"),
                             QStringLiteral("ETF turnover · USD million")));
    } else {
        turnoverValue->setText(n > 0 ? amount(candles.constLast().volume) : QStringLiteral("—"));
        mapUnit->setText(tr3(QStringLiteral("ETF 成交量 · 份"), QStringLiteral("ETF 成交量 · 份"), QStringLiteral("ETF volume · shares")));
    }
    if (n > 0) {
        QString detail = tr3(QStringLiteral("成交量"), QStringLiteral("成交量"), QStringLiteral("Volume")) + QStringLiteral("   ")
                         + amount(candles.constLast().volume);
        // Left out when the history yields no multiple; a multiple of 1.5 is written as 1.50×.
        if (const std::optional<double> multiple = volumeMultiple(candles))
            detail += u'\n' + tr3(QStringLiteral("与前 20 日均量比"), QStringLiteral("與前 20 日均量比"), QStringLiteral("vs. 20-session avg."))
                      + QStringLiteral("   ") + decimal(*multiple, 2) + u'×';
        volumeDetail->setText(detail);
    } else {
        volumeDetail->setText(tr3(QStringLiteral("成交量暂无数据"), QStringLiteral("成交量暫無數據"), QStringLiteral("Volume unavailable")));
    }
    volumeBars->setAccessibleName(selected.etf + QStringLiteral(" · ")
                                  + tr3(QStringLiteral("近 21 个交易日成交量"), QStringLiteral("近 21 個交易日成交量"),
                                        QStringLiteral("Volume in the last 21 sessions")));

    // The strip takes its data from the front page and is hidden while that has brought no
    // activity.
    mainlandStrip->setVisible(!activity.isEmpty());
    // The field passes through text, so a figure may arrive as a JSON number or as a string.
    const auto figure = [this](const char* key) {
        return decimal(jsonNumber(QJsonValue(jsonStringOrNumber(activity.value(QLatin1String(key))))), 2);
    };
    mainlandAmount->setText(tr3(QStringLiteral("成交额 "), QStringLiteral("成交額 "), QStringLiteral("Turnover ")) + figure("amount")
                            + tr3(QStringLiteral(" 亿元"), QStringLiteral(" 億元"), QStringLiteral(" CNY 100m")));
    mainlandShareVolume->setText(tr3(QStringLiteral("成交量 "), QStringLiteral("成交量 "), QStringLiteral("Volume ")) + figure("volume")
                                 + tr3(QStringLiteral(" 亿股"), QStringLiteral(" 億股"), QStringLiteral(" × 100m shares")));
    // Only eight digits forming a real date count: "20261118" gives a tool tip, while a missing or
    // malformed date clears the previous one.
    const QDate day = QDate::fromString(jsonStringOrNumber(activity.value(QStringLiteral("date"))), QStringLiteral("yyyyMMdd"));
    mainlandStrip->setToolTip(day.isValid() ? isoDay(day) : QString());

    // Qt lists share their data until one side changes it, so handing over the candles is cheap.
    volumeBars->candles = candles;
    volumeBars->update();
}
