/*
 * Builds a two-column tree that shows one part of an assistant run's JSON. makeInspectionDialog()
 * picks the part by its kind argument, and populate() walks it recursively, adding child rows
 * until it reaches plain values. The run is read only while the dialog is being built, so later
 * changes to it do not reach the rows.
 */
#include "assistant/chat/inspection_dialog.h"

#include "ui/look/desktop_labels.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// One row for the value under parent; objects and arrays open into rows of their own.
void populate(QTreeWidgetItem* parent, const QString& label, const QJsonValue& value)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{label});
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in key order, so the rows are sorted by key whatever order the
        // service sent.
        for (auto it = object.begin(); it != object.end(); ++it)
            populate(item, it.key(), it.value());
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Elements are labelled from 1: the one at index 0 gets the row "1".
        for (qsizetype i = 0; i < array.size(); ++i)
            populate(item, QString::number(i + 1), array.at(i));
    } else if (value.isString()) {
        item->setText(1, value.toString());
    } else {
        // Numbers, booleans and null in their JSON form, as the service wrote them.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // A JSON document has an object or array at its top, so the value travels in a one-element
        // array and loses the brackets here: true becomes [true], 6 bytes, and mid(1, 4) gives
        // back true.
        item->setText(1, QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
    }
}

}  // namespace

QDialog* makeInspectionDialog(QWidget* parent, const QString& kind, const QJsonObject& run)
{
    // Any kind other than "receipt" takes the memory branch.
    const bool receipt = kind == QLatin1String("receipt");
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("assistantInspection"));
    // The same texts in every language, and the rows are the service's data.
    keepAsWritten(dialog);
    dialog->setWindowTitle(receipt ? QStringLiteral("原任务执行回执") : QStringLiteral("原任务使用的记忆"));
    dialog->resize(640, 450);

    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(receipt ? QStringLiteral("原任务中服务端已记录的执行结果")
                                       : QStringLiteral("原任务使用的记忆与来源"),
                               dialog);
    heading->setTextFormat(Qt::PlainText);
    keepAsWritten(heading);
    layout->addWidget(heading);

    auto* tree = new QTreeWidget(dialog);
    keepAsWritten(tree);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("内容")});
    layout->addWidget(tree, 1);

    // Children of the invisible root are the top-level rows, so populate() needs no special case
    // for them.
    QTreeWidgetItem* root = tree->invisibleRootItem();
    if (receipt) {
        for (const QJsonValue& entry : run.value(QLatin1String("toolCalls")).toArray()) {
            const QJsonObject call = entry.toObject();
            // Tests for the key, not its value: a call without a result gets no row, while one
            // whose result is null still shows.
            if (call.contains(QLatin1String("result")))
                populate(root, call.value(QLatin1String("name")).toString(), call.value(QLatin1String("result")));
        }
        const QJsonArray outcomes = run.value(QLatin1String("executionOutcomes")).toArray();
        if (!outcomes.isEmpty())
            populate(root, QStringLiteral("Execution outcomes"), outcomes);
    } else {
        populate(root, QStringLiteral("memoryContext"), run.value(QLatin1String("memoryContext")));
    }
    // Opens the top two levels, so rows down to the third are visible. This precedes the column
    // sizing, which measures only rows that are laid out.
    tree->expandToDepth(1);
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    return dialog;
}
