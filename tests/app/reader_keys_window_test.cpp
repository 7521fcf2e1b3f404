#include "support/test_registry.h"

#include "window_test_case.h"

#include "account_support.h"
#include "app/window.h"
#include "app_fixtures.h"
#include "quant_tab.h"
#include "support/keyboard_focus.h"
#include "support/service_fixture.h"
#include "support/url_recorder.h"
#include "terminal/workspace/terminal_workspace.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// A dialog of the window with nothing to fill in, as it has opened, and its button that opens
// the browser.
struct OpenedReader {
    QPointer<QDialog> dialog;
    QPushButton* browser = nullptr;
};
using ReaderOpener = std::function<OpenedReader(Window&, ServiceFixture&)>;

// An article of the news feed, read in the Tovra 资讯 reader; its source is a web page.
OpenedReader newsReader(Window& window, ServiceFixture& fx)
{
    fx.own->on("GET", "/news/api/article/a-1",
               Reply::json(200, R"({"id":"a-1","title":"Chip output rises","publisher":"Wire",
                   "body":"Output rose sharply in May, the bureau said.","source_url":"https://wire.test/story","sources":[]})"));
    window.routeFeature(QStringLiteral("news"));
    window.terminalWorkspace()->readArticle(QStringLiteral("a-1"));
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        if (dialog->windowTitle() != QStringLiteral("Tovra 资讯"))
            continue;
        QPushButton* open = nullptr;
        for (QPushButton* each : dialog->findChildren<QPushButton*>()) {
            if (each->text() == QStringLiteral("打开来源"))
                open = each;
        }
        if (!open || !TOVRA_WAIT_FOR([open] { return open->isEnabled(); }))
            return {};
        return {dialog, open};
    }
    return {};
}

// 量化工具 › 因子社区 › a factor with a reference source › 因子详情, once read afresh.
OpenedReader factorDetail(Window& window, ServiceFixture& fx)
{
    const QByteArray factor = R"json({"id":"f1","name":"Base","expression":"rank(close)","sourceUrl":"https://papers.test/f1"})json";
    fx.own->on("GET", "/quant/api/factors", Reply::json(200, "{\"items\":[" + factor + "]}"));
    fx.own->on("GET", "/quant/api/factors/f1", Reply::json(200, "{\"item\":" + factor + "}"));
    if (!quantTab(window, fx, QStringLiteral("因子社区")))
        return {};
    auto* records = window.findChild<QTreeWidget*>(QStringLiteral("quantRecords"));
    if (!TOVRA_WAIT_FOR([records] { return records->topLevelItemCount() == 1; }))
        return {};
    records->setCurrentItem(records->topLevelItem(0));
    window.findChild<QPushButton*>(QStringLiteral("quantFactorDetails"))->click();
    QDialog* fresh = nullptr;
    const auto read = [&window, &fresh] {
        for (QDialog* each : window.findChildren<QDialog*>(QStringLiteral("quantFactorDetail"))) {
            auto* status = each->findChild<QLabel*>(QStringLiteral("factorCommunityStatus"));
            if (each->isVisible() && status && status->text() == QStringLiteral("已从服务端读取此定义。"))
                fresh = each;
        }
        return fresh != nullptr;
    };
    if (!TOVRA_WAIT_FOR(read))
        return {};
    return {fresh, fresh->findChild<QPushButton*>(QStringLiteral("factorDetailSource"))};
}

}  // namespace

Q_DECLARE_METATYPE(ReaderOpener)

// Return in a dialog that has nothing to fill in stays in the program: it never opens the
// browser, whether the keyboard is where the dialog put it or on the button that opens a
// source; a reader whose default is to close closes.
class ReaderKeysWindowTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void returnOpensNoBrowser_data()
    {
        QTest::addColumn<ReaderOpener>("opener");
        QTest::addColumn<bool>("onBrowserButton");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Tovra 资讯") << ReaderOpener(newsReader) << false << false;
        QTest::newRow("Tovra 资讯 · 打开来源") << ReaderOpener(newsReader) << true << false;
        QTest::newRow("因子详情") << ReaderOpener(factorDetail) << false << true;
        QTest::newRow("因子详情 · 打开参考来源") << ReaderOpener(factorDetail) << true << false;
    }

    void returnOpensNoBrowser()
    {
        QFETCH(ReaderOpener, opener);
        QFETCH(bool, onBrowserButton);
        QFETCH(bool, closes);
        UrlRecorder browser;
        const OpenedReader opened = opener(*window, fx);
        QVERIFY(opened.dialog);
        QVERIFY(opened.browser);
        QVERIFY(keyboardIn(opened.dialog));
        for (int step = 0; onBrowserButton && step < 12 && keyboard() != opened.browser; ++step)
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        if (onBrowserButton)
            QCOMPARE(keyboard(), opened.browser);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QCOMPARE(browser.opened, QList<QUrl>());
        if (closes)
            QTRY_VERIFY(!opened.dialog);
        else
            QVERIFY(opened.dialog && opened.dialog->isVisible());
        // The button still opens the source when pressed.
        if (opened.dialog) {
            opened.browser->click();
            QCOMPARE(browser.opened.size(), 1);
            opened.dialog->close();
        }
    }
};

TOVRA_TEST(ReaderKeysWindowTest)
#include "reader_keys_window_test.moc"
