/*
 * Chooses the proof that fits a planned action and asks it whether the observation taken
 * afterwards shows the result. confirmed routes by action, answering schema, feature or kind, and
 * the first test that matches gives the final answer. The personal panel, the pet's place and
 * size, navigation and terminal actions are judged here; the other families go to their own
 * confirmers. The chart's confirmer takes whatever no test has claimed.
 */
#include "native/native_receiver.h"

#include "native/confirmers.h"
#include "native/json_values.h"

#include <cmath>

namespace TovraNative {

namespace {

// The largest accepted difference on each axis, inclusive: for a planned x of 100, a rendered
// 100.5 passes and 100.6 does not.
constexpr double petTolerance = 0.51;

// Moving the personal panel changes neither the account, the document nor an unsaved draft.
bool confirmedPersonal(const QJsonObject& target, const QJsonObject& after)
{
    if (!sameMember(after, target, "accountId") || !sameMember(after, target, "revision")
        || !sameMember(after, target, "draftHash"))
        return false;
    const QString action = textMember(target, "action");
    const QJsonObject selected = objectMember(target, "selected");
    // Opening an asset is proved by the active instrument, not by the panel, so this branch does
    // not look at the panel's open state.
    if (action == QLatin1String("personal-list-details:open-asset")) {
        const QJsonObject active = objectMember(after, "activeInstrument");
        if (member(active, "id") != member(selected, "id"))
            return false;
        const QJsonObject selection = objectMember(target, "selection");
        // Each planned selection member must match. With an empty selection, the id alone decides.
        for (auto it = selection.constBegin(); it != selection.constEnd(); ++it) {
            if (active.value(it.key()) != it.value())
                return false;
        }
        return true;
    }
    if (action == QLatin1String("personal-list-details:dialog-close"))
        return isFalse(after, "open");
    // The remaining actions name their own proof: if selected.field is "groupId" and selected.id
    // is "g1", the observation's groupId must be "g1". The panel must also be open on the planned
    // tab.
    return isTrue(after, "open") && sameMember(after, target, "tab")
        && after.value(textMember(selected, "field")) == member(selected, "id");
}

bool confirmedPetPoint(const QJsonObject& target, const QJsonObject& after)
{
    // The drawn point must first equal the stored one, so a pet that has been moved but not yet
    // redrawn is not confirmed.
    const QJsonObject rendered = objectMember(after, "renderedPetPoint");
    if (!isTrue(after, "petControlsAvailable") || rendered != objectMember(after, "petPoint"))
        return false;
    // Written as "within" so that a NaN distance fails.
    return std::fabs(member(rendered, "x").toDouble(0) - member(target, "x").toDouble(0)) <= petTolerance
        && std::fabs(member(rendered, "y").toDouble(0) - member(target, "y").toDouble(0)) <= petTolerance;
}

// Sizes are compared exactly, without the tolerance used for the point. The chosen size and the
// rendered size are separate plan members, and each has to match its own counterpart.
bool confirmedPetSize(const QJsonObject& target, const QJsonObject& after)
{
    return isTrue(after, "petControlsAvailable") && member(after, "petSize") == member(target, "size")
        && member(after, "renderedPetSize") == member(target, "renderedSize");
}

// The feature the plan was made for, still the same candidate, is now the current page.
bool confirmedNavigation(const QJsonObject& after, const QJsonObject& before)
{
    // The candidate's identity comes from the observation before the command; the target is not
    // consulted.
    const QJsonObject candidate = objectMember(after, "candidate");
    return member(candidate, "id") == member(objectMember(before, "candidate"), "id") && isTrue(candidate, "current")
        && isTrue(candidate, "supported");
}

bool confirmedTerminalAction(const QJsonObject& target, const QJsonObject& after)
{
    // The candidate must be the current page and the route must be in the planned workspace. A
    // function or market target must also match its own id on the route; for other kinds the
    // workspace is enough.
    const QJsonObject navigation = objectMember(target, "navigation");
    const QJsonObject candidate = objectMember(after, "candidate");
    const QJsonObject route = objectMember(after, "route");
    if (!sameMember(candidate, navigation, "id") || !isTrue(candidate, "current")
        || !sameMember(route, navigation, "workspace"))
        return false;
    if (isText(navigation, "kind", QLatin1String("function")))
        return sameMember(route, navigation, "functionId");
    if (isText(navigation, "kind", QLatin1String("market")))
        return sameMember(route, navigation, "marketId");
    return true;
}

}  // namespace

bool confirmed(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before)
{
    // An empty observation proves nothing, so it is turned away before any members are compared.
    if (after.isEmpty())
        return false;
    const QString action = textMember(target, "action");
    // The order decides where classes overlap: feature families first, then the panels by the
    // schema they answer with, then the market keys before any test of the target's kind.
    if (!featureFamily(action).isEmpty() || isText(target, "feature", QLatin1String("ipo-alternate")))
        return confirmedFeature(target, after);
    if (isText(after, "schemaVersion", QLatin1String("tovra.qt-guide-observation/v1"))
        || isText(after, "schemaVersion", QLatin1String("tovra.qt-compact-observation/v1")))
        return confirmedPanel(target, after);
    if (marketKey(action))
        return confirmedMarket(target, after, before);
    // The feature is tested before the kinds below, so a news or analysis target goes to
    // confirmedNews whatever its kind.
    if (isText(target, "feature", QLatin1String("news")) || isText(target, "feature", QLatin1String("analysis")))
        return confirmedNews(target, after);
    if (isText(target, "kind", QLatin1String("native-personal-panel")))
        return confirmedPersonal(target, after);
    if (isText(target, "kind", QLatin1String("pet-point")))
        return confirmedPetPoint(target, after);
    if (isText(target, "kind", QLatin1String("pet-size")))
        return confirmedPetSize(target, after);
    if (isText(target, "feature", QLatin1String("ipo")))
        return confirmedIpo(target, after);
    // The only route that leaves the target out: the candidates before and after carry the whole
    // proof.
    if (isText(target, "kind", QLatin1String("native-navigation")))
        return confirmedNavigation(after, before);
    if (isText(target, "kind", QLatin1String("native-terminal-action")))
        return confirmedTerminalAction(target, after);
    // A target that no test above recognises still has to meet the chart's checks of instrument,
    // instance, owner and fresh paint, so it is not confirmed by default.
    return confirmedChart(target, after, before);
}

}  // namespace TovraNative
