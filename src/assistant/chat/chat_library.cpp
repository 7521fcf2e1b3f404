/*
 * Shows a member's memories, assistant history and account usage in three tabs, and lets memories
 * be added, edited, removed or restored. refresh() starts the reads side by side and stamps them
 * with loadGeneration, so replies to an earlier load are dropped. List rows and the JSON arrays
 * behind them share their numbering, which edit() and toggle() rely on. Changes go through
 * write(), which sets busy, reports the outcome and calls refresh() again; busy ends when the
 * memories reply arrives. Choosing a history row reads that run under a counter of its own.
 */
#include "assistant/chat/chat_library.h"

#include "assistant/chat_data/chat_records.h"
#include "assistant/chat_data/library_records.h"
#include "service/uuid_check.h"
#include "service/write_outcome.h"
#include "ui/look/desktop_labels.h"
#include "ui/look/status_line.h"
#include "ui/widget_kit.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

ChatLibrary::ChatLibrary(TovraApi* api, const TovraChatSession& session, const QString& language, QWidget* parent)
    : QDialog(parent), api(api), session(session), language(language), english(language == QLatin1String("en"))
{
    setWindowTitle(text("研究工作区", "Chat workspace"));
    // The dialog deletes itself on closing, possibly with requests still out, so the reply
    // handlers hold it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(535, 515);
    setObjectName(QStringLiteral("chatLibrary"));

    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("CHAT  SORVANEL"), this));
    tabs = new QTabWidget(this);
    column->addWidget(tabs, 1);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("chatLibraryStatus"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    statusLabel->setProperty("userContent", true);
    column->addWidget(statusLabel);

    // The pages are made without a parent; addTab() hands them to the tab widget, which then owns
    // them.
    auto* memoryPage = new QWidget;
    auto* memoryColumn = new QVBoxLayout(memoryPage);
    memoryList = new QListWidget(memoryPage);
    memoryList->setObjectName(QStringLiteral("chatMemories"));
    setAccessibleNames(memoryList, QStringLiteral("记忆与偏好"), QStringLiteral("記憶與偏好"), QStringLiteral("Memory"));
    memoryList->setTextElideMode(Qt::ElideRight);
    memoryColumn->addWidget(memoryList, 1);
    auto* memoryButtons = new QHBoxLayout;
    memoryColumn->addLayout(memoryButtons);
    newButton = btn(memoryButtons, text("新建", "New"), [this] { edit(false); });
    editButton = btn(memoryButtons, text("编辑", "Edit"), [this] { edit(true); });
    toggleButton = btn(memoryButtons, text("移除／恢复", "Remove / restore"), [this] { toggle(); });
    btn(memoryButtons, QStringLiteral("↻"), [this] { refresh(); });
    tabs->addTab(memoryPage, text("记忆与偏好", "Memory"));
    // Return opens the memory chosen in the list and does nothing without one (编辑 is off)
    // or on another tab (编辑 is hidden); a button with the keyboard takes Return itself.
    // Set once the button is inside the dialog, which only then takes it for its default.
    editButton->setDefault(true);

    auto* historyPage = new QWidget;
    auto* historyColumn = new QVBoxLayout(historyPage);
    historyList = new QListWidget(historyPage);
    historyList->setObjectName(QStringLiteral("chatHistory"));
    setAccessibleNames(historyList, QStringLiteral("助手历史"), QStringLiteral("助手歷史"), QStringLiteral("Assistant history"));
    historyColumn->addWidget(historyList, 1);
    runView = new QPlainTextEdit(historyPage);
    runView->setReadOnly(true);
    historyColumn->addWidget(runView, 1);
    tabs->addTab(historyPage, text("助手历史", "Assistant history"));

    usageView = new QPlainTextEdit;
    usageView->setObjectName(QStringLiteral("chatUsage"));
    usageView->setReadOnly(true);
    tabs->addTab(usageView, text("账户用量", "Usage"));

    connect(memoryList, &QListWidget::currentRowChanged, this, &ChatLibrary::updateButtons);
    connect(historyList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list reports row -1, which must not be used as an index.
        if (row < 0 || row >= history.size())
            return;
        const QString runId = history.at(row).toObject().value(QLatin1String("runId")).toString();
        if (chat::validUuid(runId))
            openRun(runId);
    });
    // Comes last because refresh() calls updateButtons(), which needs the list and the three
    // buttons to exist.
    refresh();
}

QString ChatLibrary::text(const char* chinese, const char* english) const
{
    // The parameter hides the member of the same name, hence this->. Any language other than "en"
    // gets the Chinese text.
    return QString::fromUtf8(this->english ? english : chinese);
}

QPushButton* ChatLibrary::btn(QBoxLayout* layout, const QString& label, std::function<void()> action)
{
    auto* made = new QPushButton(label, this);
    layout->addWidget(made);
    connect(made, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return made;
}

// Combines the two conditions the buttons depend on, so it has to run after each change of busy;
// row changes reach it through the list's signal.
void ChatLibrary::updateButtons()
{
    const bool selected = memoryList->currentRow() >= 0;
    newButton->setEnabled(!busy);
    editButton->setEnabled(selected && !busy);
    toggleButton->setEnabled(selected && !busy);
}

// Reloads everything the tabs show except an opened run. The replies may come in any order, and
// each fills its own part.
void ChatLibrary::refresh()
{
    // If load 5 is still out when load 6 starts, the replies stamped 5 no longer match and are
    // ignored, so older data cannot overwrite newer.
    const quint64 generation = ++loadGeneration;
    busy = true;
    updateButtons();
    QPointer<ChatLibrary> self(this);
    QUrlQuery all;
    all.addQueryItem(QStringLiteral("status"), QStringLiteral("all"));
    api->workspaceRead(session, QStringLiteral("assistant/memories"), all, [self, generation](const TovraResult& result) {
        if (self && self->loadGeneration == generation)
            self->showMemories(result);
    });
    api->workspaceRead(session, QStringLiteral("assistant/history"), QUrlQuery(), [self, generation](const TovraResult& result) {
        if (self && self->loadGeneration == generation)
            self->showHistory(result);
    });
    api->workspaceRead(session, QStringLiteral("account/credits"), QUrlQuery(), [self, generation](const TovraResult& result) {
        if (self && self->loadGeneration == generation)
            self->showCredits(result, generation);
    });
}

// Ends the busy state, whether the read succeeded or not. The rows and the array are emptied
// together, so after a failure no row is left that points at a missing record.
void ChatLibrary::showMemories(const TovraResult& result)
{
    busy = false;
    memoryList->clear();
    memories = QJsonArray{};
    readEnded(memoriesError, historyError, result);
    if (result.succeeded()) {
        memories = result.body.value(QLatin1String("memories")).toArray();
        for (const QJsonValue& value : std::as_const(memories)) {
            // One row is added per array element, in order and without skipping, because the row
            // number is later used as the index into memories.
            const QJsonObject memory = value.toObject();
            auto* item = new QListWidgetItem(chat::memoryRow(memory), memoryList);
            item->setToolTip(plainToolTip(memory.value(QLatin1String("content")).toString()));
        }
    }
    updateButtons();
}

void ChatLibrary::showHistory(const TovraResult& result)
{
    readEnded(historyError, memoriesError, result);
    // Unlike the memories, a failed read keeps the history already listed, with its array, so its
    // rows can still be opened.
    if (!result.succeeded())
        return;
    historyList->clear();
    history = result.body.value(QLatin1String("history")).toArray();
    for (const QJsonValue& value : std::as_const(history))
        historyList->addItem(chat::historyRow(value.toObject()));
}

// The memories and history reads share one status line. error is the slot of the read that just
// ended, otherError that of the other one. If history fails with B and memories then with A, the
// line says A; once a later memories read succeeds, B is put back if it still stands.
void ChatLibrary::readEnded(QString& error, const QString& otherError, const TovraResult& result)
{
    if (!result.succeeded()) {
        error = result.message;
        sayError(statusLabel, error);
        return;
    }
    // Takes out this read's old message and empties its slot in one step. The old text is needed
    // below: the line is changed only if it still shows that message, and may by now hold
    // something else, such as the outcome of a write.
    const QString superseded = std::exchange(error, QString());
    // The other read's failure still stands: the line says it in place of this one's.
    if (otherError.isEmpty())
        clearError(statusLabel);
    else if (!superseded.isEmpty() && statusLabel->text() == superseded)
        sayError(statusLabel, otherError);
}

void ChatLibrary::showCredits(const TovraResult& result, quint64 generation)
{
    if (!result.succeeded()) {
        usageView->setPlainText(result.message);
    } else {
        const double value = chat::creditsValue(result.body);
        // A negative value is shown as a dash; others get two decimals, so 12.5 reads 12.50.
        usageView->setPlainText(text("可用额度：", "Available credits: ")
                                + (value < 0 ? QStringLiteral("—") : QString::number(value, 'f', 2)));
    }
    QPointer<ChatLibrary> self(this);
    // Usage is asked for only after the credits text is set: its lines are appended, and
    // setPlainText() would wipe any that came earlier.
    api->workspaceRead(session, QStringLiteral("account/usage"), QUrlQuery(), [self, generation](const TovraResult& usage) {
        if (!self || self->loadGeneration != generation)
            return;
        if (!usage.succeeded()) {
            self->usageView->appendPlainText(usage.message);
            return;
        }
        for (const QString& line : chat::usageLines(usage.body))
            self->usageView->appendPlainText(line);
    });
}

void ChatLibrary::openRun(const QString& runId)
{
    // Moving quickly through the history starts several reads; only the reply to the latest one
    // may fill the view. The counter is separate from loadGeneration, so a refresh does not cancel
    // an opened run.
    const quint64 generation = ++runGeneration;
    QPointer<ChatLibrary> self(this);
    api->readChat(session, runId, [self, generation, runId](const TovraResult& result) {
        if (!self || self->runGeneration != generation)
            return;
        const QJsonObject run = result.body.value(QLatin1String("run")).toObject();
        // The returned run has to be the one asked for; otherwise the view shows the reply's
        // message.
        if (result.succeeded() && run.value(QLatin1String("id")).toString() == runId)
            self->runView->setPlainText(chat::runLines(run).join(QStringLiteral("\n\n")));
        else
            self->runView->setPlainText(result.message);
    });
}

// Opens the editor on the selected memory, or on an empty record for a new one. An empty record
// has no status, so the check for removed memories lets it pass.
void ChatLibrary::edit(bool existing)
{
    if (busy)
        return;
    QJsonObject record;
    if (existing) {
        const int row = memoryList->currentRow();
        if (row < 0 || row >= memories.size())
            return;
        record = memories.at(row).toObject();
    }
    if (record.value(QLatin1String("status")) == QJsonValue(QStringLiteral("REMOVED"))) {
        statusLabel->setText(text("请先恢复这条记忆。", "Restore this memory first."));
        return;
    }
    // The editor is the library's child: while it can hand over a write, the library is there
    // to send it.
    auto* editor = new MemoryEditor(record, language, [this](const QJsonObject& body, bool again, MemoryEditor::Answer answer) {
        // The id and content expected back are read from the body being sent, so the confirmation
        // is checked against what the editor handed over.
        write(QStringLiteral("assistant/memories"), body, body.value(QLatin1String("id")).toString(),
              body.value(QLatin1String("content")).toString(), std::move(answer), again);
    }, this);
    editor->open();
}

// Removes the selected memory, or restores it if its status is REMOVED. The record needs a valid
// id for the path and a numeric revision, which is sent as the one the change is based on.
void ChatLibrary::toggle()
{
    const int row = memoryList->currentRow();
    if (busy || row < 0 || row >= memories.size())
        return;
    const QJsonObject record = memories.at(row).toObject();
    const QString id = record.value(QLatin1String("id")).toString();
    if (!chat::validUuid(id) || !record.value(QLatin1String("revision")).isDouble())
        return;
    const bool removed = record.value(QLatin1String("status")) == QJsonValue(QStringLiteral("REMOVED"));
    write(QStringLiteral("assistant/memories/") + id + (removed ? QStringLiteral("/restore") : QStringLiteral("/remove")),
          QJsonObject{{"clientRequestId", newUuid()}, {"expectedRevision", record.value(QLatin1String("revision"))}}, id,
          QString());
}

// Sends one memory change and reports it to the status line and, if given, to answer. busy is set
// here but not cleared here: the refresh that follows the reply ends it.
void ChatLibrary::write(const QString& path, const QJsonObject& body, const QString& expectedId, const QString& expectedContent,
                        MemoryEditor::Answer answer, bool again)
{
    busy = true;
    updateButtons();
    QPointer<ChatLibrary> self(this);
    api->workspaceWrite(session, path, body, [self, path, expectedId, expectedContent, answer, again](const TovraResult& result) {
        if (!self)
            return;
        // A successful status is not enough: the reply also has to match the expected id and
        // content before "Saved" is shown.
        const bool confirmed = result.succeeded() && chat::memoryWriteConfirmed(result.body, expectedId, expectedContent);
        self->statusLabel->setText(confirmed ? self->text("已保存", "Saved")
                                             : memoryWriteFailure(self->language, path, writeRefused(result, again), result.message));
        // Runs after failures too, because the list should show what the service holds now,
        // whatever became of the write.
        self->refresh();
        // toggle() passes no callback, and calling an empty std::function would throw.
        if (answer)
            answer(confirmed, result);
    });
}
