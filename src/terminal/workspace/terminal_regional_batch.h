#pragma once

#include "terminal/workspace/terminal_regions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the reads of one regional overview gather while their replies come in, in any order.
// Shared by the reply handlers of one overview; pure, no widgets and no network.
struct RegionBatch {
    int pending = 0;
    bool interimShown = false;
    bool authFailed = false;
    QStringList errors;
    QJsonArray published;
    QString publishedNote;
    QJsonArray quotes;
    QJsonArray series;
    QJsonArray breadth;

    // A failed read: an authorisation failure (401, 403) goes first and marks the batch.
    void fail(const QString& text, bool authorisation);
    // The rows of one symbol's reply: every accepted row joins `series`, the newest row per
    // security code joins `quotes` (in code order).
    void takeRows(const QJsonArray& rows, const RegionRead& read, const QString& regionId);
    // The region's ETF rows of a published "etf" front page; true when it held any.
    bool takePublished(const QJsonObject& reply, const QStringList& symbols, const QString& regionId,
                       const QString& language);
};
