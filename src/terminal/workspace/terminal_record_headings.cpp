/*
 * Finds the words for a column heading in steps, from the most specific source to the most
 * general. A key in the local table is answered at once in the chosen language. Other keys go to
 * the shared headings, and that answer is used as it is or tidied into readable words, depending
 * on the language and on whether the key was known there.
 */
#include "terminal/workspace/terminal_record_headings.h"

#include "market/language_text.h"
#include "market/terminal_records.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Holds plain pointers, so the texts must outlive the table; string literals do.
struct Label {
    const char* cn;
    const char* tw;
    const char* en;
};

const QHash<QString, Label>& labels()
{
    static const QHash<QString, Label> table = [] {
        const std::pair<const char*, Label> rows[] = {
            {"cname", {"基金名称", "基金名稱", "Fund name"}},
            {"csname", {"基金简称", "基金簡稱", "Fund"}},
            {"bond_short_name", {"债券简称", "債券簡稱", "Bond"}},
            {"onl_name", {"申购名称", "申購名稱", "Issue name"}},
            {"issuer", {"发行人", "發行人", "Issuer"}},
            {"issue_price", {"发行价", "發行價", "Issue price"}},
            {"issue_size", {"发行规模", "發行規模", "Issue size"}},
            {"issue_type", {"发行方式", "發行方式", "Issue method"}},
            {"list_date", {"上市日", "上市日", "Listing date"}},
            {"onl_date", {"申购日", "申購日", "Subscription date"}},
            {"mgr_name", {"管理人", "管理人", "Manager"}},
            {"etf_type", {"基金类型", "基金類型", "Fund type"}},
            {"mgt_fee", {"管理费率", "管理費率", "Management fee"}},
            {"index_name", {"跟踪指数", "追蹤指數", "Tracked index"}},
            {"upstream", {"上游", "上游", "Upstream"}},
            {"downstream", {"下游", "下游", "Downstream"}},
            {"kind", {"实体类型", "實體類型", "Entity type"}},
            {"cluster", {"细分行业", "細分行業", "Industry group"}},
            {"role", {"业务", "業務", "Business"}},
            {"on", {"隔夜", "隔夜", "Overnight"}},
            {"onl_code", {"申购代码", "申購代碼", "Subscription code"}},
            {"custod_name", {"托管人", "託管人", "Custodian"}},
            {"index_code", {"指数代码", "指數代碼", "Index code"}},
            {"layer", {"产业环节", "產業環節", "Sector"}},
            {"confidence", {"置信度", "置信度", "Confidence"}},
            {"change", {"涨跌额", "漲跌額", "Change"}},
            {"basis", {"口径", "口徑", "Basis"}},
            {"observedAt", {"观测时间", "觀測時間", "Observed"}},
            {"pre_close", {"昨收", "昨收", "Previous close"}},
            {"epsTtm", {"每股收益（TTM）", "每股收益（TTM）", "Earnings per share (TTM)"}},
            {"peTtm", {"市盈率（TTM）", "本益比（TTM）", "P/E (TTM)"}},
        };
        QHash<QString, Label> built;
        for (const auto& [key, label] : rows)
            built.insert(QString::fromLatin1(key), label);
        return built;
    }();
    return table;
}

}  // namespace

QString recordHeading(const QString& key, const QString& language)
{
    const auto found = labels().constFind(key);
    // The table's texts are UTF-8 literals and must be decoded as such, whereas its keys are plain
    // ASCII and go in as Latin-1.
    if (found != labels().constEnd())
        return QString::fromUtf8(pickLanguage<const char*>(language, found->cn, found->tw, found->en));
    QString heading = TerminalRecords::heading(key, language);
    // An unchanged key means the shared headings had no wording for it. English goes on to the
    // tidying below in either case.
    if (language != QLatin1String("en") && heading != key)
        return heading;
    heading.replace(QLatin1Char('_'), QLatin1Char(' '));
    static const QRegularExpression camel(QStringLiteral("([a-z])([A-Z])"));
    // Puts a space where a small letter meets a capital: "fundSize_total" ends as "Fund Size
    // total". A run of capitals stays whole, so "navUSD" becomes "Nav USD".
    heading.replace(camel, QStringLiteral("\\1 \\2"));
    if (!heading.isEmpty())
        heading[0] = heading.at(0).toUpper();
    return heading;
}
