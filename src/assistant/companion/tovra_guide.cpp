/*
 * Runs a step-by-step tour in a dialog, from button clicks or from planned commands. The state is
 * flow, index and paused, where an empty flow means the chooser is shown; after a change to it,
 * render() rewrites the texts and button states. The steps are looked up again from the flow id
 * whenever they are needed, and targetWidget() finds the current step's control in the main
 * window. For commands, observe() describes the state and apply() acts only if that description
 * still equals the one the plan was made from.
 */
#include "assistant/companion/tovra_guide.h"

#include "assistant/companion/guide_tours.h"
#include "ui/look/desktop_labels.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString completedKey = QStringLiteral("guide/completed");

QPushButton* named(const QString& text, const char* name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

}  // namespace

TovraGuide::TovraGuide(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Tool), mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("tovraGuide"));
    setWindowTitle(QStringLiteral("Tovra · 操作指引"));
    resize(430, 300);
    auto* column = new QVBoxLayout(this);
    titleLabel = new QLabel(this);
    QFont heading = titleLabel->font();
    heading.setPointSize(16);
    heading.setWeight(QFont::Bold);
    titleLabel->setFont(heading);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);

    chooser = new QWidget(this);
    auto* chooserRow = new QHBoxLayout(chooser);
    chooserRow->setContentsMargins(0, 0, 0, 0);
    flowBox = new QComboBox(chooser);
    // Relabelled by the guide itself, which shows Simplified texts for Traditional too.
    flowBox->setProperty("userContent", true);
    setAccessibleNames(flowBox, QStringLiteral("操作指引"), QStringLiteral("操作指引"), QStringLiteral("Guide"));
    // The item data is the flow id passed to start(). render() relabels these items by position,
    // so their order must match the one there.
    flowBox->addItem(QStringLiteral("公司研究"), QStringLiteral("research"));
    flowBox->addItem(QStringLiteral("自选与组合"), QStringLiteral("lists"));
    flowBox->addItem(QStringLiteral("理解数据"), QStringLiteral("data"));
    chooserRow->addWidget(flowBox, 1);
    startButton = named(QStringLiteral("开始"), "guideStart", chooser);
    chooserRow->addWidget(startButton);
    column->addWidget(chooser);

    body = new QLabel(this);
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setProperty("userContent", true);
    column->addWidget(body, 1);
    progress = new QLabel(this);
    progress->setProperty("userContent", true);
    column->addWidget(progress);

    auto* buttons = new QHBoxLayout;
    backButton = named(QStringLiteral("上一步"), "guideBack", this);
    locateButton = named(QStringLiteral("定位"), "guideLocate", this);
    pauseButton = named(QStringLiteral("暂停"), "guidePause", this);
    skipButton = named(QStringLiteral("跳过"), "guideSkip", this);
    nextButton = named(QStringLiteral("下一步"), "guideNext", this);
    for (QPushButton* each : {backButton, locateButton, pauseButton, skipButton, nextButton})
        buttons->addWidget(each);
    column->addLayout(buttons);
    replayButton = named(QStringLiteral("重新开始"), "guideReplay", this);
    column->addWidget(replayButton);

    connect(startButton, &QPushButton::clicked, this, [this] { start(flowBox->currentData().toString()); });
    // Going back leaves the completed list alone, so a confirmed step stays confirmed.
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (index > 0)
            --index;
        render();
    });
    connect(pauseButton, &QPushButton::clicked, this, [this] {
        paused = !paused;
        render();
    });
    connect(skipButton, &QPushButton::clicked, this, [this] { advance(false); });
    connect(nextButton, &QPushButton::clicked, this, [this] { advance(true); });
    // Clearing the flow ends the tour and brings the chooser back. The completed list is kept.
    connect(replayButton, &QPushButton::clicked, this, [this] {
        flow.clear();
        index = 0;
        paused = false;
        render();
    });
    connect(locateButton, &QPushButton::clicked, this, &TovraGuide::locate);

    // Only a shown guide needs its Locate button kept current.
    locateRefresh.setInterval(250);
    // The target can appear, vanish or be disabled as the main window changes, without the guide
    // being told, so it is looked up four times a second. Once the guide is hidden the timer stops
    // itself, and openGuide() starts it again.
    connect(&locateRefresh, &QTimer::timeout, this, [this] {
        if (!isVisible()) {
            locateRefresh.stop();
            return;
        }
        locateButton->setEnabled(targetWidget() != nullptr);
    });
    completed = QSettings().value(completedKey).toStringList();
    // Comes last, because render() touches the widgets created above.
    render();
}

QString TovraGuide::text(const char* cn, const char* en) const
{
    return QString::fromUtf8(language == QLatin1String("en") ? en : cn);
}

void TovraGuide::setLanguage(const QString& code)
{
    language = code;
    render();
}

void TovraGuide::openGuide()
{
    show();
    raise();
    locateRefresh.start();
    render();
}

// An id without steps is ignored, and a tour already running goes on unchanged. A valid one
// restarts at its first step, even if it is the current flow.
void TovraGuide::start(const QString& chosen)
{
    if (chat::guideSteps(chosen).isEmpty())
        return;
    flow = chosen;
    index = 0;
    paused = false;
    openGuide();
}

void TovraGuide::advance(bool markDone)
{
    const QList<chat::GuideStep> steps = chat::guideSteps(flow);
    if (paused || steps.isEmpty() || index >= steps.size())
        return;
    // Completed steps are stored as flow and step id joined by a colon, so equal step ids in two
    // flows stay apart. The check below keeps a replayed step from being added twice.
    const QString key = flow + u':' + steps.at(index).id;
    if (markDone && !completed.contains(key))
        completed.append(key);
    QSettings().setValue(completedKey, completed);
    // Passing the last step ends the tour: in a flow of five steps, index 4 becomes 5, so the flow
    // is cleared and the chooser returns.
    if (++index >= steps.size()) {
        flow.clear();
        index = 0;
    }
    render();
}

// Several widgets may share an object name, so the first one that is both visible and enabled is
// taken. Without a running flow the step list is empty and the result is null.
QWidget* TovraGuide::targetWidget() const
{
    const QList<chat::GuideStep> steps = chat::guideSteps(flow);
    if (!mainWindow || index < 0 || index >= steps.size())
        return nullptr;
    for (QWidget* candidate : mainWindow->findChildren<QWidget*>(steps.at(index).target))
        if (candidate->isVisible() && candidate->isEnabled())
            return candidate;
    return nullptr;
}

// Rebuilds texts and button states from flow, index, paused and language. It changes none of them,
// so it can be called at any time after construction.
void TovraGuide::render()
{
    const QList<chat::GuideStep> steps = chat::guideSteps(flow);
    const bool running = !flow.isEmpty();
    chooser->setVisible(!running);
    titleLabel->setText(text("Tovra 操作指引", "Tovra guide"));
    setWindowTitle(text("Tovra · 操作指引", "Tovra · Guide"));
    flowBox->setItemText(0, text("公司研究", "Company research"));
    flowBox->setItemText(1, text("自选与组合", "Lists and portfolios"));
    flowBox->setItemText(2, text("理解数据", "Understand data"));
    backButton->setText(text("上一步", "Back"));
    nextButton->setText(text("下一步", "Next"));
    skipButton->setText(text("跳过", "Skip"));
    locateButton->setText(text("定位", "Locate"));
    startButton->setText(text("开始", "Start"));
    replayButton->setText(text("所有指引 / 重看", "All guides / Replay"));
    pauseButton->setText(paused ? text("继续", "Resume") : text("暂停", "Pause"));
    // Chinese is the fallback for every language code other than "en", here as in text().
    if (running && index < steps.size())
        body->setText(language == QLatin1String("en") ? steps.at(index).en : steps.at(index).cn);
    else
        body->setText(text("选择流程，逐步找到终端中的真实控件。",
                           "Choose a guided workflow. Each step points to a real terminal control."));
    // The index counts from 0 but is shown from 1, so the first of five steps reads "1 / 5".
    progress->setText(running ? QStringLiteral("%1 / %2").arg(index + 1).arg(steps.size()) : QString());
    backButton->setEnabled(index >= 1 && !paused);
    nextButton->setEnabled(running && !paused);
    skipButton->setEnabled(running && !paused);
    pauseButton->setEnabled(running);
    locateButton->setEnabled(targetWidget() != nullptr);
}

void TovraGuide::locate()
{
    QWidget* found = targetWidget();
    if (!found)
        return;
    found->setFocus(Qt::OtherFocusReason);
    // The tooltip repeats the step's text from the dialog, already in the current language, over
    // the middle of the control.
    QToolTip::showText(found->mapToGlobal(found->rect().center()), body->text(), found);
}

// apply() compares this whole object with the one stored in a plan, so a field added, removed or
// renamed here makes plans built on the old form fail. Without a running flow, flow and step are
// null and stepCount is 0.
QJsonObject TovraGuide::observe() const
{
    QJsonObject view;
    // The main window's current navigation is part of the state, so a change in it also makes an
    // earlier plan outdated. Without a callback the view is an empty object.
    if (nativeCallback)
        view = nativeCallback(QStringLiteral("read_navigation"), QJsonObject(), true).value(QLatin1String("current")).toObject();
    const QList<chat::GuideStep> steps = chat::guideSteps(flow);
    const bool running = !flow.isEmpty() && index < steps.size();
    return {{"schemaVersion", "tovra.qt-guide-observation/v1"},
            {"open", isVisible()},
            {"flow", flow.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(flow)},
            {"index", index},
            {"paused", paused},
            {"stepCount", int(steps.size())},
            {"step", running ? QJsonValue(steps.at(index).id) : QJsonValue(QJsonValue::Null)},
            {"completed", QJsonArray::fromStringList(completed)},
            {"view", view},
            {"targetAvailable", targetWidget() != nullptr},
            {"entry", false},
            {"locale", language}};
}

// Checks that a plan moves from the step the guide is on to the expected one, in the same flow. A
// paused guide refuses such moves.
bool TovraGuide::guideChecks(const QJsonObject& target, int to) const
{
    const QJsonObject guide = target.value(QLatin1String("guide")).toObject();
    return !paused && guide.value(QLatin1String("flow")) == QJsonValue(flow)
        && guide.value(QLatin1String("from")) == QJsonValue(index) && guide.value(QLatin1String("to")) == QJsonValue(to);
}

bool TovraGuide::apply(const QJsonObject& command, const QJsonObject& target)
{
    const QString key = command.value(QLatin1String("canonicalActionKey")).toString();
    const QJsonObject before = observe();
    // The target must repeat the command exactly and carry an observation equal to the present
    // one. If the user has pressed Next since the plan was made, the index differs and nothing is
    // done.
    if (target.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("native-navigation"))
        || target.value(QLatin1String("command")) != QJsonValue(command)
        || target.value(QLatin1String("expectedBefore")) != QJsonValue(before))
        return false;
    const QJsonObject args = command.value(QLatin1String("args")).toObject();
    if (key == QLatin1String("tovra-search-and-data:help") || key == QLatin1String("terminal-guide:open")) {
        openGuide();
        return true;
    }
    if (key == QLatin1String("terminal-guide:start")) {
        start(args.value(QLatin1String("flow")).toString());
        return true;
    }
    if (key == QLatin1String("terminal-guide:close")) {
        // The flow and index are kept, so the tour is still at this step when the guide is
        // reopened. It stays paused then, because openGuide() does not clear the flag.
        paused = true;
        hide();
        return true;
    }
    // The commands above also work on a hidden guide; those below need it on screen.
    if (!isVisible())
        return false;
    if (key == QLatin1String("terminal-guide:locate")) {
        if (!targetWidget())
            return false;
        locate();
        return true;
    }
    if (key == QLatin1String("terminal-guide:pause")) {
        // Sets the state given instead of toggling it like the button does. A missing or
        // non-boolean value resumes the tour.
        paused = args.value(QLatin1String("paused")).toBool(false);
        render();
        return true;
    }
    if (key == QLatin1String("terminal-guide:replay")) {
        flow.clear();
        index = 0;
        paused = false;
        render();
        return true;
    }
    if (key == QLatin1String("terminal-guide:back")) {
        // At index 3 the plan must say from 3 to 2. The first step has nothing before it.
        if (index <= 0 || !guideChecks(target, index - 1))
            return false;
        --index;
        render();
        return true;
    }
    if (key == QLatin1String("terminal-guide:next") || key == QLatin1String("terminal-guide:current-company")
        || key == QLatin1String("terminal-guide:skip")) {
        // On the last step the target index equals the step count: at index 4 of five steps the
        // plan must say to 5, and advance() then ends the tour.
        if (!guideChecks(target, index + 1))
            return false;
        // Of the three keys, only skip moves on without recording the step as completed.
        advance(key != QLatin1String("terminal-guide:skip"));
        return true;
    }
    return false;
}
