/*
 * Shows the service's list of model connections in a form and sends creates, edits, default
 * changes and disables back to it. Writes go through act(), which sorts the reply three ways:
 * refused is told to the user, taken leads to reload(), and unknown is kept in `unsettled` for
 * readBack() and settled() to decide from the list. A list that was read, by either road, ends in
 * listed(), which rebuilds the box and then refills the fields through choose() or leaves typed
 * text alone. That choice rests on the modified flags of the three fields, so code that fills or
 * clears a field must leave its flag right.
 */
#include "assistant/chat/model_connections_dialog.h"

#include "assistant/chat_data/model_connection_records.h"
#include "service/write_outcome.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

ModelConnectionsDialog::ModelConnectionsDialog(TovraApi* api, const TovraChatSession& session, const QString& language,
                                               QWidget* parent)
    : HoldingDialog(parent), api(api), session(session), language(language)
{
    setObjectName(QStringLiteral("modelConnectionsDialog"));
    // The dialog deletes itself once closed, so the reply callbacks below hold it by QPointer and
    // check it before use.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text(QStringLiteral("模型连接"), QStringLiteral("Model connections"), QStringLiteral("模型連接")));
    resize(435, 355);
    auto* form = new QFormLayout(this);
    list = new QComboBox(this);
    // Connection labels are the member's own texts.
    list->setProperty("userContent", true);
    addFormRow(form, text(QStringLiteral("已保存连接"), QStringLiteral("Saved connections"), QString()), list);
    endpoint = new QLineEdit(this);
    endpoint->setPlaceholderText(QStringLiteral("https://…/v1"));
    endpoint->setMaxLength(640);
    addFormRow(form, QStringLiteral("HTTPS API"), endpoint);
    model = new QLineEdit(this);
    model->setMaxLength(140);
    addFormRow(form, QStringLiteral("Model ID"), model);
    key = new QLineEdit(this);
    key->setObjectName(QStringLiteral("modelKey"));
    key->setEchoMode(QLineEdit::Password);
    key->setMaxLength(2048);
    addFormRow(form, QStringLiteral("API Key"), key);
    notice = new QLabel(this);
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    notice->setProperty("userContent", true);
    form->addRow(notice);
    setStatusLine(notice);
    auto* buttons = new QHBoxLayout;
    saveButton = new QPushButton(text(QStringLiteral("保存连接"), QStringLiteral("Save connection"), QString()), this);
    defaultButton = new QPushButton(text(QStringLiteral("设为默认"), QStringLiteral("Use by default"), QString()), this);
    disableButton = new QPushButton(text(QStringLiteral("停用"), QStringLiteral("Disable"), QString()), this);
    for (QPushButton* each : {saveButton, defaultButton, disableButton})
        buttons->addWidget(each);
    form->addRow(buttons);
    // The user starts in the endpoint, for a new connection or the default one shown; the box
    // of saved connections before it would take typed letters for its own type-ahead.
    fillInKeys(this, endpoint, saveButton);

    // Runs choose() when the user picks another row; listed() blocks this signal while it rebuilds
    // the box and calls choose() itself where the fields should be refilled.
    connect(list, &QComboBox::currentIndexChanged, this, &ModelConnectionsDialog::choose);
    connect(saveButton, &QPushButton::clicked, this, &ModelConnectionsDialog::save);
    connect(defaultButton, &QPushButton::clicked, this, [this] {
        const QJsonObject connection = chosen();
        // Row 0 stands for a new connection and has no id to send, so the click does nothing
        // there. The id travels in the body here, with "default" in the id's place; disabling
        // names the connection by its own id and sends an empty body.
        if (!connection.isEmpty())
            act(QStringLiteral("POST"), QStringLiteral("default"), QJsonObject{{"connectionId", connection.value(QLatin1String("id"))}});
    });
    connect(disableButton, &QPushButton::clicked, this, [this] {
        const QJsonObject connection = chosen();
        if (!connection.isEmpty())
            act(QStringLiteral("DELETE"), connection.value(QLatin1String("id")).toString(), QJsonObject());
    });
    reload();
}

// Any language other than "en" or "tw" gets the Simplified text, and so does "tw" when the caller
// passed no Traditional form. Note the argument order: Simplified, English, Traditional.
QString ModelConnectionsDialog::text(const QString& cn, const QString& en, const QString& tw) const
{
    if (language == QLatin1String("en"))
        return en;
    if (language == QLatin1String("tw") && !tw.isEmpty())
        return tw;
    return cn;
}

// The three text fields are left out on purpose of this switch: they accept typing while the list
// is being read, which is why listed() has to ask typedInto(). Passing false enables the default
// and disable buttons whatever row is chosen, so updateActions() must follow where the row
// matters.
void ModelConnectionsDialog::setBusy(bool busy)
{
    for (QWidget* each : std::initializer_list<QWidget*>{list, saveButton, defaultButton, disableButton})
        each->setEnabled(!busy);
}

QJsonObject ModelConnectionsDialog::chosen() const
{
    // Row 0 is "Add API", so box rows run one ahead of the array: row 2 gives connections[1], row
    // 0 gives -1 and so the empty object, which callers read as a new connection. An empty box has
    // index -1 and ends the same way.
    const int index = list->currentIndex() - 1;
    return index >= 0 && index < connections.size() ? connections.at(index).toObject() : QJsonObject();
}

void ModelConnectionsDialog::reload()
{
    setBusy(true);
    QPointer<ModelConnectionsDialog> self(this);
    api->workspaceRead(session, QStringLiteral("model-connections"), QUrlQuery(), [self](const TovraResult& result) {
        if (self)
            self->listed(result);
    });
}

// Takes a list reply from reload() or from settled(). The box and `connections` are rebuilt
// together, in the same order, because chosen() maps one to the other by position.
void ModelConnectionsDialog::listed(const TovraResult& result)
{
    setBusy(false);
    if (!result.succeeded()) {
        notice->setText(text(QStringLiteral("未能读取连接列表："), QStringLiteral("The connection list was not read: "),
                             QStringLiteral("未能讀取連接列表：")) + result.message);
        // A failed read leaves the earlier connections, box and fields as they were.
        return;
    }
    const QString preferred = result.body.value(QLatin1String("defaultConnectionId")).toString();
    connections = chat::listedConnections(result.body);
    // clear(), addItem() and setCurrentIndex() would otherwise emit currentIndexChanged, and
    // choose() would overwrite typed text and `shownId` halfway through the rebuild.
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItem(literalButtonText(text(QStringLiteral("新增 API"), QStringLiteral("Add API"), QString())));
    int current = 0;
    int shown = 0;
    for (const QJsonValue& value : std::as_const(connections)) {
        const QJsonObject connection = value.toObject();
        const QString id = connection.value(QLatin1String("id")).toString();
        const bool isDefault = !preferred.isEmpty() && id == preferred;
        list->addItem(connection.value(QLatin1String("label")).toString() + (isDefault ? QStringLiteral("   ✓") : QString()));
        // The item was just added, so count() - 1 is its box row with "Add API" already counted:
        // the first connection is row 1. `current` stays 0 when no listed connection is the
        // default.
        if (isDefault)
            current = list->count() - 1;
        // `shown` stays 0 when the fields were for a new connection or theirs is no longer listed;
        // typed text then belongs to the "Add API" row, and saving it creates a connection.
        if (!shownId.isEmpty() && id == shownId)
            shown = list->count() - 1;
    }
    if (typedInto()) {
        // Typed before the list came: the fields keep it, for the connection they showed.
        list->setCurrentIndex(shown);
        // The blocked signal means choose() did not run, so the buttons are matched to the row
        // here.
        updateActions();
    } else {
        list->setCurrentIndex(current);
        // Called by hand because the signal is blocked, and after setCurrentIndex(), since
        // choose() reads the row from the box.
        choose(current);
        // Filled where the keyboard is, or comes back to once the form is active again: typing
        // replaces it, as when the form opened.
        if (focusWidget() == endpoint)
            endpoint->selectAll();
    }
    notice->setText(current > 0 ? text(QStringLiteral("新请求使用所选 API。"), QStringLiteral("New requests use this API."), QString())
                                : text(QStringLiteral("新请求使用系统自动服务。"), QStringLiteral("New requests use the system service."), QString()));
}

bool ModelConnectionsDialog::typedInto() const
{
    // Qt raises the flag when the user edits a field and setText() lowers it, so filling a field
    // from a connection does not count as typing.
    return endpoint->isModified() || model->isModified() || key->isModified();
}

void ModelConnectionsDialog::updateActions()
{
    const bool some = !chosen().isEmpty();
    defaultButton->setEnabled(some);
    disableButton->setEnabled(some);
}

// Ignores its argument and asks chosen() instead, so the box must already stand on the wanted row.
// With "Add API" chosen the object is empty, and the id, endpoint and model all become empty text.
void ModelConnectionsDialog::choose(int)
{
    const QJsonObject connection = chosen();
    shownId = connection.value(QLatin1String("id")).toString();
    endpoint->setText(connection.value(QLatin1String("endpoint")).toString());
    model->setText(connection.value(QLatin1String("models")).toObject().value(QLatin1String("reasoning")).toString());
    key->clear();
    // Unlike setText(), clear() does not lower the modified flag; left raised, it would make
    // typedInto() report typing and keep the next list from refilling the fields.
    key->setModified(false);
    updateActions();
}

// Checks the fields, builds the body and sends it as a create or an edit, depending on the chosen
// row. The unsettled check comes before the field check, because the key field was emptied by the
// earlier send and would fail a new connection here.
void ModelConnectionsDialog::save()
{
    if (!unsettled.isEmpty()) {
        readBack(QString());
        return;
    }
    const QJsonObject connection = chosen();
    const QUrl url = chat::acceptedEndpoint(endpoint->text());
    const QString modelId = model->text().trimmed();
    // Only a new connection must come with a key: an existing one with a valid endpoint and model
    // passes with the key field blank.
    if (!url.isValid() || modelId.isEmpty() || (connection.isEmpty() && key->text().isEmpty())) {
        notice->setText(text(QStringLiteral("请输入有效 HTTPS 地址、模型 ID 和密钥。"),
                             QStringLiteral("Enter a valid HTTPS endpoint, model ID and API key."), QString()));
        return;
    }
    // Copied before the field is cleared: the body needs it, and act() puts it back if the service
    // refuses the write.
    const QString typedKey = key->text();
    const QJsonObject body = chat::connectionWriteBody(connection, url, modelId, typedKey);
    key->clear();
    // An empty id with POST creates; PUT with the connection's id edits it.
    if (connection.isEmpty())
        act(QStringLiteral("POST"), QString(), body, typedKey);
    else
        act(QStringLiteral("PUT"), connection.value(QLatin1String("id")).toString(), body, typedKey);
}

// Tells the kinds of write apart by what act() was given: DELETE is a disable, the id "default" is
// a change of default, and whatever remains, POST with an empty id or PUT, is a save.
QString ModelConnectionsDialog::failureWords(const QString& method, const QString& id, bool refused) const
{
    if (method == QLatin1String("DELETE"))
        return refused ? text(QStringLiteral("连接未停用"), QStringLiteral("The connection was not disabled"), QStringLiteral("連接未停用"))
                       : text(QStringLiteral("未确认连接是否已停用"), QStringLiteral("Whether the connection was disabled is not confirmed"),
                              QStringLiteral("未確認連接是否已停用"));
    if (id == QLatin1String("default"))
        return refused ? text(QStringLiteral("默认连接未更改"), QStringLiteral("The default connection was not changed"),
                              QStringLiteral("預設連接未變更"))
                       : text(QStringLiteral("未确认默认连接是否已更改"),
                              QStringLiteral("Whether the default connection was changed is not confirmed"),
                              QStringLiteral("未確認預設連接是否已變更"));
    return refused ? text(QStringLiteral("连接未保存"), QStringLiteral("The connection was not saved"), QStringLiteral("連接未儲存"))
                   : text(QStringLiteral("未确认连接是否已保存"), QStringLiteral("Whether the connection was saved is not confirmed"),
                          QStringLiteral("未確認連接是否已儲存"));
}

// Every write passes here, so the check of `unsettled` covers all three buttons: while one outcome
// is unknown, a click reads the list and its own write is not sent.
void ModelConnectionsDialog::act(const QString& method, const QString& id, const QJsonObject& body, const QString& sentKey)
{
    if (!unsettled.isEmpty()) {
        readBack(QString());
        return;
    }
    hold(text(QStringLiteral("正在发送，服务答复前此窗口保持打开。"), QStringLiteral("Sending; this stays open until the service answers."),
              QStringLiteral("正在發送，服務答覆前此視窗保持開啟。")));
    // A create has no id to look for afterwards, so the ids known before sending are noted for the
    // comparison in settled().
    QStringList before;
    for (const QJsonValue& value : std::as_const(connections))
        before.append(value.toObject().value(QLatin1String("id")).toString());
    QJsonObject sent = body;
    // Removed from the copy only: `body` still carries the key to the service, while `unsettled`
    // never holds it.
    sent.remove(QStringLiteral("apiKey"));
    const QJsonObject write{{"method", method}, {"id", id}, {"body", sent}, {"before", QJsonArray::fromStringList(before)}};
    QPointer<ModelConnectionsDialog> self(this);
    api->modelConnection(session, method, id, body, [self, method, id, sentKey, write](const TovraResult& result) {
        if (!self)
            return;
        if (!result.succeeded()) {
            const QString separator = self->text(QStringLiteral("："), QStringLiteral(": "), QStringLiteral("："));
            if (writeRefused(result)) {
                self->release(self->failureWords(method, id, true) + separator + result.message);
                // Given back only on a refusal, when the write surely did not happen, so the user
                // can correct the other fields and save without typing the key again.
                self->key->setText(sentKey);
                return;
            }
            // The service may have done it: the key stays gone, and the list tells.
            self->unsettled = write;
            self->readBack(result.message);
            return;
        }
        self->release();
        // Taken: the fields show the connections as the service now has them.
        for (QLineEdit* field : {self->endpoint, self->model, self->key})
            field->setModified(false);
        self->reload();
    });
}

// Runs right after a write of unknown outcome, with that reply's message, and again from save() or
// act() with an empty one. It needs `unsettled` to be set, since its words come from there.
void ModelConnectionsDialog::readBack(const QString& reply)
{
    const QString method = unsettled.value(QLatin1String("method")).toString();
    const QString id = unsettled.value(QLatin1String("id")).toString();
    hold(failureWords(method, id, false)
         + text(QStringLiteral("，正在读取连接列表核对…"), QStringLiteral("; reading the connection list to check…"),
                QStringLiteral("，正在讀取連接列表核對…")));
    QPointer<ModelConnectionsDialog> self(this);
    api->workspaceRead(session, QStringLiteral("model-connections"), QUrlQuery(), [self, reply](const TovraResult& list) {
        if (self)
            self->settled(list, reply);
    });
}

// Compares the list with the noted write and ends in one of three ways: the list was not read, the
// write shows in it, or it does not.
void ModelConnectionsDialog::settled(const TovraResult& list, const QString& reply)
{
    const QString method = unsettled.value(QLatin1String("method")).toString();
    const QString id = unsettled.value(QLatin1String("id")).toString();
    const QString separator = text(QStringLiteral("："), QStringLiteral(": "), QStringLiteral("："));
    const QString said = reply.isEmpty() ? QString() : separator + reply;
    if (!list.succeeded()) {
        // `unsettled` stays set on this path, which is what makes the next action read the list
        // again.
        release(failureWords(method, id, false) + said
                + text(QStringLiteral("\n核对连接列表未成功："), QStringLiteral("\nChecking the connection list failed: "),
                       QStringLiteral("\n核對連接列表未成功："))
                + list.message
                + text(QStringLiteral("\n下一次操作会先再读取连接列表，不会直接发送。"),
                       QStringLiteral("\nThe next action reads the list again first and sends nothing before."),
                       QStringLiteral("\n下一次操作會先再讀取連接列表，不會直接發送。")));
        return;
    }
    QStringList before;
    for (const QJsonValue& value : unsettled.value(QLatin1String("before")).toArray())
        before.append(value.toString());
    const bool done = chat::connectionWriteShown(list.body, method, id, unsettled.value(QLatin1String("body")).toObject(), before);
    // The list has answered either way, so the next action may send. The write's fields were read
    // out above, before this clears them.
    unsettled = QJsonObject();
    release();
    // Only a write that was done lowers the flags; otherwise listed() finds them raised and keeps
    // what the user typed for another try.
    if (done) {
        // Done: the fields show the connections as the service now has them.
        for (QLineEdit* field : {endpoint, model, key})
            field->setModified(false);
    }
    // Uses the reply already at hand instead of a second read. It writes its own text to the
    // notice, so the outcome is said after it.
    listed(list);
    const QString checked = text(QStringLiteral("（已核对连接列表）"), QStringLiteral(" (checked in the connection list)"),
                                 QStringLiteral("（已核對連接列表）"));
    if (done) {
        const QString what = method == QLatin1String("DELETE")
            ? text(QStringLiteral("连接已停用"), QStringLiteral("The connection was disabled"), QStringLiteral("連接已停用"))
            : id == QLatin1String("default")
            ? text(QStringLiteral("默认连接已更改"), QStringLiteral("The default connection was changed"), QStringLiteral("預設連接已變更"))
            : text(QStringLiteral("连接已保存"), QStringLiteral("The connection was saved"), QStringLiteral("連接已儲存"));
        say(what + checked + text(QStringLiteral("。"), QStringLiteral("."), QStringLiteral("。")));
        return;
    }
    // Disabling and choosing the default send no key, so the request to type it again is left to
    // creates and edits, whose key field was cleared on sending.
    const bool keySent = method != QLatin1String("DELETE") && id != QLatin1String("default");
    say(failureWords(method, id, true) + checked + said
        + (keySent ? text(QStringLiteral("\n密钥未保留，请重新输入后再保存。"), QStringLiteral("\nThe key was not kept: type it again to save."),
                          QStringLiteral("\n密鑰未保留，請重新輸入後再儲存。"))
                   : QString()));
}
