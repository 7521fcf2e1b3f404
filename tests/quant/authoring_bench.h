#pragma once

#include "quant_fixtures.h"

#include "quant/authoring_drafts.h"
#include "quant/quant_session_reply.h"
#include "quant/terminal_quant_authoring.h"
#include "support/service_fixture.h"
#include "ui/dialogs/save_path.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The financial definitions of the authoring tests, and draft Alpha of an input as stored.
inline const QByteArray authoringDefinitions = R"j({
    "supportedSelection":{"scope":["consolidated","parent"],"flowBasis":["ytd","quarter"]},
    "items":[{"id":"s1","name":"Capex","requiredFields":["capex"]},{"id":"s2","name":"Cash","requiredFields":["cash"]}],
    "unitOptions":[{"nativeUnit":"CNY_10k","currency":"CNY"},{"nativeUnit":"CNY_100m","currency":"CNY"}],
    "fields":[{"id":"capex","positive_outflow":true}]})j";
// Alpha ticks the state that requires "capex" and declares it its own way.
inline const QByteArray authoringAlphaInput = R"j({"id":"in1","name":"Alpha","status":"uploaded","uploadSha256":"aa","packRoot":"root-1",
    "inputRoot":{"r":1},"selection":{"selectedStateIds":["s1"],"scope":"consolidated","flowBasis":"ytd"},"unitPolicy":"allow_declared"})j";
inline const QByteArray authoringFinancialAlpha = R"j({"name":"Alpha","projectId":"","version":0,"language":"dsl","code":"","kind":"forecast",
    "members":[],"financialInput":)j" + authoringAlphaInput + R"j(,
    "selection":{"selectedStateIds":["s1"],"scope":"consolidated","flowBasis":"ytd"},"unitPolicy":"allow_declared",
    "declarationsDraft":[{"id":"capex","unit":"CNY_10k","positive":true,"statement":"现金流量表按人民币元列示"}],
    "calendarRef":"cal-1","proofRefs":"pa"})j";

// The authoring workbench of the tests, signed in against the loopback service, with its
// drafts in a profile folder of its own, and what the tests read of it.
struct AuthoringBench {
    ServiceFixture fx;
    std::unique_ptr<QTemporaryDir> profile;
    std::unique_ptr<TerminalQuantAuthoring> bench;
    int changes = 0;

    bool startBench()
    {
        if (!fx.start())
            return false;
        fx.own->on("GET", "/api/me", Reply::json(200, R"({"accountId":"acc-1"})"));
        fx.own->on("GET", "/quant/api/session", Reply::json(200, quantSessionReply(workspace)));
        profile = std::make_unique<QTemporaryDir>();
        qApp->setProperty("tovraQaProfile", profile->path());
        bench = std::make_unique<TerminalQuantAuthoring>(fx.api.get(), nullptr);
        bench->changed = [this] { ++changes; };
        changes = 0;
        return true;
    }

    void stopBench()
    {
        bench.reset();
        setOpenPathPicker({});
        qApp->setProperty("tovraQaProfile", QVariant());
    }

    template <typename T>
    T* child(const char* name) const
    {
        return bench->findChild<T*>(QString::fromLatin1(name));
    }
    QString statusText() const { return child<QLabel>("quantAuthorStatus")->text(); }
    QString folder(const QString& id, const QString& mode) const { return AuthoringDrafts::folder(profile->path(), id, mode); }
    QList<QJsonObject> sent(const QByteArray& method, const QString& path) const
    {
        QList<QJsonObject> bodies;
        for (const auto& request : fx.own->requests()) {
            if (request.method == method && request.path == path)
                bodies.append(bodyObject(request.body));
        }
        return bodies;
    }
    // The user-role ids of a list's ticked items, in list order.
    QStringList ticked(const char* listName) const
    {
        auto* list = child<QListWidget>(listName);
        QStringList ids;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                ids.append(list->item(i)->data(Qt::UserRole).toString());
        }
        return ids;
    }
    // Picks a draft as the user does; false when the picker does not offer it.
    bool pickDraft(const QString& id)
    {
        auto* picker = child<QComboBox>("quantDraftPicker");
        const int index = picker->findData(id);
        if (index < 0)
            return false;
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        return true;
    }
};
