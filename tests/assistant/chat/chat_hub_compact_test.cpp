/*
 * Reads and commands the hub's compact assistant through nativeCallback and checks the replies
 * against the real widgets and the requests that reach the fake service. An empty object means the
 * hub refused, while {"acted": true} means it carried the command out. The panel commands depend
 * on an order: sign in, let prepare load the named run into inspectedRun, then perform shows it
 * and read reports it. Tests also write hub fields directly to set up states such as a session of
 * another account. Held replies let them change the member or delete the hub while a read is still
 * out.
 */
#include "support/test_registry.h"

#include "hub_fixture.h"

#include "assistant/chat/chat_pane.h"

#include <QDialog>
#include <QLabel>
#include <QTextBrowser>
#include <QTreeWidget>

// The compact assistant as a native page of the main hub: observed and commanded through the
// run client's road to the pages, its receipt and memory panels, and the loading of the
// earlier run they show.
class ChatHubCompactTest : public QObject {
    Q_OBJECT

    HubFixture f;

    // Has to be a valid, non-nil UUID: the preparation step turns down other ids before it sends
    // anything. The same value serves as the record's id, the route and the targetRunId parameter,
    // which must agree for a run to load.
    static inline const QString runId = QStringLiteral("d0000000-0000-4000-8000-00000000000d");

    // One record covers the cases the panels must render: a call with an object result, a call
    // with no result, a string holding markup, an array with a null in it, and a memory nested
    // three levels deep. The row checks in panelsShowTheLoadedRunsRecords depend on this exact
    // content.
    static QJsonObject run()
    {
        return {{"id", runId},
                {"toolCalls", QJsonArray{QJsonObject{{"name", "read_chart"}, {"result", QJsonObject{{"price", 1.5}, {"ok", true}}}},
                                         QJsonObject{{"name", "open_asset"}},
                                         QJsonObject{{"name", "search"}, {"result", "<b>茅台</b>"}}}},
                {"executionOutcomes", QJsonArray{QJsonValue::Null, "done"}},
                {"memoryContext", QJsonObject{{"memories", QJsonArray{QJsonObject{{"text", "偏好低估值"}}}}}}};
    }

    // With args left Undefined the "args" member is omitted altogether, which differs from sending
    // a null or an empty object.
    QJsonObject read(const QString& key, const QJsonValue& args = QJsonValue::Undefined)
    {
        QJsonObject arguments{{"key", key}};
        if (!args.isUndefined())
            arguments.insert("args", args);
        return f.hub->assistant->nativeCallback("read_compact_native", arguments, true);
    }

    // A command with the target the service would plan for it, or the target given.
    QJsonObject perform(const QString& key, const QJsonObject& parameters = {}, QJsonObject target = {})
    {
        // An empty target stands for "build the matching one", so a test cannot use this helper to
        // send an empty target.
        if (target.isEmpty())
            target = {{"kind", "command"}, {"canonicalActionKey", key}, {"parameters", parameters}};
        // The command is built from key and parameters even when a target is given, so a mismatch
        // between the two comes from the target alone.
        const QJsonObject command{{"canonicalActionKey", key}, {"parameters", parameters}};
        return f.hub->assistant->nativeCallback("apply_compact_native", {{"command", command}, {"target", target}}, false);
    }

    // The operator's step before a native command; -1 until it answers.
    int prepare(const QString& key, const QString& id)
    {
        // Three states: -1 for no answer yet, 0 for refused, 1 for ready.
        int answer = -1;
        const QJsonObject command{{"canonicalActionKey", key}, {"parameters", QJsonObject{{"targetRunId", id}}}};
        f.hub->assistant->prepareOriginal({{"command", command}}, [&answer](bool ready) { answer = ready ? 1 : 0; });
        // The callback may run before prepareOriginal returns, as for an id refused without a
        // request; waiting is needed only when the answer depends on a reply.
        if (answer < 0 && !TOVRA_WAIT_FOR([&] { return answer >= 0; }))
            return -1;
        return answer;
    }

    // Lists direct children only, as "first column=second column". A node that holds an object or
    // array has no text of its own and reads "name=", so each deeper level needs its own call.
    static QStringList rows(QTreeWidgetItem* parent)
    {
        QStringList shown;
        for (int i = 0; i < parent->childCount(); ++i)
            shown << parent->child(i)->text(0) + QLatin1Char('=') + parent->child(i)->text(1);
        return shown;
    }

private slots:
    // Qt Test runs this before each test function and each data row. The window must be shown
    // because a child widget's isVisible() stays false while its top-level window is hidden.
    void init()
    {
        QVERIFY(f.start());
        f.window->resize(1440, 900);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    }

    // Goes from signed out, through signed in with the pane closed and then open, to a session
    // that no longer matches the member. The "compact-ui:close" key is refused both as a read and
    // as a command, even when signed in.
    void observesOnlyForTheSignedInAccount()
    {
        QCOMPARE(read("compact-ui:open"), QJsonObject());
        QVERIFY(f.signIn());
        QCOMPARE(read("compact-ui:close"), QJsonObject());
        QCOMPARE(perform("compact-ui:close"), QJsonObject());

        QJsonObject seen = read("compact-ui:open");
        // Pins the whole observation: adding or dropping a field changes this count.
        QCOMPARE(seen.size(), 15);
        QCOMPARE(seen.value("accountId").toString(), HubFixture::member);
        QCOMPARE(seen.value("principalId").toString(), f.hub->session.principalId);
        QCOMPARE(seen.value("compactMode").toString(), QStringLiteral("assistant"));
        QVERIFY(!seen.value("compactOpen").toBool() && !seen.value("answerOpen").toBool());

        f.hub->openAssistant();
        seen = read("compact-ui:open");
        QVERIFY(seen.value("compactOpen").toBool() && seen.value("answerOpen").toBool());
        QVERIFY(!seen.value("researchWindowOpen").toBool());

        // A session of another account is not this member's page.
        f.hub->session.account = QStringLiteral("acc-2");
        // Only the session's account was changed, yet both roads are now refused. The pane staying
        // visible shows that the refused hide had no effect.
        QCOMPARE(read("compact-ui:open"), QJsonObject());
        QCOMPARE(perform("compact-ui:hide"), QJsonObject());
        QVERIFY(f.hub->assistantPane->isVisible());
    }

    // Each row spoils one field of an otherwise correct target, so each of the three comparisons
    // is proved separately. In the "key" row, for example, the command says hide while the target
    // says open.
    void performsOnlyThePlannedCommand_data()
    {
        QTest::addColumn<QJsonObject>("target");
        const QJsonObject planned{{"kind", "command"}, {"canonicalActionKey", "compact-ui:hide"}, {"parameters", QJsonObject{}}};
        QJsonObject kind = planned;
        kind["kind"] = "native-navigation";
        QJsonObject key = planned;
        key["canonicalActionKey"] = "compact-ui:open";
        QJsonObject parameters = planned;
        parameters["parameters"] = QJsonObject{{"targetRunId", runId}};
        QTest::newRow("kind") << kind;
        QTest::newRow("key") << key;
        QTest::newRow("parameters") << parameters;
    }

    void performsOnlyThePlannedCommand()
    {
        QFETCH(QJsonObject, target);
        QVERIFY(f.signIn());
        // The pane is opened first so that a hide carried out by mistake would be noticed.
        f.hub->openAssistant();
        QCOMPARE(perform("compact-ui:hide", {}, target), QJsonObject());
        QVERIFY(f.hub->assistantPane->isVisible());
    }

    void commandsSwitchShowAndHideThePane()
    {
        QVERIFY(f.signIn());
        const QJsonObject acted{{"acted", true}};
        // Hiding a pane that was never made acts and changes nothing.
        QCOMPARE(perform("compact-ui:hide"), acted);
        QVERIFY(!f.hub->assistantPane);

        QCOMPARE(perform("compact-ui:open"), acted);
        // The same pane is kept through the mode switches below: it is hidden and shown again, and
        // this pointer is used up to the last hide.
        ChatPane* pane = f.hub->assistantPane;
        QVERIFY(pane && pane->isVisible());
        auto* answer = pane->findChild<QTextBrowser*>(QStringLiteral("assistantAnswer"));

        QCOMPARE(perform("compact-ui:hide-answer"), acted);
        // isHidden() tells whether the widget itself was hidden, whatever its parents' state, so
        // it separates a hidden answer from a hidden pane.
        QVERIFY(f.hub->answerHidden && answer->isHidden());
        QVERIFY(!read("compact-ui:open").value("answerOpen").toBool());
        // The next compact submission shows the answer again.
        f.on("POST", "assistant/runs", f.held(f.json(201, {{"status", "RUNNING"}})));
        f.hub->assistantDraft = QStringLiteral("看看茅台");
        // The POST's reply is held and not released in this test, so the answer reappears because
        // of the submission, not because a result came in.
        f.hub->submitAssistant();
        QVERIFY(!f.hub->answerHidden && !answer->isHidden());

        f.hub->assistantDraft = QStringLiteral("估值");
        QCOMPARE(perform("compact-ui:research-mode"), acted);
        QCOMPARE(f.hub->compactMode, QStringLiteral("research"));
        // The compact draft moves along into the research draft; contains() allows for other text
        // around it.
        QVERIFY(f.hub->draft.contains(QStringLiteral("估值")));
        QVERIFY(!pane->isVisible() && f.hub->dockPane->isVisible());
        QJsonObject seen = read("compact-ui:open");
        QVERIFY(!seen.value("compactOpen").toBool() && seen.value("researchWindowOpen").toBool());

        QCOMPARE(perform("compact-ui:assistant-mode"), acted);
        QCOMPARE(f.hub->compactMode, QStringLiteral("assistant"));
        QVERIFY(pane->isVisible());
        QCOMPARE(perform("compact-ui:hide"), acted);
        QVERIFY(!pane->isVisible());

        // A change of member resets the mode and shows the answer again.
        f.hub->compactMode = QStringLiteral("research");
        // Both fields are set away from their defaults first, otherwise the reset could not be
        // told from no change.
        f.hub->answerHidden = true;
        f.hub->setMember(QString());
        QCOMPARE(f.hub->compactMode, QStringLiteral("assistant"));
        QVERIFY(!f.hub->answerHidden);
    }

    void panelsShowTheLoadedRunsRecords()
    {
        QVERIFY(f.signIn());
        const QJsonObject params{{"targetRunId", runId}};
        // Nothing loaded: no panel.
        QCOMPARE(perform("compact-ui:receipt", params), QJsonObject());
        QVERIFY(!f.hub->inspectionDialog);

        f.on("GET", "assistant/runs/" + runId, f.json(200, {{"run", run()}}));
        // This is the step that reads the run and keeps it in inspectedRun. The same receipt
        // command was refused above because that was still empty.
        QCOMPARE(prepare("compact-ui:receipt", runId), 1);
        QCOMPARE(f.count("GET", "assistant/runs/" + runId), 1);
        QCOMPARE(f.hub->inspectedRun, run());
        QJsonObject seen = read("compact-ui:receipt", params);
        QVERIFY(seen.value("sourceAvailable").toBool() && seen.value("receiptsAvailable").toBool());

        QCOMPARE(perform("compact-ui:receipt", params), (QJsonObject{{"acted", true}}));
        // A QPointer turns null when the dialog is destroyed, which is how its replacement is
        // detected further down.
        QPointer<QDialog> receipt = f.hub->inspectionDialog;
        QVERIFY(receipt && receipt->isVisible() && !receipt->isModal());
        QCOMPARE(receipt->objectName(), QStringLiteral("assistantInspection"));
        QCOMPARE(receipt->parentWidget(), f.window.get());
        QCOMPARE(receipt->windowTitle(), QStringLiteral("原任务执行回执"));
        QCOMPARE(receipt->findChild<QLabel*>()->text(), QStringLiteral("原任务中服务端已记录的执行结果"));
        // No earlier step of this test opens the pane; the receipt command brings it up along with
        // the panel.
        QVERIFY(f.hub->assistantPane && f.hub->assistantPane->isVisible());
        auto* tree = receipt->findChild<QTreeWidget*>();
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("项目"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("内容"));
        QTreeWidgetItem* top = tree->invisibleRootItem();
        // Three tool calls give two rows, since open_asset has no result to show. The markup has
        // to appear as literal text.
        QCOMPARE(rows(top), (QStringList{"read_chart=", "search=<b>茅台</b>", "Execution outcomes="}));
        // QJsonObject keeps its keys sorted, so "ok" comes before "price" although the record
        // lists price first.
        QCOMPARE(rows(top->child(0)), (QStringList{"ok=true", "price=1.5"}));
        // Array items are numbered from 1, and a null is written out, so index 0 reads "1=null".
        QCOMPARE(rows(top->child(2)), (QStringList{"1=null", "2=done"}));
        QVERIFY(top->child(0)->isExpanded());
        seen = read("compact-ui:receipt", params);
        QCOMPARE(seen.value("inspectionKind").toString(), QStringLiteral("receipt"));
        QCOMPARE(seen.value("inspectionRunId").toString(), runId);

        // The memory panel takes the receipt's place.
        QCOMPARE(perform("compact-ui:memory-replay", params), (QJsonObject{{"acted", true}}));
        // The old dialog may be destroyed only once the event loop runs, hence the wait before the
        // window's dialogs are counted.
        QTRY_VERIFY(!receipt);
        QDialog* memory = f.hub->inspectionDialog;
        QCOMPARE(memory->windowTitle(), QStringLiteral("原任务使用的记忆"));
        QCOMPARE(memory->findChild<QLabel*>()->text(), QStringLiteral("原任务使用的记忆与来源"));
        top = memory->findChild<QTreeWidget*>()->invisibleRootItem();
        QCOMPARE(rows(top), QStringList{"memoryContext="});
        // The path down is memoryContext, then memories, then item 1, whose only row is the text.
        QCOMPARE(rows(top->child(0)->child(0)), QStringList{"1="});
        QCOMPARE(rows(top->child(0)->child(0)->child(0)), QStringList{"text=偏好低估值"});
        QCOMPARE(f.window->findChildren<QDialog*>().size(), 1);

        // Closed, the panel is no longer observed; a change of member forgets the run.
        memory->close();
        QTRY_VERIFY(!f.hub->inspectionDialog);
        QVERIFY(read("compact-ui:receipt", params).value("inspectionKind").toString().isEmpty());
        // Closing the panel keeps the loaded run, so it opens again without another preparation;
        // only the change of member below clears it.
        QCOMPARE(perform("compact-ui:memory-replay", params), (QJsonObject{{"acted", true}}));
        f.hub->setMember(QString());
        QTRY_VERIFY(!f.hub->inspectionDialog);
        QVERIFY(f.hub->inspectedRun.isEmpty() && f.hub->inspectionKind.isEmpty() && f.hub->inspectionRunId.isEmpty());
    }

    // An empty account leaves the signed-in session as it is. "ready" is the expected answer and
    // "reads" the number of requests for the run, which separates refusals made before asking (0)
    // from those made on the reply (1).
    void preparesOnlyTheNamedRunOfThisMember_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("ready");
        QTest::addColumn<int>("reads");

        const QJsonObject loaded{{"run", run()}};
        const QString other = QStringLiteral("e0000000-0000-4000-8000-00000000000e");
        // A command that needs no run is ready at once, even with an empty id.
        QTest::newRow("no panel command") << "compact-ui:open" << QString() << QString() << 200 << loaded << 1 << 0;
        QTest::newRow("not a uuid") << "compact-ui:receipt" << "abc" << QString() << 200 << loaded << 0 << 0;
        QTest::newRow("nil uuid") << "compact-ui:receipt" << "00000000-0000-0000-0000-000000000000" << QString() << 200
                                  << loaded << 0 << 0;
        QTest::newRow("other account") << "compact-ui:receipt" << runId << "acc-2" << 200 << loaded << 0 << 0;
        // The body is a usable run, so the refusal can only come from the status 500.
        QTest::newRow("failed read") << "compact-ui:memory-replay" << runId << QString() << 500 << loaded << 0 << 1;
        QTest::newRow("another run answered")
            << "compact-ui:receipt" << runId << QString() << 200 << QJsonObject{{"run", QJsonObject{{"id", other}}}} << 0 << 1;
        QTest::newRow("loaded") << "compact-ui:memory-replay" << runId << QString() << 200 << loaded << 1 << 1;
    }

    void preparesOnlyTheNamedRunOfThisMember()
    {
        QFETCH(QString, key);
        QFETCH(QString, id);
        QFETCH(QString, account);
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(int, ready);
        QFETCH(int, reads);

        QVERIFY(f.signIn());
        // A marker for the run loaded before: a refused or needless preparation must leave it in
        // place.
        const QJsonObject earlier{{"id", "earlier"}};
        f.hub->inspectedRun = earlier;
        if (!account.isEmpty())
            f.hub->session.account = account;
        f.on("GET", "assistant/runs/" + runId, f.json(status, body));
        QCOMPARE(prepare(key, id), ready);
        QCOMPARE(f.count("GET", "assistant/runs/" + runId), reads);
        // Only a read that was made and accepted replaces the marker. "no panel command" is ready
        // with 0 reads, so it still expects the earlier run.
        QCOMPARE(f.hub->inspectedRun, ready && reads ? run() : earlier);
    }

    void aReplyForAGoneHubOrMemberIsRefused()
    {
        QVERIFY(f.signIn());
        f.on("GET", "assistant/runs/" + runId, f.held(f.json(200, {{"run", run()}})));
        int answer = -1;
        // Called directly because prepare() would wait for the answer, and the member has to
        // change between the request and its reply.
        f.hub->prepareOriginalPanel({{"command", QJsonObject{{"canonicalActionKey", "compact-ui:receipt"},
                                                             {"parameters", QJsonObject{{"targetRunId", runId}}}}}},
                                    [&answer](bool ready) { answer = ready; });
        // Waiting until the service holds the request makes sure the change of member comes after
        // it was sent.
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        f.hub->setMember(QString());
        f.fx.own->releaseAll();
        // The caller still gets an answer, a refusal, rather than being left waiting.
        QTRY_COMPARE(answer, 0);
        QVERIFY(f.hub->inspectedRun.isEmpty());

        QVERIFY(f.signIn());
        answer = -1;
        f.hub->prepareOriginalPanel({{"command", QJsonObject{{"canonicalActionKey", "compact-ui:receipt"},
                                                             {"parameters", QJsonObject{{"targetRunId", runId}}}}}},
                                    [&answer](bool ready) { answer = ready; });
        QTRY_COMPARE(f.fx.own->heldCount(), 1);
        // The hub goes while its read is out; the callback must still be called once the reply
        // arrives, without the hub.
        delete f.hub.data();
        f.fx.own->releaseAll();
        QTRY_COMPARE(answer, 0);
        // Counted over both halves: one read each, with no repeat after the refusal.
        QCOMPARE(f.count("GET", "assistant/runs/" + runId), 2);
    }
};

TOVRA_TEST(ChatHubCompactTest)
#include "chat_hub_compact_test.moc"
