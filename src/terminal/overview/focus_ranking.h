#pragma once

#include <QJsonArray>
#include <QJsonObject>

// The rank score of a focus universe item: recent move weighted by how live its quote is, the
// day's turnover and size. Written into each candidate as "_score".
double focusScore(const QJsonObject& item);

// Up to three focus rows picked from the universe when the service selected none: the two
// best US stocks in rank order, then the best one of mainland China, Hong Kong or Korea. Only
// items with a numeric "price" and "changePct" in their "quote" take part.
QJsonArray rankFocusUniverse(const QJsonArray& universe);
