/*
 * Finds the string members of a flat JSON object without parsing it into a document. build walks
 * the bytes once, checks each key and value and stores the value's place as a Span in a hash.
 * value looks a name up and decodes just that piece. Spans are offsets into the byte array the
 * index itself owns, so they stay valid when the index is moved.
 */
#include "market/string_member_index.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// One past the closing quote of the string token opening at `open`; -1 when it never closes.
// `escaped` tells whether the token holds an escape and so needs the JSON reader to decode.
qsizetype stringEnd(const QByteArray& bytes, qsizetype open, bool& escaped)
{
    qsizetype at = open;
    while ((at = bytes.indexOf('"', at + 1)) >= 0) {
        qsizetype slashes = 0;
        // The opening quote stops this walk at the latest, so it cannot run off the front of the
        // array.
        while (bytes.at(at - 1 - slashes) == '\\')
            ++slashes;
        // Backslashes pair up: after an even number the quote is real and closes the string, after
        // an odd number it is escaped.
        if (slashes % 2 == 0)
            break;
    }
    if (at < 0)
        return -1;
    escaped = QByteArrayView(bytes).sliced(open, at - open).contains('\\');
    return at + 1;
}

// Control characters are not allowed raw in a JSON string; such a token is left to the reader.
bool plainToken(const QByteArray& bytes, qsizetype open, qsizetype end)
{
    // A running minimum rather than an early exit: the compiler turns it into wide steps.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    unsigned char lowest = 0xff;
    for (qsizetype i = open; i < end; ++i)
        lowest = std::min(lowest, data[i]);
    // The bytes are compared as unsigned, so UTF-8 bytes from 0x80 up pass.
    return lowest >= 0x20;
}

std::optional<QString> decode(const QByteArray& bytes, qsizetype open, qsizetype end, bool escaped)
{
    // Without escapes the text is the token less its two quotes: a token of 4 bytes holds 2 bytes
    // of text.
    if (!escaped)
        return QString::fromUtf8(bytes.constData() + open + 1, end - open - 2);
    QJsonParseError error;
    // The brackets make the token a one-element array, a whole document that the reader can take.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes.mid(open, end - open) + ']', &error);
    if (error.error != QJsonParseError::NoError || !wrapped.array().at(0).isString())
        return std::nullopt;
    return wrapped.array().at(0).toString();
}

}  // namespace

std::optional<StringMemberIndex> StringMemberIndex::build(QByteArray json)
{
    StringMemberIndex index;
    index.bytes = std::move(json);
    const QByteArray& b = index.bytes;
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < b.size() && isSpace(b.at(i)))
            ++i;
    };
    // Called with `i` on the closing brace; anything but space after it makes the input invalid.
    const auto finished = [&] {
        ++i;
        skipSpace();
        return i == b.size();
    };
    skipSpace();
    if (i >= b.size() || b.at(i) != '{')
        return std::nullopt;
    ++i;
    skipSpace();
    if (i < b.size() && b.at(i) == '}')
        return finished() ? std::optional(std::move(index)) : std::nullopt;
    // A key must follow the opening brace and each comma, so a trailing comma ends the loop and
    // gives no index.
    while (i < b.size() && b.at(i) == '"') {
        bool keyEscaped = false;
        const qsizetype keyEnd = stringEnd(b, i, keyEscaped);
        if (keyEnd < 0 || !plainToken(b, i, keyEnd))
            return std::nullopt;
        const std::optional<QString> key = decode(b, i, keyEnd, keyEscaped);
        if (!key)
            return std::nullopt;
        i = keyEnd;
        skipSpace();
        if (i >= b.size() || b.at(i) != ':')
            return std::nullopt;
        ++i;
        skipSpace();
        // A number, nested object or other non-string value rejects the whole input, not just this
        // member.
        if (i >= b.size() || b.at(i) != '"')
            return std::nullopt;
        Span span{i, 0, false};
        span.end = stringEnd(b, i, span.escaped);
        // An escaped value is decoded here only to check it, and the result is dropped. A bad
        // escape thus fails the build instead of surfacing later in value.
        if (span.end < 0 || !plainToken(b, i, span.end)
            || (span.escaped && !decode(b, span.open, span.end, true)))
            return std::nullopt;
        index.spans.insert(*key, span);
        i = span.end;
        skipSpace();
        if (i < b.size() && b.at(i) == '}')
            return finished() ? std::optional(std::move(index)) : std::nullopt;
        if (i >= b.size() || b.at(i) != ',')
            return std::nullopt;
        ++i;
        skipSpace();
    }
    return std::nullopt;
}

QString StringMemberIndex::value(const QString& name) const
{
    const auto found = spans.constFind(name);
    if (found == spans.constEnd())
        return {};
    return decode(bytes, found->open, found->end, found->escaped).value_or(QString());
}
