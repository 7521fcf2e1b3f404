/*
 * Fills the scrolling fundamentals panel from one stock-detail record read from the service.
 * showFor draws a placeholder, asks for the record when there is an account, and passes the
 * reply's data to render only if the record names the security asked for. render builds a new
 * content widget on each call and swaps it in through replaceContent; metricCards lays out its
 * blocks of measurements. The functions in the facts namespace decide which measurements appear
 * and how they read. The generation counter ties a reply to the call that asked for it.
 */
#include "research/security_facts.h"

#include "market/language_text.h"
#include "research/security_facts_rules.h"
#include "service/tovra_api.h"
#include "ui/look/desktop_labels.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Plain, selectable and left alone by the dictionary: the panel picks its own texts by the
// language it is given, and the record's texts are data.
QLabel* factLabel(const QString& text, const char* name)
{
    // The label starts without a parent; the content widget becomes its owner once the label's
    // layout is part of that widget's layout.
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keepAsWritten(label);
    return label;
}

// A detail line linking to its source document; address and text both escaped.
void linkDetail(QLabel* detail, const QString& text, const QUrl& link)
{
    // Percent-encoding makes the address plain ASCII, and escaping it afterwards keeps a character
    // such as "&" from being read as markup inside the href attribute.
    const QString target = QString::fromLatin1(link.toEncoded(QUrl::FullyEncoded)).toHtmlEscaped();
    detail->setTextFormat(Qt::RichText);
    // The two-argument arg fills both places in one pass. Chained calls would search the inserted
    // address again and could take its "%20" for a placeholder.
    detail->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text.toHtmlEscaped()));
    detail->setOpenExternalLinks(true);
    // This replaces the flags set by factLabel, so text selection has to be named again beside the
    // link flags.
    detail->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard | Qt::TextSelectableByMouse);
}

QLabel* heading(const QString& language, const char* cn, const char* tw, const char* en, const char* name = "homeSection")
{
    return factLabel(languageText(language, cn, tw, en), name);
}

}  // namespace

SecurityFacts::SecurityFacts(TovraApi* client, QWidget* parent)
    : QScrollArea(parent), api(client)
{
    setObjectName(QStringLiteral("securityFundamentals"));
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the word-wrapped labels reflow
    // when the panel is resized.
    setWidgetResizable(true);
}

// Takes the old content out before the new one goes in. takeWidget gives up the scroll area's
// ownership, so the old widget must be deleted here; deleteLater postpones that until control is
// back in the event loop. setWidget then owns the new content, and a null pointer leaves the panel
// empty.
void SecurityFacts::replaceContent(QWidget* content)
{
    if (QWidget* old = takeWidget())
        old->deleteLater();
    if (content)
        setWidget(content);
}

void SecurityFacts::reset()
{
    // Callbacks compare the number they captured with this one, so raising it makes every earlier
    // request's reply stale.
    ++generation;
    replaceContent(nullptr);
}

// The reset comes first because the request below captures the generation that it has just raised.
// Without an account the sign-in note is the final content and nothing is requested.
void SecurityFacts::showFor(const Instrument& instrument, const QString& accountId, const QString& language)
{
    reset();
    const QString note = !accountId.isEmpty()
        ? (language == QLatin1String("en") ? QStringLiteral("Loading…") : QStringLiteral("…"))
        : languageText(language, "登录以查看 Tovra F10 资料。", "登入以查看 Tovra F10 資料。", "Sign in for Tovra fundamentals.");
    render(QJsonObject(), instrument, language, note);
    if (accountId.isEmpty())
        return;

    const QString symbol = tovraSymbol(instrument);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), symbol);
    query.addQueryItem(QStringLiteral("view"), QStringLiteral("customer"));
    query.addQueryItem(QStringLiteral("asset"), tovraAsset(instrument));
    const QPointer<SecurityFacts> self(this);
    const qint64 asked = generation;
    api->terminalRead(QStringLiteral("/api/terminal/stock-detail"), query,
                      [self, asked, instrument, symbol, language](const TovraResult& result) {
                          // The pointer is tested first: it turns null when the panel is
                          // destroyed, and generation may be read only while the panel exists.
                          if (!self || self->generation != asked)
                              return;
                          const QJsonObject data = result.body.value(QLatin1String("data")).toObject();
                          if (!result.succeeded()) {
                              self->render(QJsonObject(), instrument, language, result.message);
                              return;
                          }
                          const QString identity = facts::recordIdentity(data);
                          // An empty identity is refused before the comparison, so a record that
                          // names no security is never drawn. Both sides go through tickerKey, so
                          // they are compared in the same form.
                          if (!identity.isEmpty() && tickerKey(identity) == tickerKey(symbol))
                              self->render(data, instrument, language, QString());
                          else
                              self->render(QJsonObject(), instrument, language,
                                           language == QLatin1String("en")
                                               ? QStringLiteral("No verified record for this security.")
                                               : QStringLiteral("暂无匹配证券的已核验记录。"));
                      });
}

// Draws either a note or the record, not both: with a non-empty note, only the instrument line and
// the note are placed and the data is ignored.
void SecurityFacts::render(const QJsonObject& data, const Instrument& instrument, const QString& language,
                           const QString& note)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(22, 15, 22, 18);
    layout->setSpacing(14);
    layout->addWidget(factLabel(instrument.name + QStringLiteral("   /   ") + instrument.symbol, "eyebrow"));
    if (!note.isEmpty()) {
        layout->addWidget(factLabel(note, "muted"));
        layout->addStretch();
        replaceContent(content);
        return;
    }

    const QJsonObject f10 = data.value(QLatin1String("f10")).toObject();
    layout->addWidget(heading(language, "估值与股本", "估值與股本", "Valuation & capital"));
    metricCards(layout, f10.value(QLatin1String("metrics")).toObject(), instrument, language);

    layout->addWidget(heading(language, "公司概况", "公司概況", "Company profile"));
    const QJsonObject profile = facts::mergedProfile(data);
    auto* grid = new QGridLayout;
    int cells = 0;
    for (const QString& key : facts::profileFields()) {
        const QJsonValue value = profile.value(key);
        // Only non-empty texts take a cell. A number or a null under a profile key is skipped and
        // leaves no gap in the grid.
        if (!value.isString() || value.toString().isEmpty())
            continue;
        auto* cell = new QVBoxLayout;
        cell->setSpacing(3);
        cell->addWidget(factLabel(facts::caption(key, language), "muted"));
        cell->addWidget(factLabel(value.toString(), "stat"));
        // Cells fill three columns row by row: the fifth one shown has cells = 4 and lands in row
        // 1, column 1, counted from zero.
        grid->addLayout(cell, cells / 3, cells % 3);
        ++cells;
    }
    layout->addLayout(grid);
    // The list is in order of preference, so the first non-empty description ends the loop and at
    // most one is shown.
    for (const QString& key : facts::descriptionFields()) {
        const QJsonValue value = profile.value(key);
        if (value.isString() && !value.toString().isEmpty()) {
            layout->addWidget(factLabel(value.toString(), ""));
            break;
        }
    }

    const QJsonObject financials = f10.value(QLatin1String("financials")).toObject().value(QLatin1String("metrics")).toObject();
    // Without financial metrics the section has no heading. If there are some but none passes
    // metricShown, the heading stays and metricCards writes its empty message below it.
    if (!financials.isEmpty()) {
        layout->addWidget(heading(language, "财务摘要", "財務摘要", "Financial highlights"));
        metricCards(layout, financials, instrument, language);
    }
    layout->addStretch();
    replaceContent(content);
}

// Adds a grid of cards, each with caption, value and detail line, to the given layout. A
// measurement that metricShown turns down takes no place, because the counter rises only for cards
// actually added.
void SecurityFacts::metricCards(QVBoxLayout* layout, const QJsonObject& metrics, const Instrument& instrument,
                                const QString& language)
{
    auto* grid = new QGridLayout;
    grid->setSpacing(14);
    layout->addLayout(grid);
    const QString asset = tovraAsset(instrument);
    int shown = 0;
    for (const QString& key : facts::orderedMetricKeys(metrics)) {
        const QJsonObject metric = metrics.value(key).toObject();
        if (!facts::metricShown(key, metric, asset))
            continue;
        auto* card = new QVBoxLayout;
        card->setSpacing(3);
        card->addWidget(factLabel(facts::caption(key, language), "muted"));
        card->addWidget(factLabel(facts::metricValue(metric), "stat"));
        const QString detailText = facts::metricDetail(metric);
        QLabel* detail = factLabel(detailText, "muted");
        const QUrl link = facts::sourceLink(metric);
        if (!link.isEmpty())
            linkDetail(detail, detailText, link);
        card->addWidget(detail);
        grid->addLayout(card, shown / 3, shown % 3);
        ++shown;
    }
    // Equal stretch on all three columns keeps the card widths alike even when a single card is
    // shown.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    if (shown == 0)
        layout->addWidget(heading(language, "暂无已发布指标", "暫無已發布指標", "No published measurements.", "muted"));
}
