/*
 * Checks that a planned chart command agrees with the arguments and the snapshot it was made from.
 * One table gives, for each action, the control it must name and the rule for its value;
 * validChartControl and chartValuePlanned both read that table. An action without a row is refused
 * by both.
 */
#include "native/json_values.h"
#include "native/plan_checks.h"

#include <iterator>

namespace TovraNative {

namespace {

// How the planned control id ends.
enum class Suffix { None, ArgValue, ArgIndicator };

// What the plan's "value" must be.
enum class PlannedValue {
    Free,          // not read: the control id names the choice
    Enabled,       // args.enabled
    Hidden,        // the JSON boolean that negates args.visible
    Expanded,      // args.expanded
    WholeArgs,     // args, the whole object
    Settings,      // args.settings
    DraftIdentity, // not read; target.expected names the snapshot's draft
};

// One action's rule. control is the whole control id, or its beginning when suffix names an
// argument to append. The pointers refer to string literals, so they stay valid for the life of
// the program.
struct ChartRow {
    const char* key;
    const char* control;
    Suffix suffix;
    PlannedValue value;
};

// A row decides both checks at once: "chart:range" with args.value "1Y" must plan the control
// "range:1Y", and its value is not read because the id already holds the choice. Keys must stay
// unique, since the lookup stops at the first match.
constexpr ChartRow chartRows[] = {
    {"drawing:magnet", "toggle:snap", Suffix::None, PlannedValue::Enabled},
    {"drawing:eye", "toggle:drawings-hidden", Suffix::None, PlannedValue::Hidden},
    {"chart:display", "style:", Suffix::ArgValue, PlannedValue::Free},
    {"chart:select-drawing-tool", "drawing-tool:", Suffix::ArgValue, PlannedValue::Free},
    {"chart:range", "range:", Suffix::ArgValue, PlannedValue::Free},
    {"chart:granularity", "interval:", Suffix::ArgValue, PlannedValue::Free},
    {"chart:date-range", "dates", Suffix::None, PlannedValue::WholeArgs},
    {"chart:configure-indicator", "indicator:", Suffix::ArgIndicator, PlannedValue::Settings},
    {"chart:expand", "toggle:expanded", Suffix::None, PlannedValue::Expanded},
    {"chart:pan", "gesture:pan", Suffix::None, PlannedValue::WholeArgs},
    {"chart:pinch", "gesture:pinch", Suffix::None, PlannedValue::WholeArgs},
    {"chart-object-edit:finish", "action:finish-drawing", Suffix::None, PlannedValue::DraftIdentity},
    {"chart-object-edit:cancel", "action:cancel-drawing", Suffix::None, PlannedValue::Free},
    {"chart:latest", "action:latest", Suffix::None, PlannedValue::Free},
    {"chart:reset", "action:reset", Suffix::None, PlannedValue::Free},
    {"chart:zoom-in", "action:zoom-in", Suffix::None, PlannedValue::Free},
    {"chart:zoom-out", "action:zoom-out", Suffix::None, PlannedValue::Free},
};

// Returns a pointer into the constant table, or null for an unknown key; callers must test it
// before use.
const ChartRow* chartRow(const QString& key)
{
    for (const ChartRow& row : chartRows) {
        if (key == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

// Rebuilds the control id from the arguments, so a plan naming another control cannot agree. For
// the indicator action, args.indicator "MA" gives "indicator:MA".
QString controlKey(const ChartRow& row, const QJsonObject& args)
{
    QString control = QLatin1String(row.control);
    if (row.suffix == Suffix::ArgValue)
        control += textMember(args, "value");
    else if (row.suffix == Suffix::ArgIndicator)
        control += textMember(args, "indicator");
    return control;
}

// Compares JSON values without conversion, so the text "true" does not agree with the boolean
// true.
bool valueAgrees(const ChartRow& row, const QJsonObject& args, const QJsonObject& snapshot, const QJsonObject& target)
{
    const QJsonValue planned = member(target, "value");
    switch (row.value) {
    case PlannedValue::Free:
        return true;
    case PlannedValue::Enabled:
        return planned == member(args, "enabled");
    // The control hides drawings while the argument shows them: args.visible true requires a
    // planned false, and visible false requires true.
    case PlannedValue::Hidden:
        // A JSON boolean only: any other value would read as false and still reach the control.
        return planned.isBool() && planned.toBool() == !member(args, "visible").toBool(false);
    case PlannedValue::Expanded:
        return planned == member(args, "expanded");
    // Object equality covers every member but not their order, so an added or dropped argument
    // fails.
    case PlannedValue::WholeArgs:
        return planned == QJsonValue(args);
    case PlannedValue::Settings:
        return planned == member(args, "settings");
    // Finishing a drawing is tied to the draft in the snapshot by id and hash, so a plan made for
    // a draft that has since changed is refused.
    case PlannedValue::DraftIdentity: {
        const QJsonObject expected = objectMember(target, "expected");
        const QJsonObject interaction = objectMember(snapshot, "interaction");
        return member(expected, "draftId") == member(interaction, "draftId")
            && member(expected, "draftHash") == member(interaction, "draftHash");
    }
    }
    // Every case above returns; this answers only for a value outside the enumeration.
    return false;
}

}  // namespace

// Ties the plan to one action, page instance, account, instrument and chart. beforeHash must equal
// the snapshot's stateHash, so a plan made from a different chart state does not pass.
bool validChartControl(const QString& key, const QJsonObject& args, const QJsonObject& snapshot,
                       const QJsonObject& target, const QJsonValue& instanceId)
{
    if (member(target, "action") != QJsonValue(key))
        return false;
    const ChartRow* row = chartRow(key);
    // The null test on row must stay first in this chain, because the last two tests dereference
    // it.
    return row && isText(snapshot, "schemaVersion", QLatin1String("tovra.native-chart-observation/v1"))
        && isText(target, "kind", QLatin1String("native-data-control"))
        && isText(target, "feature", QLatin1String("chart"))
        && member(target, "instanceId") == instanceId
        && sameMember(target, snapshot, "accountId")
        && sameMember(target, snapshot, "instrumentKey")
        && sameMember(target, snapshot, "chartId")
        && member(target, "beforeHash") == member(snapshot, "stateHash")
        && textMember(target, "controlKey") == controlKey(*row, args)
        && valueAgrees(*row, args, snapshot, target);
}

// True for the actions whose target "value" valueAgrees actually compares: "chart:pan" gives true,
// while "chart:range", "chart-object-edit:finish" and an unknown key give false.
bool chartValuePlanned(const QString& key)
{
    const ChartRow* row = chartRow(key);
    return row && row->value != PlannedValue::Free && row->value != PlannedValue::DraftIdentity;
}

}  // namespace TovraNative
