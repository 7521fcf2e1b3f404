#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QUrlQuery>

struct Instrument;

// The three titles of a catalog entry, Traditional first.
struct TerminalNames {
    QString tw;
    QString cn;
    QString en;

    // "en" and "tw" pick their title; every other code gives the Simplified one.
    QString text(const QString& language) const;
};

struct TerminalFunction {
    QString id;
    QString code;
    TerminalNames names;
    QString source;
    QString module;
    bool needsSecurity = false;
};

struct TerminalArea {
    QString id;
    QString code;
    TerminalNames names;
    QList<TerminalFunction> functions;
};

struct TerminalFeature {
    QString id;
    QString path;
    TerminalNames names;
};

// The compiled-in catalog; built once, never changed, valid until the program exits.
const QList<TerminalArea>& terminalAreas();
const QList<TerminalFeature>& terminalFeatures();
const TerminalArea* terminalArea(const QString& id);
const TerminalFunction* terminalFunction(const QString& areaId, const QString& functionId);

// The service read that feeds a catalog function: a path under "/api/terminal/" and its query
// items in order; an empty path when the function has no service view.
struct TerminalRequest {
    QString path;
    QUrlQuery query;
};

// Pure: works out the request of a function opened in an area for the current security, the
// year shown by the year-bound views and the reference day (today).
TerminalRequest terminalQuery(const QString& areaId, const TerminalFunction& function, const Instrument& instrument,
                              int year, QDate date);
