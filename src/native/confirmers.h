#pragma once

#include <QJsonObject>

// The confirmers of the page families, chosen by TovraNative::confirmed. Each answers whether the
// observation taken after apply shows the plan's target; false means not yet, never an error.
namespace TovraNative {

// Quant navigation, data workbench, market briefing, IPO source, calendar export, subscription
// list and its entry.
bool confirmedFeature(const QJsonObject& target, const QJsonObject& after);
// The compact assistant pane and the guided tour.
bool confirmedPanel(const QJsonObject& target, const QJsonObject& after);
// The discovery page and the search-and-data controls; before supplies the requested values.
bool confirmedMarket(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before);
// The news and analysis tools.
bool confirmedNews(const QJsonObject& target, const QJsonObject& after);
// The IPO calendar's filters and month.
bool confirmedIpo(const QJsonObject& target, const QJsonObject& after);
// The quote page's chart; before is the chart observed just before the command.
bool confirmedChart(const QJsonObject& target, const QJsonObject& after, const QJsonObject& before);

}  // namespace TovraNative
