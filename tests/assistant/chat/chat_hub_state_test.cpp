/*
 * Checks the chat hub's own state apart from goals and turns: who is signed in, the language, the
 * page context and what a child hub takes over from its parent. The tests change a setting through
 * its setter, then compare the fields and count the signals with QSignalSpy. A spy has to exist
 * before the call it watches. A change of member is the widest one, as it also raises the
 * generation counters and empties what belonged to the old member.
 */
#include "support/test_registry.h"

#include "assistant/chat_data/chat_records.h"
#include "hub_fixture.h"
#include "service/service_config.h"

class ChatHubStateTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void init() { QVERIFY(f.start()); }

    void sameMemberChangesNothing()
    {
        QVERIFY(f.signIn());
        f.hub->draft = QStringLiteral("keep");
        QSignalSpy member(f.hub.data(), &TovraChatHub::memberChanged);
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        const quint64 generation = f.hub->memberGeneration;
        f.hub->setMember(HubFixture::member);
        QCOMPARE(member.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.hub->draft, QStringLiteral("keep"));
        QCOMPARE(f.hub->memberGeneration, generation);
    }

    void signOutForgetsTheMember()
    {
        f.on("GET", "conversations/index",
             f.json(200, {{"conversations", QJsonArray{QJsonObject{{"id", HubFixture::conversation}}}}, {"nextCursor", "n1"}}));
        QVERIFY(f.signIn());
        QTRY_COMPARE(f.hub->conversations.size(), 1);
        f.hub->draft = QStringLiteral("private");
        f.hub->assistantDraft = QStringLiteral("private");
        f.hub->images.append(QJsonObject{{"name", "a.jpg"}});
        f.hub->mode = QStringLiteral("chat");
        // Started by hand, because no goal was read that would start it; otherwise the stop
        // checked below would prove nothing.
        f.hub->heartbeat.start();
        // In the order member, selection, index. Each must rise by exactly 1, so results asked for
        // under an old number can be told from current ones.
        const quint64 generations[] = {f.hub->memberGeneration, f.hub->selectionGeneration, f.hub->indexGeneration};
        const int requests = f.fx.own->requests().size();

        QSignalSpy member(f.hub.data(), &TovraChatHub::memberChanged);
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        f.hub->setMember(QString());
        QCOMPARE(member.count(), 1);
        QCOMPARE(member.first().first().toString(), QString());
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.hub->session.account.isEmpty());
        QVERIFY(f.hub->conversations.isEmpty() && f.hub->images.isEmpty());
        QVERIFY(f.hub->draft.isEmpty() && f.hub->assistantDraft.isEmpty() && f.hub->indexCursor.isEmpty());
        QVERIFY(!f.hub->heartbeat.isActive());
        QCOMPARE(f.hub->memberGeneration, generations[0] + 1);
        QCOMPARE(f.hub->selectionGeneration, generations[1] + 1);
        QCOMPARE(f.hub->indexGeneration, generations[2] + 1);
        // Kept across members: the mode of the next turn.
        QCOMPARE(f.hub->mode, QStringLiteral("chat"));
        f.hub->auth();
        HubFixture::settle();
        QCOMPARE(f.fx.own->requests().size(), requests);
    }

    void languageAndTexts()
    {
        QSignalSpy language(f.hub.data(), &TovraChatHub::languageChanged);
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        f.hub->setLanguage(QStringLiteral("tw"));
        // Setting the same language again still signals, unlike setting the same member, hence the
        // count of 2.
        f.hub->setLanguage(QStringLiteral("tw"));
        QCOMPARE(language.count(), 2);
        QCOMPARE(changed.count(), 2);
        // An empty Traditional text falls back to the Simplified one, and so does a language the
        // hub has no text for, such as de below.
        QCOMPARE(f.hub->trText("简", "en", ""), QStringLiteral("简"));
        QCOMPARE(f.hub->trText("简", "en", "繁"), QStringLiteral("繁"));
        f.hub->setLanguage(QStringLiteral("de"));
        QCOMPARE(f.hub->trText("简", "en", "繁"), QStringLiteral("简"));
        f.hub->setLanguage(QStringLiteral("en"));
        QCOMPARE(f.hub->trText("简", "en", "繁"), QStringLiteral("en"));
    }

    void contextIsStoredNormalised()
    {
        QSignalSpy context(f.hub.data(), &TovraChatHub::contextChanged);
        QSignalSpy changed(f.hub.data(), &TovraChatHub::changed);
        f.hub->setLanguage(QStringLiteral("en"));
        // setLanguage emits changed too, so the spy is emptied to show that setContext does not.
        changed.clear();
        // The symbol and the page number move under view while the title stays at the top; the url
        // is built from the language and the schema is added.
        f.hub->setContext({{"symbol", "600519.SH"}, {"title", "T"}, {"page", 3}});
        QCOMPARE(context.count(), 1);
        QCOMPARE(changed.count(), 0);
        const QJsonObject expected{{"view", QJsonObject{{"symbol", "600519.SH"}, {"page", 3}}},
                                   {"title", "T"},
                                   {"url", tovraOrigin() + QStringLiteral("/en/terminal/dashboard")},
                                   {"schema", "tovra.page-context.v1"}};
        QCOMPARE(f.hub->context, expected);
        QCOMPARE(context.first().first().toJsonObject(), expected);
    }

    void childFollowsItsParent()
    {
        QSettings().setValue("chat/dark", true);
        TovraChatHub main(f.fx.api.get(), f.window.get());
        QVERIFY(main.dark);
        main.requestSignIn = [] {};
        main.setLanguage(QStringLiteral("en"));
        main.setContext({{"symbol", "AAPL"}});
        // The second argument ends the recovery path checked below, so children with different
        // numbers keep their records under different keys.
        auto* child = new TovraChatHub(&main, 2);
        QCOMPARE(child->language, QStringLiteral("en"));
        QVERIFY(child->dark);
        QCOMPARE(child->context, main.context);
        QVERIFY(child->memberId.isEmpty());
        QVERIFY(bool(child->requestSignIn));
        main.setLanguage(QStringLiteral("tw"));
        QCOMPARE(child->language, QStringLiteral("tw"));
        main.setContext({{"symbol", "MSFT"}});
        QCOMPARE(child->context, main.context);
        // Only the parent is signed in here; the child must follow it to the same member and
        // account.
        QVERIFY(f.signIn(&main));
        QCOMPARE(child->memberId, HubFixture::member);
        QTRY_COMPARE(child->session.account, HubFixture::member);
        QCOMPARE(child->recoveryPath(), QStringLiteral("chat/window-pending/") + chat::sha256Hex(HubFixture::member)
                                            + QStringLiteral("/2"));
        // QSettings persists beyond this test, so the key is removed to keep later hubs from
        // starting dark.
        QSettings().remove("chat/dark");
    }
};

TOVRA_TEST(ChatHubStateTest)
#include "chat_hub_state_test.moc"
