#pragma once

#include <QList>
#include <QString>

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
