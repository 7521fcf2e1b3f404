#pragma once

#include <QByteArray>

// Keeps the login session blob in the desktop keyring through the `secret-tool` command, one
// short-lived process per call. The calls block the GUI thread for a bounded time. Under a QA
// profile nothing is read or written.
class SessionVault {
public:
    // The stored blob; empty when nothing is stored or on any failure.
    static QByteArray read();
    // True when the keyring stored the blob.
    static bool write(const QByteArray& blob);
    // Clears the stored item; the outcome is not reported.
    static void erase();
};

// How long a keyring call waits for the tool. The program keeps these values; tests shorten
// them through the seam below so a hanging tool does not hold them for half a minute.
struct SessionVaultDeadlines {
    int startMs = 1500;
    int finishMs = 5000;
    int afterKillMs = 30000;
};

// Test seam: replaces the deadlines for the rest of the process.
void overrideSessionVaultDeadlines(const SessionVaultDeadlines& deadlines);
