/*
 * Chooses the columns for a record list, words the cells, and shapes or searches single records.
 * Column choice gathers facts about each key over the whole list, then drops redundant keys, ranks
 * the rest and cuts the result to seven. Cell wording looks at the key as well as the value, since
 * the same number reads differently as a date, a year or an amount. The functions share no
 * changing state; the static tables and patterns are built on first use and then only read.
 */
#include "terminal/workspace/terminal_record_format.h"

#include "market/section_text.h"
#include "market/terminal_records.h"
#include "terminal/workspace/terminal_record_headings.h"

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Maps a key to its place in the preferred order: "title" is 0, "name" is 1, and so on down the
// list. Moving an entry in the array moves its column, and can decide which keys survive the cut
// to seven.
const QHash<QString, int>& priority()
{
    static const QHash<QString, int> table = [] {
        const char* keys[] = {
            "title", "name", "csname", "onl_name", "bond_short_name", "label", "upstream", "downstream",
            "ts_code", "symbol", "ticker", "trade_date", "date", "value", "close", "pct_chg", "pct_change",
            "issue_price", "issue_size", "ann_date", "etf_type", "exchange", "index_name", "mgr_name",
            "publisher", "published_at", "period", "basis", "currency", "on", "1w", "2w", "1m", "3m", "6m",
            "9m", "1y", "vol", "volume", "amount", "turnover", "open", "high", "low", "pre_close",
            "evidenceStatus", "industry", "layer", "type", "market", "issuer", "maturity_date", "rate",
            "yield", "source", "section", "year",
        };
        QHash<QString, int> built;
        int position = 0;
        for (const char* key : keys)
            built.insert(QString::fromLatin1(key), position++);
        return built;
    }();
    return table;
}

// Keys that carry bookkeeping rather than data: never a column. "\z" ends a whole key: "$"
// would also match before a final line feed, hiding the data key "id\n".
const QRegularExpression& internalKey()
{
    // Anchored parts hide one exact key, so "id" goes while "bond_id" stays; unanchored parts such
    // as "hash" or "schema" match anywhere in a key. "source" stays a column because that part
    // needs "id" after it.
    static const QRegularExpression pattern(
        QStringLiteral("(^_|hash|sha256|digest|schema|^seq(uence)?\\z|(^|_)seq(\\z|_)|sequence|^id\\z|^x\\z|^y\\z|"
                       "version|fingerprint|^revision|ingest|cursor|^batch|^meta|source[_-]?id|"
                       "^event[_-]?key|^uuid\\z|payload|^created[_-]?at\\z|^updated[_-]?at\\z|^field\\z|^endpoint\\z)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Decides whether one value is worth a column. Zero and false count as data; null, arrays and
// blank text do not.
bool displayable(const QString& key, const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined() || value.isArray())
        return false;
    if (internalKey().match(key).hasMatch())
        return false;
    // An object counts when the shared formatter can word it; an em dash from the formatter means
    // there is nothing to show.
    if (value.isObject() && TerminalRecords::scalar(value, QStringLiteral("en")) == QStringLiteral("\u2014"))
        return false;
    if (value.isString() && value.toString().trimmed().isEmpty())
        return false;
    return true;
}

}  // namespace

// Works in two stages: one walk over the records sets flags for each key, then the keys flagged
// Shown are thinned, sorted and cut. One displayable value in one record is enough to keep a key
// in the running.
QStringList presentationKeys(const QJsonArray& rows, QSet<QString>* numericKeys)
{
    // What is known of each key so far. A key whose name marks bookkeeping is tested by the
    // pattern once, not once a record.
    enum : quint8 { Shown = 1, Internal = 2, Number = 4 };
    struct Field {
        QString key;
        quint8 flags = 0;
    };
    // Fields are kept in order of first sight and fieldIndex gives the position of a name.
    // Positions stay valid while the list grows, which references into it would not.
    QList<Field> fields;
    QHash<QString, int> fieldIndex;
    // The keys of the last record read, in their stored order, and their fields: records of a
    // list mostly share their keys, and comparing stored keys costs no text copy.
    QList<QCborValue> layout;
    QList<int> layoutFields;
    for (const QJsonValue& row : rows) {
        const QJsonObject record = row.toObject();
        const QCborMap stored = QCborMap::fromJsonObject(record);
        // Comparing the sizes first keeps layout.at(i) in range in the loop below, which stops at
        // the first key that differs.
        bool same = stored.size() == layout.size();
        qsizetype i = 0;
        for (auto key = stored.constBegin(); same && key != stored.constEnd(); ++key, ++i)
            same = key.key() == layout.at(i);
        if (!same) {
            layout.clear();
            layoutFields.clear();
            for (auto key = stored.constBegin(); key != stored.constEnd(); ++key) {
                const QString name = key.key().toString();
                auto found = fieldIndex.constFind(name);
                if (found == fieldIndex.cend()) {
                    found = fieldIndex.insert(name, int(fields.size()));
                    fields.append({name, internalKey().match(name).hasMatch() ? quint8(Internal) : quint8(0)});
                }
                layout.append(key.key());
                layoutFields.append(found.value());
            }
        }
        // Positions gathered from the stored map are reused for the JSON object, so both walks
        // must meet the keys in the same order.
        i = 0;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it, ++i) {
            Field& field = fields[layoutFields.at(i)];
            // The flags are tested first, so the costlier value check stops for a key once it is
            // known to be shown or internal.
            if (!(field.flags & (Shown | Internal)) && displayable(field.key, it.value()))
                field.flags |= Shown;
            // Numbers are noted for internal and later dropped keys too, so numericKeys may hold
            // names that are not among the returned columns.
            if (!(field.flags & Number) && it->isDouble())
                field.flags |= Number;
        }
    }
    QSet<QString> keys;
    for (const Field& field : std::as_const(fields)) {
        if (field.flags & Shown)
            keys.insert(field.key);
        if (numericKeys && (field.flags & Number))
            numericKeys->insert(field.key);
    }
    // Removes the second names of something already shown. The test is on displayable keys: if
    // "ts_code" is blank in all records, "symbol" and "ticker" stay.
    const auto dropWhen = [&keys](const char* present, std::initializer_list<const char*> redundant) {
        if (!keys.contains(QLatin1String(present)))
            return;
        for (const char* key : redundant)
            keys.remove(QLatin1String(key));
    };
    dropWhen("ts_code", {"symbol", "ticker"});
    dropWhen("upstream", {"from"});
    dropWhen("downstream", {"to"});
    dropWhen("csname", {"cname", "extname"});

    QStringList ordered(keys.begin(), keys.end());
    const QHash<QString, int>& rank = priority();
    // Ranked keys come first in table order, the others follow alphabetically: "zeta", "close",
    // "alpha", "name" sort to "name", "close", "alpha", "zeta". The tie-break by name also makes
    // the result independent of the set's unordered iteration.
    std::sort(ordered.begin(), ordered.end(), [&rank](const QString& a, const QString& b) {
        const int ra = rank.value(a, -1);
        const int rb = rank.value(b, -1);
        if ((ra >= 0) != (rb >= 0))
            return ra >= 0;
        if (ra >= 0)
            return ra < rb;
        return a < b;
    });
    return ordered.mid(0, 7);
}

QString recordText(const QString& key, const QJsonValue& value, const QString& language)
{
    // A text the service wrote as a JSON object of sections reads as its points on one line.
    const QString text = value.isString() ? serviceTextLine(value.toString()) : TerminalRecords::scalar(value, language);
    // The text of a label is itself treated as a record key, so "pre_close" can read "Previous
    // close" in English.
    if (key == QLatin1String("label") && value.isString())
        return recordHeading(text, language);
    if (key.endsWith(QLatin1String("date"), Qt::CaseInsensitive) && text.size() == 8) {
        // Eight digits read by hand: the format parser costs more than the rest of a cell.
        bool digits = true;
        for (QChar c : text)
            digits = digits && c >= u'0' && c <= u'9';
        // "20240131" splits into 2024, 01 and 31 and reads 2024-01-31. Digits that form no real
        // date, such as "20241399", give an invalid QDate and fall through to the rules below.
        const QDate date = digits ? QDate(QStringView(text).left(4).toInt(), QStringView(text).mid(4, 2).toInt(),
                                          QStringView(text).mid(6, 2).toInt())
                                  : QDate();
        if (date.isValid())
            return date.toString(Qt::ISODate);
    }
    // A year is left out because grouping would turn 2024 into 2,024.
    if (value.isDouble() && key != QLatin1String("year")) {
        const double magnitude = std::abs(value.toDouble());
        static const QLocale grouping(QLocale::English, QLocale::UnitedStates);
        // 1234567.5 reads 1,234,567.5 in every interface language. Below 1e14 the whole part has
        // at most 14 digits, which the 14 significant digits of the format cover; larger and
        // smaller numbers keep the shared formatter's text.
        if (magnitude >= 1000 && magnitude < 1e14)
            return grouping.toString(value.toDouble(), 'g', 14);
    }
    return text;
}

QJsonArray group(const QString& section, const QJsonValue& value)
{
    QJsonArray records;
    for (const QJsonValue& element : TerminalRecords::collect(value)) {
        QJsonObject record = element.toObject();
        // Replaces a "section" the record already had. An element that is not an object becomes a
        // record holding just this key.
        record.insert(QStringLiteral("section"), section);
        records.append(record);
    }
    return records;
}

QString stockCode(const QJsonObject& record)
{
    // The first non-empty string wins, in this order: an empty "symbol" gives way to "ts_code". A
    // code stored as a number is passed over.
    for (const char* key : {"symbol", "ts_code", "ticker", "security_code"}) {
        const QJsonValue value = record.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

QString sourceLine(const QJsonObject& reply)
{
    const QJsonObject meta = reply.value(QStringLiteral("meta")).toObject();
    // The order here is the order on screen, the reply's own fields before those of its meta
    // object. Equal texts are not merged, so a source named in both places appears twice.
    const QJsonValue candidates[] = {
        reply.value(QStringLiteral("sourceAsOf")),      reply.value(QStringLiteral("source_endpoint")),
        reply.value(QStringLiteral("as_of")),           reply.value(QStringLiteral("freshness_class")),
        reply.value(QStringLiteral("source")),          meta.value(QStringLiteral("source")),
        meta.value(QStringLiteral("asOf")),             meta.value(QStringLiteral("freshness")),
    };
    QStringList kept;
    for (const QJsonValue& candidate : candidates) {
        if (candidate.isString() && !candidate.toString().isEmpty())
            kept.append(candidate.toString());
    }
    return kept.join(QStringLiteral("   \u00b7   "));
}

bool recordMatches(const QJsonValue& record, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    // The search runs over stored values, not cell texts: a date stored as "20240131" is not found
    // by typing 2024-01-31.
    const QByteArray text = record.isObject()
        ? QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact)
        : record.isArray() ? QJsonDocument(record.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return QString::fromUtf8(text).contains(filter, Qt::CaseInsensitive);
}
