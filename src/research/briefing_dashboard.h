#pragma once

#include <QJsonObject>
#include <QScrollArea>
#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QTabBar;
class QVBoxLayout;

// The market-briefing page: one briefing document as a scrollable page of cards (indices,
// volume temperature, advance/decline, sector heat map, rankings). Its owner fetches the
// documents and drives it; it never talks to the service. Wide viewports put the ranking card
// beside the other cards, narrow ones under them.
class BriefingDashboard : public QScrollArea {
public:
    std::function<void()> refresh;
    std::function<void(QString)> marketChosen;
    std::function<void(int)> rankingChosen;

    explicit BriefingDashboard(QWidget* parent = nullptr);

    // Replaces every card with those of the document; 3 shows the gainers, 4 the losers, any
    // other ranking the most active. An empty document clears the page.
    void setData(const QJsonObject& briefing, int ranking);
    void setStatus(const QString& text);
    // Selects the market tab of the code without running marketChosen.
    void setMarket(const QString& code);
    void setRefreshEnabled(bool enabled);
    // Places the left column and the ranking card for the viewport's width.
    void arrange();

    QTabBar* markets() const { return marketTabs; }
    QLabel* status() const { return statusLabel; }
    QPushButton* refreshControl() const { return refreshButton; }
    QWidget* ranking() const { return rankingCard; }
    QGridLayout* grid() const { return cardGrid; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool darkPalette() const;
    // Gives the shown price and ranking changes the colours of the current palette.
    void colourChanges();
    QWidget* indexRow(const QJsonArray& indices, bool dark);
    QWidget* buildRanking(const QJsonObject& rankings, int ranking, bool dark);

    QTabBar* marketTabs = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* refreshButton = nullptr;
    QVBoxLayout* cardsLayout = nullptr;
    QGridLayout* cardGrid = nullptr;
    QWidget* leftColumn = nullptr;
    QWidget* rankingCard = nullptr;
};
