#pragma once

#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QTimer;
class TovraApi;

// Display helpers for news articles: texts by language, titles, Hong Kong times, source dates,
// wrapped text and the sectioned body of an analysis article.
class TovraEditorial {
public:
    static QString text(const QString& language, const QString& cn, const QString& tw, const QString& en);
    static QFont font(int pixelSize, QFont::Weight weight);
    static QString title(const QJsonObject& article, const QString& language);
    // ISO 8601 text as a date, or as a time at UTC+8 with " HKT" when it names its zone.
    static QString displayTime(const QString& iso, const QString& language);
    static QString sourceStamp(const QJsonObject& article);
    static QString dateLine(const QJsonObject& article, const QString& language);
    // Wraps the text into at most lineLimit lines, eliding the last; returns the height used.
    static int drawLines(QPainter& painter, const QRect& rect, const QString& text, int lineLimit, int lineHeight);
    // An analysis body as headed bullet lists (compact: the items alone), read tolerantly since
    // the service's text is often truncated or not valid JSON (market/section_text.h). The text
    // of another kind is read the same way when it is a section object with a point, else
    // shown as it is.
    static QString analysisDisplay(const QString& text, const QString& kind, const QString& language, bool compact);
};

// The filter bar above the news feed: market, asset class and tag from the service's tag
// catalog, indexed-date window, source, sort, whole library and reset.
class TerminalNewsFilters : public QWidget {
public:
    explicit TerminalNewsFilters(TovraApi* api, QWidget* parent = nullptr);

    void reset(const QString& language, const QString& scope);
    QUrlQuery parameters() const;
    QString tag(const QString& fallback) const;
    bool edition(const QString& query) const;
    void observe(const QJsonArray& articles);

    bool eventFilter(QObject* object, QEvent* event) override;

    void lookup();
    void renderTags(const QJsonArray& tags, bool markets);

    std::function<void()> changed;
    std::function<void()> resetRequested;
    int catalogRevision = 0;
    bool catalogLoading = false;
    bool catalogLoaded = false;
    QString catalogError;

    QComboBox* period = nullptr;
    QComboBox* asset = nullptr;
    QComboBox* sort = nullptr;
    QComboBox* source = nullptr;
    QComboBox* market = nullptr;
    QComboBox* tagChoice = nullptr;
    QLineEdit* tagSearch = nullptr;
    QLabel* tagStatus = nullptr;
    QPushButton* library = nullptr;
    QPushButton* more = nullptr;
    QPushButton* resetButton = nullptr;
    QWidget* tagRow = nullptr;

private:
    void toggleMore(bool checked);
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;

    TovraApi* api;
    QString language = QStringLiteral("cn");
    QString desk;
    quint64 catalogGeneration = 0;
    quint64 lookupGeneration = 0;
    QLabel* titleLabel = nullptr;
    QList<QLabel*> captions;
    QTimer* lookupTimer = nullptr;
};
