#include "authoring_bench.h"
#include "quant_fixtures.h"

#include "quant/authoring_drafts.h"
#include "support/test_registry.h"
#include "support/wheel_notch.h"
#include "ui/input/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Every draft file of the folder, by name, as its bytes.
QMap<QString, QByteArray> whDraftFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

}  // namespace

// The workbench in a scrolling page, as the quant page shows it, with the window's wheel rule
// in force: scrolling the page past a box that does not have the focus scrolls the page and
// writes nothing, however the box was built.
class TerminalQuantAuthoringWheelTest : public QObject, AuthoringBench {
    Q_OBJECT

    std::unique_ptr<QScrollArea> page;

private slots:
    void initTestCase() { leaveWheelToPagesEverywhere(); }

    void init() { QVERIFY(startBench()); }

    void cleanup()
    {
        // The bench is the bench's own: the page lets go of it first.
        if (page)
            page->takeWidget();
        page.reset();
        stopBench();
    }

    void aStrayWheelWritesNoDraft_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("code language") << QStringLiteral("code/projects") << QStringLiteral("d1")
                                       << QByteArray(R"j({"name":"Alpha","projectId":"","version":0,"language":"dsl",
                                              "code":"rank(close)","kind":"forecast","members":[]})j");
        // The unit box of a declaration row, built with the draft's rows once the workbench is on screen.
        QTest::newRow("a declaration row's unit") << QStringLiteral("financial/inputs") << QStringLiteral("in1")
                                                  << authoringFinancialAlpha;
    }

    void aStrayWheelWritesNoDraft()
    {
        QFETCH(QString, mode);
        QFETCH(QString, draft);
        QFETCH(QByteArray, stored);
        fx.own->on("GET", "/quant/api/financial/capabilities",
                   Reply::json(200, R"j({"enabled":true,"runner":{"online":true},"operations":{"upload":true,"validate":true}})j"));
        fx.own->on("GET", "/quant/api/financial/definitions", Reply::json(200, authoringDefinitions));
        fx.own->on("GET", "/quant/api/financial/calendars", Reply::json(200, R"j({"items":[{"calendarRef":"cal-1","label":"SSE"}]})j"));
        const QString drafts = folder(account, mode);
        QVERIFY(AuthoringDrafts::write(drafts, draft, bodyObject(stored)));

        page = std::make_unique<QScrollArea>();
        page->setWidgetResizable(true);
        page->setWidget(bench.get());
        page->resize(900, 320);
        page->show();
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        bench->open(mode, account);
        QComboBox* box = child<QComboBox>("quantCodeLanguage");
        if (mode == QLatin1String("financial/inputs")) {
            auto* rows = child<QTableWidget>("quantFinancialDeclarations");
            QTRY_VERIFY(rows->rowCount() == 1);
            box = qobject_cast<QComboBox*>(rows->cellWidget(0, 1));
            // The rows' tab, as the user opens it.
            for (QTabWidget* tabs : bench->findChildren<QTabWidget*>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->widget(i)->isAncestorOf(rows))
                        tabs->setCurrentIndex(i);
                }
            }
        }
        QVERIFY(box && box->isVisible());
        // The focus is elsewhere: in the name line, as after typing a name.
        auto* name = child<QLineEdit>("quantAuthorName");
        name->setFocus();
        QVERIFY(name->hasFocus());
        QCoreApplication::processEvents();
        const QMap<QString, QByteArray> before = whDraftFiles(drafts);
        QCOMPARE(before.keys(), QStringList{draft + QStringLiteral(".json")});
        const int chosen = box->currentIndex();
        QVERIFY(chosen + 1 < box->count());  // one notch down would choose the next item
        QScrollBar* scroll = page->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        const int at = scroll->value();

        wheelNotchDown(box);
        QCoreApplication::processEvents();
        QCOMPARE(box->currentIndex(), chosen);
        QCOMPARE(whDraftFiles(drafts), before);
        QVERIFY(scroll->value() > at);
    }
};

TOVRA_TEST(TerminalQuantAuthoringWheelTest)
#include "terminal_quant_authoring_wheel_test.moc"
