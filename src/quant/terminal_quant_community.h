#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TovraApi;

// The factor community of the quant page: one factor's detail, the contribution form with its
// expression lint, and a publication that is sent at most once, kept in a per-account journal
// until the service's copy has been read back. A form closed before the service took what it
// holds opens again with it.
class TerminalQuantCommunity : public QObject {
public:
    TerminalQuantCommunity(TovraApi* api, QWidget* owner);
    ~TerminalQuantCommunity() override;

    std::function<QString()> workspace;
    std::function<void(const QJsonObject&)> published;
    std::function<void(const QJsonObject&)> useFactor;

    void detail(const QJsonObject& factor);
    void contribute(const QJsonObject& base, const QString& dataSource);
    void setAccount(const QString& accountId);

private:
    // A failure line: `words`, what did not happen, in the interface language, then the
    // service's `message` set apart from them.
    static QString failureLine(const QString& words, const QString& message);
    void showDetail(const QJsonObject& factor, bool fresh);
    QJsonObject draft() const;
    void lint();
    void renderState(const QString& status);
    bool formOpen() const;
    void keepTyped();
    void staleEnded();

    void publish();
    void recover();
    void identity(std::function<void(const QString&)> then);
    void checkPublished();
    void uncertain(const QString& status);
    void confirmPublished(const QJsonObject& item);
    bool journal();
    QString journalKey() const;
    bool sameAttempt(unsigned long long generation, const QString& requestId) const;

    TovraApi* api;
    QWidget* owner;
    QString accountId;
    QString forkBase;
    QString dataSource;
    unsigned long long generation = 0;
    unsigned long long dialogSerial = 0;
    bool busy = false;
    QJsonObject pendingRecord;
    // What a closed form held that the service has not taken, and the last word about it.
    QJsonObject keptDraft;
    QString keptStatus;
    QPointer<QDialog> dialog;
    QPointer<QLineEdit> nameEdit;
    QPointer<QLineEdit> authorEdit;
    QPointer<QLineEdit> sourceEdit;
    QPointer<QPlainTextEdit> expressionEdit;
    QPointer<QPlainTextEdit> descriptionEdit;
    QPointer<QComboBox> categoryBox;
    QPointer<QComboBox> directionBox;
    QPointer<QComboBox> licenseBox;
    QPointer<QLabel> statusLabel;
    QPointer<QPushButton> publishButton;
    QPointer<QPushButton> lintButton;
    QPointer<QPushButton> recoverButton;
};
