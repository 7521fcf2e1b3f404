#include "support/test_registry.h"

#include "ui/fitting/header_fit.h"

#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// The sections of a header narrower than their headings need, as "heading width/needs".
QStringList cutHeadings(const QHeaderView* header)
{
    QStringList cut;
    for (int section = 0; section < header->count(); ++section) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.text = header->model()->headerData(section, Qt::Horizontal).toString();
        const QSize text(header->fontMetrics().horizontalAdvance(option.text), header->fontMetrics().height());
        const int needs = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, header).width();
        if (header->sectionSize(section) < needs)
            cut << QStringLiteral("%1 %2/%3").arg(option.text).arg(header->sectionSize(section)).arg(needs);
    }
    return cut;
}

}  // namespace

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

    // Every header of the application keeps each section as wide as its own heading: a
    // stretched one in a narrow view, one sized by the page or the user, after a relabelling.
    void everyHeaderKeepsEachHeadingWhole()
    {
        keepEachHeadingWholeEverywhere();
        QTreeWidget tree;
        tree.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status / category"), QStringLiteral("Announcement date")});
        QHeaderView* header = tree.header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(2, QHeaderView::Interactive);
        new QTreeWidgetItem(&tree, {QStringLiteral("A"), QStringLiteral("A status text far wider than the narrow view has room for"),
                                    QStringLiteral("2026-12-18")});
        tree.setColumnWidth(2, 30);
        tree.resize(200, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QTRY_VERIFY2(cutHeadings(header).isEmpty(), qPrintable(cutHeadings(header).join(QStringLiteral(", "))));
        // Narrowed by the page or the user: widened back.
        header->resizeSection(2, 12);
        QVERIFY2(cutHeadings(header).isEmpty(), qPrintable(cutHeadings(header).join(QStringLiteral(", "))));
        // A longer heading after a relabelling.
        tree.headerItem()->setText(0, QStringLiteral("Name of the security or contract"));
        tree.headerItem()->setText(2, QStringLiteral("Date of the announcement"));
        QTRY_VERIFY2(cutHeadings(header).isEmpty(), qPrintable(cutHeadings(header).join(QStringLiteral(", "))));
    }
};

TOVRA_TEST(HeaderFitTest)
#include "header_fit_test.moc"
