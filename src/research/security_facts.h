#pragma once

#include "market/market_model.h"

#include <QJsonObject>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;
class TovraApi;

// The quote page's fundamentals tab: one verified stock-detail record of the chosen security
// (valuation and capital, company profile, financial highlights) for a signed-in member. It
// keeps nothing between calls: every showFor reads afresh, and replies for an earlier call are
// dropped.
class SecurityFacts : public QScrollArea {
public:
    explicit SecurityFacts(TovraApi* api, QWidget* parent = nullptr);

    // Drops any reply on its way and empties the panel.
    void reset();
    // A placeholder at once; for a signed-in account, the record of the instrument.
    void showFor(const Instrument& instrument, const QString& accountId, const QString& language);

private:
    void render(const QJsonObject& data, const Instrument& instrument, const QString& language, const QString& note);
    void metricCards(QVBoxLayout* layout, const QJsonObject& metrics, const Instrument& instrument,
                     const QString& language);
    void replaceContent(QWidget* content);

    TovraApi* api;
    qint64 generation = 0;
};
