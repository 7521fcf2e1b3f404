// Bringing a chat pane up to date with its hub: texts, states, the list and the transcript.
#include "assistant/chat/chat_pane.h"

#include "assistant/chat/tovra_chat_hub.h"
#include "assistant/chat_data/attachment_files.h"
#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/chat_transcript.h"
#include "assistant/chat_data/research_report.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBrowser>

chat::TranscriptSource chat::transcriptSource(const TovraChatHub& hub, bool assistant)
{
    TranscriptSource source;
    source.language = hub.language;
    source.dark = hub.dark;
    if (!assistant) {
        source.turns = hub.turns;
        source.goal = hub.goal;
        source.report = hub.report;
        source.goalId = hub.goalId;
        source.pendingMessage = hub.pendingMessage;
    } else if (hub.assistant) {
        source.messages = hub.assistant->messages;
        source.run = hub.assistant->run;
        source.runOpen = !hub.assistant->runId.isEmpty();
    }
    return source;
}

void ChatPane::render()
{
    renderTexts();
    renderList();
    renderButtons();
    renderTranscript();
    const QString fallback = hub->trText(QStringLiteral("重要结论请核对来源。"),
                                         QStringLiteral("Check sources for important conclusions."),
                                         QStringLiteral("重要結論請核對來源。"));
    const QString status = assistant ? hub->assistantStatus() : hub->status;
    statusLabel->setText(status.isEmpty() ? fallback : status);
}

void ChatPane::renderTexts()
{
    const auto tr = [this](const char* cn, const char* en, const char* tw) {
        return hub->trText(QString::fromUtf8(cn), QString::fromUtf8(en), QString::fromUtf8(tw));
    };
    modelsButton->setText(tr("添加或管理自己的 API", "Manage your API", "新增或管理自己的 API"));
    rules->setText(tr("独立 AI 研究工作区。AI 回答不等于已核验的市场事实。",
                      "Independent AI research workspace. Check AI answers against verified market facts.",
                      "獨立 AI 研究工作區。AI 回答不等於已核驗的市場事實。"));
    brandMark->setProperty("dark", hub->dark);
    brandMark->update();
    themeButton->setText(hub->dark ? tr("☀  浅色", "☀  Light", "☀  淺色") : tr("◐  深色", "◐  Dark", "◐  深色"));
    if (hub->dark != appliedDark) {
        appliedDark = hub->dark;
        applyTheme();
        lastHtml.clear();
    }
    footerButton->setText(tr("在新窗口打开 CHAT SORVANEL  ↗", "Open CHAT SORVANEL in a new window  ↗",
                             "在新視窗開啟 CHAT SORVANEL  ↗"));

    // The page's title and names are data: shown as written.
    const QJsonObject view = hub->context.value(QLatin1String("view")).toObject();
    contextStrip->setText(literalButtonText(tr("▸  已连接当前页面 · ", "▸  Connected page · ", "▸  已連接目前頁面 · ")
                                            + hub->context.value(QLatin1String("title")).toString()
                                            + QStringLiteral("   ·   TOVRA TERMINAL")));
    QStringList details;
    for (const char* key : {"workspace", "functionId", "name", "symbol"}) {
        const QString value = view.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            details << value;
    }
    contextDetail->setText(details.join(QStringLiteral("  /  ")));
    // The compact assistant's header follows its open run: a run restored at sign-in is known
    // only by its id until it is checked. The chat placements' header follows the submission.
    const TovraOperator* run = assistant ? hub->assistant : nullptr;
    if (run && !run->runId.isEmpty())
        stateLabel->setText(run->run.value(QLatin1String("status")).isString() ? tr("正在运行", "Running", "正在執行")
                                                                               : tr("待核对", "To check", "待核對"));
    else
        stateLabel->setText(hub->pendingRequestId.isEmpty() ? tr("等待输入", "Ready", "等待輸入") : tr("正在核对", "Checking", "正在核對"));

    const QString& draft = draftOfPlacement();
    if (draftEdit->toPlainText() != draft) {
        const QSignalBlocker blocker(draftEdit);
        draftEdit->setPlainText(draft);
        draftEdit->moveCursor(QTextCursor::End);
    }

    headKicker->setText(QStringLiteral("TOVRA  /  ASSISTANT"));
    headKicker->setVisible(assistant);
    QString title;
    if (assistant) {
        title = tr("研究伴侣", "Research companion", "研究伴侶");
    } else {
        title = hub->goalId.isEmpty()
            ? tr("新建对话", "New conversation", "新建對話")
            : chat::field(hub->goal, {QStringLiteral("input"), QStringLiteral("title"), QStringLiteral("originalInput")});
        if (!hub->conversationId.isEmpty() && !hub->turns.isEmpty())
            title = hub->turns.first().toObject().value(QLatin1String("message")).toString();
    }
    titleLabel->setText(title.left(90));

    railTitle->setText(tr("你的工作区", "Your workspace", "你的工作區"));
    railKicker->setText(tr("最近研究", "RECENT RESEARCH", "最近研究"));
    newButton->setText(tr("＋  新建对话", "＋  New conversation", "＋  新建對話"));
    draftEdit->setPlaceholderText(assistant ? tr("询问 Tovra，或让它操作终端…", "Ask Tovra or request an action…",
                                                 "詢問 Tovra，或讓它操作終端…")
                                            : tr("从一个好问题开始。", "Start with a good question.", "從一個好問題開始。"));

    const QSignalBlocker modeBlocker(modeBox);
    const QSignalBlocker profileBlocker(profileBox);
    modeBox->setItemText(0, tr("研究", "Research", "研究"));
    modeBox->setItemText(1, tr("聊天", "Chat", "聊天"));
    modeBox->setCurrentIndex(itemWithData(modeBox, hub->channel == QLatin1String("side") ? QStringLiteral("side") : hub->mode));
    profileBox->setCurrentIndex(itemWithData(profileBox, hub->reasoningProfile));
}

void ChatPane::renderButtons()
{
    const auto tr = [this](const char* cn, const char* en, const char* tw) {
        return hub->trText(QString::fromUtf8(cn), QString::fromUtf8(en), QString::fromUtf8(tw));
    };
    newButton->setEnabled(hub->pendingRequestId.isEmpty() && !hub->writing);
    moreButton->setEnabled(!hub->indexCursor.isEmpty());

    // In the assistant placement check and stop act on the run client's open run.
    const TovraOperator* run = assistant ? hub->assistant : nullptr;
    const bool runOpen = run && !run->runId.isEmpty();
    imagesButton->setVisible(assistant && !hub->images.isEmpty());
    imagesButton->setText(QString::number(hub->images.size()) + tr(" 张图片 ×", " images ×", " 張圖片 ×"));

    checkButton->setVisible(assistant ? runOpen : !hub->pendingRequestId.isEmpty());
    checkButton->setEnabled(assistant ? !(run && run->busy) : !hub->writing);
    checkButton->setText(tr("核对原任务", "Check original", "核對原任務"));

    static const QStringList working = {QStringLiteral("RUNNING"), QStringLiteral("QUEUED"), QStringLiteral("AWAITING_INPUT"),
                                        QStringLiteral("PLANNING"), QStringLiteral("ACTIVE")};
    const QJsonValue goalState = hub->goal.value(QLatin1String("status"));
    const bool goalSelected = !hub->goalId.isEmpty();
    stopButton->setText(tr("停止", "Stop", "停止"));
    stopButton->setVisible(assistant ? runOpen : goalSelected && goalState.isString() && working.contains(goalState.toString()));
    stopButton->setEnabled(assistant || !hub->writing);

    reportButton->setVisible(!assistant && goalSelected);
    if (hub->report.isEmpty())
        reportButton->setText(tr("研究报告", "Report", "研究報告"));
    else if (chat::missingReportOffset(hub->report)
             < hub->report.value(QLatin1String("index")).toObject().value(QLatin1String("units")).toInteger())
        reportButton->setText(tr("继续读取报告", "Load next page", "繼續讀取報告"));
    else
        reportButton->setText(tr("保存报告", "Save report", "儲存報告"));

    replyButton->setVisible(!assistant && goalState == QJsonValue(QStringLiteral("AWAITING_INPUT")));
    replyButton->setText(tr("回复并继续", "Reply and continue", "回覆並繼續"));

    signInButton->setVisible(hub->session.account.isEmpty());
    signInButton->setText(hub->memberId.isEmpty() ? tr("登录 Tovra", "Sign in", "登入 Tovra")
                                                  : tr("连接研究工作区", "Connect workspace", "連接研究工作區"));
    signInButton->setEnabled(!hub->connecting);

    const QString& draft = draftOfPlacement();
    const bool hasContent = !draft.trimmed().isEmpty() || (assistant && !hub->images.isEmpty());
    // While the user signs out the run client takes nothing: the status line says so.
    const bool free = assistant ? !runOpen && !(run && run->suspended)
                                : hub->pendingRequestId.isEmpty() && !hub->reading && !hub->writing;
    const bool overLimit = draft.size() > chat::maxDraftCharacters;
    sendButton->setEnabled(!hub->connecting && hasContent && free && !overLimit);
    // The disabled button alone would not say why: the note does, and by how much.
    limitNote->setVisible(overLimit);
    if (overLimit)
        limitNote->setText(tr("文本超出本次消息的 6000 字限制。", "This message is over its limit of 6000 characters.",
                              "文本超出本次訊息的 6000 字限制。")
                           + QStringLiteral("  %1 / %2").arg(draft.size()).arg(chat::maxDraftCharacters));
    sendButton->setToolTip(tr("发送 · Ctrl / ⌘ + Enter", "Send · Ctrl / ⌘ + Enter", "發送 · Ctrl / ⌘ + Enter"));
}

void ChatPane::renderList()
{
    const QByteArray key = chat::listKey(hub->conversations, hub->goals);
    if (key == lastIndex)
        return;
    lastIndex = key;
    conversationList->clear();
    for (const chat::ListEntry& entry : chat::listEntries(hub->conversations, hub->goals)) {
        auto* item = new QListWidgetItem(entry.text, conversationList);
        item->setToolTip(plainToolTip(entry.text));
        item->setData(Qt::UserRole, entry.id);
        item->setData(Qt::UserRole + 1, entry.kind);
    }
}

void ChatPane::renderTranscript()
{
    answer->setVisible(!assistant || !hub->answerHidden);
    chat::TranscriptSource source = chat::transcriptSource(*hub, assistant);
    if (!lastHtml.isEmpty() && source == lastSource)
        return;
    lastSource = std::move(source);
    const QString html = chat::transcriptHtml(lastSource, assistant);
    if (html == lastHtml)
        return;
    lastHtml = html;
    QScrollBar* bar = answer->verticalScrollBar();
    const int value = bar->value();
    // Replacing the document empties it first; that passing range says nothing of the reader.
    placingTranscript = true;
    answer->setHtml(html);
    // A new document is laid out a piece at a time, and the scroll range follows only when the
    // layout reports its size on a later turn of the event loop, so the maximum read now would
    // be that of the first piece. Finish the layout and tell the text view its whole size.
    QAbstractTextDocumentLayout* layout = answer->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    // The text view scrolls to its cursor when first shown; a cursor left at the top would take
    // the reader there, so it stands at the end, where a new reader is.
    answer->moveCursor(QTextCursor::End);
    placingTranscript = false;
    // Whether the reader is at the end was kept as it scrolled and as the range moved.
    bar->setValue(followingEnd ? bar->maximum() : value);
}

void ChatPane::keepReaderAtEnd()
{
    // The end also moves after a render: buttons and a longer status line that the render
    // showed take room from the transcript once the layout runs, a scroll bar that appears
    // narrows the text, the pane is resized or shown. A reader at the end follows all of it.
    QScrollBar* bar = answer->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (placingTranscript)
            return;
        if (followingEnd)
            bar->setValue(maximum);
        else
            followingEnd = bar->value() >= maximum - 8;
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!placingTranscript)
            followingEnd = value >= bar->maximum() - 8;
    });
}
