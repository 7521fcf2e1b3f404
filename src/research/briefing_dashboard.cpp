/*
 * Builds the briefing page from nested layouts: a lasting frame made in the constructor, and cards
 * that setData() discards and rebuilds for each document. The card functions each turn one JSON
 * section into a framed card, with a note in place of the figures when the section can't be shown.
 * After a build the page adapts without the document: arrange() moves the ranking card when the
 * width changes, FigureFitter resizes the index prices, and colourChanges() recolours labels from
 * the change stored on them. User actions leave through the std::function members, which are
 * tested before each call because they may be empty.
 */
#include "research/briefing_dashboard.h"

#include "research/brief_graphic.h"
#include "research/briefing_geometry.h"
#include "research/briefing_text.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/style_change_watch.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The selectors match the object names given by label() and card(), so a name must change in both
// places. A widget's own sheet wins over these inherited rules, which lets colourChange() and
// FigureFitter override a single property of one label.
const char* const styleRules =
    "QFrame#briefCard {background:palette(base);border:1px solid palette(midlight);border-radius:7px;}\n"
    "QLabel#briefHeading {font-size:30px;font-weight:700;}\n"
    "QLabel#briefTitle {font-size:18px;font-weight:700;}\n"
    "QLabel#briefValue {font-size:30px;font-weight:700;}\n"
    "QLabel#briefMove {font-size:15px;font-weight:650;}\n"
    "QLabel#briefMeta {font-size:12px;color:palette(placeholder-text);}\n"
    "QLabel#leaderName {font-size:13px;font-weight:600;}\n"
    "QTabBar::tab {padding:9px 13px;background:transparent;border:0;border-bottom:2px solid transparent;}\n"
    "QTabBar::tab:selected {border-bottom:2px solid palette(window-text);font-weight:bold;}";

// The code is stored as tab data and is what marketChosen receives and setMarket() looks up. The
// first entry is the one selected at start.
const std::pair<const char*, const char*> marketNames[] = {
    {"美国", "us"}, {"中国内地", "cn"}, {"香港", "hk"}, {"韩国", "kr"}, {"日本", "jp"}, {"新加坡", "sg"}};
// The numbers are what rankingChosen receives and what buildRanking() compares with its ranking
// argument. The volume list must stay first: an unknown ranking leaves the first tab selected and
// also shows the most active list.
const std::pair<const char*, int> rankingNames[] = {{"成交量榜", 5}, {"涨幅榜", 3}, {"跌幅榜", 4}};

// Whether a text comes from the document: the dictionary leaves such labels alone.
enum class Source { Fixed, Data };

// A plain-text label that never widens its card, however long its text.
QLabel* label(const QString& text, const char* objectName, bool wordWrap, Source source = Source::Data)
{
    auto* widget = new QLabel(text);
    // Plain text shows any markup in a document's text literally instead of rendering it.
    widget->setTextFormat(Qt::PlainText);
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setWordWrap(wordWrap);
    // Measured while the label has no parent, so this is one line of the default font plus 2 px,
    // not of the larger font that styleRules may give it later.
    widget->setMinimumHeight(QFontMetrics(widget->font()).height() + 2);
    // Ignored keeps the text's width out of the layout's hints and minimums, so stretch factors
    // alone share the width. The two-to-one split in fillIndex() relies on this.
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (source == Source::Data)
        keepAsWritten(widget);
    return widget;
}

// An empty text adds no row, so callers can pass optional fields without checking them and no gap
// appears.
void meta(QVBoxLayout* layout, const QString& text, Source source = Source::Data)
{
    if (!text.isEmpty())
        layout->addWidget(label(text, "briefMeta", true, source));
}

// Returns the frame and hands its layout back through the reference, ready for more rows. The
// frame has no parent until the caller puts it into a layout.
QFrame* card(QVBoxLayout*& layout, const QString& title, Source source = Source::Fixed)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("briefCard"));
    layout = new QVBoxLayout(frame);
    layout->setAlignment(Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(21, 20, 21, 18);
    layout->setSpacing(10);
    if (!title.isEmpty())
        layout->addWidget(label(title, "briefTitle", true, source));
    return frame;
}

QWidget* graphic(int kind, const QJsonObject& section, int height, const char* name)
{
    auto* widget = new BriefGraphic(kind, section);
    widget->setMinimumHeight(height);
    // BriefGraphic declares no size hint of its own, so the fixed policy holds it at exactly the
    // minimum height set above, while its width follows the card.
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    widget->setAccessibleName(QString::fromUtf8(name));
    return widget;
}

// Names the label's change, so that a theme switch can colour it again without the document.
const char* const changeProperty = "briefChange";

// Stores the change before colouring, since colourChanges() finds its labels by this property. The
// call replaces the label's whole sheet; that loses nothing because FigureFitter writes only to
// the price label, never to one coloured here.
void colourChange(QLabel* label, double change, bool dark)
{
    label->setProperty(changeProperty, change);
    label->setStyleSheet(QStringLiteral("color:") + briefing::sign(change, dark).name(QColor::HexRgb));
}

// Keeps the index cards' prices whole: narrow cards put the change under the price and set
// the prices in a smaller size of the type scale, one size for the whole row.
class FigureFitter : public QObject {
public:
    // The pointers are not owned. They belong to one index card, and the fitter is a child of the
    // row widget that holds all the cards.
    struct Figure {
        QFrame* card = nullptr;
        QBoxLayout* row = nullptr;
        QLabel* price = nullptr;
        QLabel* move = nullptr;
    };

    explicit FigureFitter(QObject* parent) : QObject(parent) {}

    void add(const Figure& figure)
    {
        figures.append(figure);
        figure.card->installEventFilter(this);
    }

    // An event on any card refits the whole row, because the size is shared. Returning false lets
    // the card handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    // Works in two passes: the first finds the tightest need among all cards, the second applies
    // it to every card.
    void fit()
    {
        // Starts from the roomiest result and only tightens. If one card fits side by side at full
        // size and another needs stacking at 18 px, both end up stacked at 18 px.
        briefing::FigureFit shared{false, briefing::fullFigurePixels};
        for (const Figure& figure : std::as_const(figures)) {
            // The fonts come from styleRules and reach the labels only when they are polished;
            // measuring earlier would use the default font.
            figure.price->ensurePolished();
            figure.move->ensurePolished();
            const QMargins margins = figure.card->layout()->contentsMargins();
            // The room inside both the frame and the layout margins: a contents width of 242 less
            // 21 on each side leaves 200.
            const int width = figure.card->contentsRect().width() - margins.left() - margins.right();
            QFont font = figure.price->font();
            const briefing::FigureFit fit = briefing::figureFit(
                width, figure.row->spacing(),
                [&](int pixels) {
                    // Sets the size on a copy of the font, so a smaller size left by an earlier
                    // fit doesn't influence this one and prices can grow back when the cards
                    // widen.
                    font.setPixelSize(pixels);
                    return QFontMetrics(font).horizontalAdvance(figure.price->text());
                },
                figure.move->fontMetrics().horizontalAdvance(figure.move->text()) + 2);
            shared.stacked = shared.stacked || fit.stacked;
            shared.pixels = std::min(shared.pixels, fit.pixels);
        }
        // An empty sheet removes the override, and the briefValue rule sets the size again.
        const QString size = shared.pixels == briefing::fullFigurePixels ? QString() : QStringLiteral("font-size:%1px;").arg(shared.pixels);
        const auto direction = shared.stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        for (const Figure& figure : std::as_const(figures)) {
            // Both setters cause a new layout, which may resize the cards and bring control back
            // here. Comparing first ends that cycle once nothing changes.
            if (figure.price->styleSheet() != size)
                figure.price->setStyleSheet(size);
            if (figure.row->direction() != direction) {
                figure.row->setDirection(direction);
                figure.move->setAlignment((shared.stacked ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            }
        }
    }

    QList<Figure> figures;
};

// Fills the body of one index card. A section without a status counts as usable; one with a status
// must be published, and in both cases the price must be a number, or the card shows only the
// note.
void fillIndex(FigureFitter* fitter, QFrame* card, QVBoxLayout* layout, const QJsonObject& index, bool dark)
{
    const QJsonValue price = index.value(QLatin1String("price"));
    if (!price.isDouble() || !(briefing::published(index) || !index.contains(QLatin1String("status")))) {
        meta(layout, briefing::missing(index), Source::Fixed);
        return;
    }
    const QJsonValue change = index.value(QLatin1String("changePct"));
    auto* row = new QHBoxLayout;
    QLabel* figure = label(briefing::number(price, 2, true), "briefValue", false);
    // The stretches 2 and 1 give the price two thirds of the row, the same split figureFit() tests
    // for. Change them together.
    row->addWidget(figure, 2);
    QLabel* move = label(briefing::pct(change), "briefMove", false);
    move->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    colourChange(move, briefing::numberOr(change), dark);
    row->addWidget(move, 1);
    layout->addLayout(row);
    fitter->add({card, row, figure, move});
    layout->addWidget(graphic(BriefGraphic::Line, index, 70, "日内走势"));
    const QJsonValue session = index.value(QLatin1String("session"));
    // Only these two exact strings are recognised; a missing session or any other value reads as
    // not provided.
    const QString state = session == QJsonValue(QStringLiteral("REGULAR"))  ? QStringLiteral("交易中")
                          : session == QJsonValue(QStringLiteral("CLOSED")) ? QStringLiteral("已收市")
                                                                             : QStringLiteral("交易状态未提供");
    meta(layout, state + QStringLiteral("  ·  ") + briefing::stamp(index.value(QLatin1String("asOf")).toString()));
    meta(layout, index.value(QLatin1String("source")).toString());
}

QFrame* temperatureCard(const QJsonObject& temperature)
{
    QVBoxLayout* layout = nullptr;
    QFrame* frame = card(layout, QStringLiteral("成交量温度"));
    meta(layout, QStringLiteral("宽基 ETF 代理 · 最近完整交易日"), Source::Fixed);
    // Both figures must be numbers, so a published section with a null score gets the note, while
    // a score of 0 still draws the gauge.
    if (briefing::published(temperature) && temperature.value(QLatin1String("ratio")).isDouble()
        && temperature.value(QLatin1String("score")).isDouble()) {
        layout->addWidget(graphic(BriefGraphic::Gauge, temperature, 116, "成交量温度"));
        meta(layout, briefing::localized(temperature.value(QLatin1String("name"))) + QStringLiteral(" (")
                         + temperature.value(QLatin1String("symbol")).toString() + u')');
        meta(layout, QStringLiteral("成交量 ") + briefing::compact(temperature.value(QLatin1String("volume")))
                         + QStringLiteral(" · 20 日均量 ") + briefing::compact(temperature.value(QLatin1String("mean20"))));
        meta(layout, briefing::sourceLine(temperature));
    } else {
        meta(layout, briefing::missing(temperature), Source::Fixed);
    }
    // Set whether or not there is a gauge, because setData() adds this minimum to the sector
    // card's to size the left column.
    frame->setMinimumHeight(320);
    return frame;
}

// The histogram names its bands by position, so anything but exactly five bins, each with a
// numeric count, is refused.
bool usableBins(const QJsonValue& value)
{
    const QJsonArray bins = value.toArray();
    if (!value.isArray() || bins.size() != 5)
        return false;
    for (const QJsonValue& bin : bins) {
        if (!bin.toObject().value(QLatin1String("count")).isDouble())
            return false;
    }
    return true;
}

// The coverage and scope notes come before the check, so they stay visible even when the counts
// can't be shown.
QFrame* breadthCard(const QJsonObject& breadth)
{
    QVBoxLayout* layout = nullptr;
    QFrame* frame = card(layout, QStringLiteral("涨跌分布"));
    meta(layout, briefing::localized(breadth.value(QLatin1String("coverageLabel"))));
    meta(layout, briefing::localized(breadth.value(QLatin1String("scopeDescription"))));
    if (briefing::published(breadth) && usableBins(breadth.value(QLatin1String("bins")))) {
        meta(layout, QStringLiteral("上涨 ") + briefing::compact(breadth.value(QLatin1String("advancers"))) + QStringLiteral("   持平 ")
                         + briefing::compact(breadth.value(QLatin1String("unchanged"))) + QStringLiteral("   下跌 ")
                         + briefing::compact(breadth.value(QLatin1String("decliners"))));
        layout->addWidget(graphic(BriefGraphic::Histogram, breadth, 138, "涨跌分布"));
        meta(layout, QStringLiteral("总计 ") + briefing::compact(breadth.value(QLatin1String("total"))) + QStringLiteral("  ·  ")
                         + briefing::stamp(breadth.value(QLatin1String("asOf")).toString()));
        // Only a JSON true confirms the session; a missing value, false or the string "true" all
        // lead to the caveat.
        if (breadth.value(QLatin1String("sameSessionVerified")) == QJsonValue(true))
            meta(layout, QStringLiteral("已确认交易日 ") + breadth.value(QLatin1String("marketDate")).toString());
        else
            meta(layout, QStringLiteral("来源计数并非同一时刻取得，交易日亦可能不同。"), Source::Fixed);
    } else {
        meta(layout, briefing::missing(breadth), Source::Fixed);
    }
    return frame;
}

QFrame* sectorCard(const QJsonObject& sectors)
{
    QVBoxLayout* layout = nullptr;
    QFrame* frame = card(layout, QStringLiteral("行业热力图"));
    meta(layout, QStringLiteral("面积按样本市值，颜色显示市值加权涨跌幅。"), Source::Fixed);
    const QJsonValue items = sectors.value(QLatin1String("items"));
    if (briefing::published(sectors) && items.isArray() && !items.toArray().isEmpty()) {
        layout->addWidget(graphic(BriefGraphic::Treemap, sectors, 210, "行业热力图"));
        meta(layout, briefing::sourceLine(sectors));
    } else {
        meta(layout, briefing::missing(sectors), Source::Fixed);
    }
    // setData() reads this minimum for the left column, so the card must have it before it is
    // returned.
    frame->setMinimumHeight(briefing::published(sectors) ? 345 : 125);
    return frame;
}

}  // namespace

// Builds the parts that outlive every document: heading, market tabs, status line and the empty
// cardsLayout. The first tab is selected before the signal is connected, so construction doesn't
// run marketChosen.
BriefingDashboard::BriefingDashboard(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("briefingDashboard"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 12);
    centre->setSizeConstraint(QLayout::SetMinimumSize);
    auto* column = new QWidget;
    column->setMaximumWidth(1390);
    // The column takes the width first, up to its maximum; only then do the two empty stretches
    // share the rest and centre it. A content width of 1600 leaves 105 px on each side of the
    // 1390.
    centre->addStretch(0);
    centre->addWidget(column, 100);
    centre->addStretch(0);

    auto* rows = new QVBoxLayout(column);
    rows->setSizeConstraint(QLayout::SetMinimumSize);
    rows->setSpacing(18);
    rows->setContentsMargins(2, 0, 2, 12);

    auto* heading = new QHBoxLayout;
    heading->addWidget(label(QStringLiteral("市场快报"), "briefHeading", false, Source::Fixed), 1);
    refreshButton = new QPushButton(QStringLiteral("刷新"));
    refreshButton->setAccessibleName(QStringLiteral("刷新市场快报"));
    refreshButton->setCursor(Qt::PointingHandCursor);
    heading->addWidget(refreshButton);
    rows->addLayout(heading);

    marketTabs = new QTabBar;
    marketTabs->setAccessibleName(QStringLiteral("市场"));
    marketTabs->setExpanding(false);
    for (const auto& [name, code] : marketNames)
        marketTabs->setTabData(marketTabs->addTab(QString::fromUtf8(name)), QString::fromLatin1(code));
    marketTabs->setCurrentIndex(0);
    auto* tabRow = new QHBoxLayout;
    tabRow->addWidget(marketTabs);
    tabRow->addStretch();
    rows->addLayout(tabRow);

    statusLabel = label(QString(), "briefMeta", true);
    rows->addWidget(statusLabel);
    cardsLayout = new QVBoxLayout;
    cardsLayout->setSpacing(15);
    rows->addLayout(cardsLayout);
    rows->addStretch();

    // Set on the dashboard itself, so cards that setData() adds later inherit the rules.
    setStyleSheet(QString::fromUtf8(styleRules));
    setWidget(content);
    // The change colours are chosen for the palette; a theme switch recolours the shown ones.
    installEventFilter(new StyleChangeWatch(this, [this] { colourChanges(); }));

    connect(refreshButton, &QPushButton::clicked, this, [this] {
        if (refresh)
            refresh();
    });
    // The bar reports index -1 when it has no current tab, and there is no code to pass on then.
    connect(marketTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (marketChosen && index >= 0)
            marketChosen(marketTabs->tabData(index).toString());
    });
}

void BriefingDashboard::setStatus(const QString& text)
{
    statusLabel->setText(text);
}

void BriefingDashboard::setMarket(const QString& code)
{
    // Blocks currentChanged until the function returns on either path. A code without a tab leaves
    // the selection as it was.
    const QSignalBlocker blocked(marketTabs);
    for (int i = 0; i < marketTabs->count(); ++i) {
        if (marketTabs->tabData(i).toString() == code) {
            marketTabs->setCurrentIndex(i);
            return;
        }
    }
}

void BriefingDashboard::setRefreshEnabled(bool enabled)
{
    refreshButton->setEnabled(enabled);
}

// Runs in a fixed order: forget and remove the old cards, build the new ones, let arrange() place
// them, then work out minimum heights from the inside out.
void BriefingDashboard::setData(const QJsonObject& briefing, int ranking)
{
    // Cleared before the widgets go, because arrange() takes a null pointer to mean there is
    // nothing to place. After an empty document they stay null, and so do ranking() and grid().
    cardGrid = nullptr;
    leftColumn = nullptr;
    rankingCard = nullptr;
    // The call may come from inside a notification of a widget about to go (the ranking
    // tabs), so the old cards are only hidden now and deleted on the next turn.
    while (QLayoutItem* item = cardsLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt() passes ownership of the item to the caller. Deleting the item doesn't delete
        // its widget.
        delete item;
    }
    setProperty("editionId", briefing.value(QLatin1String("editionId")).toString());
    setProperty("indexCount", int(briefing.value(QLatin1String("indices")).toArray().size()));
    if (briefing.isEmpty()) {
        // Drops the height required by the previous document, which would otherwise leave the
        // cleared page scrollable.
        widget()->setMinimumHeight(0);
        return;
    }
    const bool dark = darkPalette();

    cardsLayout->addWidget(indexRow(briefing.value(QLatin1String("indices")).toArray(), dark));

    auto* container = new QWidget;
    cardGrid = new QGridLayout(container);
    cardGrid->setSizeConstraint(QLayout::SetMinimumSize);
    cardGrid->setContentsMargins(0, 0, 0, 0);
    cardGrid->setSpacing(15);

    leftColumn = new QWidget;
    auto* left = new QGridLayout(leftColumn);
    left->setSizeConstraint(QLayout::SetMinimumSize);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(15);
    QFrame* temperature = temperatureCard(briefing.value(QLatin1String("temperature")).toObject());
    QFrame* sectors = sectorCard(briefing.value(QLatin1String("sectors")).toObject());
    left->addWidget(temperature, 0, 0);
    left->addWidget(breadthCard(briefing.value(QLatin1String("breadth")).toObject()), 0, 1);
    left->setColumnStretch(0, 4);
    left->setColumnStretch(1, 6);
    // The sector card spans both columns under the other two.
    left->addWidget(sectors, 1, 0, 1, 2);

    rankingCard = buildRanking(briefing.value(QLatin1String("rankings")).toObject(), ranking, dark);

    cardsLayout->addWidget(container);
    // All three pointers are set and neither widget is in the grid yet, so this call can't return
    // early and always places them.
    arrange();

    // With published sectors the two minimums give 320 + 345 + 20 = 685; without them 465. The
    // layout's own need wins when it is larger, for example when notes wrap.
    leftColumn->setMinimumHeight(std::max(temperature->minimumHeight() + sectors->minimumHeight() + 20,
                                          leftColumn->minimumSizeHint().height()));
    // Activated from the inner layout to the outer one, so the size hints read below already
    // include the new cards.
    cardGrid->activate();
    cardsLayout->activate();
    widget()->layout()->activate();
    // Keeps the content at least 360 px taller than the card grid, as the index row and the
    // heading rows stand above it: a grid of 900 gives at least 1260.
    widget()->setMinimumHeight(std::max(container->minimumSizeHint().height() + 360, widget()->minimumSizeHint().height()));
}

QWidget* BriefingDashboard::indexRow(const QJsonArray& indices, bool dark)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // One fitter for the row, since its cards share a size. As a child of the row it is deleted
    // along with the cards.
    auto* fitter = new FigureFitter(row);
    for (const QJsonValue& entry : indices) {
        const QJsonObject index = entry.toObject();
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(body, briefing::localized(index.value(QLatin1String("name"))), Source::Data);
        fillIndex(fitter, frame, body, index, dark);
        // Top alignment would give the card only its size hint's height, in which a title or
        // note that wraps in a narrow card is cut; a closing stretch keeps the rows at the top.
        body->setAlignment(Qt::Alignment());
        body->addStretch();
        layout->addWidget(frame, 1);
    }
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    return row;
}

// Builds the tabs even when there are no rows, so the user can still switch to another list from
// an empty one.
QWidget* BriefingDashboard::buildRanking(const QJsonObject& rankings, int ranking, bool dark)
{
    QVBoxLayout* layout = nullptr;
    QFrame* frame = card(layout, QStringLiteral("热门榜"));

    auto* tabs = new QTabBar;
    tabs->setAccessibleName(QStringLiteral("热门榜"));
    tabs->setExpanding(false);
    for (const auto& [name, data] : rankingNames) {
        const int tab = tabs->addTab(QString::fromUtf8(name));
        tabs->setTabData(tab, data);
        if (data == ranking)
            tabs->setCurrentIndex(tab);
    }
    // Connected only after the current tab is set, so building the card never runs rankingChosen.
    connect(tabs, &QTabBar::currentChanged, this, [this, tabs](int index) {
        if (rankingChosen && index >= 0)
            rankingChosen(tabs->tabData(index).toInt());
    });
    layout->addWidget(tabs);

    const QString key = ranking == 3 ? QStringLiteral("gainers") : ranking == 4 ? QStringLiteral("losers") : QStringLiteral("active");
    // As with the index cards, a section without a status is shown and one with a status must be
    // published.
    const bool shown = briefing::published(rankings) || !rankings.contains(QLatin1String("status"));
    const QJsonArray rows = shown ? rankings.value(key).toArray() : QJsonArray();
    if (rows.isEmpty()) {
        meta(layout, briefing::missing(rankings), Source::Fixed);
        return frame;
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const int stretches[] = {40, 18, 20, 18};
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, stretches[column]);
    const char* const headings[] = {"证券", "价格", "涨跌", "成交量"};
    for (int column = 0; column < 4; ++column) {
        QLabel* heading = label(QString::fromUtf8(headings[column]), "briefMeta", false, Source::Fixed);
        if (column > 0)
            heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(heading, 0, column);
    }
    const int count = int(std::min<qsizetype>(10, rows.size()));
    for (int i = 0; i < count; ++i) {
        const QJsonObject entry = rows.at(i).toObject();
        // Row 0 holds the headings and each entry takes three rows: rule, figures, then symbol and
        // currency. Entry 0 uses rows 1 to 3 and entry 9 rows 28 to 30.
        const int r = 1 + 3 * i;
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:palette(midlight);"));
        grid->addWidget(line, r, 0, 1, 4);
        grid->addWidget(label(briefing::localized(entry.value(QLatin1String("name"))), "leaderName", true), r + 1, 0);
        const QJsonValue change = entry.value(QLatin1String("changePct"));
        QLabel* cells[] = {label(briefing::number(entry.value(QLatin1String("price")), 4, true), "leaderName", false),
                           label(briefing::pct(change), "leaderName", false),
                           label(briefing::compact(entry.value(QLatin1String("volume"))), "leaderName", false)};
        colourChange(cells[1], briefing::numberOr(change), dark);
        for (int column = 1; column <= 3; ++column) {
            cells[column - 1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(cells[column - 1], r + 1, column);
        }
        grid->addWidget(label(entry.value(QLatin1String("symbol")).toString(), "briefMeta", false), r + 2, 0);
        QLabel* currency = label(entry.value(QLatin1String("currency")).toString(), "briefMeta", false);
        currency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(currency, r + 2, 1);
    }
    layout->addLayout(grid);
    meta(layout, briefing::localized(rankings.value(QLatin1String("scopeLabel"))));
    meta(layout, briefing::sourceLine(rankings));
    // Grows with the rows actually shown: ten entries give 801 px, one gives 252.
    frame->setMinimumHeight(61 * count + 191);
    return frame;
}

// Judges by the window colour's lightness on a scale of 0 to 255, so it follows the palette in use
// rather than a theme setting.
bool BriefingDashboard::darkPalette() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

// Searches all labels under the content and skips those without the stored property, which only
// colourChange() sets.
void BriefingDashboard::colourChanges()
{
    const bool dark = darkPalette();
    for (QLabel* shown : widget()->findChildren<QLabel*>()) {
        const QVariant change = shown->property(changeProperty);
        if (change.isValid())
            colourChange(shown, change.toDouble(), dark);
    }
}

// A scroll area receives its viewport's resize here, so arrange() reads the new width.
void BriefingDashboard::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrange();
}

// Runs on each resize, so it does work only when the ranking card is on the wrong side of the 1000
// px limit: 999 is narrow, 1000 is wide.
void BriefingDashboard::arrange()
{
    if (!cardGrid || !leftColumn || !rankingCard)
        return;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    const int at = cardGrid->indexOf(rankingCard);
    if (at >= 0)
        cardGrid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    const bool narrow = viewport()->width() < 1000;
    // The card sits at row 1, column 0 when narrow and at row 0, column 1 when wide, so one
    // coordinate is enough to tell that nothing has to move.
    if (at >= 0 && (narrow ? row == 1 : column == 1))
        return;
    // Taken out first: adding a widget its layout already holds would move it with a warning.
    cardGrid->removeWidget(leftColumn);
    cardGrid->removeWidget(rankingCard);
    if (narrow) {
        cardGrid->addWidget(leftColumn, 0, 0, Qt::AlignTop);
        cardGrid->addWidget(rankingCard, 1, 0, Qt::AlignTop);
        cardGrid->setColumnStretch(0, 1);
        // The grid remembers stretches, so without this reset the empty second column would keep
        // its share of the width.
        cardGrid->setColumnStretch(1, 0);
    } else {
        cardGrid->addWidget(leftColumn, 0, 0, Qt::AlignTop);
        cardGrid->addWidget(rankingCard, 0, 1, Qt::AlignTop);
        cardGrid->setColumnStretch(0, 7);
        cardGrid->setColumnStretch(1, 5);
    }
    // The inner grid settles before the content's layout, so the page height follows the new
    // placement.
    cardGrid->invalidate();
    cardGrid->activate();
    widget()->layout()->invalidate();
    widget()->layout()->activate();
}
