#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class TovraApi;
struct TovraResult;

// The article reader: a non-modal dialog that shows a preview at once, then reads the full
// article and shows its summary and body, the sources it may open in the browser and a button
// that hands the article to the assistant.
class TerminalArticleReader : public QDialog {
public:
    struct Context {
        QString language;
        // Where the reader sends "Research in Chat"; the button stays disabled without it.
        std::function<void(QString)> researchPrompt;
        // False once the owner moved on (reload, other route): a late reply then changes nothing.
        std::function<bool()> current;
    };

    TerminalArticleReader(TovraApi* api, const QString& id, const QJsonObject& preview, Context context,
                          QWidget* parent);

    // The openable sources of an article: its own source first, then "sources"; only http(s)
    // links with a host and without user information, each once.
    static QList<QPair<QString, QUrl>> sources(const QJsonObject& article);
    // The reader's text for an accepted article: summary unless the body repeats it, then body.
    static QString articleText(const QJsonObject& article, const QString& language);

private:
    void setReaderText(const QString& text);
    void fit();
    void acceptArticle(const QString& id, const QString& previewText, const TovraResult& result);
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;

    Context context;
    QLabel* titleLabel = nullptr;
    QLabel* metaLabel = nullptr;
    QTextBrowser* textView = nullptr;
    QComboBox* sourceBox = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* researchButton = nullptr;
};
