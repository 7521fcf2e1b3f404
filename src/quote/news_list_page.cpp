#include "quote/news_list_page.h"
#include "market/json_member.h"
#include "market/section_text.h"

#include "service/tovra_api.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/style_change_watch.h"
#include "ui/widget_kit.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Only a web address of its own: https, a host, no user information.
QUrl safeSource(const QJsonObject& item)
{
    const QUrl url(stringMember(item, "source_url"));
    if (url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty())
        return url;
    return {};
}

// What an item of the list adds around its lines of text, measured with the style sheet's item
// padding: `frame` in height, `sides` in width, and the height of one more line. Measured on
// probes of Chinese text, whose fallback font is taller than the list's own, so a Chinese
// headline over a Latin source line keeps its last line.
struct ItemMetrics {
    int frame = 0;
    int line = 0;
    int sides = 0;
};

ItemMetrics itemMetrics(QListWidget* list)
{
    // A page filled before its first show has not met the style sheet yet: its font and item
    // padding come from there.
    list->ensurePolished();
    const bool wrapping = list->wordWrap();
    list->setWordWrap(false);
    auto* one = new QListWidgetItem(QStringLiteral("国Ag"), list);
    auto* two = new QListWidgetItem(QStringLiteral("国Ag\n国Ag"), list);
    const QSize oneSize = list->sizeHintForIndex(list->indexFromItem(one));
    const int twoHeight = list->sizeHintForIndex(list->indexFromItem(two)).height();
    delete one;
    delete two;
    list->setWordWrap(wrapping);
    ItemMetrics metrics;
    metrics.line = twoHeight - oneSize.height();
    metrics.frame = oneSize.height() - metrics.line + 2;
    metrics.sides = oneSize.width() - QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("国Ag"));
    return metrics;
}

// Lines the text takes when wrapped at words (or anywhere, for a long word) within the width.
int wrappedLines(const QString& text, const QFont& font, int width)
{
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        lines += std::max(count, 1);
    }
    return lines;
}

}  // namespace

NewsListPage::NewsListPage(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QHBoxLayout* header = nullptr;
    QWidget* headerStrip = strip(&header, 0);
    header->addWidget(label(QStringLiteral("市场资讯"), "pageTitle"));
    header->addStretch();
    auto* refresh = button(QStringLiteral("刷新"), "refreshNews");
    header->addWidget(refresh);
    layout->addWidget(headerStrip);
    newsStatus = label(QString(), "muted");
    layout->addWidget(newsStatus);

    auto* splitter = new QSplitter(Qt::Horizontal);
    newsList = new QListWidget;
    newsList->setObjectName(QStringLiteral("headlines"));
    setAccessibleNames(newsList, QStringLiteral("市场资讯"), QStringLiteral("市場資訊"), QStringLiteral("Market news"));
    // Headlines wrap at words; each row is measured here for the column's width, since the
    // list's own measure leaves out the style's padding and would cut the last lines.
    newsList->setWordWrap(true);
    newsList->setSpacing(2);
    newsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splitter->addWidget(newsList);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    storyView = new QTextBrowser;
    storyView->setOpenLinks(false);
    storyView->setFrameShape(QFrame::NoFrame);
    rightLayout->addWidget(storyView, 1);
    sourceButton = button(QStringLiteral("打开原始来源 ↗"), nullptr);
    sourceButton->setEnabled(false);
    rightLayout->addWidget(sourceButton, 0, Qt::AlignRight);
    splitter->addWidget(right);
    splitter->setSizes({400, 620});
    layout->addWidget(splitter, 1);

    // A theme or language switch restyles the list after its rows were measured, and a wider
    // or narrower column wraps the headlines anew.
    newsList->installEventFilter(new StyleChangeWatch(this, [this] { measureRows(); }));
    newsList->viewport()->installEventFilter(this);

    connect(refresh, &QPushButton::clicked, this, &NewsListPage::loadNews);
    connect(newsList, &QListWidget::currentRowChanged, this, &NewsListPage::showStory);
    connect(sourceButton, &QPushButton::clicked, this, [this] {
        // Parsed again: the shown item may have changed since the button was enabled.
        const QUrl url = safeSource(story);
        if (url.isValid())
            QDesktopServices::openUrl(url);
    });
}

void NewsListPage::loadNews()
{
    const int generation = ++newsGeneration;
    newsLoading = true;
    newsStatus->setText(QStringLiteral("正在读取 Tovra 新闻…"));
    QPointer<NewsListPage> self(this);
    api->news([self, generation](const TovraResult& result) {
        if (!self || self->newsGeneration != generation)
            return;
        self->newsLoading = false;
        if (!result.succeeded()) {
            self->newsStatus->setText(QStringLiteral("资讯读取失败 · ") + result.message);
            return;
        }
        self->newsItems = result.body.value(QStringLiteral("items")).toArray();
        self->populateNews();
    });
}

void NewsListPage::populateNews()
{
    const QSignalBlocker blocker(newsList);
    newsList->clear();
    for (const QJsonValue& value : std::as_const(newsItems)) {
        const QJsonObject item = value.toObject();
        const QString title = stringMember(item, "title");
        auto* row = new QListWidgetItem(title + QLatin1Char('\n') + stringMember(item, "publisher") + QStringLiteral("   ·   ")
                                        + stringMember(item, "published_at").left(10));
        row->setToolTip(plainToolTip(title));
        newsList->addItem(row);
    }
    measureRows();
    newsStatus->setText(QStringLiteral("TOVRA NEWS   ·   ") + QString::number(newsItems.size()) + QStringLiteral(" 条来源记录"));
    if (newsItems.isEmpty()) {
        showStory(-1);
        return;
    }
    newsList->setCurrentRow(0);
    showStory(0);
}

void NewsListPage::measureRows()
{
    if (newsList->count() == 0)
        return;
    const ItemMetrics metrics = itemMetrics(newsList);
    // A few pixels short of the text rect, so rounding never leaves the view a line more than
    // the row was given.
    const int width = std::max(newsList->viewport()->width() - 2 * newsList->spacing() - metrics.sides - 4, 40);
    for (int row = 0; row < newsList->count(); ++row) {
        QListWidgetItem* item = newsList->item(row);
        const int lines = wrappedLines(item->text(), newsList->font(), width);
        item->setSizeHint(QSize(0, metrics.frame + metrics.line * lines));
    }
}

bool NewsListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == newsList->viewport() && event->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width())
        measureRows();
    return QWidget::eventFilter(watched, event);
}

void NewsListPage::showStory(int index)
{
    story = QJsonObject();
    storyView->clear();
    sourceButton->setEnabled(false);
    if (index < 0 || index >= newsItems.size())
        return;
    story = newsItems.at(index).toObject();
    sourceButton->setEnabled(safeSource(story).isValid());
    QTextCursor cursor = storyView->textCursor();
    const auto part = [&cursor](const QString& value, int points, int weight) {
        QTextCharFormat format;
        format.setFontPointSize(points);
        format.setFontWeight(weight);
        cursor.insertText(value, format);
    };
    part(stringMember(story, "title") + QStringLiteral("\n\n"), 20, 600);
    part(stringMember(story, "publisher") + QStringLiteral("   ·   ") + stringMember(story, "published_at") + QStringLiteral("\n\n"), 10,
         QFont::Normal);
    // A summary written as a JSON object of sections shows as headed lists of points.
    const QString summary = stringMember(story, "summary");
    const std::optional<QList<TextSection>> sections = serviceTextSections(summary);
    if (!sections) {
        part(summary, 13, QFont::Normal);
    } else {
        const QString language = desktopLanguage();
        for (qsizetype i = 0; i < sections->size(); ++i) {
            const TextSection& section = sections->at(i);
            part((i > 0 ? QStringLiteral("\n\n") : QString()) + sectionHeading(section.kind, language), 13, 600);
            for (const SectionPoint& point : section.points)
                part(QStringLiteral("\n• ") + point.text + (point.cut ? QString(QChar(0x2026)) : QString()), 13, QFont::Normal);
        }
    }
    storyView->moveCursor(QTextCursor::Start);
}

void NewsListPage::relabel()
{
    if (!story.isEmpty())
        showStory(newsList->currentRow());
}

void NewsListPage::showArticle(const QJsonObject& article)
{
    newsItems.prepend(article);
    populateNews();
}
