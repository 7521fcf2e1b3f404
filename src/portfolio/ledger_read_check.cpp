/*
 * Decides whether a reply to a read of the personal document can be the base of a ledger write,
 * and words the status line for a reply that cannot. The checks go from the session to the
 * transport, the owner and the shape of the body, and the first that fails names the fault.
 * Neither function keeps state, so a caller can hold on to the fault and have its text made again
 * in another language.
 */
#include "portfolio/ledger_read_check.h"

#include "market/language_text.h"
#include "service/tovra_api.h"

#include <QJsonObject>

LedgerReadFault ledgerReadFault(const TovraResult& read, const QString& account)
{
    // Tested ahead of succeeded(), so an expired session asks for a new sign-in and not for a
    // refresh.
    if (read.status == 401 || read.status == 403)
        return LedgerReadFault::SignedOut;
    if (!read.succeeded())
        return LedgerReadFault::Unreachable;
    const QJsonObject& body = read.body;
    const QJsonValue owner = body.value(QLatin1String("accountId"));
    // A missing or non-text accountId names no other account; it passes here and ends as
    // Incomplete below.
    if (owner.isString() && owner.toString() != account)
        return LedgerReadFault::OtherAccount;
    const QJsonValue revision = body.value(QLatin1String("revision"));
    // Every part must have its exact type. Revision 0 passes, while 3.5 is no integer, takes the
    // default -1 and fails. An empty portfolios array passes, a missing one does not.
    const bool complete = body.value(QLatin1String("ok")) == QJsonValue(true)
        && body.value(QLatin1String("scope")) == QJsonValue(QStringLiteral("account")) && owner.isString()
        && revision.isDouble() && revision.toInteger(-1) >= 0
        && body.value(QLatin1String("state")).toObject().value(QLatin1String("portfolios")).isArray();
    return complete ? LedgerReadFault::None : LedgerReadFault::Incomplete;
}

QString ledgerReadProblem(LedgerReadFault fault, const QString& message, const QString& language)
{
    // The service's own words, when it gave any, say what failed on the way.
    const QString detail = message.trimmed();
    switch (fault) {
    case LedgerReadFault::None:
        return {};
    case LedgerReadFault::Unreachable:
        // Without a detail the sentence has no brackets, which would otherwise stand empty.
        if (detail.isEmpty())
            return languageText(language, "无法读取账户账本，本次未写入。请点击“刷新账户”后再试。",
                                "無法讀取帳戶帳本，本次未寫入。請點選「重新整理帳戶」後再試。",
                                "Could not read the account ledger; nothing was written. Use “Refresh account” and try again.");
        return languageText(language, "无法读取账户账本（", "無法讀取帳戶帳本（", "Could not read the account ledger (") + detail
            + languageText(language, "），本次未写入。请点击“刷新账户”后再试。", "），本次未寫入。請點選「重新整理帳戶」後再試。",
                           "); nothing was written. Use “Refresh account” and try again.");
    case LedgerReadFault::SignedOut:
        return languageText(language, "登录已失效，无法核对账户账本，本次未写入。请重新登录后再试。",
                            "登入已失效，無法核對帳戶帳本，本次未寫入。請重新登入後再試。",
                            "Your sign-in has expired, so the account ledger could not be checked; nothing was "
                            "written. Sign in again and retry.");
    case LedgerReadFault::OtherAccount:
        return languageText(language, "服务返回的是另一个账户的账本，本次未写入。请重新登录后再试。",
                            "服務傳回的是另一個帳戶的帳本，本次未寫入。請重新登入後再試。",
                            "The service answered with another account's ledger; nothing was written. Sign in again "
                            "and retry.");
    case LedgerReadFault::Incomplete:
        return languageText(language, "账户账本的回复缺少有效的版本号或组合列表，本次未写入。请点击“刷新账户”后再试。",
                            "帳戶帳本的回覆缺少有效的版本號或組合列表，本次未寫入。請點選「重新整理帳戶」後再試。",
                            "The account ledger reply lacks a valid revision or portfolio list; nothing was written. "
                            "Use “Refresh account” and try again.");
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}
