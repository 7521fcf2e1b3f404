/*
 * Moves the quant page to a route and lets an operator command do the same under checks.
 * navigate() records the route, and observedRoute() reports it only while the page still shows it.
 * operatorRead() turns that into an observation; operatorApply() compares a fresh observation with
 * the command's target, navigates, and observes again to confirm the result.
 */
#include "quant/terminal_quant.h"

#include "quant/quant_routes.h"
#include "quant/terminal_quant_studio.h"
#include "quant/terminal_strategy.h"
#include "ui/layouts/page_scroll.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

void TerminalQuant::navigate(const QString& hash)
{
    const QuantRoutes::Place place = QuantRoutes::place(hash);
    if (place.tab < 0)
        return;
    // Stays set for the whole move. A return added before the reset below would leave it set.
    navigating = true;
    // Setting a tab that is already current emits no change signal, so the reload is asked for
    // directly.
    if (tabs->currentIndex() == place.tab)
        reload();
    else
        tabs->setCurrentIndex(place.tab);
    if (!place.stage.isEmpty())
        strategy->openStage(place.stage);
    if (!place.catalog.isEmpty())
        studio->openCatalog(place.catalog);
    currentRoute = hash;
    for (int i = 0; i < workspaceBox->count(); ++i) {
        if (workspaceBox->itemData(i).toString() == hash) {
            workspaceBox->setCurrentIndex(i);
            break;
        }
    }
    navigating = false;
    // The place opens from the top of the page: a card pressed on the tab just left gives its
    // focus away, and the page would scroll to wherever the focus went.
    scrollPageToStart(this);
}

// The user can leave the route by hand after navigate() stored it, so it is checked against the
// current tab and catalog. Empty means the page is somewhere else.
QJsonObject TerminalQuant::observedRoute() const
{
    const QJsonObject route = QuantRoutes::parse(currentRoute);
    return QuantRoutes::shows(route, tabs->currentIndex(), studio->catalogId()) ? route : QJsonObject();
}

// An empty object means there is nothing to observe: no account or workspace, a hidden page, an
// unknown operation or an unrecognised place. A busy page or an open modal is still reported, and
// operatorApply() refuses on those.
QJsonObject TerminalQuant::operatorRead(const QString& key, const QJsonObject& args) const
{
    Q_UNUSED(args);
    if (accountId.isEmpty() || workspaceId.isEmpty() || !isVisible() || !QuantRoutes::knownOperation(key))
        return {};
    const QJsonObject route = observedRoute();
    if (route.isEmpty())
        return {};
    return {
        {QStringLiteral("schemaVersion"), QStringLiteral("tovra.native-quant-navigation-observation/v1")},
        {QStringLiteral("ready"), !busy},
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("workspaceId"), workspaceId},
        {QStringLiteral("route"), route},
        {QStringLiteral("renderedRoute"), route},
        {QStringLiteral("modalOpen"), QApplication::activeModalWidget() != nullptr},
        {QStringLiteral("requestedAction"), key},
        {QStringLiteral("requestedStepAvailable"), true},
        {QStringLiteral("draftFingerprint"),
         QuantRoutes::draftFingerprint(editor->toPlainText(), experiment, dataSource(), strategyId, strategyVersion,
                                       marketFile->text())},
    };
}

QJsonObject TerminalQuant::operatorApply(const QJsonObject& command, const QJsonObject& target)
{
    const QString key = command.value(QStringLiteral("canonicalActionKey")).toString();
    const QJsonObject args = command.value(QStringLiteral("args")).toObject();
    const QJsonObject before = operatorRead(key, args);
    // The target must agree with the page as it is now; a changed account, route or draft since it
    // was made stops the command before anything moves.
    if (before.isEmpty() || before.value(QStringLiteral("ready")) != QJsonValue(true)
        || before.value(QStringLiteral("modalOpen")) != QJsonValue(false)
        || target.value(QStringLiteral("kind")) != QLatin1String("native-quant-navigation")
        || target.value(QStringLiteral("action")) != key
        || target.value(QStringLiteral("accountId")) != before.value(QStringLiteral("accountId"))
        || target.value(QStringLiteral("workspaceId")) != before.value(QStringLiteral("workspaceId"))
        || target.value(QStringLiteral("origin")) != before.value(QStringLiteral("route"))
        || target.value(QStringLiteral("draftFingerprint")) != before.value(QStringLiteral("draftFingerprint")))
        return {};
    QString destination = QuantRoutes::operationRoute(key);
    // This key has two destinations. In mode "studio" it leads to #quant/studio/universe, in any
    // other mode to #quant/easy/universe.
    if (key == QLatin1String("quant-workspaces:universe"))
        destination = before.value(QStringLiteral("route")).toObject().value(QStringLiteral("mode")) == QLatin1String("studio")
                          ? QStringLiteral("#quant/studio/universe")
                          : QStringLiteral("#quant/easy/universe");
    if (target.value(QStringLiteral("destination")).toObject() != QuantRoutes::parse(destination))
        return {};
    navigate(destination);
    const QJsonObject after = operatorRead(key, args);
    // Success needs the destination on screen and an unchanged draft. The page has already moved
    // by now, so an empty result here does not mean it stayed put.
    if (after.value(QStringLiteral("renderedRoute")) != target.value(QStringLiteral("destination"))
        || after.value(QStringLiteral("draftFingerprint")) != target.value(QStringLiteral("draftFingerprint")))
        return {};
    return {{QStringLiteral("acted"), true}};
}
