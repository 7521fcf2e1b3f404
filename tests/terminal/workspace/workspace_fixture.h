#pragma once

#include "support/service_fixture.h"
#include "terminal/workspace/terminal_clock.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimeZone>

#include <memory>

// A shown workspace talking to the loopback service, on a clock the test sets.
struct WorkspaceFixture {
    ServiceFixture service;
    std::unique_ptr<TerminalWorkspace> ws;
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());

    bool start()
    {
        ws.reset();
        setTerminalClock([this] { return now; });
        if (!service.start())
            return false;
        ws = std::make_unique<TerminalWorkspace>(service.api.get());
        ws->resize(1200, 800);
        ws->show();
        return true;
    }
    void stop()
    {
        ws.reset();
        setTerminalClock({});
    }

    template <class T>
    T* child(const char* name) const
    {
        return ws->findChild<T*>(QString::fromLatin1(name));
    }
    QTableWidget* table() const { return child<QTableWidget>("terminalRecords"); }
    QLabel* status() const { return child<QLabel>("terminalDataStatus"); }
    QLabel* notice() const { return child<QLabel>("terminalNoRecords"); }
    QLabel* title() const { return child<QLabel>("terminalTitle"); }
    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < table()->rowCount(); ++r)
            texts.append(table()->item(r, c) ? table()->item(r, c)->text() : QString());
        return texts;
    }
    QStringList tabIds() const
    {
        auto* tabs = child<QTabBar>("terminalFunctionTabs");
        QStringList ids;
        for (int i = 0; i < tabs->count(); ++i)
            ids.append(tabs->tabData(i).toString());
        return ids;
    }
    int reads(const char* path) const { return service.own->count("GET", QString::fromLatin1(path)); }
};

inline Instrument appleShare()
{
    return {QStringLiteral("AAPL"), QStringLiteral("Apple"), QStringLiteral("stock"), QStringLiteral("USD"),
            QStringLiteral("NASDAQ")};
}
