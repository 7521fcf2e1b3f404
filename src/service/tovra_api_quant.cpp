/*
 * Sends the quant workbench's changes to the server after checking route, id and body shape
 * locally. Paths chosen by the caller are matched whole against fixed routes, and ids against a
 * narrow character set, before an address is built from them. POST goes through accountPost, while
 * PUT and DELETE go directly through request. Whatever fails a check is answered through reject
 * and is not sent.
 */
#include "service/tovra_api.h"

#include "service/service_config.h"
#include "service/service_endpoint.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// Largest financial input package accepted for upload (24 MiB).
constexpr qsizetype maxFinancialPackage = 25165824;

bool validId(const QString& id)
{
    // With no slash, dot or percent sign allowed, an id stays a single path segment when it is
    // appended to a route. An empty id does not match.
    static const QRegularExpression pattern = wholePattern("[A-Za-z0-9_-]{1,100}");
    return matchesWhole(pattern, id);
}

bool quantPostRoute(const QString& path)
{
    // The id and "/start" are optional only together: "/quant/api/dataset-plans" and
    // "/quant/api/dataset-plans/p1/start" match, "/quant/api/dataset-plans/p1" does not.
    static const QRegularExpression plans =
        wholePattern("/quant/api/(?:dataset-plans|dataset-graphs/plans)(?:/[A-Za-z0-9_-]{1,100}/start)?");
    static const QSet<QString> exact = {
        QStringLiteral("/quant/api/runs"),
        QStringLiteral("/quant/api/strategies"),
        QStringLiteral("/quant/api/factors"),
        QStringLiteral("/quant/api/expressions/lint"),
    };
    static const QRegularExpression cancel = wholePattern("/quant/api/runs/[A-Za-z0-9_-]{1,100}/cancel");
    return matchesWhole(plans, path) || exact.contains(path) || matchesWhole(cancel, path);
}

bool authoringRoute(const QString& method, const QString& path)
{
    // Changing or deleting needs a project's id in the path, whereas creating one posts to the
    // collection without an id.
    static const QRegularExpression project = wholePattern("/quant/api/code/projects/[A-Za-z0-9_-]{1,100}");
    static const QRegularExpression inputStep =
        wholePattern("/quant/api/financial/inputs/[A-Za-z0-9_-]{1,100}/(?:validate|prepare|revisions)");
    // Method names are compared exactly, so "post" matches no branch and ends in the refusal at
    // the bottom.
    if (method == QLatin1String("POST")) {
        return path == QLatin1String("/quant/api/code/projects") || path == QLatin1String("/quant/api/financial/inputs")
            || matchesWhole(inputStep, path) || path == QLatin1String("/quant/api/statistical-quant/comparisons");
    }
    if (method == QLatin1String("PUT") || method == QLatin1String("DELETE"))
        return matchesWhole(project, path);
    return false;
}

// A JSON number holding a whole value from 1 to the largest 32-bit signed integer.
bool positiveWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 2.0 passes as the whole number 2, while 0, 2.5 and 2147483648 fail.
    return number >= 1 && number <= 2147483647.0 && std::floor(number) == number;
}

bool jsonObjectDocument(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Parsing without error is not enough: "[]" is valid JSON but not an object. Text after the
    // closing brace is a parse error.
    return error.error == QJsonParseError::NoError && document.isObject();
}

}  // namespace

void TovraApi::terminalQuantPost(const QString& path, const QJsonObject& body, TovraCallback callback)
{
    if (!quantPostRoute(path)) {
        reject(QStringLiteral("Unknown Tovra Quant operation"), std::move(callback));
        return;
    }
    accountPost(path, body, std::move(callback));
}

void TovraApi::terminalQuantUpdate(const QString& strategyId, const QJsonObject& body, TovraCallback callback)
{
    // A missing key fails both type tests, so version and strategy are required as well as typed.
    if (!validId(strategyId) || !body.value(QLatin1String("version")).isDouble()
        || !body.value(QLatin1String("strategy")).isObject()) {
        reject(QStringLiteral("无效的策略版本。"), std::move(callback));
        return;
    }
    request(endpoint(tovraOrigin(), QStringLiteral("/quant/api/strategies/") + strategyId, {}), compactJson(body), true,
            std::move(callback), {}, "PUT");
}

void TovraApi::terminalQuantAuthor(const QString& method, const QString& path, const QJsonObject& body,
                                   TovraCallback callback)
{
    if (!authoringRoute(method, path)) {
        reject(QStringLiteral("Unknown Quant authoring operation"), std::move(callback));
        return;
    }
    // authoringRoute() has let through only POST, PUT and DELETE, so what remains after this
    // branch is PUT or DELETE, sent under its own name and with the body.
    if (method == QLatin1String("POST")) {
        accountPost(path, body, std::move(callback));
        return;
    }
    request(endpoint(tovraOrigin(), path, {}), compactJson(body), true, std::move(callback), {}, method.toLatin1());
}

void TovraApi::terminalFinancialUpload(const QString& inputId, const QByteArray& package, TovraCallback callback)
{
    // The cheap tests run first and the parse last, so a package above the limit is refused
    // without being parsed.
    if (!validId(inputId) || package.isEmpty() || package.size() > maxFinancialPackage
        || !jsonObjectDocument(package)) {
        reject(QStringLiteral("Invalid financial package"), std::move(callback));
        return;
    }
    // The package goes out byte for byte as given; the parsed document served only for the check.
    request(endpoint(tovraOrigin(), QStringLiteral("/quant/api/financial/inputs/") + inputId + QStringLiteral("/content"),
                     {}),
            package, true, std::move(callback), {}, "PUT");
}

void TovraApi::terminalExperiment(const QString& experimentId, const QJsonObject& body, bool run,
                                  TovraCallback callback)
{
    // An id and the run flag together select the operation: neither creates an experiment, an id
    // alone saves it, both run it. Running without an id is refused.
    const bool hasId = !experimentId.isEmpty();
    // The version is needed as soon as an id or a run is involved, and the strategy unless it is a
    // run. So creating needs a strategy only, saving needs both, and running needs the id and the
    // version.
    const bool accepted = (!hasId || validId(experimentId))
        && (!(hasId || run) || positiveWholeNumber(body.value(QLatin1String("version"))))
        && (run || body.value(QLatin1String("strategy")).isObject())
        && (!run || hasId);
    if (!accepted) {
        reject(QStringLiteral("无效的 V4 研究版本。"), std::move(callback));
        return;
    }
    QString path = QStringLiteral("/quant/api/statistical-quant/experiments");
    if (hasId)
        path += QLatin1Char('/') + experimentId;
    if (run)
        path += QStringLiteral("/run");
    // Only saving uses PUT. For the id "e7" it goes to ".../experiments/e7", while a run is posted
    // to ".../experiments/e7/run" and a creation to ".../experiments".
    if (hasId && !run) {
        request(endpoint(tovraOrigin(), path, {}), compactJson(body), true, std::move(callback), {}, "PUT");
        return;
    }
    accountPost(path, body, std::move(callback));
}
