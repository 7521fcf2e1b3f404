#pragma once

#include <QJsonArray>

// One page of the news feed merged behind what is shown: each non-empty item object once by its
// text "id" (items without a text id are never repeats), and on the analysis tool only items
// whose "kind" is "analysis".
QJsonArray mergeFeedPage(const QJsonArray& shown, const QJsonArray& page, bool analysisOnly);
