#include "support/test_registry.h"

#include "ui/header_fit.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

// A stretched header keeps every section as wide as its widest heading needs, also after
// headings change one at a time (as a relabelling changes them) and after columns come and go.
class HeaderFitTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheWidestHeading()
    {
        QTableWidget table(1, 3);
        table.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("Bb"), QStringLiteral("C")});
        QHeaderView* header = table.horizontalHeader();
        keepHeadingsWhole(header);
        const int shortest = header->minimumSectionSize();
        table.horizontalHeaderItem(1)->setText(QStringLiteral("A heading much longer than the others"));
        const int wide = header->minimumSectionSize();
        QVERIFY(wide > shortest);
        // Another heading changing leaves the widest one standing.
        table.horizontalHeaderItem(2)->setText(QStringLiteral("D"));
        QCOMPARE(header->minimumSectionSize(), wide);
        // The widest one shortened: the section may narrow again.
        table.horizontalHeaderItem(1)->setText(QStringLiteral("Bb"));
        QCOMPARE(header->minimumSectionSize(), shortest);
        // A new column with a long heading, then that column gone.
        table.setColumnCount(4);
        table.setHorizontalHeaderItem(3, new QTableWidgetItem(QStringLiteral("A heading much longer than the others")));
        QCOMPARE(header->minimumSectionSize(), wide);
        table.setColumnCount(3);
        QCOMPARE(header->minimumSectionSize(), shortest);
    }
};

TOVRA_TEST(HeaderFitTest)
#include "header_fit_test.moc"
