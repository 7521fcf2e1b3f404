#pragma once

#include "app/window.h"
#include "quant/quant_session_reply.h"
#include "support/service_fixture.h"

#include <QTabWidget>

// The window's quant page for the signed-in account "acc-1", on its tab titled `title`; null
// when the page shows no such tab.
inline QWidget* quantTab(Window& window, ServiceFixture& fx, const QString& title)
{
    fx.own->on("GET", "/api/me", LoopbackServer::Reply::json(200, R"({"username":"alice","accountId":"acc-1"})"));
    fx.own->on("GET", "/quant/api/session",
               LoopbackServer::Reply::json(200, quantSessionReply(QStringLiteral("5b1e9a52-93a4-4c1e-8f0e-1c2d3e4f5a6b"))));
    window.membership(QStringLiteral("alice"), QStringLiteral("acc-1"));
    window.routeFeature(QStringLiteral("quant"));
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == title && tabs->isVisible()) {
                tabs->setCurrentIndex(i);
                return tabs->widget(i);
            }
        }
    }
    return nullptr;
}
