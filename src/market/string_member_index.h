#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// Where each member's value lies in a JSON object whose members are all strings, found in one
// pass without building the document: a large catalogue asked for a few entries need not
// be parsed whole. Values are decoded one by one, when asked for.
class StringMemberIndex {
public:
    // The index of `json`; nothing when it is not one object of string members alone (the
    // caller then parses the document the ordinary way).
    static std::optional<StringMemberIndex> build(QByteArray json);

    // The decoded value of the member; null when there is none. Of repeated names the last
    // counts, as in a parsed document.
    QString value(const QString& name) const;
    qsizetype size() const { return spans.size(); }

private:
    struct Span {
        qsizetype open = 0;  // the value's opening quote
        qsizetype end = 0;   // one past its closing quote
        bool escaped = false;
    };
    QByteArray bytes;
    QHash<QString, Span> spans;
};
