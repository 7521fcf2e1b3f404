#pragma once

#include <QString>

struct TovraResult;

// What makes a read of the account's personal document unfit to base a ledger write on.
enum class LedgerReadFault {
    None,
    Unreachable,   // the read failed on the way or the service answered an error
    SignedOut,     // the service no longer knows the session
    OtherAccount,  // the reply names another account than the one the page is bound to
    Incomplete,    // no valid revision, scope or portfolio list
};

LedgerReadFault ledgerReadFault(const TovraResult& read, const QString& account);

// The status line for a fault: what was wrong, that nothing was written, and what to do
// (refresh the account, or sign in again), in the interface language given ("cn", "tw" or "en").
QString ledgerReadProblem(LedgerReadFault fault, const QString& message, const QString& language);
