#pragma once

#include "ledger_commands.h"
#include "support/service_fixture.h"

#include <QJsonDocument>
#include <QSettings>

// The personal document at the own service, for the portfolio tests.
inline const QString accountA = QStringLiteral("acct-a");
inline const QString personalPath = QStringLiteral("/api/account/tovra");

// The own service's personal document: a state under a revision that every applied save
// moves on, refusing a save based on another revision with 409.
struct PersonalService {
    enum class Save { Apply, Fail500, Reject422, DropAfterApply, Hold };

    QJsonObject state = ledgertest::run(ledgertest::emptyState(2),
                                        {ledgertest::create("p1"), ledgertest::cash("d", "deposit", 1000, "USD", 1)});
    qint64 revision = 3;
    Save save = Save::Apply;
    QString owner = accountA;
    // Whether a receipt was in the settings when each save arrived.
    QList<bool> receiptAtSave;
    QString receiptKey;

    QByteArray document() const
    {
        return QJsonDocument(QJsonObject{{"ok", true}, {"scope", "account"}, {"accountId", owner},
                                         {"revision", revision}, {"state", state}})
            .toJson(QJsonDocument::Compact);
    }

    void install(LoopbackServer& server)
    {
        server.serve("GET", personalPath, [this](const LoopbackServer::Request&) {
            return LoopbackServer::Reply::json(200, document());
        });
        server.serve("POST", personalPath, [this](const LoopbackServer::Request& request) {
            receiptAtSave.append(QSettings().contains(receiptKey));
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const bool current = body.value("expectedRevision").toInteger() == revision;
            const auto apply = [&] {
                state = body.value("state").toObject();
                ++revision;
            };
            switch (save) {
            case Save::Fail500:
                return LoopbackServer::Reply::json(500, R"({"ok":false,"error":"storage down"})");
            case Save::Reject422:
                return LoopbackServer::Reply::json(422, R"({"ok":false,"error":"state too large"})");
            case Save::DropAfterApply: {
                if (current)
                    apply();
                LoopbackServer::Reply dropped;
                dropped.drop = true;
                return dropped;
            }
            case Save::Hold: {
                LoopbackServer::Reply held = LoopbackServer::Reply::json(500, R"({"ok":false})");
                held.hold = true;
                return held;
            }
            case Save::Apply:
                break;
            }
            if (!current)
                return LoopbackServer::Reply::json(409, R"({"ok":false,"error":"revision conflict"})");
            apply();
            return LoopbackServer::Reply::json(200, document());
        });
    }
};

// Fresh settings, fresh loopback services and the document playing at the own one.
inline bool startPersonal(ServiceFixture& service, PersonalService& personal)
{
    QSettings().clear();
    if (!service.start())
        return false;
    personal = PersonalService{};
    personal.install(*service.own);
    return true;
}
