/*
 * Turns requests of the terminal page into window actions: choosing an instrument, composing
 * research text, recording the place shown and opening features by name. The callbacks hold a
 * plain this, so the workspace must not call them after the window is gone.
 */
#include "app/window.h"

#include "market/terminal_catalog.h"
#include "quote/quote_page.h"
#include "terminal/workspace/terminal_workspace.h"

// The terminal page talks to the window through these callbacks.
void Window::wireWorkspace()
{
    workspace->openInstrument = [this](const Instrument& chosen) { choose(chosen); };
    workspace->researchPrompt = [this](const QString& text) { chat.composeResearch(text); };
    workspace->routeChanged = [this](const QString& areaId, const QString& functionId) {
        // A route change while another page is shown must not overwrite that page's place in the
        // history.
        if (currentPage() != WorkspacePage)
            return;
        history.place() = {areaId, functionId, workspace->currentTool()};
        updateRoute();
    };
    workspace->openFeature = [this](const QString& target) {
        if (target == QLatin1String("home")) {
            routeArea(QStringLiteral("market"), QString());
        } else if (target == QLatin1String("core")) {
            routeArea(QStringLiteral("stocks"), QStringLiteral("core"));
        } else if (target == QLatin1String("chart") || target == QLatin1String("history")) {
            // A copy, since choose() may alter the current place. The function is put back only if
            // the area stayed the same and still knows it.
            const RouteHistory::Place shown = history.place();
            history.withoutRecording([this, &target] {
                choose(currentInstrument());
                quote->showTab(target == QLatin1String("history") ? ::QuotePage::HistoryTab : ::QuotePage::ChartTab);
            });
            if (history.place().area == shown.area && terminalFunction(shown.area, shown.function)) {
                history.place().function = shown.function;
                updateRoute();
            }
        } else if (target == QLatin1String("news")) {
            navigate(NewsPage);
        } else {
            routeFeature(target);
        }
    };
}
