#include "support/test_registry.h"

#include "assistant/chat/hub_fixture.h"
#include "support/ink_contrast.h"
#include "theme_look.h"

#include "assistant/chat/chat_library.h"
#include "assistant/chat/chat_pane.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

#include <algorithm>

namespace {

// One text of the dock where it is drawn, in the coordinates of a grabbed picture.
struct DrawnText {
    QString name;
    QRect area;
};

// The area of a widget, or of a part of it, in the coordinates of its top-level window.
QRect areaIn(const QWidget* widget, const QRect& part)
{
    return part.translated(widget->mapTo(widget->window(), QPoint()));
}

// The entries of an item view, in the coordinates of its window.
QList<DrawnText> itemTextsOf(const QAbstractItemView* view, const QString& kind)
{
    QList<DrawnText> texts;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        texts.append({kind + QStringLiteral(" \"") + index.data().toString() + u'"', areaIn(view->viewport(), view->visualRect(index))});
    }
    return texts;
}

// Every text a control of the pane shows: labels, buttons, combo boxes, list entries and the
// draft (its placeholder when empty). A text view's paragraphs come from textBlocksOf.
QList<DrawnText> controlTextsOf(const QWidget* pane)
{
    QList<DrawnText> texts;
    for (QWidget* widget : pane->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            texts += itemTextsOf(list, QStringLiteral("list"));
            continue;
        }
        QString text;
        QRect area = areaIn(widget, widget->rect());
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            text = edit->toPlainText().isEmpty() ? edit->placeholderText() : edit->toPlainText().left(20);
            area = areaIn(edit->viewport(), edit->viewport()->rect());
        }
        if (!text.trimmed().isEmpty())
            texts.append({widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName() + QStringLiteral(" \"")
                              + text.left(24) + u'"',
                          area});
    }
    return texts;
}

// The paragraphs of a text view that are wholly in sight.
QList<DrawnText> textBlocksOf(QTextBrowser* view)
{
    QList<DrawnText> texts;
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    const QPoint scrolled(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QRect area = layout->blockBoundingRect(block).toAlignedRect().translated(-scrolled);
        if (!block.text().trimmed().isEmpty() && view->viewport()->rect().contains(area))
            texts.append({QStringLiteral("transcript \"") + block.text().left(24) + u'"', areaIn(view->viewport(), area)});
    }
    return texts;
}

QStringList failures(const QImage& picture, const QList<DrawnText>& texts)
{
    QStringList failed;
    for (const DrawnText& text : texts) {
        const QColor ground = commonestColour(picture, text.area);
        const double shown = inkContrast(picture, text.area, ground);
        if (shown < 4.5)
            failed << text.name + QStringLiteral(" on ") + ground.name() + QStringLiteral(": ") + QString::number(shown, 'f', 2);
    }
    return failed;
}

}  // namespace

// What the chat dock draws, read back from its pixels: every text against the ground it is
// drawn on, in either theme of the window and either mode of the dock, in every language.
class ChatDockLookTest : public QObject {
    Q_OBJECT

    HubFixture f;

private slots:
    void init() { QVERIFY(f.start()); }

    void looks_data()
    {
        QTest::addColumn<bool>("windowDark");
        QTest::addColumn<bool>("dockDark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light window, light dock") << false << false << "cn";
        QTest::newRow("light window, dark dock") << false << true << "en";
        QTest::newRow("dark window, light dock") << true << false << "tw";
        QTest::newRow("dark window, dark dock") << true << true << "cn";
    }

    // Each text reads at 4.5:1 or more: the labels, buttons, draft, limit note and the
    // transcript with its goal link, the mode list's entries, and the send button's arrow
    // whether it is enabled or not; a disabled send button is filled unlike an enabled one.
    void dockTextsAreReadable_data() { looks_data(); }
    void dockTextsAreReadable()
    {
        QFETCH(bool, windowDark);
        QFETCH(bool, dockDark);
        QFETCH(QString, language);
        const ThemeLook look(windowDark);
        f.window->resize(1440, 900);
        f.hub->setLanguage(language);
        f.hub->dark = dockDark;
        f.hub->setContext({{"title", "贵州茅台"}, {"view", QJsonObject{{"symbol", "600519.SH"}}}});
        f.hub->status = QStringLiteral("重要结论请核对来源。");
        f.hub->conversations = QJsonArray{QJsonObject{{"id", HubFixture::conversation}, {"title", "白酒行业研究"}}};
        QJsonArray turns;
        for (int turn = 0; turn < 4; ++turn)
            turns.append(QJsonObject{{"message", QStringLiteral("问题 %1").arg(turn)},
                                     {"reply", QStringLiteral("回答 %1 Answer").arg(turn)},
                                     {"researchGoalId", HubFixture::goalA}});
        f.hub->openChat(false);
        ChatPane* pane = f.hub->dockPane;
        QVERIFY(pane);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The rail and the page's detail line are shown too.
        for (QPushButton* button : pane->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("◧"))
                button->click();
        }
        pane->findChild<QPushButton*>(QStringLiteral("contextStrip"))->setChecked(true);
        auto* answer = pane->findChild<QTextBrowser*>(QStringLiteral("chatAnswer"));
        auto* send = pane->findChild<QPushButton*>(QStringLiteral("chatSubmit"));

        QStringList problems;
        QColor enabledFill;
        QColor disabledFill;
        // A new conversation with an empty draft, then a conversation with a draft to send and
        // with one past the limit.
        for (const QString& draft : {QString(), QStringLiteral("估值 valuation"), QString(6001, u'a')}) {
            f.hub->draft = draft;
            f.hub->turns = draft.isEmpty() ? QJsonArray() : turns;
            f.hub->conversationId = draft.isEmpty() ? QString() : HubFixture::conversation;
            emit f.hub->changed();
            // The layouts the render asked for run before the picture is taken.
            QCoreApplication::processEvents();
            const QImage picture = f.window->grab().toImage();
            QList<DrawnText> texts = controlTextsOf(pane);
            const QList<DrawnText> transcript = textBlocksOf(answer);
            // The reader is at the end: the last line is among those wholly in sight.
            QTextBlock last = answer->document()->lastBlock();
            while (last.isValid() && last.text().trimmed().isEmpty())
                last = last.previous();
            QVERIFY(!transcript.isEmpty() && transcript.constLast().name.contains(last.text().left(24)));
            texts += transcript;
            // The rail is shown, its list among the texts.
            QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const DrawnText& text) { return text.name.contains(QStringLiteral("白酒行业研究")); }));
            QVERIFY(texts.size() > 20);
            for (const QString& failed : failures(picture, texts))
                problems << QStringLiteral("draft of %1: ").arg(draft.size()) + failed;
            (send->isEnabled() ? enabledFill : disabledFill) = commonestColour(picture, areaIn(send, send->rect()));
        }
        if (contrastRatio(enabledFill, disabledFill) < 3)
            problems << QStringLiteral("send filled %1 when enabled, %2 when not").arg(enabledFill.name(), disabledFill.name());

        // The goal link is among the paragraphs checked.
        QVERIFY(answer->toHtml().contains(QStringLiteral("tovra-goal:")));

        QComboBox* mode = nullptr;
        for (QComboBox* combo : pane->findChildren<QComboBox*>()) {
            if (combo->findData(QStringLiteral("side")) >= 0)
                mode = combo;
        }
        QVERIFY(mode);
        mode->showPopup();
        QAbstractItemView* list = mode->view();
        QTRY_VERIFY(list->isVisible());
        const QImage popup = list->window()->grab().toImage();
        const QList<DrawnText> entries = itemTextsOf(list, QStringLiteral("mode list"));
        mode->hidePopup();
        QCOMPARE(entries.size(), 3);
        problems += failures(popup, entries);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // A dialog opened over a chat window is the window's child, yet it keeps the look of the
    // window theme, whichever mode the chat is in: its ground is solid and its texts read.
    void dialogsOverAChatWindowAreReadable_data() { looks_data(); }
    void dialogsOverAChatWindowAreReadable()
    {
        QFETCH(bool, windowDark);
        QFETCH(bool, dockDark);
        QFETCH(QString, language);
        const ThemeLook look(windowDark);
        f.hub->setLanguage(language);
        f.hub->dark = dockDark;
        f.on("GET", "assistant/memories",
             f.json(200, {{"memories", QJsonArray{QJsonObject{{"id", "m-1"}, {"title", "回答风格"}, {"content", "Short answers"}}}}}));
        f.hub->openIndependentChat();
        const QList<TovraChatHub*> children = f.hub->findChildren<TovraChatHub*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 1);
        TovraChatHub* child = children.constFirst();
        QVERIFY(child->window);
        QVERIFY(QTest::qWaitForWindowExposed(child->window));
        QVERIFY(f.signIn(child));
        child->openLibrary();
        auto* library = child->window->findChild<ChatLibrary*>();
        QVERIFY(library);
        QVERIFY(QTest::qWaitForWindowExposed(library));
        // The memories are listed before the picture is taken.
        auto* memories = library->findChild<QListWidget*>(QStringLiteral("chatMemories"));
        QVERIFY(memories);
        QTRY_VERIFY2(memories->count() > 0, qPrintable(library->findChildren<QLabel*>().constLast()->text()));
        QCoreApplication::processEvents();
        const QImage picture = library->grab().toImage();
        QCOMPARE(picture.pixelColor(2, picture.height() - 2).alpha(), 255);
        QList<DrawnText> texts = controlTextsOf(library);
        QVERIFY(texts.size() > 5);
        const QStringList problems = failures(picture, texts);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        child->window->close();
    }
};

TOVRA_TEST(ChatDockLookTest)
#include "chat_dock_look_test.moc"
