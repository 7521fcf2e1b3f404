#pragma once

#include "market/market_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class Window;

// One place of the navigation history.
struct Route {
    int page = 0;
    QString area;
    QString function;
    QString feature;
    Instrument instrument;
};

// Where the user is (the area, function and feature the header shows) and where they were:
// the back and forward history, and the place as the assistant and the terminal see it.
class RouteHistory {
public:
    static constexpr int maxHistory = 128;

    // The route texts of the place shown; the page and the instrument are the window's.
    struct Place {
        QString area = QStringLiteral("market");
        QString function;
        QString feature;
    };

    explicit RouteHistory(Window& window) : window(window) {}

    Place& place() { return shown; }
    const Place& place() const { return shown; }

    // Adds the place shown unless it is the current entry or a restore is under way.
    void record();
    // Goes back (negative) or forward in the history.
    void restore(int delta);
    // Runs a navigation that must not add places of its own.
    template <typename Step>
    void withoutRecording(Step step)
    {
        const bool was = restoring;
        restoring = true;
        step();
        restoring = was;
    }
    void clear();

    const QList<Route>& entries() const { return history; }
    int index() const { return historyIndex; }

    QJsonObject context() const;
    QJsonObject terminalRoute() const;

private:
    bool instrumentContext() const;

    Window& window;
    Place shown;
    QList<Route> history;
    int historyIndex = -1;
    bool restoring = false;
};
