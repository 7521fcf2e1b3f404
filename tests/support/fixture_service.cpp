#include "support/fixture_service.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

QByteArray jsonEscaped(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

// The longest a reply may be held back, so a typing slip cannot hang a look for hours.
constexpr int maxDelayMs = 60000;

// "{{last}}" becomes the path's last segment, "{{wild}}" the segment a "_" of the answering
// file's path stood for, "{{query:name}}" a query value and "{{body:name}}" a text member of
// the request's JSON body, so one file can answer for every symbol or record, and a write's
// receipt can name the request it answers.
QByteArray substituted(QByteArray body, const LoopbackServer::Request& request, const QString& wild)
{
    const QString last = request.path.section(QLatin1Char('/'), -1);
    body.replace("{{last}}", jsonEscaped(last));
    body.replace("{{wild}}", jsonEscaped(wild));
    static const QRegularExpression item(QStringLiteral("\\{\\{(query|body):([A-Za-z0-9_.-]+)\\}\\}"));
    QString text = QString::fromUtf8(body);
    if (!text.contains(QLatin1String("{{query:")) && !text.contains(QLatin1String("{{body:")))
        return body;
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    QString out;
    qsizetype from = 0;
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        const QString value = match.captured(1) == QLatin1String("query")
            ? request.query.queryItemValue(match.captured(2), QUrl::FullyDecoded)
            : sent.value(match.captured(2)).toString();
        out += QString::fromUtf8(jsonEscaped(value));
        from = match.capturedEnd();
    }
    out += text.mid(from);
    return out.toUtf8();
}

// Daily rows ("data" elements with a "trade_date") outside the query's "start" to "end"
// (yyyyMMdd) are left out, as the service answers only the window asked for; so a chart's
// range shows in the look.
QByteArray windowed(const QByteArray& body, const LoopbackServer::Request& request)
{
    const QString start = request.query.queryItemValue(QStringLiteral("start"));
    const QString end = request.query.queryItemValue(QStringLiteral("end"));
    if (start.size() != 8 || end.size() != 8 || !body.contains("\"trade_date\""))
        return body;
    QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (!reply.value(QLatin1String("data")).isArray())
        return body;
    QJsonArray kept;
    for (const QJsonValue& row : reply.value(QLatin1String("data")).toArray()) {
        const QString day = row.toObject().value(QLatin1String("trade_date")).toString();
        if (day.isEmpty() || (day >= start && day <= end))
            kept.append(row);
    }
    reply.insert(QStringLiteral("data"), kept);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Lines of "status N", "delay MS" and "Name: value" beside a body file. A delay outside 0 to
// maxDelayMs, or not a whole number, is left out.
void readHeaders(const QString& path, LoopbackServer::Reply& reply)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith("status ")) {
            reply.status = line.mid(7).trimmed().toInt();
            continue;
        }
        if (line.startsWith("delay ")) {
            bool whole = false;
            const int ms = line.mid(6).trimmed().toInt(&whole);
            if (whole && ms >= 0 && ms <= maxDelayMs)
                reply.delayMs = ms;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
}

// A method names a file ("check.post.json"), so only letters may stand in it.
bool plainMethod(const QByteArray& method)
{
    return !method.isEmpty()
        && std::all_of(method.begin(), method.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A control character has no place in a fixture's name, and a NUL would cut the name the
// file is opened by short of the one checked against the folder.
bool plainPath(const QString& path)
{
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The file `relative` names under root, once links are followed, when it lies inside root;
// empty when it does not exist or lies outside.
QString insideRoot(const QString& root, const QString& relative)
{
    QString base = QFileInfo(root).canonicalFilePath();
    const QString file = QFileInfo(root + relative).canonicalFilePath();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base.size() > 1 && file.startsWith(base) ? file : QString();
}

// `text` with every control character (C0, DEL, C1) and every byte outside a well-formed UTF-8
// sequence written as %XX, the rest as it is.
QByteArray withoutControls(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text.at(i));
        const qsizetype length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const QByteArray sequence = text.mid(i, length);
        // A malformed sequence decodes to U+FFFD, which encodes to other bytes.
        const QString decoded = QString::fromUtf8(sequence);
        if (decoded.toUtf8() == sequence && decoded.at(0).category() != QChar::Other_Control) {
            out += sequence;
            i += length;
        } else {
            out += '%' + QByteArray::number(lead, 16).toUpper().rightJustified(2, '0');
            ++i;
        }
    }
    return out;
}

}  // namespace

FixtureService::FixtureService(QString root, QString memberRoot)
    : m_root(std::move(root)), m_memberRoot(std::move(memberRoot))
{
}

QByteArray FixtureService::unansweredLine(const LoopbackServer::Request& request)
{
    QByteArray target = request.method + ' ' + request.path.toUtf8();
    if (!request.rawQuery.isEmpty())
        target += '?' + request.rawQuery;
    return "look: no fixture for " + withoutControls(target) + '\n';
}

LoopbackServer::Reply FixtureService::answer(const LoopbackServer::Request& request) const
{
    if (!plainPath(request.path))
        return LoopbackServer::Reply::json(400, "{\"error\":\"bad path\"}");
    QString path = request.path;
    while (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/index");
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral(".")))
        return LoopbackServer::Reply::json(400, "{\"error\":\"bad path\"}");
    if (!plainMethod(request.method))
        return LoopbackServer::Reply::json(400, "{\"error\":\"bad method\"}");

    const bool member = request.header("Cookie").contains(QByteArray(sessionCookie) + '=');
    QStringList roots;
    if (member)
        roots << m_memberRoot;
    roots << m_root;
    const QString method = QString::fromLatin1(request.method).toLower();
    const QString suffix = (method == QLatin1String("get") || method == QLatin1String("head"))
        ? QStringLiteral(".json") : QStringLiteral(".%1.json").arg(method);
    // The path itself, then the path with one segment, the last first, standing as "_".
    QList<std::pair<QString, QString>> candidates{{path, QString()}};
    for (qsizetype i = segments.size() - 1; i > 0; --i) {
        QStringList wildcard = segments;
        wildcard[i] = QStringLiteral("_");
        candidates.append({wildcard.join(QLatin1Char('/')), segments.at(i)});
    }

    for (const QString& root : roots) {
        for (const auto& [candidate, wild] : std::as_const(candidates)) {
            QFile file(insideRoot(root, candidate + suffix));
            if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
                continue;
            LoopbackServer::Reply reply;
            reply.body = windowed(substituted(file.readAll(), request, wild), request);
            QString headers = candidate + suffix;
            headers.replace(headers.size() - 5, 5, QStringLiteral(".headers"));
            if (const QString beside = insideRoot(root, headers); !beside.isEmpty())
                readHeaders(beside, reply);
            return reply;
        }
    }
    std::fputs(unansweredLine(request).constData(), stderr);
    return LoopbackServer::Reply::json(404, "{\"error\":\"not found\"}");
}
