#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class Window;

// The window's side of the assistant: the one entry through which the assistant's code reads
// and operates the pages (installed as the hub's native callback). It routes page operations
// to the page that owns them and answers the window-level ones itself: securities, navigation,
// the quote chart's controls and observation, and the search results page's terminal control.
// Synchronous, GUI thread; a refusal is {"error": code}, a page that cannot answer now {}.
class WindowAgent {
public:
    explicit WindowAgent(Window& window) : window(window) {}

    QJsonObject operatorAction(const QString& operation, const QJsonObject& arguments, bool readOnly);
    QJsonObject terminalControl(const QString& operation, const QJsonObject& arguments);
    QJsonObject chartObservation() const;
    // The watchlist page and the paper page's portfolios: observed, or opened, selected, a
    // listed security opened, or closed.
    QJsonObject personalAction(const QJsonObject& arguments, bool readOnly);
    // Told each page the window shows, to remember the last personal view.
    void pageShown(int page);

private:
    static QJsonObject refusal(const char* code) { return {{QStringLiteral("error"), QLatin1String(code)}}; }

    // Securities (window_agent_assets.cpp).
    QJsonObject resolveAsset(const QString& operation, const QJsonObject& arguments, bool readOnly);
    QJsonObject ingestSearch(const QJsonObject& arguments);
    // Navigation and chart controls (window_agent_navigation.cpp).
    QJsonArray navigationEntries(const QString& hint) const;
    QJsonArray chartEntries() const;
    QJsonObject readControls() const;
    QJsonObject actOnEntry(const QString& operation, const QJsonObject& arguments, bool readOnly);

    QJsonObject searchObservation() const;
    QJsonObject personalObservation() const;

    Window& window;
    QString lastPersonal;
};
