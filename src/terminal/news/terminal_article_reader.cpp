/*
 * Shows an article in a dialog that opens with a preview and swaps in the full text when the
 * service replies. The constructor builds the widgets, shows the window and only then sends the
 * request. The reply goes to acceptArticle, which either fills in text and sources and enables the
 * buttons, or puts an error below the preview. Text reaches the view through setReaderText, which
 * also schedules fit to match the window height to it.
 */
#include "terminal/news/terminal_article_reader.h"

#include "service/tovra_api.h"
#include "terminal/news/terminal_news_filters.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace {

// QUrl keeps the scheme in lower case, so an address written with capitals passes too. The check
// runs when sources() builds the list and again on the click.
bool openable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QString metaLine(const QJsonObject& article, const QString& language)
{
    QStringList parts;
    const QString publisher = article.value(QStringLiteral("publisher")).toString();
    const QString date = TovraEditorial::dateLine(article, language);
    if (!publisher.isEmpty())
        parts << publisher;
    if (!date.isEmpty())
        parts << date;
    return parts.join(QStringLiteral("   ·   "));
}

}  // namespace

// The parameter is moved into the member of the same name, so the body has to write this->context;
// plain context would be the moved-from parameter. The dialog deletes itself on close and must
// therefore be created with new.
TerminalArticleReader::TerminalArticleReader(TovraApi* api, const QString& id, const QJsonObject& preview,
                                             Context context, QWidget* parent)
    : QDialog(parent), context(std::move(context))
{
    setAttribute(Qt::WA_DeleteOnClose);
    const QRect available = (parent && parent->screen() ? parent->screen() : screen())->availableGeometry();
    resize(std::clamp(available.width() - 50, 300, 760), std::clamp(available.height() - 80, 260, 570));
    setWindowTitle(tr3(QStringLiteral("Tovra 资讯"), QStringLiteral("Tovra 資訊"), QStringLiteral("Tovra news")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 25, 30, 24);
    layout->setSpacing(14);
    titleLabel = new QLabel(this);
    // Plain text keeps markup in a headline from being rendered, which a label's automatic format
    // could do.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(19);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    metaLabel = new QLabel(this);
    metaLabel->setTextFormat(Qt::PlainText);
    metaLabel->setWordWrap(true);
    // The article's headline and provenance are the service's words.
    keepAsWritten(titleLabel);
    keepAsWritten(metaLabel);
    textView = new QTextBrowser(this);
    textView->setOpenLinks(false);
    textView->setOpenExternalLinks(false);
    textView->setFrameShape(QFrame::NoFrame);
    textView->setFont(TovraEditorial::font(15, QFont::Normal));
    textView->document()->setDocumentMargin(18);
    layout->addWidget(titleLabel);
    layout->addWidget(metaLabel);

    titleLabel->setText(TovraEditorial::title(preview, this->context.language));
    metaLabel->setText(metaLine(preview, this->context.language));
    const QString previewText = TovraEditorial::analysisDisplay(preview.value(QStringLiteral("summary")).toString(),
                                                                preview.value(QStringLiteral("kind")).toString(),
                                                                this->context.language, true)
                                    .trimmed();
    // previewText itself stays empty while the loading note is shown, so a failed reply does not
    // repeat that note above its error.
    setReaderText(previewText.isEmpty() ? tr3(QStringLiteral("正在读取…"), QStringLiteral("正在讀取…"), QStringLiteral("Loading…"))
                                        : previewText);
    layout->addWidget(textView, 1);

    auto* row = new QHBoxLayout;
    sourceBox = new QComboBox(this);
    sourceBox->setMinimumContentsLength(4);
    // Beside the button that opens the chosen source.
    setAccessibleNames(sourceBox, QStringLiteral("来源"), QStringLiteral("來源"), QStringLiteral("Source"));
    sourceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    openButton = new QPushButton(tr3(QStringLiteral("打开来源"), QStringLiteral("開啟來源"), QStringLiteral("Open source")), this);
    researchButton = new QPushButton(
        tr3(QStringLiteral("在 Chat 中研究"), QStringLiteral("在 Chat 中研究"), QStringLiteral("Research in Chat")), this);
    openButton->setEnabled(false);
    researchButton->setEnabled(false);
    // The reader has nothing to fill in, so Return has nothing to do: neither the browser nor
    // the chat is reached by a Return meant for the text.
    deliberateOnly(openButton);
    researchButton->setAutoDefault(false);
    row->addWidget(sourceBox, 1);
    row->addWidget(openButton);
    row->addWidget(researchButton);
    layout->addLayout(row);
    connect(openButton, &QPushButton::clicked, this, [this] {
        // The URL is checked again here: only web links ever reach the browser.
        const QUrl url = sourceBox->currentData().toUrl();
        if (openable(url))
            QDesktopServices::openUrl(url);
    });
    // The button is enabled only by an accepted reply, so the text handed over is the article, not
    // the preview. The 6000 characters do not include the title.
    connect(researchButton, &QPushButton::clicked, this, [this] {
        if (this->context.researchPrompt)
            this->context.researchPrompt(titleLabel->text() + QStringLiteral("\n\n") + textView->toPlainText().left(6000));
        close();
    });
    show();

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), this->context.language);
    // The reply may arrive after the dialog was closed and deleted. The QPointer is then null, so
    // it has to be tested before context.current is reached through it. Without a current callback
    // the reply is taken.
    QPointer<TerminalArticleReader> self(this);
    api->terminalRead(QStringLiteral("/news/api/article/") + id, query,
                      [self, id, previewText](const TovraResult& result) {
                          if (!self || (self->context.current && !self->context.current()))
                              return;
                          self->acceptArticle(id, previewText, result);
                      });
}

QString TerminalArticleReader::tr3(const QString& cn, const QString& tw, const QString& en) const
{
    return TovraEditorial::text(context.language, cn, tw, en);
}

// The block format has to follow setPlainText, as it applies to the blocks present at that moment.
// fit is deferred because the constructor calls this before the layout is complete and the window
// is shown.
void TerminalArticleReader::setReaderText(const QString& text)
{
    textView->setPlainText(text);
    QTextCursor cursor(textView->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    format.setBottomMargin(3);
    cursor.mergeBlockFormat(format);
    QTimer::singleShot(0, this, &TerminalArticleReader::fit);
}

// The height wanted is all that surrounds the text (chrome), the document height and 10 px, with a
// minimum of 320. Chrome 230 and content 500 give 740; an available height of 800 leaves a band of
// 760, and a 30 px frame caps the result at 730, so the text scrolls. The screen cap is applied
// last and wins over the 320.
void TerminalArticleReader::fit()
{
    if (!isVisible())
        return;
    // A new title may wrap to another number of lines; activating the layout first brings the
    // heights read below up to date.
    layout()->activate();
    const QRect band = screen()->availableGeometry().adjusted(0, 20, 0, -20);
    const int frameExtra = frameGeometry().height() - height();
    const int chrome = height() - textView->viewport()->height();
    const int content = int(std::ceil(textView->document()->size().height()));
    const int wanted = std::min(std::max(chrome + content + 10, 320), std::max(band.height() - std::max(frameExtra, 0), 200));
    resize(width(), wanted);
    const QRect frame = frameGeometry();
    // Resizing extends the window downwards, so it moves up by the overshoot, but not past the top
    // of the band.
    if (frame.bottom() > band.bottom())
        move(x(), std::max(band.top(), y() - (frame.bottom() - band.bottom())));
}

// The article's own link is prepended before duplicates are dropped, so it wins over the same URL
// in the array and keeps the publisher as its label. An entry that is not an object yields an
// empty URL and drops out; a title that is not a string is replaced by the host.
QList<QPair<QString, QUrl>> TerminalArticleReader::sources(const QJsonObject& article)
{
    QJsonArray entries = article.value(QStringLiteral("sources")).toArray();
    const QJsonValue own = article.value(QStringLiteral("source_url"));
    if (own.isString())
        entries.prepend(QJsonObject{{QStringLiteral("url"), own}, {QStringLiteral("title"), article.value(QStringLiteral("publisher"))}});
    QList<QPair<QString, QUrl>> out;
    QStringList listed;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        const QUrl url = QUrl(entry.value(QStringLiteral("url")).toString(), QUrl::TolerantMode);
        if (!openable(url) || listed.contains(url.toString()))
            continue;
        listed << url.toString();
        const QJsonValue title = entry.value(QStringLiteral("title"));
        out.append({title.isString() ? title.toString() : url.host(), url});
    }
    return out;
}

QString TerminalArticleReader::articleText(const QJsonObject& article, const QString& language)
{
    const QString kind = article.value(QStringLiteral("kind")).toString();
    const QJsonObject meta = article.value(QStringLiteral("_read_meta")).toObject();
    // Only a JSON true in the two flags withholds the body; a missing flag or the string "true"
    // does not.
    const bool bodyAllowed = article.value(QStringLiteral("content_status")).toString() != QLatin1String("headline_only")
                             && meta.value(QStringLiteral("referenceOnly")) != QJsonValue(true)
                             && meta.value(QStringLiteral("sourceUnavailable")) != QJsonValue(true);
    const QString summary = article.value(QStringLiteral("summary")).toString();
    const QString summaryText = TovraEditorial::analysisDisplay(summary, kind, language, true).trimmed();
    QString bodyText;
    QString bodyKey;
    if (bodyAllowed) {
        const QString body = article.value(QStringLiteral("body")).toString();
        bodyText = TovraEditorial::analysisDisplay(body, kind, language, false).trimmed();
        // The key is made in the compact form because the summary is compact too; the headed form
        // that is displayed could begin differently.
        bodyKey = TovraEditorial::analysisDisplay(body, kind, language, true).simplified();
    }
    // A shortened summary ends in an ellipsis that the body does not have at that place, so it is
    // cut before comparing: "Rates rise…" matches a body starting "Rates rise again" and is left
    // out.
    QString summaryKey = summaryText.simplified();
    if (summaryKey.endsWith(QChar(0x2026)))
        summaryKey.chop(1);
    QStringList parts;
    if (!summaryText.isEmpty() && !(!bodyText.isEmpty() && bodyKey.startsWith(summaryKey)))
        parts << summaryText;
    if (!bodyText.isEmpty())
        parts << bodyText;
    return parts.join(QStringLiteral("\n\n"));
}

// A reply with a different string id is refused, one without an id is not. sources must be an
// array but may be empty. On refusal the title, the meta line and the disabled buttons stay as
// they are.
void TerminalArticleReader::acceptArticle(const QString& id, const QString& previewText, const TovraResult& result)
{
    const QJsonObject article = result.body;
    const QJsonValue replyId = article.value(QStringLiteral("id"));
    const bool accepted = result.succeeded() && (!replyId.isString() || replyId.toString() == id)
                          && article.value(QStringLiteral("title")).isString()
                          && article.value(QStringLiteral("sources")).isArray();
    if (!accepted) {
        const QString error = !result.message.isEmpty()
                                  ? result.message
                                  : tr3(QStringLiteral("无法读取全文"), QStringLiteral("無法讀取全文"), QStringLiteral("Full article unavailable"));
        setReaderText(previewText.isEmpty() ? error : previewText + QStringLiteral("\n\n") + error);
        return;
    }
    titleLabel->setText(TovraEditorial::title(article, context.language));
    metaLabel->setText(metaLine(article, context.language));
    setReaderText(articleText(article, context.language));
    // Items are appended without clearing, which relies on the box still being empty. The URL kept
    // as item data is what the open button reads back.
    for (const auto& [label, url] : sources(article))
        sourceBox->addItem(label, url);
    openButton->setEnabled(sourceBox->count() > 0);
    researchButton->setEnabled(bool(context.researchPrompt));
}
