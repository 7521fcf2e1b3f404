/*
 * Runs the filter bar over the news feed: it lays out the controls, fills them from the tag
 * catalog and from loaded articles, and turns the selection into request parameters. The
 * constructor makes empty controls, and reset must run before use because it supplies texts,
 * language, desk and first entries. User choices reach the owner through the changed callback,
 * after which parameters, tag and edition can be read back. Catalog and search requests finish
 * later, so each carries a generation number, and a reply whose number is out of date is ignored.
 */
#include "terminal/news/terminal_news_filters.h"

#include "service/tovra_api.h"
#include "ui/layouts/flow_layout.h"
#include "ui/look/combo_fit.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Reads the data behind the selected entry, not its visible label. An empty result means that no
// restriction was picked.
QString entryValue(const QComboBox* box)
{
    return box->currentData().toString();
}

// Removes every entry after the first ("all"/"none").
void keepFirst(QComboBox* box)
{
    // Once the loop ends only entry 0 is left, so a selection further down falls back to it.
    while (box->count() > 1)
        box->removeItem(box->count() - 1);
}

// The returned layout has no parent. The caller must install it on a widget, which then also
// becomes the parent of the caption and control.
QVBoxLayout* column(QLabel* caption, QWidget* control)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(4);
    caption->setProperty("role", "muted");
    caption->setBuddy(control);
    layout->addWidget(caption);
    layout->addWidget(control);
    return layout;
}

// A caption over its control as one widget, for rows that wrap; it stretches as its
// control does.
QWidget* captioned(QLabel* caption, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    QVBoxLayout* layout = column(caption, control);
    layout->setContentsMargins(0, 0, 0, 0);
    box->setLayout(layout);
    box->setSizePolicy(control->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    return box;
}

// Turns "us:tech" into "tech". Text without a colon comes back whole, and empty text stays empty.
QString afterLastColon(const QString& text)
{
    return text.section(QLatin1Char(':'), -1);
}

}  // namespace

TerminalNewsFilters::TerminalNewsFilters(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    period = new QComboBox(this);
    period->setObjectName(QStringLiteral("newsPeriod"));
    asset = new QComboBox(this);
    sort = new QComboBox(this);
    sort->setObjectName(QStringLiteral("newsSort"));
    source = new QComboBox(this);
    source->setObjectName(QStringLiteral("newsSource"));
    market = new QComboBox(this);
    // Both boxes are refilled and relabelled after their first show: "All markets" or a long
    // desk name shows whole.
    keepCurrentTextWhole(market);
    keepCurrentTextWhole(asset);
    tagChoice = new QComboBox(this);
    tagChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tagChoice->setMinimumContentsLength(10);
    setAccessibleNames(tagChoice, QStringLiteral("标的与主题"), QStringLiteral("標的與主題"), QStringLiteral("Instruments and themes"));
    tagSearch = new QLineEdit(this);
    tagStatus = new QLabel(this);
    tagStatus->setProperty("role", "muted");
    tagStatus->setTextFormat(Qt::PlainText);
    titleLabel = new QLabel(this);
    titleLabel->setProperty("role", "sectionTitle");
    library = new QPushButton(this);
    library->setObjectName(QStringLiteral("terminalNewsLibrary"));
    library->setCheckable(true);
    more = new QPushButton(this);
    more->setCheckable(true);
    resetButton = new QPushButton(this);
    // Captions 0 to 2 belong to market, asset and tag search, 3 to 5 to period, source and sort.
    // The two layout loops below and the texts set in reset rely on this order.
    for (int i = 0; i < 6; ++i)
        captions << new QLabel(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* panel = new QFrame(this);
    panel->setProperty("role", "panel");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 14, 20, 14);
    panelLayout->setSpacing(9);
    auto* top = new QHBoxLayout;
    top->addWidget(titleLabel);
    top->addStretch();
    top->addWidget(more);
    panelLayout->addLayout(top);
    // Wrapped like the lower filters; the topic search takes the room its line leaves.
    auto* choicesRow = new QWidget(panel);
    auto* choices = new FlowLayout(choicesRow);
    choices->setSpacing(15);
    const QList<QWidget*> upperChoices{market, asset, tagSearch};
    for (int i = 0; i < upperChoices.size(); ++i)
        choices->addWidget(captioned(captions.at(i), upperChoices.at(i), choicesRow));
    tagSearch->setMinimumWidth(200);
    panelLayout->addWidget(choicesRow);
    tagRow = new QWidget(panel);
    auto* tagLayout = new QHBoxLayout(tagRow);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    tagLayout->addWidget(tagChoice, 1);
    tagLayout->addWidget(tagStatus);
    panelLayout->addWidget(tagRow);
    outer->addWidget(panel);
    // The lower filters wrap onto more lines in a narrow window, each whole; the library and
    // reset buttons keep to the right.
    auto* lowerRow = new QWidget(this);
    auto* lower = new FlowLayout(lowerRow);
    lower->setSpacing(12);
    lower->setLastFlushRight(true);
    const QList<QWidget*> lowerChoices{period, source, sort};
    for (int i = 0; i < lowerChoices.size(); ++i)
        lower->addWidget(captioned(captions.at(3 + i), lowerChoices.at(i), lowerRow));
    auto* buttons = new QWidget(lowerRow);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    buttonRow->addWidget(library, 0, Qt::AlignBottom);
    buttonRow->addWidget(resetButton, 0, Qt::AlignBottom);
    lower->addWidget(buttons);
    lower->setAlignment(buttons, Qt::AlignBottom);
    outer->addWidget(lowerRow);

    // The market entries come from the catalog, which is loaded when the extra filters open.
    // Watching this box lets a click or focus start that load.
    market->installEventFilter(this);
    lookupTimer = new QTimer(this);
    lookupTimer->setSingleShot(true);
    lookupTimer->setInterval(250);
    // textEdited reports typing by the user but not clear() or setText(), so emptying the field in
    // reset neither opens the tag row nor starts a search.
    connect(tagSearch, &QLineEdit::textEdited, this, [this] {
        if (!more->isChecked())
            more->setChecked(true);
    });
    connect(lookupTimer, &QTimer::timeout, this, &TerminalNewsFilters::lookup);
    connect(tagSearch, &QLineEdit::textEdited, this, [this] {
        // The number goes up at once, not when the timer fires, so a reply for the previous text
        // cannot fill the list during the wait. Each key restarts the 250 ms: keys at 0, 100 and
        // 200 ms give one lookup at about 450 ms.
        ++lookupGeneration;
        lookupTimer->start();
    });
    connect(tagSearch, &QLineEdit::returnPressed, this, [this] {
        // Without stopping the timer, the same text would be looked up a second time shortly after
        // Return.
        lookupTimer->stop();
        lookup();
    });
    connect(more, &QPushButton::toggled, this, &TerminalNewsFilters::toggleMore);
    // activated fires for a choice by the user, not when code refills a box or sets its index, so
    // rebuilding the lists does not call changed.
    for (QComboBox* box : {period, source, sort, tagChoice}) {
        connect(box, &QComboBox::activated, this, [this] {
            if (changed)
                changed();
        });
    }
    for (QComboBox* box : {market, asset}) {
        connect(box, &QComboBox::activated, this, [this] {
            ++lookupGeneration;
            // tag() prefers a chosen tag to the market, so the old tag has to be cleared before
            // changed runs, or the owner would still read it. The lookup then repeats the search
            // within the new market or asset class.
            tagChoice->setCurrentIndex(0);
            lookup();
            if (changed)
                changed();
        });
    }
    // clicked arrives after the checked state has flipped, so edition() already sees the new
    // state. Unlike toggled, it stays silent when reset unchecks the button.
    connect(library, &QPushButton::clicked, this, [this] {
        if (changed)
            changed();
    });
    // The button changes no filter by itself. It passes the wish on, and the controls go back to
    // their defaults when reset is called.
    connect(resetButton, &QPushButton::clicked, this, [this] {
        if (resetRequested)
            resetRequested();
    });
}

QString TerminalNewsFilters::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    return TovraEditorial::text(language, cn, tw, en);
}

// Returns every control to its default for a language and scope. The generations go up first, so
// replies still under way for the old language or desk are dropped, and clearing catalogLoading
// lets a new load start without waiting for the old one.
void TerminalNewsFilters::reset(const QString& newLanguage, const QString& scope)
{
    ++catalogGeneration;
    catalogLoading = false;
    catalogLoaded = false;
    catalogError.clear();
    ++lookupGeneration;
    lookupTimer->stop();
    language = newLanguage;
    // A scope of "desk:us" gives the desk "us". Other scopes leave it empty, which lifts the desk
    // limit in lookup and renderTags.
    desk = scope.startsWith(QLatin1String("desk:")) ? scope.mid(5) : QString();

    titleLabel->setText(tr3(QStringLiteral("市场与资产索引"), QStringLiteral("市場與資產索引"), QStringLiteral("Markets and assets")));
    captions.at(0)->setText(tr3(QStringLiteral("市场"), QStringLiteral("市場"), QStringLiteral("Market")));
    captions.at(1)->setText(tr3(QStringLiteral("资产类别"), QStringLiteral("資產類別"), QStringLiteral("Asset class")));
    captions.at(2)->setText(tr3(QStringLiteral("标的与主题"), QStringLiteral("標的與主題"), QStringLiteral("Instrument or topic")));
    captions.at(3)->setText(tr3(QStringLiteral("收录时间"), QStringLiteral("收錄時間"), QStringLiteral("Indexed date")));
    captions.at(4)->setText(tr3(QStringLiteral("来源"), QStringLiteral("來源"), QStringLiteral("Source")));
    captions.at(5)->setText(tr3(QStringLiteral("排序"), QStringLiteral("排序"), QStringLiteral("Sort")));
    library->setText(tr3(QStringLiteral("查看全库"), QStringLiteral("查看全庫"), QStringLiteral("Browse library")));
    more->setText(tr3(QStringLiteral("更多筛选"), QStringLiteral("更多篩選"), QStringLiteral("More filters")));
    resetButton->setText(tr3(QStringLiteral("重置筛选"), QStringLiteral("重設篩選"), QStringLiteral("Reset filters")));
    library->setChecked(false);
    more->setChecked(false);
    // Unchecking a button that is already unchecked emits no toggled signal, so the row has to be
    // hidden here as well, for instance on the first reset.
    tagRow->hide();

    // The first item added to an empty box becomes its current one. Adding the default entry first
    // in each box therefore selects it, and edition() relies on index 0 being that default.
    for (QComboBox* box : {period, asset, sort, source, market, tagChoice})
        box->clear();
    period->addItem(tr3(QStringLiteral("全部时间"), QStringLiteral("全部時間"), QStringLiteral("All dates")), QString());
    // The value is the number of hours as text, so the seven-day choice is sent as "168".
    for (int hours : {24, 48, 72, 168}) {
        period->addItem(QString::number(hours) + tr3(QStringLiteral(" 小时"), QStringLiteral(" 小時"), QStringLiteral(" hours")),
                        QString::number(hours));
    }
    asset->addItem(tr3(QStringLiteral("全部资产"), QStringLiteral("全部資產"), QStringLiteral("All assets")), QString());
    asset->addItem(tr3(QStringLiteral("股票"), QStringLiteral("股票"), QStringLiteral("Stocks")), QStringLiteral("stock"));
    asset->addItem(tr3(QStringLiteral("指数"), QStringLiteral("指數"), QStringLiteral("Indices")), QStringLiteral("index"));
    asset->addItem(QStringLiteral("ETF"), QStringLiteral("etf"));
    asset->addItem(tr3(QStringLiteral("利率"), QStringLiteral("利率"), QStringLiteral("Rates")), QStringLiteral("rate"));
    // Unlike the other boxes, the default entry here carries a value, so parameters() names the
    // sort order even when nothing was changed.
    sort->addItem(tr3(QStringLiteral("最新收录"), QStringLiteral("最新收錄"), QStringLiteral("Newest indexed")), QStringLiteral("latest"));
    sort->addItem(tr3(QStringLiteral("重要性优先"), QStringLiteral("重要性優先"), QStringLiteral("Importance")), QStringLiteral("importance"));
    sort->addItem(tr3(QStringLiteral("最早收录"), QStringLiteral("最早收錄"), QStringLiteral("Oldest indexed")), QStringLiteral("oldest"));
    source->addItem(tr3(QStringLiteral("全部来源"), QStringLiteral("全部來源"), QStringLiteral("All sources")), QString());
    market->addItem(tr3(QStringLiteral("全部市场"), QStringLiteral("全部市場"), QStringLiteral("All markets")), QString());
    tagChoice->addItem(tr3(QStringLiteral("标的与主题"), QStringLiteral("標的與主題"), QStringLiteral("Instruments and themes")),
                       QString());
    tagSearch->clear();
    tagSearch->setPlaceholderText(
        tr3(QStringLiteral("公司名称、代码或关键词"), QStringLiteral("公司名稱、代碼或關鍵詞"), QStringLiteral("Company, ticker or keyword")));
    tagStatus->clear();
}

// Shows or hides the tag row and loads the catalog on first opening. The flags prevent a second
// request while one is running or after one has succeeded. A failed load leaves both false, so
// closing and opening the row tries again.
void TerminalNewsFilters::toggleMore(bool checked)
{
    tagRow->setVisible(checked);
    if (!checked || catalogLoading || catalogLoaded)
        return;
    ++catalogRevision;
    catalogLoading = true;
    catalogError.clear();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), language);
    // The reply may come after this widget is gone. The guarded pointer is tested before any
    // member is read, and the generation then tells whether a reset happened in between.
    QPointer<TerminalNewsFilters> self(this);
    const quint64 generation = catalogGeneration;
    api->terminalRead(QStringLiteral("/news/api/catalog"), query, [self, generation](const TovraResult& result) {
        if (!self || self->catalogGeneration != generation)
            return;
        self->catalogLoading = false;
        const QJsonValue tags = result.body.value(QStringLiteral("tags"));
        // A reply that succeeds but has no "tags" array also counts as a failed load.
        self->catalogLoaded = result.succeeded() && tags.isArray();
        if (!self->catalogLoaded) {
            self->catalogError = QStringLiteral("NATIVE_NEWS_CATALOG_READ_FAILED");
            self->tagStatus->setText(result.message);
            return;
        }
        // Markets are rendered first because the tag pass filters by the selected market. If there
        // is search text, the tag list belongs to lookup and is left alone.
        self->renderTags(tags.toArray(), true);
        if (self->tagSearch->text().trimmed().isEmpty())
            self->renderTags(tags.toArray(), false);
    });
}

// Only observes the market box. The event goes on to the base class, so the click or focus still
// has its usual effect on the box.
bool TerminalNewsFilters::eventFilter(QObject* object, QEvent* event)
{
    if (object == market && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
        && !more->isChecked())
        more->setChecked(true);
    return QWidget::eventFilter(object, event);
}

// Searches the catalog for the typed text within the chosen market, desk and asset class. Taking a
// new generation even for empty text makes sure that a late reply cannot refill a list that was
// just emptied.
void TerminalNewsFilters::lookup()
{
    const QString q = tagSearch->text().trimmed();
    const quint64 generation = ++lookupGeneration;
    if (q.isEmpty()) {
        keepFirst(tagChoice);
        tagStatus->clear();
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), language);
    query.addQueryItem(QStringLiteral("q"), q);
    const QString m = entryValue(market);
    // A market value of "us:tech" is sent as workspace "us" and market "tech". With no market
    // chosen, the desk alone narrows the search.
    if (!m.isEmpty())
        query.addQueryItem(QStringLiteral("workspace"), m.section(QLatin1Char(':'), 0, 0));
    else if (!desk.isEmpty())
        query.addQueryItem(QStringLiteral("workspace"), desk);
    if (!m.isEmpty())
        query.addQueryItem(QStringLiteral("market"), afterLastColon(m));
    if (asset->currentIndex() > 0)
        query.addQueryItem(QStringLiteral("asset"), entryValue(asset));
    QPointer<TerminalNewsFilters> self(this);
    api->terminalRead(QStringLiteral("/news/api/catalog"), query, [self, generation](const TovraResult& result) {
        if (!self || self->lookupGeneration != generation)
            return;
        if (!result.succeeded()) {
            self->tagStatus->setText(result.message);
            return;
        }
        self->renderTags(result.body.value(QStringLiteral("tags")).toArray(), false);
        // The list opens by itself only while the user is still in the search field and there is
        // at least one match besides the first entry.
        if (self->isVisible() && self->tagSearch->hasFocus() && self->tagChoice->count() >= 2)
            self->tagChoice->showPopup();
    });
}

// Rebuilds the market box or the tag box from catalog entries, depending on the flag. Both passes
// share the desk filter and label choice, then part ways inside the loop.
void TerminalNewsFilters::renderTags(const QJsonArray& tags, bool markets)
{
    // The selection is read before keepFirst removes it, so that it can be put back at the end.
    const QString rememberedValue = entryValue(tagChoice);
    const QString rememberedText = tagChoice->currentText();
    keepFirst(markets ? market : tagChoice);
    const QString marketKey = afterLastColon(entryValue(market));
    const bool searching = !tagSearch->text().trimmed().isEmpty();
    for (const QJsonValue& value : tags) {
        const QJsonObject tag = value.toObject();
        const QString id = tag.value(QStringLiteral("id")).toString();
        const QString workspace = tag.value(QStringLiteral("workspace")).toString();
        if (id.isEmpty() || id == QLatin1String("global") || id.startsWith(QLatin1String("desk:")))
            continue;
        // With the desk "us", an entry passes if its workspace is "us" or its id starts with "us:"
        // or "instrument:us:".
        if (!desk.isEmpty() && workspace != desk && !id.startsWith(desk + QLatin1Char(':'))
            && !id.startsWith(QStringLiteral("instrument:") + desk + QLatin1Char(':')))
            continue;
        // The label falls back from the one for the current language to the general one and then
        // to the id, so an entry is not left blank.
        QString label = tag.value(QStringLiteral("label_") + language).toString();
        if (label.isEmpty())
            label = tag.value(QStringLiteral("label")).toString();
        if (label.isEmpty())
            label = id;
        if (markets) {
            // Exactly one colon is required because lookup splits the value into workspace and
            // market. "us:tech" passes, while "us" and "instrument:us:abc" do not.
            if (tag.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("market_scope")) || id.count(QLatin1Char(':')) != 1)
                continue;
            // Without a desk, markets of several workspaces share the list, so the workspace is
            // put before the label to tell them apart.
            if (market->findData(id) < 0)
                market->addItem(desk.isEmpty() ? workspace.toUpper() + QStringLiteral(" · ") + label : label, id);
            continue;
        }
        if (!marketKey.isEmpty() && tag.value(QStringLiteral("market")).toString() != marketKey)
            continue;
        if (asset->currentIndex() > 0 && tag.value(QStringLiteral("asset")).toString() != entryValue(asset))
            continue;
        // The count includes the first entry, so a search shows at most 20 matches.
        if (searching && tagChoice->count() > 20)
            continue;
        if (tagChoice->findData(id) >= 0)
            continue;
        tagChoice->addItem(label + QStringLiteral("   ") + tag.value(QStringLiteral("symbol")).toString(), id);
    }
    if (markets)
        return;
    // Outside a search the earlier choice survives the rebuild, and is added back under its old
    // text if the new tags lack it. During a search the box stays on its first entry.
    if (!rememberedValue.isEmpty() && !searching) {
        int at = tagChoice->findData(rememberedValue);
        if (at < 0) {
            tagChoice->addItem(rememberedText, rememberedValue);
            at = tagChoice->count() - 1;
        }
        tagChoice->setCurrentIndex(at);
    }
    // The first entry is not a tag, so it is left out of the number shown. A choice that was added
    // back is counted.
    tagStatus->setText(QString::number(tagChoice->count() - 1));
}

// Builds the query from the boxes and leaves out empty values. A 24-hour window with the other
// defaults gives window=24 and sort=latest. The market is not included, since it reaches the owner
// through tag().
QUrlQuery TerminalNewsFilters::parameters() const
{
    QUrlQuery query;
    const std::pair<const char*, QComboBox*> pairs[] = {{"window", period}, {"publisher", source}, {"asset", asset}, {"sort", sort}};
    for (const auto& [key, box] : pairs) {
        const QString value = entryValue(box);
        if (!value.isEmpty())
            query.addQueryItem(QLatin1String(key), value);
    }
    return query;
}

// The narrowest choice wins: a picked tag, then the market, then the caller's fallback.
QString TerminalNewsFilters::tag(const QString& fallback) const
{
    const QString chosen = entryValue(tagChoice);
    if (!chosen.isEmpty())
        return chosen;
    const QString scope = entryValue(market);
    return scope.isEmpty() ? fallback : scope;
}

// True only when nothing narrows or reorders the feed: no query beyond spaces, the library button
// off and no box past its first entry.
bool TerminalNewsFilters::edition(const QString& query) const
{
    if (library->isChecked() || !query.trimmed().isEmpty())
        return false;
    for (const QComboBox* box : {sort, period, source, asset, market, tagChoice}) {
        if (box->currentIndex() > 0)
            return false;
    }
    return true;
}

// Rebuilds the source list from the publishers in the given articles. The selected publisher stays
// in the list even if none of them carries it, so a filter in use is not lost when the articles
// change.
void TerminalNewsFilters::observe(const QJsonArray& articles)
{
    const QString remembered = entryValue(source);
    QStringList names;
    for (const QJsonValue& value : articles) {
        const QString publisher = value.toObject().value(QStringLiteral("publisher")).toString();
        if (!publisher.isEmpty() && !names.contains(publisher))
            names << publisher;
    }
    if (!remembered.isEmpty() && !names.contains(remembered))
        names << remembered;
    // Sorting ignores case but the duplicate test above does not, so two spellings of a name that
    // differ in case stay separate entries.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    keepFirst(source);
    for (const QString& name : std::as_const(names))
        source->addItem(name, name);
    const int at = source->findData(remembered);
    source->setCurrentIndex(remembered.isEmpty() || at < 0 ? 0 : at);
}
