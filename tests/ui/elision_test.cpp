#include "support/resting_tool_tip.h"
#include "support/test_registry.h"

#include "ui/fitting/eliding_label.h"
#include "ui/fitting/tab_elide.h"
#include "ui/layouts/panel_fold.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace {

// A tab row that tells the width each tab asks for.
struct MeasuredTabs : QTabBar {
    using QTabBar::tabSizeHint;
};

}  // namespace

// Texts with too little room end in "…" and tell their whole text in the tool tip, cut afresh
// as the width changes; a side panel of fields and values moves under its table rather than
// narrowing below the width that reads a value.
class ElisionTest : public QObject {
    Q_OBJECT

private slots:
    void labelElidesAtEveryWidth()
    {
        const QString text = QStringLiteral("Market discovery · Friday, 18 December 2026 <b>&</b>");
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* label = new ElidingLabel(text);
        row->addWidget(label);
        window.resize(label->sizeHint().width() + 40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->shownText(), text);
        QVERIFY(restingToolTip(label, label->rect().center()).isEmpty());
        // Narrowed: cut, whole in the tool tip (as plain text), and whole to a screen reader.
        window.resize(label->sizeHint().width() / 2, 40);
        QTRY_VERIFY(label->width() < label->sizeHint().width());
        QVERIFY(label->shownText().endsWith(QStringLiteral("…")));
        QVERIFY(label->shownText().size() > 5);
        const QString tip = restingToolTip(label, label->rect().center());
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;&amp;&lt;/b&gt;")), qPrintable(tip));
        QCOMPARE(label->text(), text);
        // The layout may narrow it to its ellipsis; wide again, it is whole again.
        QVERIFY(label->minimumSizeHint().width() < label->fontMetrics().horizontalAdvance(QStringLiteral("Mar")));
        window.resize(label->sizeHint().width() + 40, 40);
        QTRY_COMPARE(label->shownText(), text);
        // A tool tip of its own wins.
        window.resize(label->sizeHint().width() / 2, 40);
        QTRY_VERIFY(label->shownText() != text);
        label->setToolTip(QStringLiteral("own"));
        QCOMPARE(restingToolTip(label, label->rect().center()), QStringLiteral("own"));
    }

    void tabRowsElideTheirTexts()
    {
        elideTabsEverywhere();
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* tabs = new MeasuredTabs;
        row->addWidget(tabs);
        const QStringList texts{QStringLiteral("Financial analysis"), QStringLiteral("Company news"),
                                QStringLiteral("Industry map & chain")};
        for (const QString& text : texts)
            tabs->addTab(QString(text).replace(QLatin1String("&"), QLatin1String("&&")));
        // Short of a tenth of its width, the row still leaves each tab its first letters.
        const int margins = row->contentsMargins().left() + row->contentsMargins().right();
        const int shortWidth = tabs->sizeHint().width() * 9 / 10 + margins;
        window.resize(shortWidth, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(tabs->width(), shortWidth - margins);
        QCOMPARE(tabs->elideMode(), Qt::ElideRight);
        // Every tab is cut and shows in the row; the last one is not left behind the arrows.
        const int last = tabs->count() - 1;
        QTRY_VERIFY(tabs->tabRect(last).right() <= tabs->width());
        for (int index = 0; index <= last; ++index) {
            const QRect shown = tabs->tabRect(index);
            QVERIFY(shown.width() < tabs->tabSizeHint(index).width());
            QVERIFY2(restingToolTip(tabs, shown.center()) == texts.at(index),
                     qPrintable(texts.at(index)));
        }
        // Half as wide, cutting would leave a letter or two: the tabs stand whole and scroll.
        window.resize(tabs->sizeHint().width() / 2, 60);
        QTRY_COMPARE(tabs->elideMode(), Qt::ElideNone);
        QVERIFY(tabs->usesScrollButtons());
        for (int index = 0; index <= last; ++index)
            QCOMPARE(tabs->tabRect(index).width(), tabs->tabSizeHint(index).width());
        QVERIFY(tabs->tabRect(last).right() > tabs->width());
        // Wide enough: whole, and no tool tip.
        window.resize(tabs->sizeHint().width() + 40, 60);
        QTRY_VERIFY(tabs->tabRect(last).width() >= tabs->tabSizeHint(last).width());
        QCOMPARE(tabs->elideMode(), Qt::ElideRight);
        QVERIFY(restingToolTip(tabs, tabs->tabRect(0).center()).isEmpty());
        // A tab's own tool tip stays its own.
        tabs->setTabToolTip(1, QStringLiteral("own"));
        window.resize(shortWidth, 60);
        QTRY_VERIFY(tabs->tabRect(1).width() < tabs->tabSizeHint(1).width());
        QCOMPARE(restingToolTip(tabs, tabs->tabRect(1).center()), QStringLiteral("own"));
    }

    void sidePanelFoldsUnderWhenNarrow()
    {
        QWidget window;
        auto* column = new QHBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* splitter = new QSplitter(Qt::Horizontal);
        splitter->addWidget(new QTreeWidget);
        auto* panel = new QTreeWidget;
        splitter->addWidget(panel);
        column->addWidget(splitter);
        foldPanelUnderWhenNarrow(splitter, 760, 300, 220);
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(splitter->orientation(), Qt::Horizontal);
        QVERIFY(panel->width() >= 300);
        QVERIFY(panel->width() < splitter->width() / 2);
        // Just wide enough to stand beside: still readable.
        window.resize(770, 700);
        QTRY_COMPARE(splitter->width(), 770);
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        QVERIFY(panel->width() >= 300);
        // Narrow: under the table, across the width and tall enough for some fields.
        window.resize(640, 700);
        QTRY_COMPARE(splitter->orientation(), Qt::Vertical);
        QTRY_COMPARE(panel->width(), splitter->width());
        QVERIFY(panel->height() >= 220);
        // And back beside.
        window.resize(1000, 700);
        QTRY_COMPARE(splitter->orientation(), Qt::Horizontal);
        QTRY_VERIFY(panel->width() >= 300);
    }
};

TOVRA_TEST(ElisionTest)
#include "elision_test.moc"
