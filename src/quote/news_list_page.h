#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTextBrowser;
class TovraApi;

// A plain reader of the service's news feed: the latest items on the left, the chosen item's
// title, publisher, time and summary on the right, and its source page in the browser.
class NewsListPage : public QWidget {
public:
    explicit NewsListPage(TovraApi* api, QWidget* parent = nullptr);

    void loadNews();
    void populateNews();
    void showStory(int index);
    // An article handed over by another page becomes the first row and is shown.
    void showArticle(const QJsonObject& article);
    // Shows the story again in the interface language, whose section headings it shows.
    void relabel();

    bool hasItems() const { return !newsItems.isEmpty(); }
    bool loading() const { return newsLoading; }

private:
    // Every row is as high as two lines of the list's current font and item padding.
    void measureRows();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TovraApi* api;
    QJsonArray newsItems;
    int newsGeneration = 0;
    bool newsLoading = false;
    QLabel* newsStatus = nullptr;
    QListWidget* newsList = nullptr;
    QTextBrowser* storyView = nullptr;
    QPushButton* sourceButton = nullptr;
    QJsonObject story;
};
