/*
 * Runs the stock screener page: a form is turned into a research prompt, sent once, and then
 * followed until its report can be exported. A request passes from execute through submitted and
 * accept to loadGoal, goalRead and snapshotRead, each step starting the next from its reply. The
 * request's ids, message hash and status are kept in the settings per account, so progress can be
 * read again after a restart without sending twice. busy admits one operation at a time, and
 * replies asked for under an earlier generation are dropped. Code that changes this state calls
 * buttons afterwards.
 */
#include "research/terminal_screener.h"

#include "research/screener_research.h"
#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/dialogs/save_path.h"
#include "ui/form_row.h"
#include "ui/layouts/flow_layout.h"
#include "ui/layouts/page_scroll.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

QLabel* fieldLabel(const QString& text, QWidget* field)
{
    QLabel* label = fieldCaption(text, field);
    label->setProperty("role", QStringLiteral("muted"));
    return label;
}

}  // namespace

TerminalScreener::TerminalScreener(TovraApi* client, QWidget* parent)
    : QWidget(parent), api(client)
{
    // A short window scrolls the page rather than squeezing the form.
    QVBoxLayout* layout = scrollingPageLayout(this);
    layout->setSpacing(16);

    auto* form = new QFrame;
    form->setProperty("role", QStringLiteral("panel"));
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(24, 20, 24, 22);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // Spare width is shared 2 : 4 : 1, so the stock range gets four sevenths of it and the
    // candidate count one seventh.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(2, 1);

    marketBox = new QComboBox;
    marketBox->addItems({"Global", "US", "HK", "CN", "Europe", "Japan"});
    universeField = new QLineEdit;
    universeField->setObjectName(QStringLiteral("screeningUniverse"));
    universeField->setPlaceholderText(QStringLiteral("例如：沪深 300 成分股"));
    // The line edit itself enforces its limit, so execute only has to test this field for being
    // empty. The criteria editor has no such limit, which is why its length is checked there.
    universeField->setMaxLength(400);
    symbolsField = new QLineEdit;
    symbolsField->setObjectName(QStringLiteral("screeningSymbols"));
    symbolsField->setPlaceholderText(QStringLiteral("可选"));
    symbolsField->setMaxLength(1000);
    criteriaEditor = new QPlainTextEdit;
    criteriaEditor->setObjectName(QStringLiteral("screeningCriteria"));
    criteriaEditor->setPlaceholderText(QStringLiteral("输入筛选指标、比较区间和需要核实的条件"));
    criteriaEditor->setMaximumHeight(92);
    candidatesBox = new QSpinBox;
    // The spin box keeps the candidate count within 1 to 10, so execute passes its value on
    // unchecked.
    candidatesBox->setRange(1, 10);
    candidatesBox->setValue(5);

    grid->addWidget(fieldLabel(QStringLiteral("市场"), marketBox), 0, 0);
    grid->addWidget(fieldLabel(QStringLiteral("股票范围"), universeField), 0, 1);
    grid->addWidget(fieldLabel(QStringLiteral("最多候选"), candidatesBox), 0, 2);
    grid->addWidget(marketBox, 1, 0);
    grid->addWidget(universeField, 1, 1);
    grid->addWidget(candidatesBox, 1, 2);
    grid->addWidget(fieldLabel(QStringLiteral("证券代码"), symbolsField), 2, 0, 1, 3);
    grid->addWidget(symbolsField, 3, 0, 1, 3);
    grid->addWidget(fieldLabel(QStringLiteral("筛选条件"), criteriaEditor), 4, 0, 1, 3);
    grid->addWidget(criteriaEditor, 5, 0, 1, 3);
    layout->addWidget(form);

    // The actions wrap onto a second line in a narrow window, each whole.
    auto* actions = new QWidget;
    auto* row = new FlowLayout(actions);
    startButton = button(QStringLiteral("开始研究"), nullptr);
    startButton->setProperty("role", QStringLiteral("primary"));
    readButton = button(QStringLiteral("读取研究进度"), nullptr);
    newButton = button(QStringLiteral("新建筛选"), nullptr);
    exportButton = button(QStringLiteral("导出报告"), nullptr);
    for (QPushButton* each : {startButton, readButton, newButton, exportButton})
        row->addWidget(each);
    layout->addWidget(actions);

    // Service messages and the goal's status are data: plain text, left alone by the dictionary.
    statusLine = new QLabel;
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setWordWrap(true);
    keepAsWritten(statusLine);
    layout->addWidget(statusLine);

    resultView = new QPlainTextEdit;
    resultView->setObjectName(QStringLiteral("screeningResult"));
    resultView->setReadOnly(true);
    resultView->setPlaceholderText(QStringLiteral("研究完成后，在这里查看候选证券、依据与来源。"));
    // The stretch gives the result view the height left over by the form and the actions.
    layout->addWidget(resultView, 1);

    connect(startButton, &QPushButton::clicked, this, [this] { execute(true); });
    connect(readButton, &QPushButton::clicked, this, [this] { execute(false); });
    connect(newButton, &QPushButton::clicked, this, &TerminalScreener::startOver);
    connect(exportButton, &QPushButton::clicked, this, &TerminalScreener::download);
    // Sets the first state of the actions: with no account and no request, all four are disabled.
    buttons();
}

TerminalScreener::~TerminalScreener() = default;

// Follows the current account, so accountId must be set before the key is used. The digest gives
// 64 hex characters, which keeps the id itself out of the settings and adds no "/" that QSettings
// would take for a group.
QString TerminalScreener::settingsKey() const
{
    return QStringLiteral("terminal/research/") + screener::digest(accountId);
}

void TerminalScreener::say(const QString& text)
{
    statusLine->setText(text);
}

// Mirrors the pending request into the settings. An empty clientRequestId stands for no request
// and removes the entry, which is how startOver forgets it. Without an account nothing is written,
// as there is no one to file it under.
void TerminalScreener::store()
{
    if (accountId.isEmpty())
        return;
    QSettings settings;
    if (clientRequestId.isEmpty())
        settings.remove(settingsKey());
    else
        settings.setValue(settingsKey(), screener::encodeReceipt({clientRequestId, researchGoalId, messageHash, status}));
    // Writes the entry out at once instead of waiting for the event loop, so the receipt does not
    // depend on the program living on after the request is sent.
    settings.sync();
}

// Derives all four actions from the state, so it has to run after each change of busy, the ids,
// the status or the hash. A request with status "UNKNOWN" allows only reading; once it is
// "REJECTED", starting over is allowed too. Start needs an empty clientRequestId, so a second
// request cannot be sent over a pending one.
void TerminalScreener::buttons()
{
    startButton->setEnabled(!busy && !accountId.isEmpty() && clientRequestId.isEmpty());
    readButton->setEnabled(!busy && !clientRequestId.isEmpty());
    newButton->setEnabled(!busy && !clientRequestId.isEmpty() && screener::finalStatus(status));
    exportButton->setEnabled(!busy && !researchGoalId.isEmpty() && !reportHash.isEmpty());
}

void TerminalScreener::setAccount(const QString& next)
{
    // Being told the same account again must not wipe the form or drop a running request.
    if (next == accountId)
        return;
    // Replies for the previous account are ignored from here on. None of them will clear busy any
    // more, so it is cleared below.
    ++generation;
    accountId = next;
    busy = false;
    clientRequestId.clear();
    researchGoalId.clear();
    reportHash.clear();
    messageHash.clear();
    status.clear();
    criteriaEditor->clear();
    universeField->clear();
    symbolsField->clear();
    resultView->clear();
    statusLine->clear();
    if (!accountId.isEmpty()) {
        // The lookup runs after accountId has changed, so it reads the new account's entry. If
        // nothing valid is stored, the fields stay empty and a new request can be started. The
        // report hash is not part of the receipt, so export stays disabled until a snapshot has
        // been read again.
        if (const std::optional<screener::Receipt> kept = screener::decodeReceipt(QSettings().value(settingsKey()))) {
            clientRequestId = kept->clientRequestId;
            researchGoalId = kept->researchGoalId;
            messageHash = kept->messageHash;
            status = kept->status;
        }
    }
    buttons();
}

// Looks up a pending request again but never sends one; a request already under way is left to
// finish.
void TerminalScreener::refresh()
{
    if (accountId.isEmpty())
        say(QStringLiteral("登录 Tovra 后即可发起选股研究。"));
    else if (!clientRequestId.isEmpty() && !busy)
        execute(false);
}

// With fresh set, sends the form as a new request; otherwise looks the pending one up by its
// clientRequestId. Both ways first ask for a chat session and end in submitted. Input is checked
// before busy is set, so a refused form leaves the page usable.
void TerminalScreener::execute(bool fresh)
{
    if (busy || accountId.isEmpty())
        return;
    QString message;
    if (fresh) {
        if (!clientRequestId.isEmpty())
            return;
        const QString criteria = criteriaEditor->toPlainText().trimmed();
        const QString universe = universeField->text().trimmed();
        // The length counts UTF-16 units after trimming: 2000 pass, 2001 do not, and a character
        // outside the basic plane counts as two.
        if (criteria.isEmpty() || universe.isEmpty() || criteria.size() > 2000) {
            say(QStringLiteral("请填写股票范围，以及最多 2000 字的筛选条件。"));
            return;
        }
        // The prompt is put together before the session is asked for, so edits made to the form
        // while waiting do not reach the request. The date is the UTC one.
        message = screener::prompt({marketBox->currentText(), universe, symbolsField->text(), criteria, candidatesBox->value()}, language,
                         QDateTime::currentDateTimeUtc().date());
    } else if (clientRequestId.isEmpty()) {
        return;
    }
    // A hash from an earlier read no longer counts; export comes back only when snapshotRead
    // accepts a new snapshot.
    reportHash.clear();
    busy = true;
    buttons();
    say(QStringLiteral("正在核验 Tovra 研究会话…"));

    const QPointer<TerminalScreener> self(this);
    const qint64 asked = generation;
    api->chatSession([self, asked, fresh, message](const TovraResult& result, const TovraChatSession& session) {
        if (!self || self->generation != asked)
            return;
        // A session of another account must not carry this request, even if the call itself
        // succeeded.
        if (!result.succeeded() || session.account != self->accountId) {
            self->busy = false;
            self->say(!result.succeeded() && !result.message.isEmpty() ? result.message
                                                                        : QStringLiteral("研究会话与当前账户不匹配。"));
            self->buttons();
            return;
        }
        // Both ways share this continuation. It checks the generation anew because the account may
        // change while the second call is running.
        const auto answer = [self, asked, session, fresh](const TovraResult& reply) {
            if (self && self->generation == asked)
                self->submitted(session, fresh, reply);
        };
        if (!fresh) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("clientRequestId"), self->clientRequestId);
            self->api->workspaceRead(session, QStringLiteral("conversations/turns"), query, answer);
            return;
        }
        // The id is made only after the session has been confirmed, so a failure before this point
        // leaves no pending request and Start stays available.
        self->clientRequestId = newUuid();
        // The digest covers the exact text sent. It stays in the receipt, where checkTurn gets it
        // together with the ids, even after a restart when the text itself is gone.
        self->messageHash = screener::digest(message);
        self->researchGoalId.clear();
        self->reportHash.clear();
        // This is not a final status, so the request can be looked up but not discarded until an
        // answer settles it.
        self->status = QStringLiteral("UNKNOWN");
        // Kept before sending: an answer lost on the way leaves a request to look up, not to resend.
        self->store();
        const QJsonObject body{{"clientRequestId", self->clientRequestId}, {"channel", "main"}, {"mode", "research"},
                               {"model", "sorvanel"}, {"reasoningProfile", "standard"}, {"message", message}};
        self->api->workspaceWrite(session, QStringLiteral("conversations/turns"), body, answer);
    });
}

// Handles the answer to both sending and looking up. A new request answered with 422 becomes
// "REJECTED", while 409 or 500 leaves it "UNKNOWN". A failed lookup never changes the status,
// because it says nothing about whether the original request was taken.
void TerminalScreener::submitted(const TovraChatSession& session, bool fresh, const TovraResult& result)
{
    if (result.succeeded()) {
        accept(session, result);
        return;
    }
    // Only the service's own refusal of a new turn is final. A 409 says the account session
    // changed while the request ran (the client's own answer): whether the turn was taken is
    // unknown, so it is read back like a lost answer.
    if (fresh && result.status >= 400 && result.status <= 499 && result.status != 409
        && screener::errorCode(result.body) != QLatin1String("COMMIT_UNKNOWN_REQUIRES_READBACK"))
        status = QStringLiteral("REJECTED");
    busy = false;
    store();
    // The second half follows the status, not this reply, so a failed lookup of a request rejected
    // earlier still says that it was rejected.
    say(result.message + QStringLiteral("  ")
        + (status == QLatin1String("REJECTED") ? QStringLiteral("研究请求已被拒绝。") : QStringLiteral("保留原请求编号，请读取研究进度。")));
    buttons();
}

// Takes over what the turn says about the request, after checking it against the pending one. A
// mismatch returns before anything is assigned or stored, so the receipt stays as it was and can
// be read again.
void TerminalScreener::accept(const TovraChatSession& session, const TovraResult& result)
{
    const screener::TurnCheck check = screener::checkTurn(result.body.value(QLatin1String("turn")).toObject(),
                                      {clientRequestId, researchGoalId, messageHash, status});
    if (!check.consistent) {
        busy = false;
        say(QStringLiteral("研究回执与原请求不一致。"));
        buttons();
        return;
    }
    // A turn without a goal id does not erase one already known.
    if (!check.goalId.isEmpty())
        researchGoalId = check.goalId;
    status = check.status;
    resultView->setPlainText(check.reply);
    // Stored before the goal is read, so the goal id is kept even if that read fails.
    store();
    if (!researchGoalId.isEmpty()) {
        // busy stays set across this call; goalRead clears it when the goal arrives.
        loadGoal(session);
        return;
    }
    busy = false;
    say(QStringLiteral("研究状态   ") + status);
    buttons();
}

// Expects busy to be set already and researchGoalId to be non-empty, since the id forms the end of
// the path.
void TerminalScreener::loadGoal(const TovraChatSession& session)
{
    const QPointer<TerminalScreener> self(this);
    const qint64 asked = generation;
    api->workspaceRead(session, QStringLiteral("goals/") + researchGoalId, QUrlQuery(),
                       [self, asked, session](const TovraResult& result) {
                           if (self && self->generation == asked)
                               self->goalRead(session, result);
                       });
}

void TerminalScreener::goalRead(const TovraChatSession& session, const TovraResult& result)
{
    // Cleared before any check, so each early return below leaves the actions usable. It is set
    // again further down if the report is read as well.
    busy = false;
    buttons();
    if (!result.succeeded()) {
        say(result.message);
        return;
    }
    const screener::GoalRead goal = screener::readGoal(result.body.value(QLatin1String("goal")).toObject(), researchGoalId);
    if (!goal.valid) {
        say(QStringLiteral("研究记录未通过校验。"));
        return;
    }
    // From here on the goal's status replaces the one taken from the turn, and it is stored so
    // that a restart resumes with it.
    status = goal.status;
    store();
    say(QStringLiteral("研究状态   ") + status);
    buttons();
    resultView->setPlainText(goal.text);
    if (!goal.readReport)
        return;
    // The report is a second request, so the page is locked again until snapshotRead answers.
    busy = true;
    buttons();
    const QPointer<TerminalScreener> self(this);
    const qint64 asked = generation;
    api->workspaceRead(session, QStringLiteral("goals/") + researchGoalId + QStringLiteral("/report"), QUrlQuery(),
                       [self, asked](const TovraResult& reply) {
                           if (self && self->generation == asked)
                               self->snapshotRead(reply);
                       });
}

// The last step of a read. A failed or invalid snapshot leaves reportHash empty, as execute
// cleared it, so export stays disabled while the goal's text remains in view.
void TerminalScreener::snapshotRead(const TovraResult& result)
{
    busy = false;
    buttons();
    if (!result.succeeded()) {
        say(result.message);
        return;
    }
    const screener::Snapshot snapshot = screener::readSnapshot(result.body, researchGoalId);
    if (!snapshot.valid) {
        say(QStringLiteral("报告快照未通过校验。"));
        return;
    }
    reportHash = snapshot.reportHash;
    buttons();
    // Full delivery needs both the goal's status and the snapshot's own flag. A goal that is
    // "SUCCEEDED" with an incomplete delivery is reported as a progress snapshot.
    say(status == QLatin1String("SUCCEEDED") && snapshot.delivered ? QStringLiteral("研究已完整交付。")
                                                                   : QStringLiteral("已读取研究进度快照。"));
    // Appended, because goalRead has already put the goal's text in the view.
    resultView->appendPlainText(snapshot.paragraph);
}

// Gives up a request only once its status is final, since clearing the ids ends the means of
// looking it up. The form is left filled in, ready to be changed and sent again.
void TerminalScreener::startOver()
{
    if (busy || !screener::finalStatus(status))
        return;
    clientRequestId.clear();
    researchGoalId.clear();
    reportHash.clear();
    messageHash.clear();
    status.clear();
    // With clientRequestId now empty, this removes the account's entry from the settings.
    store();
    resultView->clear();
    statusLine->clear();
    buttons();
}

// Exports in three steps, each answering through a callback: choose a path, confirm the session's
// account, fetch the bytes. Goal id and hash are copied at the click, so what is fetched is the
// report shown at that moment.
void TerminalScreener::download()
{
    if (busy || accountId.isEmpty() || researchGoalId.isEmpty() || reportHash.isEmpty())
        return;
    const QString hash = reportHash;
    const QString goalId = researchGoalId;
    const qint64 asked = generation;
    // Affects only the closing message: a goal that has not succeeded can be exported too, but is
    // called a progress snapshot.
    const bool report = status == QLatin1String("SUCCEEDED");
    const QPointer<TerminalScreener> self(this);
    askSavePath(this, QStringLiteral("导出研究报告"), screener::reportFileName(goalId), QStringLiteral("Markdown (*.md)"),
                [self, asked, hash, goalId, report](const QString& path) {
                    // An empty path leaves before busy is set, so nothing needs undoing.
                    if (!self || path.isEmpty() || self->generation != asked)
                        return;
                    self->busy = true;
                    self->buttons();
                    self->api->chatSession([self, asked, hash, goalId, report, path](const TovraResult& result,
                                                                                      const TovraChatSession& session) {
                        if (!self || self->generation != asked)
                            return;
                        if (!result.succeeded() || session.account != self->accountId) {
                            self->busy = false;
                            self->buttons();
                            self->say(QStringLiteral("无法确认报告所属账户。"));
                            return;
                        }
                        self->api->terminalReportDownload(
                            session, goalId, hash, [self, asked, hash, goalId, report, path](const TovraResult& reply, const QByteArray& bytes) {
                                // The bytes are used only while the page still holds the goal and
                                // hash they were asked for.
                                if (!self || self->generation != asked || self->researchGoalId != goalId || self->reportHash != hash)
                                    return;
                                self->busy = false;
                                self->buttons();
                                if (!reply.succeeded()) {
                                    self->say(reply.message);
                                    return;
                                }
                                QSaveFile file(path);
                                // QSaveFile writes to a temporary file and replaces the target
                                // only on commit. A failed open or a short write stops the chain
                                // before that, so a file already at the path keeps its content.
                                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                                    self->say(file.errorString());
                                    return;
                                }
                                self->say(report ? QStringLiteral("已导出研究报告。") : QStringLiteral("已导出研究进度快照。"));
                            });
                    });
                });
}
