/*
 * Pins down how appendRecordTree() turns a JSON value into rows with a label in column 0 and a
 * value in column 1. The first test reads the rows of a small reply, then tries a bare scalar and
 * a null parent. The second feeds oversized input and checks where rows stop, in breadth and in
 * depth.
 */
#include "support/test_registry.h"

#include "ui/record_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

int depthOf(const QTreeWidgetItem* item)
{
    // A childless item gives 0 and each level below adds 1, so the item asked about isn't counted.
    int deepest = 0;
    for (int i = 0; i < item->childCount(); ++i)
        deepest = std::max(deepest, 1 + depthOf(item->child(i)));
    return deepest;
}

}  // namespace

class RecordTreeTest : public QObject {
    Q_OBJECT

private slots:
    void treeOfObject()
    {
        QTreeWidgetItem root;
        const QJsonObject reply = QJsonDocument::fromJson(R"({"ts_code":"600519.SH","meta":{"a":[1,{"b":true}]}})").object();
        appendRecordTree(&root, reply, QStringLiteral("cn"), 0);
        // QJsonObject keeps its keys sorted, so meta comes before ts_code whatever their order in
        // the text.
        QCOMPARE(root.childCount(), 2);
        QCOMPARE(root.child(0)->text(0), QStringLiteral("来源资料"));
        QCOMPARE(root.child(0)->text(1), QStringLiteral("—"));
        QCOMPARE(root.child(1)->text(0), QStringLiteral("证券代码"));
        QCOMPARE(root.child(1)->text(1), QStringLiteral("600519.SH"));
        const QTreeWidgetItem* array = root.child(0)->child(0);
        QCOMPARE(array->text(1), QStringLiteral("[2]"));
        QCOMPARE(array->childCount(), 2);
        // Array entries are labelled from 1, so index 1 reads 2.
        QCOMPARE(array->child(1)->text(0), QStringLiteral("2"));
        QCOMPARE(array->child(1)->child(0)->text(1), QStringLiteral("✓"));

        QTreeWidgetItem scalarRoot;
        appendRecordTree(&scalarRoot, QJsonValue(5), QStringLiteral("cn"), 0);
        QCOMPARE(scalarRoot.childCount(), 0);
        // Nothing is compared here: the call passes by returning.
        appendRecordTree(nullptr, QJsonValue(QJsonObject{{"a", 1}}), QStringLiteral("cn"), 0);
    }

    void treeLimits()
    {
        QJsonArray many;
        for (int i = 0; i < 1500; ++i)
            many.append(i);
        QTreeWidgetItem root;
        appendRecordTree(&root, many, QStringLiteral("en"), 0);
        QCOMPARE(root.childCount(), 1000);
        QCOMPARE(root.child(0)->text(0), QStringLiteral("1"));
        QCOMPARE(root.child(999)->text(0), QStringLiteral("1000"));
        QCOMPARE(root.child(999)->text(1), QStringLiteral("999"));

        QJsonValue nested = QJsonObject{{"leaf", 1}};
        for (int i = 0; i < 9; ++i)
            nested = QJsonObject{{"level", nested}};
        QTreeWidgetItem deep;
        appendRecordTree(&deep, nested, QStringLiteral("en"), 0);
        // The value is ten objects deep, nine holding level and one holding leaf, so a depth of 9
        // means the leaf got no row.
        QCOMPARE(depthOf(&deep), 9);

        QTreeWidgetItem late;
        appendRecordTree(&late, nested, QStringLiteral("en"), 9);
        QCOMPARE(late.childCount(), 0);
    }
};

TOVRA_TEST(RecordTreeTest)
#include "record_tree_test.moc"
