/*
 * Shows one factor's detail and the form that contributes or forks a factor, one dialog at a time.
 * Both builders raise dialogSerial and close the previous dialog before putting up their own; a
 * reply compares the serial and generation it captured to learn whether its dialog and account are
 * still current. What the form allows follows from busy and pendingRecord, and renderState applies
 * them, so it has to run after either changes. Closing the form passes its text through draft()
 * into keptDraft, from which contribute refills the next form of the same base.
 */
#include "quant/terminal_quant_community.h"

#include "market/json_member.h"
#include "quant/factor_publication.h"
#include "service/service_config.h"
#include "service/tovra_api.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/holding_dialog.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* plain(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    // Several callers pass text from a factor or the service. As plain text, a description holding
    // "<b>" shows those three characters instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A label whose text comes from the factor or the service: never relabelled.
QLabel* dataLabel(const QString& text)
{
    QLabel* label = plain(text);
    label->setProperty("userContent", true);
    return label;
}

bool validId(const QString& id)
{
    return FactorPublication::validId(id);
}

// One function for this text because staleEnded compares the status label with it, word for word,
// to know whether the note is what the form still shows. A second, differing copy would leave the
// note standing after the request ended.
QString previousRequestNote()
{
    return QStringLiteral("上一次请求仍在进行，结束后即可编辑。");
}

}  // namespace

TerminalQuantCommunity::TerminalQuantCommunity(TovraApi* api, QWidget* owner) : QObject(owner), api(api), owner(owner)
{
}

TerminalQuantCommunity::~TerminalQuantCommunity()
{
    // The dialogs are children of owner, not of this object, so without this an open one would
    // outlive the object it reports to. The QPointer is null once a dialog has been destroyed, and
    // deleting null does nothing.
    delete dialog.data();
}

// Puts the record it was given on screen at once, then asks the service for the current one. A
// good reply replaces the whole dialog through a second showDetail; any other reply only changes
// the status line, and the first record stays readable.
void TerminalQuantCommunity::detail(const QJsonObject& factor)
{
    const QString id = stringMember(factor, "id");
    // The id is appended to the request path as it stands, so it has to pass the check before
    // anything is shown or sent.
    if (!validId(id) || !api)
        return;
    showDetail(factor, false);
    // Read after showDetail, which raises the serial. Taken before it, the number would be one
    // behind and the reply would be dropped as belonging to an earlier dialog.
    const unsigned long long serial = dialogSerial;
    const unsigned long long account = generation;
    const QPointer<TerminalQuantCommunity> self(this);
    api->terminalRead(QStringLiteral("/quant/api/factors/") + id, {}, [self, serial, account, id](const TovraResult& result) {
        // Closing a dialog does not raise the serial, hence the separate test for a visible one: a
        // reply that arrives after the user closed the detail must not open it again.
        if (!self || self->dialogSerial != serial || self->generation != account || !self->dialog
            || !self->dialog->isVisible())
            return;
        const QJsonObject item = result.body.value(QLatin1String("item")).toObject();
        // A successful reply counts only if its item carries the id that was asked for. An empty
        // body, or an item with another id, is handled like a failed read.
        if (result.succeeded() && item.value(QLatin1String("id")) == QJsonValue(id)) {
            self->showDetail(item, true);
            return;
        }
        if (self->statusLabel)
            self->statusLabel->setText(failureLine(tr3(QStringLiteral("详情尚未刷新，当前显示目录记录。"),
                                                       QStringLiteral("詳情尚未重新整理，目前顯示目錄記錄。"),
                                                       QStringLiteral("The details were not refreshed; the catalog record is shown.")),
                                                   result.message));
    });
}

void TerminalQuantCommunity::showDetail(const QJsonObject& factor, bool fresh)
{
    // Raised before the old dialog closes, so a lint still running for a form that is replaced
    // here finds another serial and ends in staleEnded. The close itself runs keepTyped for a
    // contribution form, and that has to happen before statusLabel is pointed at the new view.
    ++dialogSerial;
    if (dialog)
        dialog->close();

    auto* view = new QDialog(owner);
    dialog = view;
    // Deletion on close is deferred to the event loop. The fork and use buttons rely on that:
    // their handlers close this very dialog while they run, and the factor they captured must last
    // until they return.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::WindowModal);
    view->setObjectName(QStringLiteral("quantFactorDetail"));
    const QJsonValue name = factor.value(QLatin1String("name"));
    view->setWindowTitle(name.isString() ? name.toString() : stringMember(factor, "id"));
    view->resize(650, 610);

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(plain(stringMember(factor, "source") == QLatin1String("community") ? QStringLiteral("社区贡献 · 未经审阅")
                                                                                   : QStringLiteral("因子定义")));
    layout->addWidget(dataLabel(stringMember(factor, "description")));
    auto* expression = new QPlainTextEdit(stringMember(factor, "expression"));
    expression->setReadOnly(true);
    expression->setObjectName(QStringLiteral("factorDetailExpression"));
    expression->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    expression->setMaximumHeight(110);
    layout->addWidget(expression);

    // Replaces a member only when it is missing or not a string. An empty string counts as given
    // and shows as an empty row.
    auto orText = [&factor](const char* key, const QString& otherwise) {
        const QJsonValue value = factor.value(QLatin1String(key));
        return value.isString() ? value.toString() : otherwise;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("因子 ID"), dataLabel(stringMember(factor, "id")));
    form->addRow(QStringLiteral("作者"), dataLabel(orText("author", QStringLiteral("未提供"))));
    form->addRow(QStringLiteral("类别"), dataLabel(stringMember(factor, "category")));
    // Only an exact -1 reads as reversed. A missing direction becomes 0 and so shows as positive,
    // the same rule the contribution form applies when it selects its entry.
    form->addRow(QStringLiteral("方向"), plain(factor.value(QLatin1String("direction")).toInt(0) == -1
                                                     ? QStringLiteral("反向 · 越低越好")
                                                     : QStringLiteral("正向 · 越高越好")));
    form->addRow(QStringLiteral("许可证"), dataLabel(orText("license", QStringLiteral("请核对定义来源"))));
    form->addRow(QStringLiteral("版本"), factor.contains(QLatin1String("version"))
                                               ? dataLabel(QString::number(factor.value(QLatin1String("version")).toInteger()))
                                               : plain(QStringLiteral("未提供")));
    form->addRow(QStringLiteral("回看窗口"),
                 factor.contains(QLatin1String("lookback"))
                     ? dataLabel(QString::number(factor.value(QLatin1String("lookback")).toInteger())
                                 + QStringLiteral(" 个交易日"))
                     : plain(QStringLiteral("由表达式计算")));
    form->addRow(QStringLiteral("Fork 来源"), dataLabel(orText("forkOf", QStringLiteral("—"))));
    form->addRow(QStringLiteral("参考来源"), dataLabel(orText("sourceUrl", QStringLiteral("—"))));
    layout->addLayout(form);

    // On the first pass this says that a read is under way, which holds because detail sends the
    // request right after. The reply then replaces either the dialog or this line.
    QLabel* status = dataLabel(fresh ? QStringLiteral("已从服务端读取此定义。") : QStringLiteral("正在读取最新详情…"));
    status->setObjectName(QStringLiteral("factorCommunityStatus"));
    statusLabel = status;
    layout->addWidget(status);

    auto* buttons = new QHBoxLayout;
    const QString source = stringMember(factor, "sourceUrl");
    // The button exists only for an address that passes safeSource. The row above shows the
    // address as text in either case.
    if (!source.isEmpty() && FactorPublication::safeSource(source)) {
        auto* open = new QPushButton(QStringLiteral("打开参考来源"));
        open->setObjectName(QStringLiteral("factorDetailSource"));
        deliberateOnly(open);
        connect(open, &QPushButton::clicked, view, [source] { QDesktopServices::openUrl(QUrl(source, QUrl::TolerantMode)); });
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, view, &QDialog::close);
    buttons->addWidget(close);
    const bool hasExpression = !stringMember(factor, "expression").isEmpty();
    auto* fork = new QPushButton(QStringLiteral("Fork / 贡献"));
    fork->setObjectName(QStringLiteral("factorDetailFork"));
    // Worked out once, when the view is built. An open detail does not follow a later change of
    // accountId, so contribute tests it again on the click.
    fork->setEnabled(!accountId.isEmpty() && hasExpression);
    const QPointer<TerminalQuantCommunity> self(this);
    connect(fork, &QPushButton::clicked, view, [self, factor] {
        if (self)
            self->contribute(factor, QStringLiteral("tushare"));
    });
    buttons->addWidget(fork);
    auto* use = new QPushButton(QStringLiteral("加入当前研究"));
    use->setObjectName(QStringLiteral("factorDetailUse"));
    use->setEnabled(static_cast<bool>(useFactor) && hasExpression);
    connect(use, &QPushButton::clicked, view, [self, factor] {
        // The callback is tested again because it can be reassigned after the button was enabled.
        // The second look at self follows because useFactor runs outside code, which may destroy
        // this object before returning.
        if (!self || !self->useFactor)
            return;
        self->useFactor(factor);
        if (self && self->dialog)
            self->dialog->close();
    });
    buttons->addWidget(use);
    layout->addLayout(buttons);
    // Nothing here is filled in: Return closes the detail (set once the button is in the dialog).
    close->setDefault(true);
    view->show();
}

// Fills the form from the first source that applies: the journalled publication, then the draft
// kept from a closed form of the same base, then base itself. With a publication pending, base is
// ignored entirely and keptDraft stays untouched for later.
void TerminalQuantCommunity::contribute(const QJsonObject& base, const QString& source)
{
    if (accountId.isEmpty())
        return;
    ++dialogSerial;
    // Has to come before forkBase changes. Closing the old form runs keepTyped, and draft() writes
    // the current forkBase into what it keeps; with the new value already set, text typed for one
    // factor would be stored as a fork of another.
    if (dialog)
        dialog->close();
    forkBase = stringMember(base, "id");
    if (!forkBase.isEmpty() && !validId(forkBase))
        return;
    static const QStringList sources{QStringLiteral("tushare"), QStringLiteral("demo"), QStringLiteral("upload")};
    // A name outside the list falls back to tushare. The value is not part of the draft; it stays
    // with this form and goes out with the lint request.
    dataSource = sources.contains(source) ? source : QStringLiteral("tushare");

    const bool journalled = !pendingRecord.isEmpty();
    // A contribution without a base has no forkOf in its draft, so two empty strings match and it
    // resumes too. A draft for base "a" is passed over when "b" is opened, but there is one slot:
    // closing "b" with text in it replaces the draft for "a".
    const bool resumed = !journalled && !keptDraft.isEmpty() && stringMember(keptDraft, "forkOf") == forkBase;
    QJsonObject values = base;
    QString opening;
    if (journalled) {
        values = pendingRecord.value(QLatin1String("body")).toObject();
        forkBase = stringMember(values, "forkOf");
        opening = QStringLiteral("上次发布结果尚待核对；不会重新提交。请先核对原发布记录。");
    } else if (resumed) {
        // The draft moves into the form and the slot is emptied. Closing the form puts it back
        // through keepTyped, so clearing the text fields by hand and closing really discards it.
        values = keptDraft;
        opening = keptStatus;
        keptDraft = {};
        keptStatus.clear();
    }
    // A request of an earlier form can still be running, since busy belongs to this object and not
    // to a dialog. The note then takes the place of a resumed status.
    if (busy && !journalled)
        opening = previousRequestNote();
    const bool forking = !forkBase.isEmpty();

    auto* form = new HoldingDialog(owner);
    // What was typed outlives the form: a form closed before the service took it opens again
    // with it.
    form->setClosableWhileHeld(true);
    dialog = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->setObjectName(QStringLiteral("quantFactorContribution"));
    form->setWindowTitle(forking ? QStringLiteral("Fork 因子并贡献新版本") : QStringLiteral("贡献一个开放因子"));
    form->resize(670, 730);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(plain(QStringLiteral(
        "发布后，公式、署名、来源和说明对所有人可见。只分享有权开放的内容；不会附带行情、私有策略或运行结果。")));

    auto* rows = new QFormLayout;
    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("factorName"));
    nameEdit->setMaxLength(80);
    // Only a fresh fork gets the suffix; a resumed or journalled name already holds what was typed
    // or sent. The limit of 80 also cuts text set here: a 76-character name plus the 6-character
    // suffix makes 82 and loses its last two.
    nameEdit->setText(stringMember(values, "name")
                      + (!journalled && !resumed && forking ? QStringLiteral(" · 改进版") : QString()));
    addFormRow(rows, QStringLiteral("名称"), nameEdit);

    categoryBox = new QComboBox;
    categoryBox->setObjectName(QStringLiteral("factorCategory"));
    // The category and licence names are sent as shown: never relabelled by the language switch.
    categoryBox->setProperty("userContent", true);
    categoryBox->addItems(FactorPublication::categories());
    // The box is not editable, so a category that is not in the list selects nothing and the first
    // entry stays. The licence below behaves alike.
    if (values.value(QLatin1String("category")).isString())
        categoryBox->setCurrentText(stringMember(values, "category"));
    addFormRow(rows, QStringLiteral("研究类别"), categoryBox);

    expressionEdit = new QPlainTextEdit(stringMember(values, "expression"));
    expressionEdit->setObjectName(QStringLiteral("factorExpression"));
    expressionEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    expressionEdit->setMaximumHeight(95);
    expressionEdit->setPlaceholderText(QStringLiteral("returns(close,20)"));
    addFormRow(rows, QStringLiteral("Factor DSL"), expressionEdit);

    descriptionEdit = new QPlainTextEdit(stringMember(values, "description"));
    descriptionEdit->setObjectName(QStringLiteral("factorDescription"));
    descriptionEdit->setMaximumHeight(110);
    descriptionEdit->setPlaceholderText(QStringLiteral("研究思路、适用范围与已知局限"));
    addFormRow(rows, QStringLiteral("说明"), descriptionEdit);

    directionBox = new QComboBox;
    directionBox->setObjectName(QStringLiteral("factorDirection"));
    // The entry order matters: the index chosen below is 1 for -1 and 0 for everything else, while
    // draft() reads the number stored with the entry.
    directionBox->addItem(QStringLiteral("正向 · 越高越好"), 1);
    directionBox->addItem(QStringLiteral("反向 · 越低越好"), -1);
    directionBox->setCurrentIndex(values.value(QLatin1String("direction")).toInt(0) == -1 ? 1 : 0);
    addFormRow(rows, QStringLiteral("方向"), directionBox);

    licenseBox = new QComboBox;
    licenseBox->setObjectName(QStringLiteral("factorLicense"));
    licenseBox->setProperty("userContent", true);
    licenseBox->addItems(FactorPublication::licenses());
    if (values.value(QLatin1String("license")).isString())
        licenseBox->setCurrentText(stringMember(values, "license"));
    addFormRow(rows, QStringLiteral("开放许可证"), licenseBox);

    authorEdit = new QLineEdit;
    authorEdit->setObjectName(QStringLiteral("factorAuthor"));
    authorEdit->setMaxLength(80);
    // A fork starts without a name here: the base's author is not carried over as the signature of
    // the new version.
    if (journalled || resumed)
        authorEdit->setText(stringMember(values, "author"));
    addFormRow(rows, QStringLiteral("作者署名"), authorEdit);

    sourceEdit = new QLineEdit(stringMember(values, "sourceUrl"));
    sourceEdit->setObjectName(QStringLiteral("factorSource"));
    sourceEdit->setMaxLength(500);
    sourceEdit->setPlaceholderText(QStringLiteral("https://…（选填）"));
    addFormRow(rows, QStringLiteral("参考来源"), sourceEdit);
    if (forking)
        rows->addRow(QStringLiteral("Fork 来源"), dataLabel(forkBase + QStringLiteral(" · 原定义保留并可追溯")));
    layout->addLayout(rows);

    layout->addWidget(plain(QStringLiteral(
        "支持 returns、lag、delta、ts_mean/std/min/max/sum/rank、rank、zscore、log、abs、sqrt、sign、min、max、clip "
        "与算术运算；窗口 1–252 个交易日。公式有效不代表所需数据已就绪。")));
    QLabel* status = dataLabel(QString());
    status->setObjectName(QStringLiteral("factorCommunityStatus"));
    statusLabel = status;
    layout->addWidget(status);

    auto* buttons = new QHBoxLayout;
    lintButton = new QPushButton(QStringLiteral("校验公式"));
    lintButton->setObjectName(QStringLiteral("factorLint"));
    recoverButton = new QPushButton(QStringLiteral("核对发布结果"));
    recoverButton->setObjectName(QStringLiteral("factorRecover"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    publishButton = new QPushButton(QStringLiteral("发布到因子社区"));
    publishButton->setObjectName(QStringLiteral("factorPublish"));
    publishButton->setProperty("role", QStringLiteral("primary"));
    buttons->addWidget(lintButton);
    buttons->addWidget(recoverButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(publishButton);
    layout->addLayout(buttons);
    // All but 关闭: the form may close while a request runs.
    form->setHeldControls({nameEdit, authorEdit, sourceEdit, expressionEdit, descriptionEdit, categoryBox, directionBox,
                           licenseBox, publishButton, lintButton, recoverButton});

    tabLeavesTextFields(form);

    const QPointer<TerminalQuantCommunity> self(this);
    connect(lintButton, &QPushButton::clicked, form, [self] { if (self) self->lint(); });
    connect(recoverButton, &QPushButton::clicked, form, [self] { if (self) self->recover(); });
    connect(publishButton, &QPushButton::clicked, form, [self] { if (self) self->publish(); });
    connect(close, &QPushButton::clicked, form, &QDialog::close);
    // Every way of closing (the button, Escape, the title bar, another form) ends here, while
    // the fields still hold what was typed.
    connect(form, &QDialog::finished, this, [self] {
        if (self)
            self->keepTyped();
    });

    // Connected after the fields were filled, so filling them does not count as an edit. A later
    // edit clears the status, because a lint verdict no longer describes the changed text; while
    // busy or with a publication pending the line stays.
    const unsigned long long serial = dialogSerial;
    auto edited = [self, serial] {
        if (self && self->dialogSerial == serial && !self->busy && self->pendingRecord.isEmpty() && self->statusLabel)
            self->statusLabel->clear();
    };
    for (QLineEdit* edit : {nameEdit.data(), authorEdit.data(), sourceEdit.data()})
        connect(edit, &QLineEdit::textChanged, form, edited);
    for (QPlainTextEdit* edit : {expressionEdit.data(), descriptionEdit.data()})
        connect(edit, &QPlainTextEdit::textChanged, form, edited);
    for (QComboBox* box : {categoryBox.data(), directionBox.data(), licenseBox.data()})
        connect(box, &QComboBox::currentIndexChanged, form, edited);

    // The keyboard starts in the name, also in a form that a previous request still holds:
    // it goes there once the form may be edited. A journalled form leaves it to the recovery.
    if (!journalled)
        nameEdit->setFocus(Qt::OtherFocusReason);
    renderState(opening);
    form->show();
}

// Reads the form into the shape that keptDraft uses and that contribute can load again. The field
// pointers turn null when the form is destroyed, and one missing field gives an empty object
// rather than a partial body.
QJsonObject TerminalQuantCommunity::draft() const
{
    if (!nameEdit || !expressionEdit || !descriptionEdit || !categoryBox || !directionBox || !licenseBox || !authorEdit
        || !sourceEdit)
        return {};
    QJsonObject body{
        {QStringLiteral("name"), nameEdit->text().trimmed()},
        {QStringLiteral("expression"), expressionEdit->toPlainText().trimmed()},
        {QStringLiteral("description"), descriptionEdit->toPlainText().trimmed()},
        {QStringLiteral("category"), categoryBox->currentText()},
        {QStringLiteral("direction"), directionBox->currentData().toInt() == -1 ? -1 : 1},
        {QStringLiteral("license"), licenseBox->currentText()},
        {QStringLiteral("author"), authorEdit->text().trimmed()},
        {QStringLiteral("sourceUrl"), sourceEdit->text().trimmed()},
    };
    // Left out entirely for a contribution without a base, which is how a later reader tells it
    // from a fork.
    if (!forkBase.isEmpty())
        body.insert(QStringLiteral("forkOf"), forkBase);
    return body;
}

// Sends only the trimmed expression and the data source, and turns the reply into a status line.
// Setting busy before renderState holds the inputs, so the text cannot change while its verdict is
// on the way.
void TerminalQuantCommunity::lint()
{
    if (busy || !pendingRecord.isEmpty() || !expressionEdit || !api)
        return;
    const QString expression = expressionEdit->toPlainText().trimmed();
    // Counted after trimming, in UTF-16 units: 500 passes, 501 is refused here without a request.
    if (expression.isEmpty() || expression.size() > 500) {
        renderState(QStringLiteral("公式需要 1–500 个字符。"));
        return;
    }
    busy = true;
    renderState(QStringLiteral("正在校验公式…"));
    const unsigned long long account = generation;
    const unsigned long long serial = dialogSerial;
    const QPointer<TerminalQuantCommunity> self(this);
    api->terminalQuantPost(QStringLiteral("/quant/api/expressions/lint"),
                           QJsonObject{{QStringLiteral("expression"), expression}, {QStringLiteral("dataSource"), dataSource}},
                           [self, account, serial](const TovraResult& result) {
                               // With another generation the reply belongs to an earlier account
                               // and is dropped whole, leaving busy as it is.
                               if (!self || self->generation != account)
                                   return;
                               // Another dialog has opened since, so the verdict has no place to
                               // go, but busy must still be cleared or the new form would stay
                               // held. If the form was merely closed, the serial still matches and
                               // renderState finds no form to update.
                               if (self->dialogSerial != serial) {
                                   self->staleEnded();
                                   return;
                               }
                               self->busy = false;
                               QString status = result.message;
                               if (result.succeeded()) {
                                   // Success of the request and validity of the formula are
                                   // separate. Only a JSON true counts as valid; a missing member,
                                   // 1 or "true" shows the whole reply as compact JSON instead.
                                   status = result.body.value(QLatin1String("valid")) == QJsonValue(true)
                                       ? QStringLiteral("公式校验通过；发布时服务端仍会再次校验。")
                                       : QStringLiteral("公式未通过校验：")
                                           + QString::fromUtf8(QJsonDocument(result.body).toJson(QJsonDocument::Compact));
                               }
                               self->renderState(status);
                           });
}

// Depends on the object name that contribute gives its form; changing one without the other makes
// this false for good.
bool TerminalQuantCommunity::formOpen() const
{
    return dialog && dialog->objectName() == QLatin1String("quantFactorContribution");
}

// Brings the form in line with busy and pendingRecord. Busy holds it; idle with a pending record
// holds it and then frees the recovery button alone; idle without one releases it. An empty status
// leaves the line as it was, so callers can refresh the controls without losing a message.
void TerminalQuantCommunity::renderState(const QString& status)
{
    // Only the contribution form holds its inputs; the detail view is a plain dialog.
    auto* form = qobject_cast<HoldingDialog*>(dialog.data());
    if (!form)
        return;
    const bool journalled = !pendingRecord.isEmpty();
    if (recoverButton)
        recoverButton->setVisible(journalled);
    if (busy || journalled)
        form->hold();
    // A publication of unknown outcome keeps what it sent: only its check may go.
    if (!busy && journalled)
        form->releaseOnly({recoverButton});
    else if (!busy && form->isHeld())
        form->release();
    if (!status.isEmpty() && statusLabel)
        statusLabel->setText(status);
}

// A form closed with text the service has not taken gives it to the next form of the same
// base; a journalled publication is kept by its journal instead. A form closed empty leaves
// an earlier form's text in place.
void TerminalQuantCommunity::keepTyped()
{
    if (!pendingRecord.isEmpty())
        return;
    const QJsonObject body = draft();
    // Category, direction and licence are not looked at, since a box has a selection even in an
    // untouched form. Text filled in from a base does count, so a fork closed without edits is
    // kept as well.
    for (const char* key : {"name", "expression", "description", "author", "sourceUrl"}) {
        if (!stringMember(body, key).isEmpty()) {
            keptDraft = body;
            // A verdict or failure shown stays true of the same text; a busy note does not.
            keptStatus = !busy && statusLabel ? statusLabel->text() : QString();
            return;
        }
    }
}

// The request of a form that was closed has ended: a form opened meanwhile becomes editable.
void TerminalQuantCommunity::staleEnded()
{
    // Must precede renderState, which would otherwise hold the form again.
    busy = false;
    // Only the waiting note is removed. A detail view, or a form opened on a pending publication,
    // shows another text, and that has to stay.
    if (formOpen() && statusLabel && statusLabel->text() == previousRequestNote())
        statusLabel->clear();
    renderState(QString());
}
