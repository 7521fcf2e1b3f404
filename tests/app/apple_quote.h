#pragma once

#include "app/window.h"
#include "market/market_model.h"
#include "quote/quote_page.h"
#include "support/quote_replies.h"
#include "support/service_fixture.h"

#include <QDate>
#include <QTest>

// Apple on the window's quote page, its chart drawn from the outside quote service's last
// `days` sessions; null when the prices never showed.
inline QuotePage* appleQuote(Window& window, ServiceFixture& fx, int days = 60)
{
    const Instrument apple = findInstrument(universe(), QStringLiteral("AAPL"));
    fx.provider->on("GET", QStringLiteral("/v8/finance/chart/") + providerSymbol(apple.symbol),
                    LoopbackServer::Reply::json(200, quote_replies::chartReply(apple.symbol, days, QDate::currentDate().addDays(-1))));
    window.choose(apple);
    if (!TOVRA_SHARED_STEP("Apple's chart", [&window] { return !window.quotePage()->displayedPrices().isEmpty(); }))
        return nullptr;
    return window.quotePage();
}
