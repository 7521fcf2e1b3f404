// The chat pane's widget tree, its controls and the dock's header drag.
#include "assistant/chat/chat_pane.h"

#include "assistant/chat/chat_pane_style.h"
#include "assistant/chat/tovra_chat_hub.h"
#include "assistant/chat_data/chat_transcript.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds a caption label whose style comes from its object name. Some names, such as chatKicker,
// go to several labels, so a lookup by name does not single one out. The label starts without a
// parent; it gets an owner when the caller adds it to a layout that belongs to a widget.
QLabel* kicker(const QString& text, const char* name)
{
    auto* caption = new QLabel(text);
    caption->setObjectName(QString::fromLatin1(name));
    return caption;
}

}  // namespace

// Builds one of three placements from two flags: the assistant, a separate chat window, or the
// dock inside the main window. The assistant flag wins: with both set, the pane is still an
// embedded widget and windowed is false. All three show the state of the same kind of hub.
// Controls write to the hub, which emits changed, and render draws the result.
ChatPane::ChatPane(TovraChatHub* hub, bool assistant, bool window, QWidget* parent)
    : QWidget(parent, window && !assistant ? Qt::Window : Qt::WindowFlags())
    , hub(hub)
    , assistant(assistant)
    , windowed(window && !assistant)
{
    setObjectName(assistant ? QStringLiteral("tovraAssistant")
                  : windowed ? QStringLiteral("tovraChatWindow")
                             : QStringLiteral("tovraChatDock"));
    setWindowTitle(assistant ? QStringLiteral("TOVRA · Assistant") : QStringLiteral("Chat Sorvanel"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/tovra.png")));
    // A chat window frees itself when it closes, so a pointer kept to it elsewhere dangles
    // afterwards unless it is guarded. The other placements are not given this attribute.
    if (windowed)
        setAttribute(Qt::WA_DeleteOnClose);

    // The pane's look is scoped to the surface that holds all of it, not to the pane itself: a
    // dialog opened over a chat window is the pane's child as well, and keeps the window's look.
    auto* surface = new QWidget(this);
    surface->setProperty("tovraChat", true);
    surface->setAttribute(Qt::WA_StyledBackground);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(surface);
    auto* outer = new QVBoxLayout(surface);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The build order matters. The header creates railButton, which buildMain then moves into its
    // title row, and applyTheme further down needs the answer and draftEdit that buildMain
    // creates.
    buildHeader(outer);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);
    buildRail(body);
    buildMain(body);

    // The lambda says this->hub because the constructor's parameter has the same name as the
    // member and is not captured.
    footerButton = button(outer, QString(), [this] { this->hub->openChat(true); });
    footerButton->setObjectName(QStringLiteral("chatFooterPop"));
    footerButton->setVisible(!windowed && !assistant);
    if (assistant) {
        // The assistant hands its draft to the research workspace; the draft itself stays.
        auto* research = new QPushButton(QStringLiteral("打开研究工作区 ↗"), this);
        research->setObjectName(QStringLiteral("assistantResearchMode"));
        connect(research, &QPushButton::clicked, this, [this] { this->hub->composeResearch(this->hub->assistantDraft); });
        outer->addWidget(research);
    }

    // Controls a placement does not use are hidden, not left out, so their pointers are valid in
    // every placement. The rail starts open only in a window; in the dock it stays closed until
    // railButton shows it.
    rail->setVisible(windowed);
    railButton->setVisible(!assistant);
    modeBox->setVisible(!assistant);
    profileBox->setVisible(!assistant);
    applyTheme();
    connect(hub, &TovraChatHub::changed, this, &ChatPane::render);
    // The pane names the connected page, so it follows every page shown, also the one a
    // sign-out leads to after the member change has been drawn; a new page context alone
    // announces no other change.
    connect(hub, &TovraChatHub::contextChanged, this, &ChatPane::render);
    render();
}

// Two style sheets are needed because the one on the widget does not reach the HTML inside the
// text document. Qt applies a document's default style sheet only to HTML inserted afterwards, so
// after a theme change a transcript already shown keeps its old colours until it is set again. The
// constructor therefore calls this before the first render.
void ChatPane::applyTheme()
{
    setStyleSheet(chatPaneStyleSheet(appliedDark));
    answer->document()->setDefaultStyleSheet(chatTranscriptStyleSheet(appliedDark));
    keepPlaceholderReadable();
}

void ChatPane::keepPlaceholderReadable()
{
    // The style sheet gives the placeholder its text colour at half strength each time it
    // polishes the draft; the readable one is put back after it (see eventFilter).
    const QColor wanted = chatPanePlaceholder(appliedDark);
    // This check also ends a loop: setPalette sends a PaletteChange event, the event filter calls
    // this method again, and the second call finds the wanted colour and returns.
    if (draftEdit->palette().color(QPalette::PlaceholderText) == wanted)
        return;
    QPalette inks = draftEdit->palette();
    inks.setColor(QPalette::PlaceholderText, wanted);
    draftEdit->setPalette(inks);
}

// Makes a push button, adds it to the layout and runs the action on each click, dropping the
// signal's checked flag. The pane is only the first parent; a layout that already belongs to a
// widget hands the button to that widget. The action must not be empty, since calling an empty
// std::function throws.
QPushButton* ChatPane::button(QBoxLayout* layout, const QString& text, std::function<void()> action)
{
    auto* made = new QPushButton(text, this);
    made->setCursor(Qt::PointingHandCursor);
    layout->addWidget(made);
    connect(made, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return made;
}

void ChatPane::buildHeader(QBoxLayout* outer)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 9, 6);
    QLabel* mark = kicker(assistant ? QStringLiteral("TOVRA") : QStringLiteral("CHAT  SORVANEL"), "chatMark");
    row->addWidget(mark);
    row->addStretch();
    QPushButton* library = button(row, QStringLiteral("···"), [this] { hub->openLibrary(); });
    library->setObjectName(QStringLiteral("chatLibraryMenu"));
    library->setAccessibleName(QStringLiteral("记忆、历史与用量"));
    library->setToolTip(QStringLiteral("记忆、历史与用量 · Memory, history & usage"));
    // isHidden reports the rail's own show or hide setting, while isVisible would also be false
    // whenever the pane itself is not on screen. Passing it to setVisible therefore always flips
    // the setting.
    railButton = button(row, QStringLiteral("☰"), [this] { rail->setVisible(rail->isHidden()); });
    railButton->setAccessibleName(QStringLiteral("对话目录"));
    windowButton = button(row, QStringLiteral("↗"), [this] { hub->openChat(true); });
    windowButton->setAccessibleName(QStringLiteral("新窗口打开 Chat"));
    // Closing a window destroys it, because of the delete-on-close attribute. The dock and the
    // assistant are only hidden, so their widgets and state are still there when they are shown
    // again.
    closeButton = button(row, QStringLiteral("×"), [this] {
        if (windowed)
            close();
        else
            hide();
    });
    closeButton->setObjectName(assistant ? QStringLiteral("assistantClose") : QStringLiteral("chatClose"));
    closeButton->setAccessibleName(QStringLiteral("收起"));
    outer->addWidget(bar);

    // Only the dock can be dragged. Its top bar sends its mouse events through eventFilter, which
    // recognises the bar by its object name, so renaming the bar would stop the drag.
    if (!windowed && !assistant) {
        bar->installEventFilter(this);
        // Presses on the caption go straight to the bar beneath it, so the drag can start there
        // too.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setCursor(Qt::SizeAllCursor);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 38));
        // The pane takes ownership of the effect, which is why it is created without a parent.
        setGraphicsEffect(shadow);
    }

    rules = new QLabel(this);
    rules->setObjectName(QStringLiteral("chatRules"));
    rules->setVisible(!assistant);
    outer->addWidget(rules);

    auto* themeBar = new QWidget(this);
    // This second bar shares the object name of the top bar but has no event filter installed, so
    // pressing it does not start a drag.
    themeBar->setObjectName(QStringLiteral("chatBar"));
    auto* themeRow = new QHBoxLayout(themeBar);
    themeRow->setContentsMargins(13, 3, 13, 3);
    brandMark = new SorvanelBrandMark(themeBar);
    brandMark->setFixedSize(22, 25);
    brandMark->setAccessibleName(QStringLiteral("SORVANEL"));
    themeRow->addWidget(brandMark);
    themeRow->addWidget(new QLabel(QStringLiteral("CHAT   SORVANEL"), themeBar));
    // The theme belongs to the hub, not to one pane. The switch flips it there, stores it under
    // chat/dark and announces the change, so every pane connected to that hub is told to redraw.
    themeButton = button(themeRow, QStringLiteral("◐"), [this] {
        hub->dark = !hub->dark;
        QSettings().setValue(QStringLiteral("chat/dark"), hub->dark);
        emit hub->changed();
    });
    themeRow->addStretch();
    themeBar->setVisible(!assistant);
    outer->addWidget(themeBar);
}

void ChatPane::buildRail(QBoxLayout* body)
{
    rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("chatRail"));
    rail->setFixedWidth(175);
    auto* column = new QVBoxLayout(rail);
    column->setSpacing(6);
    column->setContentsMargins(12, 18, 10, 12);
    column->addWidget(kicker(QStringLiteral("TOVRA"), "chatKicker"));
    railTitle = kicker(QString(), "chatTitle");
    column->addWidget(railTitle);
    newButton = new QPushButton(rail);
    connect(newButton, &QPushButton::clicked, this, [this] { hub->newChat(); });
    column->addWidget(newButton);
    column->addSpacing(14);
    railKicker = kicker(QString(), "chatKicker");
    column->addWidget(railKicker);
    conversationList = new QListWidget(rail);
    conversationList->setTextElideMode(Qt::ElideRight);
    setAccessibleNames(conversationList, QStringLiteral("最近研究"), QStringLiteral("最近研究"), QStringLiteral("Recent research"));
    // Titles are elided to the rail's width, never scrolled sideways.
    conversationList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each row carries its record's id in UserRole and the kind of record in the role after it.
    // Both must be filled in when rows are added, because select needs the kind to tell a goal
    // from another record.
    connect(conversationList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        hub->select(item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toString());
    });
    column->addWidget(conversationList, 1);
    auto* paging = new QHBoxLayout;
    column->addLayout(paging);
    // Refreshing asks for the index again and also rereads what is open. The conversation and the
    // goal are checked separately, so one, both or neither may be read; an empty id means there is
    // nothing to reread.
    refreshButton = button(paging, QStringLiteral("↻"), [this] {
        hub->index(false);
        if (!hub->conversationId.isEmpty())
            hub->load(hub->conversationId);
        if (!hub->goalId.isEmpty())
            hub->readGoal();
    });
    refreshButton->setAccessibleName(QStringLiteral("刷新目录"));
    moreButton = button(paging, QStringLiteral("…"), [this] { hub->index(true); });
    moreButton->setAccessibleName(QStringLiteral("加载更多记录"));
    body->addWidget(rail);
}

void ChatPane::buildMain(QBoxLayout* body)
{
    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setSpacing(7);
    if (assistant)
        column->setContentsMargins(14, 10, 14, 12);
    else
        column->setContentsMargins(20, 18, 20, 12);
    headKicker = kicker(QString(), "chatKicker");
    column->addWidget(headKicker);

    auto* titleRow = new QHBoxLayout;
    // In the chat placements the rail switch leads the title row instead of the header.
    railButton->setText(QStringLiteral("◧"));
    // A widget can sit in one layout at a time, so adding the button here takes it out of the
    // header row where buildHeader first put it.
    titleRow->addWidget(railButton);
    titleLabel = kicker(QString(), "chatTitle");
    titleLabel->setWordWrap(true);
    // The title is content, not markup. With QLabel's automatic format, a title that looks like
    // HTML would be rendered as rich text instead of being shown as written.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setProperty("userContent", true);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    stateLabel = kicker(QString(), "chatKicker");
    titleRow->addWidget(stateLabel);
    column->addLayout(titleRow);

    answer = new QTextBrowser(main);
    // The browser must not navigate by itself, or a click would replace the transcript with the
    // link's target. With this off it still emits anchorClicked, and followLink decides what
    // happens.
    answer->setOpenLinks(false);
    answer->setOpenExternalLinks(false);
    answer->document()->setDocumentMargin(assistant ? 0 : 10);
    answer->setAccessibleName(QStringLiteral("对话记录"));
    answer->setObjectName(assistant ? QStringLiteral("assistantAnswer") : QStringLiteral("chatAnswer"));
    connect(answer, &QTextBrowser::anchorClicked, this, &ChatPane::followLink);
    keepReaderAtEnd();
    column->addWidget(answer, 1);

    auto* actions = new QHBoxLayout;
    reportButton = button(actions, QString(), [this] { hub->readReport(); });
    replyButton = button(actions, QString(), [this] { hub->goalWrite(false); });
    // The same button serves two kinds of work: in the chat placements it acts on the goal through
    // goalWrite(true), while the reply button passes false. In the assistant it goes to the hub's
    // assistant object, which may be null; the click then does nothing.
    stopButton = button(actions, QString(), [this] {
        if (!assistant)
            hub->goalWrite(true);
        else if (hub->assistant)
            hub->assistant->stop();
    });
    checkButton = button(actions, QString(), [this] {
        if (!assistant)
            hub->recover();
        else if (hub->assistant)
            hub->assistant->check();
    });
    // The host's sign-in callback is used only when no member is signed in and a callback has been
    // set. With a member id present, or without a callback, the click goes to the hub's own auth
    // instead.
    signInButton = button(actions, QString(), [this] {
        if (!hub->memberId.isEmpty() || !hub->requestSignIn)
            hub->auth();
        else
            hub->requestSignIn();
    });
    actions->addStretch();
    column->addLayout(actions);

    contextStrip = new QPushButton(main);
    contextStrip->setObjectName(QStringLiteral("contextStrip"));
    contextStrip->setCheckable(true);
    contextStrip->setVisible(!assistant);
    column->addWidget(contextStrip);
    contextDetail = kicker(QString(), "chatKicker");
    contextDetail->setWordWrap(true);
    contextDetail->setTextFormat(Qt::PlainText);
    contextDetail->setProperty("userContent", true);
    contextDetail->hide();
    // The strip starts unchecked and the detail starts hidden, so the two agree from the
    // beginning. After that, the checked state alone shows or hides the detail.
    connect(contextStrip, &QPushButton::toggled, contextDetail, &QLabel::setVisible);
    column->addWidget(contextDetail);

    auto* compose = new QWidget(main);
    compose->setObjectName(QStringLiteral("chatCompose"));
    auto* composeColumn = new QVBoxLayout(compose);
    composeColumn->setContentsMargins(10, 8, 9, 7);
    composeColumn->setSpacing(0);
    draftEdit = new QPlainTextEdit(compose);
    draftEdit->setObjectName(assistant ? QStringLiteral("operatorDraft") : QStringLiteral("chatDraft"));
    setAccessibleNames(draftEdit, QStringLiteral("研究问题"), QStringLiteral("研究問題"), QStringLiteral("Research question"));
    draftEdit->setFixedHeight(assistant ? 57 : 65);
    // A question needs no tab character: Tab and Shift+Tab move on to the pane's controls.
    draftEdit->setTabChangesFocus(true);
    connect(draftEdit, &QPlainTextEdit::textChanged, this, &ChatPane::syncDraft);
    // Ctrl+Return sends. A chat window has no other binding of the key, so it sends from
    // anywhere in that window. In the main window the search box binds the same key, and two
    // bindings of one key in a window cancel each other out: there the draft takes the key
    // itself (see eventFilter).
    if (windowed) {
        auto* sendKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), draftEdit);
        sendKey->setContext(Qt::WindowShortcut);
        connect(sendKey, &QShortcut::activated, this, &ChatPane::send);
    }
    // The filter is installed in every placement, windows included, because it also restores the
    // placeholder colour. Only its key handling is limited to panes that are not windows.
    draftEdit->installEventFilter(this);
    composeColumn->addWidget(draftEdit);
    limitNote = new QLabel(compose);
    limitNote->setObjectName(QStringLiteral("chatDraftLimit"));
    limitNote->setWordWrap(true);
    limitNote->hide();
    composeColumn->addWidget(limitNote);
    modelsButton = new QPushButton(compose);
    modelsButton->setObjectName(QStringLiteral("modelConnections"));
    modelsButton->setCursor(Qt::PointingHandCursor);
    connect(modelsButton, &QPushButton::clicked, this, [this] { hub->openModels(); });
    modelsButton->setVisible(!assistant);
    composeColumn->addWidget(modelsButton, 0, Qt::AlignLeft);
    auto* tools = new QHBoxLayout;
    composeColumn->addLayout(tools);
    attachButton = button(tools, QStringLiteral("＋"), [this] {
        if (assistant)
            hub->attachImage();
        else
            hub->attachText();
    });
    attachButton->setAccessibleName(assistant ? QStringLiteral("附加图片") : QStringLiteral("附加文本"));
    // Drops all attached images at once by replacing the hub's array with an empty one. The draft
    // text is not touched.
    imagesButton = button(tools, QString(), [this] {
        hub->images = QJsonArray();
        emit hub->changed();
    });
    modeBox = new QComboBox(compose);
    modeBox->addItem(QStringLiteral("研究"), QStringLiteral("research"));
    modeBox->addItem(QStringLiteral("聊天"), QStringLiteral("chat"));
    modeBox->addItem(QStringLiteral("Side chat"), QStringLiteral("side"));
    setAccessibleNames(modeBox, QStringLiteral("对话模式"), QStringLiteral("對話模式"), QStringLiteral("Conversation mode"));
    // Connected after the items are added on purpose: the first item added to an empty combo box
    // becomes current and emits this signal, which would overwrite the hub's mode while the pane
    // is still being built. The profile box below follows the same order.
    connect(modeBox, &QComboBox::currentIndexChanged, this, &ChatPane::changeMode);
    tools->addWidget(modeBox);
    profileBox = new QComboBox(compose);
    // The lower-case word is the value stored in the hub; the label only capitalises it, so
    // "flash" is shown as "Flash". Code that selects an entry should search by data, not by label.
    for (const char* profile : {"flash", "low", "standard", "high", "ultra"}) {
        const QString data = QString::fromLatin1(profile);
        profileBox->addItem(data.left(1).toUpper() + data.mid(1), data);
    }
    setAccessibleNames(profileBox, QStringLiteral("推理强度"), QStringLiteral("推理強度"), QStringLiteral("Reasoning effort"));
    connect(profileBox, &QComboBox::currentIndexChanged, this, [this] {
        hub->reasoningProfile = profileBox->currentData().toString();
        emit hub->changed();
    });
    tools->addWidget(profileBox);
    tools->addStretch();
    sendButton = button(tools, QStringLiteral("↑"), [this] { send(); });
    sendButton->setAccessibleName(QStringLiteral("发送"));
    sendButton->setObjectName(QStringLiteral("chatSubmit"));
    column->addWidget(compose);

    statusLabel = kicker(QString(), "chatKicker");
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setProperty("userContent", true);
    statusLabel->setWordWrap(true);
    statusLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(statusLabel);
    body->addWidget(main, 1);
}

// Sends the draft of this placement, or takes the next step that is still needed before it can be
// sent. The button and both forms of Ctrl+Return come through here.
void ChatPane::send()
{
    // The button's enabled state carries every rule, so the shortcut obeys the same ones.
    if (!sendButton->isEnabled())
        return;
    // Without a member the click leads to sign-in, if a callback is set, and nothing is sent. The
    // draft stays as it is, so the user can send it afterwards.
    if (hub->memberId.isEmpty()) {
        if (hub->requestSignIn)
            hub->requestSignIn();
        return;
    }
    // A member can be signed in while the chat session has no account yet. This call then only
    // starts auth; it does not send the draft.
    if (hub->session.account.isEmpty())
        hub->auth();
    else if (assistant)
        hub->submitAssistant();
    else
        hub->send();
}

void ChatPane::takeKeyboard()
{
    draftEdit->setFocus(Qt::OtherFocusReason);
}

// Returns a reference into the hub, so assigning to it changes the shared draft even though this
// method is const. The dock and the chat windows on one hub use the same draft, while the
// assistant has its own.
QString& ChatPane::draftOfPlacement() const
{
    return assistant ? hub->assistantDraft : hub->draft;
}

void ChatPane::syncDraft()
{
    const QString text = draftEdit->toPlainText();
    QString& target = draftOfPlacement();
    // Setting the editor to the text the hub already holds also fires textChanged. Returning here
    // keeps that from announcing another change and starting a cycle of redraws.
    if (text == target)
        return;
    target = text;
    emit hub->changed();
}

// Splits the one choice in the box into two hub fields. "research" gives mode research on channel
// main, "chat" gives mode chat on main, and "side" gives mode chat on channel side.
void ChatPane::changeMode()
{
    const QString chosen = modeBox->currentData().toString();
    hub->mode = chosen == QLatin1String("research") ? QStringLiteral("research") : QStringLiteral("chat");
    const QString wanted = chosen == QLatin1String("side") ? QStringLiteral("side") : QStringLiteral("main");
    // The open conversation is loaded again only when the channel changes. Going from research to
    // chat stays on main and loads nothing, while going from chat to side does load.
    if (hub->channel != wanted) {
        hub->channel = wanted;
        if (!hub->conversationId.isEmpty())
            hub->load(hub->conversationId);
    }
    emit hub->changed();
}

// Goal links are tested first and open inside the pane. Other links go to the desktop's handler if
// openableLink accepts them; the rest are ignored without a message.
void ChatPane::followLink(const QUrl& link)
{
    const QString goal = chat::goalLinkTarget(link);
    if (!goal.isEmpty())
        hub->select(goal, QStringLiteral("goal"));
    else if (chat::openableLink(link))
        QDesktopServices::openUrl(link);
}

bool ChatPane::eventFilter(QObject* watched, QEvent* event)
{
    // There is no return here: the palette event must still reach the editor, so it runs on to the
    // default handling below.
    if (watched == draftEdit && event->type() == QEvent::PaletteChange)
        keepPlaceholderReadable();
    if (watched == draftEdit && !windowed && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The comparison is exact. Plain Return still adds a line, Ctrl+Shift+Return does not
        // send, and neither does the keypad's Enter, which is a different key code.
        if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_Return))
            return QWidget::eventFilter(watched, event);
        // Accepting the override keeps the key from the window's shortcuts; the press sends.
        key->accept();
        if (event->type() == QEvent::KeyPress)
            send();
        return true;
    }
    if (windowed || assistant || watched->objectName() != QLatin1String("chatBar"))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            break;
        dragging = true;
        // Remembers where inside the pane the press landed, in global coordinates. With the pane's
        // corner at (500, 300) and a press at (510, 320), the offset is (10, 20), so the pane does
        // not jump to the cursor when the drag begins.
        dragOffset = press->globalPosition().toPoint() - mapToGlobal(QPoint(0, 0));
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging || !parentWidget())
            break;
        auto* move = static_cast<QMouseEvent*>(event);
        // Subtracting the offset gives the new global corner, which is then converted because a
        // child widget's position is relative to its parent. Continuing the example, a cursor at
        // (610, 370) puts the corner at global (600, 350).
        const QPoint wanted = parentWidget()->mapFromGlobal(move->globalPosition().toPoint() - dragOffset);
        const int maxX = parentWidget()->width() - width();
        const int maxY = parentWidget()->height() - height();
        // Keeps the whole pane inside its parent. In a parent 1200 wide, a pane 400 wide has a
        // maxX of 800, so a wanted x of 950 becomes 800. A pane as large as its parent or larger
        // is pinned at 0, since std::clamp must not be given an upper bound below the lower one.
        // The explicit this is needed because the local event is also called move.
        this->move(maxX > 0 ? std::clamp(wanted.x(), 0, maxX) : 0, maxY > 0 ? std::clamp(wanted.y(), 0, maxY) : 0);
        // Marks the pane as placed by hand, so its position can be told apart from one set by
        // layout code.
        setProperty("userPositioned", true);
        return true;
    }
    // The release of any mouse button ends the drag, not just the left one.
    case QEvent::MouseButtonRelease:
        dragging = false;
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SorvanelBrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is drawn on a grid 100 wide and 112 high and scaled to the widget. At the
    // header's size of 22 by 25 the factors are 0.22 and about 0.223, so the shape is almost
    // undistorted; other proportions would stretch it.
    painter.scale(width() / 100.0, height() / 112.0);
    QPainterPath path;
    // With this rule an area covered twice stays empty, so the small triangle inside the first
    // polygon becomes a hole. The third polygon lies apart from the others and is filled normally.
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(QPolygonF({{6, 104}, {41, 12}, {59, 12}, {86, 82}, {64, 82}, {60, 73}, {38, 73}, {26, 104}, {6, 104}}));
    path.addPolygon(QPolygonF({{44, 56}, {56, 56}, {50, 37}, {44, 56}}));
    path.addPolygon(QPolygonF({{68, 92}, {90, 92}, {96, 108}, {74, 108}, {68, 92}}));
    // The colour follows a dynamic property, and an unset one counts as false, giving the dark ink
    // for a light background. Setting such a property does not repaint a widget by itself, so
    // whoever changes it must also call update.
    painter.fillPath(path, QColor(property("dark").toBool() ? QStringLiteral("#fafafa") : QStringLiteral("#171717")));
}
