#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class TovraApi;

// The regional market desk of one terminal area: quote cards across regions or for one region,
// the price-action panel, the quote table, the market activity and the selected headlines.
// It reads nothing itself: the workspace feeds it the published replies.
class TerminalDesk : public QWidget {
public:
    std::function<void(QString)> openRegion;
    std::function<void(QString)> readArticle;
    std::function<void(QJsonObject)> openQuote;

    explicit TerminalDesk(TovraApi* api, QWidget* parent = nullptr);

    QString label(const QString& cn, const QString& tw, const QString& en) const;
    void setSource(const QString& text);
    void reset(const QString& area, const QString& region, const QString& language);
    void news(const QJsonArray& articles, const QString& emptyText);
    void market(const QJsonArray& rows, const QJsonArray& secondaryRows, const QString& sourceLine,
                const QString& emptyText);

private:
    TovraApi* api;
    QString area;
    QString region;
    QString language;
    QVBoxLayout* marketColumn = nullptr;
    QVBoxLayout* newsColumn = nullptr;
    QLabel* sourceLabel = nullptr;
};
