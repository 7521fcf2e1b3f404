#pragma once

#include "market/market_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class FocusQuote;
class LeadStory;
class QAction;
class QBoxLayout;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;
class TovraApi;

// The market-discovery page: one ranked lead story, three focus quotes, trading activity by
// mainland desk and a desk's story list whose highlighted row rotates every 6000 ms.
class TerminalHot : public QWidget {
public:
    std::function<void(QString id)> readArticle;
    std::function<void(Instrument)> openInstrument;
    std::function<void()> openNews;

    explicit TerminalHot(TovraApi* api, QWidget* parent = nullptr);

    void load(const QString& language, const QString& account);
    void reset();
    void refresh();
    void stories();
    void filter();
    QJsonObject articlePreview(const QString& id) const;
    QJsonObject action(const QString& operation, const QJsonObject& payload);

    // Test seam: the wall clock in ms since the epoch that the one-minute rule and the lead
    // story's time limits read.
    static void setClock(std::function<qint64()> clock);
    static qint64 now();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TerminalHotTest;

    void renderLead();
    void activity();
    void showActivity(const QJsonObject& body, const QString& message, const QString& key);
    void renderFocus(const QJsonArray& items, const QString& note);
    void openFocus(const QJsonObject& item);
    void openActivityRow(int row);
    void installActivityDelegate();
    // Colours the change column for the page's current palette.
    void colourChanges();
    void rotate();
    void setLanePaused(const QString& id, bool paused);
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;

    TovraApi* api;
    QComboBox* kind = nullptr;
    QComboBox* desk = nullptr;
    QComboBox* activityKind = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* pauseDesk = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* allNews = nullptr;
    QListWidget* storyList = nullptr;
    QLabel* activityStatus = nullptr;
    QLabel* storyNote = nullptr;
    QLabel* focusTitle = nullptr;
    QLabel* focusNote = nullptr;
    QLabel* activityTitle = nullptr;
    QLabel* storyTitle = nullptr;
    QLabel* titleLine = nullptr;
    LeadStory* leadStory = nullptr;
    QList<FocusQuote*> focusQuotes;
    QBoxLayout* leadLayout = nullptr;
    QWidget* leadRow = nullptr;
    QTabBar* activityTabs = nullptr;
    QTableWidget* turnover = nullptr;
    QTimer* rotation = nullptr;
    QString account;
    QString language;
    qint64 refreshRevision = 0;
    qint64 refreshGeneration = 0;
    qint64 storyGeneration = 0;
    qint64 activityGeneration = 0;
    bool frontPageLoaded = false;
    bool activityLoaded = false;
    bool storiesLoaded = false;
    bool editionAnswered = false;
    bool storiesAnswered = false;
    QSet<QString> pausedLanes;
    QMap<QString, QAction*> laneActions;
    QJsonArray deskStories;
    QJsonArray globalStories;
    qint64 lastRefresh = 0;
    QJsonObject stockActivity;
    // How often the story list was rebuilt; the rotation must only move the highlighted row.
    int storyListBuilds = 0;
};
