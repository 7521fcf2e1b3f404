#include "quote/news_list_page.h"
#include "market/json_member.h"

#include "service/tovra_api.h"
#include "ui/style_change_watch.h"
#include "ui/widget_kit.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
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

// The height of a headline item: two lines, as the list measures lines that hold Chinese text,
// whose fallback font is taller than the list's own. Measured item by item, a Chinese headline
// over a Latin source line came out too short and lost its second line.
int itemHeight(QListWidget* list)
{
    // A page filled before its first show has not met the style sheet yet: its font and item
    // padding come from there.
    list->ensurePolished();
    auto* probe = new QListWidgetItem(QStringLiteral("国Ag\n国Ag"), list);
    const int height = list->sizeHintForIndex(list->indexFromItem(probe)).height();
    delete probe;
    return height + 2;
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
    // One line of headline and one of source and date per item, each cut with an ellipsis where
    // the column is too narrow (the whole headline is the tool tip): wrapped items were measured
    // without the style's padding and lost their last lines.
    newsList->setWordWrap(false);
    newsList->setTextElideMode(Qt::ElideRight);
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

    // A theme or language switch restyles the list after its rows were measured.
    newsList->installEventFilter(new StyleChangeWatch(this, [this] { measureRows(); }));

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
    const QSize itemSize(0, itemHeight(newsList));
    for (int row = 0; row < newsList->count(); ++row)
        newsList->item(row)->setSizeHint(itemSize);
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
    part(stringMember(story, "summary"), 13, QFont::Normal);
    storyView->moveCursor(QTextCursor::Start);
}

void NewsListPage::showArticle(const QJsonObject& article)
{
    newsItems.prepend(article);
    populateNews();
}
