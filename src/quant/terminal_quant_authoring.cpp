/*
 * Runs a workspace with three modes (code project, artifact comparison, financial input) over one
 * draft, held in shown. Widget edits go into shown and then through persistDraft() to the draft's
 * file; the loading flag marks the program's own filling, which must not count as an edit. open()
 * sets account and mode, and decides which draft is on screen. ask() takes a snapshot of the draft
 * for a request and marks it running; settle(), reached also through failFor() and readBack(),
 * ends that. Drafts and accounts can change meanwhile, so answers are matched to the snapshot, not
 * to the screen. updateActions() derives the button states from this shared state.
 */
#include "quant/terminal_quant_authoring.h"
#include "market/json_member.h"
#include "market/json_number.h"
#include "quant/authoring_drafts.h"

#include "service/tovra_api.h"
#include "service/uuid_check.h"
#include "ui/dialogs/save_path.h"
#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The layout is a QVBoxLayout by construction, and the constructor's static_casts of layout()
// depend on that. Another layout type here would make those casts invalid without a compile error.
QWidget* page()
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// How the status line names a draft an answer concerned.
QString draftName(const QString& name)
{
    // A name of spaces alone counts as no name, and surrounding spaces are dropped: "  A " is told
    // as "A".
    return name.trimmed().isEmpty() ? QStringLiteral("未命名草稿") : name.trimmed();
}

// Plain text format keeps Qt from reading markup in what the label is given; the status line made
// here also shows draft names and service messages.
QLabel* muted(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("role", QStringLiteral("muted"));
    return label;
}

}  // namespace

// The three pages are built once and live as long as the widget; changing mode only changes which
// one the stack shows. They must be added in the order code, comparison, financial, since open()
// selects them by the indexes 0, 1 and 2. Signals are connected last, so setting up the widgets
// triggers no handler.
TerminalQuantAuthoring::TerminalQuantAuthoring(TovraApi* api, QWidget* parent) : QWidget(parent), api(api)
{
    setObjectName(QStringLiteral("quantAuthoring"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    title = new QLabel;
    title->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addWidget(title);

    auto* draftRow = new QHBoxLayout;
    picker = new QComboBox;
    picker->setObjectName(QStringLiteral("quantDraftPicker"));
    picker->setProperty("userContent", true);
    auto* newDraft = new QPushButton(QStringLiteral("新建草稿"));
    newDraft->setObjectName(QStringLiteral("quantAuthorNew"));
    draftRow->addWidget(fieldCaption(QStringLiteral("本机草稿"), picker));
    draftRow->addWidget(picker, 1);
    draftRow->addWidget(newDraft);
    layout->addLayout(draftRow);

    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("quantAuthorName"));
    nameEdit->setMaxLength(80);
    nameEdit->setPlaceholderText(QStringLiteral("研究名称"));
    setAccessibleNames(nameEdit, QStringLiteral("研究名称"), QStringLiteral("研究名稱"), QStringLiteral("Research name"));
    layout->addWidget(nameEdit);
    hint = muted(QString());
    hint->setWordWrap(false);
    hint->setProperty("userContent", true);
    layout->addWidget(hint);

    stack = new QStackedWidget;
    layout->addWidget(stack, 1);

    // Code page.
    QWidget* code = page();
    auto* codeRow = new QHBoxLayout;
    languageBox = new QComboBox;
    languageBox->setObjectName(QStringLiteral("quantCodeLanguage"));
    setAccessibleNames(languageBox, QStringLiteral("代码语言"), QStringLiteral("代碼語言"), QStringLiteral("Code language"));
    // The second argument is the value kept in the draft's language; the first is only the label.
    // The other fixed combo boxes follow the same pattern, so labels can be reworded without
    // touching stored drafts.
    languageBox->addItem(QStringLiteral("Factor DSL"), QStringLiteral("dsl"));
    languageBox->addItem(QStringLiteral("Python 研究脚本"), QStringLiteral("python"));
    auto* importButton = new QPushButton(QStringLiteral("导入代码"));
    importButton->setObjectName(QStringLiteral("quantCodeImport"));
    auto* exportButton = new QPushButton(QStringLiteral("导出代码"));
    exportButton->setObjectName(QStringLiteral("quantCodeExport"));
    codeRow->addWidget(languageBox, 1);
    codeRow->addWidget(importButton);
    codeRow->addWidget(exportButton);
    static_cast<QVBoxLayout*>(code->layout())->addLayout(codeRow);
    codeEditor = new QPlainTextEdit;
    codeEditor->setObjectName(QStringLiteral("quantCodeEditor"));
    setAccessibleNames(codeEditor, QStringLiteral("模型代码"), QStringLiteral("模型代碼"), QStringLiteral("Model code"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeEditor->setFont(fixed);
    codeEditor->document()->setDefaultFont(fixed);
    QString family = fixed.family();
    // The family name goes into a quoted style sheet string, so a quotation mark inside it has to
    // be escaped or it would end the string early.
    family.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    codeEditor->setStyleSheet(QStringLiteral("QPlainTextEdit {font-family: \"") + family
                              + QStringLiteral("\"; font-size:13px;}"));
    codeEditor->document()->setDocumentMargin(14);
    codeEditor->setPlaceholderText(QStringLiteral("编辑代码；保存项目不会执行脚本。"));
    static_cast<QVBoxLayout*>(code->layout())->addWidget(codeEditor, 1);
    stack->addWidget(code);

    // Comparison page.
    QWidget* comparison = page();
    auto* comparisonLayout = static_cast<QVBoxLayout*>(comparison->layout());
    kindBox = new QComboBox;
    kindBox->setObjectName(QStringLiteral("quantComparisonKind"));
    setAccessibleNames(kindBox, QStringLiteral("比较类别"), QStringLiteral("比較類別"), QStringLiteral("Comparison kind"));
    kindBox->addItem(QStringLiteral("预测产物与误差"), QStringLiteral("forecast"));
    kindBox->addItem(QStringLiteral("同预测的独立执行"), QStringLiteral("execution"));
    comparisonLayout->addWidget(kindBox);
    comparisonLayout->addWidget(muted(QStringLiteral("选择 2–8 项同类已生成产物。比较结果保留数据、目标与范围是否一致的证据。")));
    memberList = new QListWidget;
    memberList->setObjectName(QStringLiteral("quantComparisonMembers"));
    setAccessibleNames(memberList, QStringLiteral("比较产物"), QStringLiteral("比較產物"), QStringLiteral("Artifacts to compare"));
    comparisonLayout->addWidget(memberList, 1);
    auto* pages = new QHBoxLayout;
    previousButton = new QPushButton(QStringLiteral("上一页"));
    previousButton->setObjectName(QStringLiteral("quantComparisonPrevious"));
    nextButton = new QPushButton(QStringLiteral("下一页"));
    nextButton->setObjectName(QStringLiteral("quantComparisonNext"));
    pages->addWidget(previousButton);
    pages->addWidget(nextButton);
    pages->addStretch(1);
    comparisonLayout->addLayout(pages);
    stack->addWidget(comparison);

    // Financial page.
    QWidget* financial = page();
    auto* tabs = new QTabWidget;
    financial->layout()->addWidget(tabs);
    auto* inputTab = new QWidget;
    auto* inputForm = new QFormLayout(inputTab);
    calendarBox = new QComboBox;
    calendarBox->setObjectName(QStringLiteral("quantFinancialCalendar"));
    calendarBox->setProperty("userContent", true);
    addFormRow(inputForm, QStringLiteral("已登记日历"), calendarBox);
    proofsEdit = new QLineEdit;
    proofsEdit->setObjectName(QStringLiteral("quantFinancialProofs"));
    proofsEdit->setPlaceholderText(QStringLiteral("可选；用逗号分隔已授权证明 ID"));
    addFormRow(inputForm, QStringLiteral("证明引用"), proofsEdit);
    auto* choose = new QPushButton(QStringLiteral("选择冻结财务 JSON 输入包"));
    choose->setObjectName(QStringLiteral("quantFinancialChoose"));
    inputForm->addRow(choose);
    packLabel = muted(QStringLiteral("最多 24 MiB；保留原始字节与来源证据。"));
    // An invalid QVariant removes the dynamic property, so this label loses the "muted" role that
    // muted() has just given it while keeping the plain text format and word wrap.
    packLabel->setProperty("role", QVariant());
    packLabel->setProperty("userContent", true);
    inputForm->addRow(packLabel);
    auto* operations = new QHBoxLayout;
    validateButton = new QPushButton(QStringLiteral("校验输入"));
    validateButton->setObjectName(QStringLiteral("quantFinancialValidate"));
    prepareButton = new QPushButton(QStringLiteral("生成财务状态"));
    prepareButton->setObjectName(QStringLiteral("quantFinancialPrepare"));
    operations->addWidget(validateButton);
    operations->addWidget(prepareButton);
    inputForm->addRow(operations);
    tabs->addTab(inputTab, QStringLiteral("输入与来源"));

    auto* stateTab = new QWidget;
    auto* stateLayout = new QVBoxLayout(stateTab);
    auto* stateForm = new QFormLayout;
    scopeBox = new QComboBox;
    scopeBox->setObjectName(QStringLiteral("quantFinancialScope"));
    basisBox = new QComboBox;
    basisBox->setObjectName(QStringLiteral("quantFinancialBasis"));
    policyBox = new QComboBox;
    policyBox->setObjectName(QStringLiteral("quantFinancialPolicy"));
    policyBox->addItem(QStringLiteral("只使用已核验单位证据"), QStringLiteral("verified_only"));
    policyBox->addItem(QStringLiteral("允许明确记录的用户单位假设"), QStringLiteral("allow_declared"));
    addFormRow(stateForm, QStringLiteral("报表范围"), scopeBox);
    addFormRow(stateForm, QStringLiteral("流量口径"), basisBox);
    addFormRow(stateForm, QStringLiteral("单位政策"), policyBox);
    stateLayout->addLayout(stateForm);
    stateList = new QListWidget;
    stateList->setObjectName(QStringLiteral("quantFinancialStates"));
    setAccessibleNames(stateList, QStringLiteral("财务状态"), QStringLiteral("財務狀態"), QStringLiteral("Financial states"));
    stateLayout->addWidget(stateList);
    // Starts with four columns and no rows; open() also sets the row count back to zero, so no
    // declaration of an earlier draft stays in view.
    declarations = new QTableWidget(0, 4);
    declarations->setObjectName(QStringLiteral("quantFinancialDeclarations"));
    declarations->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("声明单位"), QStringLiteral("流出为正"),
                                             QStringLiteral("依据与解释（至少10字）")});
    declarations->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    stateLayout->addWidget(declarations);
    confirmBox = new QCheckBox(QStringLiteral("新版本的声明清单完整替换原声明；空清单移除原有用户声明。历史输入保留。"));
    confirmBox->setObjectName(QStringLiteral("quantFinancialConfirm"));
    stateLayout->addWidget(confirmBox);
    reviseButton = new QPushButton(QStringLiteral("保存声明和状态为新版本"));
    reviseButton->setObjectName(QStringLiteral("quantFinancialRevise"));
    stateLayout->addWidget(reviseButton);
    tabs->addTab(stateTab, QStringLiteral("状态与单位版本"));
    stack->addWidget(financial);

    auto* actions = new QHBoxLayout;
    // Created without a text because open() names it for the mode: save project, save and compare,
    // or upload.
    saveButton = new QPushButton;
    saveButton->setObjectName(QStringLiteral("quantAuthorSave"));
    saveButton->setProperty("role", QStringLiteral("primary"));
    deleteButton = new QPushButton(QStringLiteral("删除代码项目"));
    deleteButton->setObjectName(QStringLiteral("quantAuthorDelete"));
    actions->addWidget(saveButton);
    actions->addWidget(deleteButton);
    actions->addStretch(1);
    layout->addLayout(actions);

    status = muted(QString());
    status->setObjectName(QStringLiteral("quantAuthorStatus"));
    status->setProperty("userContent", true);
    layout->addWidget(status);

    // Wiring: every edit writes into the draft shown, then into its file.
    connect(newDraft, &QPushButton::clicked, this, [this] {
        // The draft on screen is written first, since the new one takes its place in shown.
        persistDraft();
        fresh();
    });
    connect(picker, &QComboBox::activated, this, [this](int index) {
        // The id is read before persistDraft() because writing can rebuild the picker, newest
        // draft first. If row 2 is chosen and the draft on screen then moves to row 0, index 2 may
        // name a different draft.
        const QString id = picker->itemData(index).toString();
        persistDraft();
        restoreDraft(id);
    });
    connect(nameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // textChanged also fires when the program fills the field. Without this check, showing a
        // draft would be recorded as an edit of it.
        if (loading)
            return;
        shown.name = text;
        persistDraft();
        updateActions();
    });
    connect(codeEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (loading)
            return;
        shown.code = codeEditor->toPlainText();
        // The code is in no label: while this draft already leads the picker (newest first),
        // re-reading every draft file on each keystroke would change nothing shown.
        persistDraft(picker->count() == 0 || picker->itemData(0).toString() != shown.id);
        updateActions();
    });
    // activated is sent only for a choice made by the user, not for setCurrentIndex(), so the
    // combo box handlers need no loading check.
    connect(languageBox, &QComboBox::activated, this, [this] {
        shown.language = languageBox->currentData().toString();
        persistDraft();
    });
    // The file dialogs answer through a callback that may run after this widget is gone. The
    // callbacks therefore capture the QPointer and test it before they touch a member.
    const QPointer<TerminalQuantAuthoring> self(this);
    connect(importButton, &QPushButton::clicked, this, [this, self] {
        askOpenPath(this, QStringLiteral("导入研究代码"), QStringLiteral("Code (*.py *.tovra *.txt)"), [self](const QString& path) {
            if (self && !path.isEmpty())
                self->loadCode(path);
        });
    });
    connect(exportButton, &QPushButton::clicked, this, [this, self] {
        // Only the proposed file name depends on the language: research.py for "python",
        // factor.tovra for anything else.
        const QString proposed = shown.language == QLatin1String("python") ? QStringLiteral("research.py")
                                                                          : QStringLiteral("factor.tovra");
        askSavePath(this, QStringLiteral("导出研究代码"), proposed, QString(), [self](const QString& path) {
            // An empty path ends here without a message; only an export that was tried and
            // returned false is reported.
            if (self && !path.isEmpty() && !self->exportCode(path))
                self->fail(QStringLiteral("未能保存代码文件。"));
        });
    });
    connect(kindBox, &QComboBox::activated, this, [this] {
        shown.kind = kindBox->currentData().toString();
        // Members belong to one kind, so a change of kind empties the selection, the known choices
        // and the page position before the new list is asked for. Old ids left in place would
        // count towards the 2 to 8 members without being choices of the new kind. Choosing the
        // same kind again clears them too.
        shown.members.clear();
        choices.clear();
        choicesPage = 1;
        persistDraft();
        loadChoices();
    });
    connect(previousButton, &QPushButton::clicked, this, [this] {
        // Pages count from 1, so at page 1 there is nothing to go back to and no read is started.
        if (choicesPage <= 1)
            return;
        --choicesPage;
        loadChoices();
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        ++choicesPage;
        loadChoices();
    });
    connect(memberList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged also fires while rows are being filled in and given their check marks; those
        // changes are not the user's.
        if (loading)
            return;
        const QString id = item->data(Qt::UserRole).toString();
        if (item->checkState() == Qt::Checked) {
            // itemChanged reports any change of an item, not just its tick, so an id may arrive
            // here when it is already a member. A second entry would let one artifact count as two
            // in updateActions().
            if (!shown.members.contains(id))
                shown.members.append(id);
        } else {
            shown.members.removeAll(id);
        }
        persistDraft();
        updateActions();
    });
    connect(choose, &QPushButton::clicked, this, [this, self] {
        askOpenPath(this, QStringLiteral("财务输入包"), QStringLiteral("JSON (*.json)"), [self](const QString& path) {
            if (self && !path.isEmpty())
                self->loadPack(path);
        });
    });
    connect(validateButton, &QPushButton::clicked, this, [this] { financialOperation(QStringLiteral("validate")); });
    connect(prepareButton, &QPushButton::clicked, this, [this] { financialOperation(QStringLiteral("prepare")); });
    connect(reviseButton, &QPushButton::clicked, this, [this] { financialOperation(QStringLiteral("revisions")); });
    connect(stateList, &QListWidget::itemChanged, this, [this] {
        // Filling or clearing the list under loading must not be taken for ticks by the user.
        if (!loading)
            ticked();
    });
    // Shared ending for the choices of policy, calendar, scope and flow basis. The choice is
    // stored first so that persistDraft() writes the new value. The confirmation is then
    // withdrawn, since a tick given for the earlier choice must not enable a revision with another
    // one. updateActions() is called explicitly because unticking a box that is already clear
    // sends no toggled signal.
    auto chose = [this](const std::function<void()>& take) {
        take();
        confirmBox->setChecked(false);
        persistDraft();
        updateActions();
    };
    connect(policyBox, &QComboBox::activated, this, [this, chose] {
        chose([this] {
            shown.unitPolicy = policyBox->currentData().toString();
            // The policy is the one choice of the four that also redraws the declaration table.
            renderDeclarations();
        });
    });
    connect(calendarBox, &QComboBox::activated, this, [this, chose] {
        chose([this] { shown.calendarRef = calendarBox->currentData().toString(); });
    });
    connect(scopeBox, &QComboBox::activated, this, [this, chose] {
        chose([this] { shown.selection.insert(QStringLiteral("scope"), scopeBox->currentData().toString()); });
    });
    connect(basisBox, &QComboBox::activated, this, [this, chose] {
        chose([this] { shown.selection.insert(QStringLiteral("flowBasis"), basisBox->currentData().toString()); });
    });
    // The tick is not stored in the draft here; it only feeds the condition of the revise button.
    connect(confirmBox, &QCheckBox::toggled, this, [this] { updateActions(); });
    connect(proofsEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (loading)
            return;
        shown.proofRefs = text;
        persistDraft();
    });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // One button serves the three modes, and comparison is the remaining case. updateActions()
        // applies the matching conditions in the same split, so a new mode needs a branch in both
        // places.
        if (mode == codeMode)
            saveCode();
        else if (mode == financialMode)
            uploadFinancial();
        else
            saveComparison();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteCode(); });
}

TerminalQuantAuthoring::~TerminalQuantAuthoring() = default;

// Switches to an account and mode, or reloads the same ones. The old draft is written and its
// folder and id are noted before accountId and mode change, because afterwards draftFolder()
// answers for the new pair. An unknown mode shows an empty draft and returns early, without
// listing drafts or starting a read. An empty account still gets its local drafts, but no account
// data is requested for it here.
void TerminalQuantAuthoring::open(const QString& nextMode, const QString& nextAccount)
{
    persistDraft();
    const QString previousFolder = draftFolder();
    const QString previousDraft = shown.id;
    accountId = nextAccount;
    mode = nextMode;
    // Reads of the mode shown before no longer count; requests for drafts still finish and
    // land in their drafts.
    reading.reset();
    // Until capabilities are read again, the upload, validate, prepare and revise buttons stay
    // disabled, because updateActions() requires "enabled" to be true in them.
    capabilities = {};
    definitions = {};
    calendarsKnown = false;
    choices.clear();
    choicesKind.clear();
    choicesPage = 1;
    choicesTotal = 0;
    if (nextMode != codeMode && nextMode != comparisonMode && nextMode != financialMode) {
        show(AuthoringDraft{});
        return;
    }
    // The widgets are emptied under loading so that signals from clearing them cannot change
    // shown, which still holds the earlier draft at this point.
    loading = true;
    declarations->setRowCount(0);
    stateList->clear();
    calendarBox->clear();
    memberList->clear();
    loading = false;
    say(QString(), Said::Mode);

    if (mode == codeMode) {
        title->setText(QStringLiteral("代码研究工作台"));
        // The indexes here and in the branches below follow the order in which the constructor
        // added the pages.
        stack->setCurrentIndex(0);
        saveButton->setText(QStringLiteral("保存代码项目"));
    } else if (mode == comparisonMode) {
        title->setText(QStringLiteral("研究产物比较"));
        stack->setCurrentIndex(1);
        saveButton->setText(QStringLiteral("保存并生成比较"));
    } else {
        title->setText(QStringLiteral("财务输入工作区"));
        stack->setCurrentIndex(2);
        saveButton->setText(QStringLiteral("上传输入包"));
    }
    deleteButton->setVisible(mode == codeMode);

    // Nothing of the account or mode shown before carries over. Opened again on the same
    // drafts (the owner's reload), it stays on the draft shown while that has its file,
    // whatever the files' times; else it opens the newest file.
    shown = AuthoringDraft{};
    listDrafts();
    // With the picker at B, A and draft A on screen, a reload in the same folder keeps A although
    // B is newer. If the last write of A failed, or the folder differs, B at row 0 is opened
    // instead. The folder is compared as well as the id, so a draft is never kept across accounts
    // or modes by its id alone.
    const bool kept = !previousDraft.isEmpty() && draftFolder() == previousFolder
        && !unwritten.contains(draftKey(previousFolder, previousDraft)) && picker->findData(previousDraft) >= 0;
    if (kept)
        restoreDraft(previousDraft);
    else if (picker->count() > 0)
        restoreDraft(picker->itemData(0).toString());
    else
        fresh();
    // Restoring can fail and leave no draft. The widgets are then brought in line with an empty
    // one, so they do not go on showing the earlier draft's content.
    if (shown.id.isEmpty())
        show(AuthoringDraft{});

    if (accountId.isEmpty())
        say(QStringLiteral("登录后使用账户工作区。"), Said::Mode);
    else if (mode == financialMode)
        bootFinancial();
    updateActions();
}

// Shows a record of the account in the current mode. A code or input record becomes the draft on
// screen, so the present draft is written first. A comparison only changes the hint and the status
// line and leaves the draft's selection as it is.
void TerminalQuantAuthoring::showItem(const QJsonObject& item)
{
    persistDraft();
    if (mode == codeMode) {
        const int version = wholeInt(item.value(QLatin1String("version")), 0);
        showCodeRecord(item, QStringLiteral("已读取账户版本 v%1").arg(version));
    } else if (mode == financialMode) {
        // The empty draft means that nothing is carried over from a draft other than the record's
        // own.
        showInputRecord(item, AuthoringDraft{});
    } else {
        hint->setText(isJsonTrue(item.value(QLatin1String("controlledComparison"))) ? QStringLiteral("已核对一致条件的比较")
                                                                                : QStringLiteral("并列展示 · 数据、目标或范围不同"));
        say(QStringLiteral("已保存比较 · %1 项成员").arg(item.value(QLatin1String("members")).toArray().size()), Said::Shown);
        updateActions();
    }
}

// Makes an account record the project's draft without losing local code. Returns false when the
// local edits could not be put aside, in which case the screen stays as it was, or when the record
// is shown but its draft did not reach the file. A record without an id changes nothing and
// returns true, since there was nothing to write.
bool TerminalQuantAuthoring::showCodeRecord(const QJsonObject& item, const QString& hintText)
{
    AuthoringDraft record = AuthoringDraftRules::codeRecord(item);
    if (record.id.isEmpty())
        return true;
    // Local edits of this project are kept in a draft of their own before the account's
    // version takes the project's draft; while they cannot be kept, it does not take it.
    const QString folder = draftFolder();
    // For the draft on screen the copy in memory is used, because it may hold edits that its file
    // does not if a write failed. Other drafts are looked up in the folder.
    AuthoringDraft local = shown.id == record.id ? shown : draftOf(folder, record.id, false);
    if (!local.id.isEmpty() && AuthoringDraftRules::keepsOwnCode(local, record)) {
        // The copy needs an id of its own because the record's id is about to be taken. If draft P
        // has local code and the account sends P at version 3, the local code moves to a new draft
        // N and P then holds version 3. The copy must be written before show(), which replaces the
        // text on screen.
        local.id = newUuid();
        if (!AuthoringDrafts::write(folder, local.id, AuthoringDraftFile::write(local, false))) {
            say(QStringLiteral("本机改动未能另存为草稿，账户版本 v%1 未显示；").arg(record.version) + unwrittenDraftText(), Said::Shown);
            updateActions();
            return false;
        }
    } else if (!local.id.isEmpty() && local.name.trimmed() == record.name.trimmed()) {
        // The same name as a save sends it: the spaces typed around it stay.
        record.name = local.name;
    }
    replaced(folder, record.id);
    show(record, hintText);
    return persistDraft();
}

// Makes a financial input record the draft on screen, merged by inputRecord() with the local draft
// of the same id, if there is one, and with the draft passed as carried. The null pointer tells it
// that no local draft exists. The result is whether the merged draft reached its file, which
// verifiedHere() needs to know.
bool TerminalQuantAuthoring::showInputRecord(const QJsonObject& record, const AuthoringDraft& carried)
{
    const QString id = record.value(QLatin1String("id")).toString();
    const AuthoringDraft local = id == shown.id ? shown : draftOf(draftFolder(), id, true);
    show(AuthoringDraftRules::inputRecord(record, local.id.isEmpty() ? nullptr : &local, carried));
    return persistDraft();
}

// A running request blocks only the draft it was sent for: while A is being saved, B can still be
// edited and saved. A read in progress blocks whichever draft is shown.
bool TerminalQuantAuthoring::busy() const
{
    return reading || running.contains(draftKey(draftFolder(), shown.id));
}

// Sets the buttons from the present state and stores nothing, so it can be called at any time. It
// has to be called after each change to the draft, the capabilities, the choices or the running
// requests, or the buttons show an outdated state.
void TerminalQuantAuthoring::updateActions()
{
    const bool ready = !accountId.isEmpty() && !busy();
    // A name is needed in all three modes, and one of spaces alone does not count. The branches
    // below can only narrow this condition further.
    bool primary = ready && !shown.name.trimmed().isEmpty();
    if (mode == codeMode) {
        primary = primary && !shown.code.trimmed().isEmpty();
    } else if (mode == financialMode) {
        // The calendar is the draft's once the registered calendars are known to hold it.
        primary = primary && !shown.packBytes.isEmpty() && isJsonTrue(capabilities.value(QLatin1String("enabled")))
            && isJsonTrue(capabilities.value(QLatin1String("operations")).toObject().value(QLatin1String("upload")))
            && calendarsKnown && !shown.calendarRef.isEmpty();
    } else {
        // The limits match the text on the page: 1 member or 9 members disable saving, 2 and 8
        // allow it.
        primary = primary && shown.members.size() >= 2 && shown.members.size() <= 8;
        const bool execution = shown.kind == QLatin1String("execution");
        // An id restored from a draft counts only once choices contains it, so after open() a
        // comparison cannot be saved until its members have been listed. For the execution kind
        // each member must also have the status "completed"; one that is still running disables
        // saving for the whole selection.
        for (const QString& id : std::as_const(shown.members)) {
            const auto found = choices.constFind(id);
            primary = primary && found != choices.constEnd()
                && (!execution || found->value(QLatin1String("status")).toString() == QLatin1String("completed"));
        }
    }
    saveButton->setEnabled(primary);
    deleteButton->setEnabled(ready && !shown.projectId.isEmpty());

    // The three operations below need an online runner. Uploading does not, so the save button
    // above does not ask for one.
    const bool runner = ready && isJsonTrue(capabilities.value(QLatin1String("enabled")))
        && isJsonTrue(capabilities.value(QLatin1String("runner")).toObject().value(QLatin1String("online")));
    const QJsonObject operations = capabilities.value(QLatin1String("operations")).toObject();
    const QString inputStatus = shown.input.value(QLatin1String("status")).toString();
    // The input's status sets the order of work: "uploaded" allows validating, "ready_to_prepare"
    // allows preparing, and "prepared" allows preparing once more. A draft without an input has an
    // empty status and allows neither.
    validateButton->setEnabled(runner && isJsonTrue(operations.value(QLatin1String("validate")))
                               && inputStatus == QLatin1String("uploaded"));
    prepareButton->setEnabled(runner && isJsonTrue(operations.value(QLatin1String("prepare")))
                              && (inputStatus == QLatin1String("ready_to_prepare") || inputStatus == QLatin1String("prepared")));
    // A revision depends on the input having a pack root and on the confirmation tick, not on the
    // status. It uses the same "validate" capability as the validate button.
    reviseButton->setEnabled(runner && isJsonTrue(operations.value(QLatin1String("validate")))
                             && !shown.input.value(QLatin1String("packRoot")).toString().isEmpty() && confirmBox->isChecked());
}

// Reports a failure that concerns the draft on screen. For a request that may belong to another
// draft, failFor() is the one to call.
void TerminalQuantAuthoring::fail(const QString& text)
{
    say(text, Said::Shown);
    updateActions();
}

// Records what the line is about together with its text. linesSaid moves on even when the same
// text is said again, so a change of the line can be noticed without comparing texts.
void TerminalQuantAuthoring::say(const QString& text, Said about)
{
    status->setText(text);
    said = about;
    ++linesSaid;
}

// Call this before sending a request for the draft shown. The snapshot keeps account, folder,
// draft and the replacement count as they were at that moment, so later edits or switches do not
// alter what the answer is compared with. Inserting the key makes busy() true for this draft, and
// its buttons stay disabled until settle() gets the same snapshot, so each path of an answer has
// to end there.
TerminalQuantAuthoring::Asked TerminalQuantAuthoring::ask(AuthoringDraftRules::Sent what)
{
    const QString folder = draftFolder();
    const Asked asked{accountId, folder, shown.id, shown.name, financialPage(), shown, what,
                      replacements.value(draftKey(folder, shown.id))};
    running.insert(asked.key());
    updateActions();
    return asked;
}

// The folder is compared too, because the same id in another account's or mode's folder is a
// different draft.
bool TerminalQuantAuthoring::isShown(const Asked& asked) const
{
    // Also with no draft at all (the newest could not be restored): its answers are shown.
    return asked.draftId == shown.id && asked.folder == draftFolder();
}

// Stricter than isShown(): the draft on screen must also still hold what the request was sent
// with, as holds() judges it.
bool TerminalQuantAuthoring::shownAsSent(const Asked& asked) const
{
    return isShown(asked) && holds(shown, asked);
}

// The key comes from the snapshot, not from the screen, so the right draft is released even when
// the user has moved to another one.
void TerminalQuantAuthoring::settle(const Asked& asked)
{
    running.remove(asked.key());
    updateActions();
}

// Ends a failed request. It settles before the account check, so that a draft of another account
// does not stay marked as running. If draft A fails while B is shown, the line names A and says B
// was not changed. Both values go into one arg() call, so a "%2" inside a draft name is not taken
// for a placeholder.
void TerminalQuantAuthoring::failFor(const Asked& asked, const QString& text)
{
    settle(asked);
    // Another account's work is not told to whoever is signed in now, nor to a guest.
    if (!ours(asked))
        return;
    if (isShown(asked))
        fail(text);
    else
        say(QStringLiteral("草稿「%1」的请求未完成，当前草稿未改动：%2").arg(draftName(asked.name), text), Said::Named);
}

// Follows a record confirmed for the draft on screen; written tells whether that draft reached its
// file. If it did not, changed() is not called and the draft stays on screen, its content held
// only in the window.
void TerminalQuantAuthoring::verifiedHere(bool written)
{
    // The owner's reload would open the newest draft file instead of the one on screen.
    if (!written) {
        say(QStringLiteral("已保存并重新读取账户记录；") + unwrittenDraftText(), Said::Shown);
        updateActions();
        return;
    }
    say(QStringLiteral("已保存并重新读取账户记录。"), Said::Shown);
    if (changed)
        changed();
}

// Gives the opening part of a longer status sentence, so each text ends with a semicolon and needs
// something after it.
QString TerminalQuantAuthoring::recordedIn(Applied applied)
{
    switch (applied) {
    case Applied::Recorded:
        return QStringLiteral("已记入该草稿；");
    case Applied::Unwritten:
        return QStringLiteral("未能写入该草稿的文件（磁盘已满或文件夹不可写）；");
    case Applied::NotHeld:
        break;
    }
    return QStringLiteral("未能记入该草稿（草稿已不在或已换了记录）；");
}

// Empty unless the write failed, so it can be put in front of a message without a condition.
QString TerminalQuantAuthoring::unwrittenFor(Applied applied)
{
    return applied == Applied::Unwritten ? recordedIn(applied) : QString();
}

QString TerminalQuantAuthoring::unwrittenDraftText()
{
    return QStringLiteral("本机草稿未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。");
}

// Joins the names into one sentence: "A" and a blank name give 「A」、「未命名草稿」. An empty list gives an
// empty text, not a sentence without names.
QString TerminalQuantAuthoring::unwrittenDraftsText(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    QStringList named;
    for (const QString& name : names)
        named.append(QStringLiteral("「%1」").arg(draftName(name)));
    return QStringLiteral("草稿%1未能写入文件（磁盘已满或文件夹不可写），改动只在窗口中。").arg(named.join(QStringLiteral("、")));
}

// Tells of a confirmed record whose draft is not the one on screen. The text is placed directly
// before a further clause, so it must bring its own closing punctuation. The snapshot is not
// settled here; readBack() has done that before it calls its verified callback.
void TerminalQuantAuthoring::verifiedAway(const Asked& asked, const QString& text)
{
    // The owner's reload would replace the status line at once; the user refreshes instead.
    if (ours(asked))
        say(QStringLiteral("草稿「%1」：%2当前草稿未改动，请刷新账户记录。").arg(draftName(asked.name), text), Said::Named);
    updateActions();
}

// Reads a record again after a write and takes the write as confirmed only if the read succeeded,
// the id matches and accept() agrees. Otherwise failFor() reports the service's message, or a
// fixed text when there is none. The callback runs once the answer arrives and makes no check of
// account or draft before verified(), so verified() has to compare the snapshot itself. If the
// widget is gone by then, neither callback runs.
void TerminalQuantAuthoring::readBack(const QString& path, const QString& key, const QString& id,
                                      std::function<bool(const QJsonObject&)> accept, const Asked& asked,
                                      std::function<void(const QJsonObject&)> verified)
{
    const QPointer<TerminalQuantAuthoring> self(this);
    api->terminalRead(path, {}, [self, key, id, asked, accept = std::move(accept), verified = std::move(verified)](const TovraResult& result) {
        if (!self)
            return;
        const QJsonObject record = result.body.value(key).toObject();
        // The order matters: accept() sees only a record with the expected id. An answer without
        // the key gives an empty object, whose missing id equals no string, so it counts as not
        // confirmed.
        if (!result.succeeded() || record.value(QLatin1String("id")) != QJsonValue(id) || !accept(record)) {
            self->failFor(asked, result.message.isEmpty() ? QStringLiteral("保存结果尚未核验；本机草稿保留，请刷新账户记录。") : result.message);
            return;
        }
        // Settled first, so that verified() finds the draft free again and the buttons it updates
        // are not held back by this request.
        self->settle(asked);
        verified(record);
    });
}
