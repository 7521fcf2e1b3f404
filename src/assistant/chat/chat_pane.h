#pragma once

#include "assistant/chat_data/chat_transcript.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QUrl;
class TovraChatHub;

namespace chat {
// What the transcript of a placement is drawn from, read from the hub's state.
TranscriptSource transcriptSource(const TovraChatHub& hub, bool assistant);
}  // namespace chat

// The painted mark in the pane's theme bar; its "dark" property picks the colour.
class SorvanelBrandMark : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The visible surface of a hub: a rail of conversations and goals, the transcript, the action
// row, the compose box and a status line. It keeps no chat state: each control calls one hub
// operation (or one of the hub's assistant run client) and the pane redraws itself from the hub
// on every `changed()`. Three placements: the compact assistant in the main window's corner,
// whose messages go to the run client; the dock, a child of the main window dragged by its
// header; and a top-level chat window that is deleted when closed.
class ChatPane : public QWidget {
    Q_OBJECT

public:
    ChatPane(TovraChatHub* hub, bool assistant, bool window, QWidget* parent);

    // Brings every control up to date with the hub.
    void render();
    // Puts the keyboard in the message field, where a user who opens the chat types first.
    void takeKeyboard();

protected:
    // The dock's header drag, the draft's send key and its placeholder's colour.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* button(QBoxLayout* layout, const QString& text, std::function<void()> action);
    void buildHeader(QBoxLayout* outer);
    void buildRail(QBoxLayout* body);
    void buildMain(QBoxLayout* body);
    void send();
    void syncDraft();
    void changeMode();
    QString& draftOfPlacement() const;
    void followLink(const QUrl& link);
    void applyTheme();
    void keepPlaceholderReadable();
    void renderTexts();
    void renderButtons();
    void renderList();
    void renderTranscript();
    void keepReaderAtEnd();

    TovraChatHub* hub;
    bool assistant;
    bool windowed;
    QWidget* rail = nullptr;
    SorvanelBrandMark* brandMark = nullptr;
    QLabel* rules = nullptr;
    QLabel* stateLabel = nullptr;
    QLabel* contextDetail = nullptr;
    QPushButton* themeButton = nullptr;
    QPushButton* footerButton = nullptr;
    QPushButton* contextStrip = nullptr;
    QPushButton* modelsButton = nullptr;
    QPoint dragOffset;
    bool dragging = false;
    bool appliedDark = false;
    QListWidget* conversationList = nullptr;
    QTextBrowser* answer = nullptr;
    QPlainTextEdit* draftEdit = nullptr;
    // Says why sending is off while the draft is over the length a message may have.
    QLabel* limitNote = nullptr;
    QLabel* headKicker = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* railKicker = nullptr;
    QLabel* railTitle = nullptr;
    QLabel* statusLabel = nullptr;
    QComboBox* modeBox = nullptr;
    QComboBox* profileBox = nullptr;
    QPushButton* sendButton = nullptr;
    QPushButton* attachButton = nullptr;
    QPushButton* imagesButton = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* signInButton = nullptr;
    QPushButton* checkButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* reportButton = nullptr;
    QPushButton* replyButton = nullptr;
    QPushButton* railButton = nullptr;
    QPushButton* windowButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* moreButton = nullptr;
    QString lastHtml;
    // The reader is at the end of the transcript (within 8 pixels of it) and stays there
    // whatever moves the end; false once the reader scrolls further up.
    bool followingEnd = true;
    bool placingTranscript = false;
    chat::TranscriptSource lastSource;
    QByteArray lastIndex;
};
