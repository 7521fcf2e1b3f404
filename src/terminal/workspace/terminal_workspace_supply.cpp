/*
 * Loads, validates and draws the supply chain dataset as a graph and a record table. A valid
 * dataset is kept in supplyData, and showSupply redraws from it using the current function, year
 * and entity, so a change of entity needs no new request. Selection runs both ways: choosing an
 * entity switches the function and redraws, while selecting a graph item highlights its table row.
 * supplyData must be set before showSupply is called.
 */
#include "terminal/workspace/terminal_workspace.h"

#include "market/terminal_catalog.h"
#include "service/tovra_api.h"
#include "terminal/workspace/terminal_record_format.h"
#include "terminal/workspace/terminal_record_model.h"
#include "terminal/workspace/terminal_supply_chain.h"
#include "terminal/workspace/terminal_supply_graph.h"

#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>

void TerminalWorkspace::loadSupply()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("domain"), QStringLiteral("Supply"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    const QPointer<TerminalWorkspace> self(this);
    const quint64 generation = requestGeneration;
    api->terminalRead(QStringLiteral("/api/terminal/market"), query, [self, generation](const TovraResult& result) {
        if (!self || self->requestGeneration != generation)
            return;
        if (!result.succeeded()) {
            self->showClosed(explanation(result));
            return;
        }
        const QJsonObject dataset = result.body.value(QStringLiteral("data")).toObject();
        if (!validSeed(dataset)) {
            self->showClosed(self->tr3(QStringLiteral("供应链数据未通过校验"), QStringLiteral("供應鏈資料未通過驗證"),
                                       QStringLiteral("Invalid supply chain dataset")));
            return;
        }
        self->supplyData = dataset;
        // Set before showSupply, which reads the label back and passes its text on with the
        // records.
        self->sourceLabel->setText(sourceLine(result.body));
        self->showSupply();
    });
}

void TerminalWorkspace::fillSupplySelectors()
{
    const QList<int> years = supplyYears(supplyData);
    // Read before the box is cleared so the chosen year survives. With 2023 chosen and 2024, 2023
    // on offer, index 1 is restored; if 2023 is gone, the first entry is used. An empty box reads
    // as 0, which matches nothing because years of 0 or less are not added.
    const int previous = yearBox->currentText().toInt();
    if (!years.isEmpty()) {
        const QSignalBlocker blocker(yearBox);
        yearBox->clear();
        for (int year : years) {
            if (year > 0)
                yearBox->addItem(QString::number(year), year);
        }
        const int index = yearBox->findData(previous);
        yearBox->setCurrentIndex(index >= 0 ? index : 0);
    }
    // Adding the first item makes it current, and the blocker stops that from reaching the
    // handlers while the list is half built.
    const QSignalBlocker blocker(entityBox);
    for (const QJsonValue& element : supplyData.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject entity = element.toObject();
        entityBox->addItem(entity.value(QStringLiteral("name")).toString(), entity.value(QStringLiteral("id")).toString());
    }
    const int chosen = entityBox->findData(supplyEntityId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    entityBox->setCurrentIndex(chosen >= 0 ? chosen : 0);
    // Read back from the box because a remembered id missing from this dataset has just been
    // replaced by the first entity.
    supplyEntityId = entityBox->currentData().toString();
}

void TerminalWorkspace::showSupply()
{
    // Selectors are filled once per dataset, as clearData empties the entity box. Later redraws
    // leave the year and entity choices alone.
    if (entityBox->count() == 0)
        fillSupplySelectors();
    yearBox->show();
    entityBox->setVisible(supplyShowsEntities(function));
    const QString year = yearBox->currentText();
    const QJsonArray yearRows = supplyYearRows(supplyData, year);
    const bool graph = supplyShowsGraph(function);
    supplyView->setVisible(graph);
    // The scene's signals stay live: the view takes the new scene rectangle from them, and a
    // selection that the redraw clears selects no row.
    if (graph)
        drawSupplyGraph(supplyView->scene(), supplyLayout(supplyData, yearRows, function, supplyEntityId, language),
                        palette().color(QPalette::Text));
    showRecords(supplyViewRows(supplyData, function, supplyEntityId, year, yearRows, language), sourceLabel->text());
}

void TerminalWorkspace::selectSupplyEntity(const QString& id)
{
    const int index = entityBox->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An id that is not in the list changes nothing, so function, title and route stay consistent.
    if (index < 0)
        return;
    supplyEntityId = id;
    {
        // The box and the search text are changed silently, since showSupply below redraws once
        // with all the new values in place.
        const QSignalBlocker blocker(entityBox);
        entityBox->setCurrentIndex(index);
    }
    function = QStringLiteral("xray");
    {
        const QSignalBlocker blocker(searchBox);
        searchBox->clear();
    }
    if (const TerminalFunction* entry = terminalFunction(area, function))
        titleLabel->setText(entry->names.text(language));
    rebuildTabs();
    showSupply();
    // Reported last, after the view already matches the new function.
    if (routeChanged)
        routeChanged(area, function);
}

void TerminalWorkspace::selectGraphEntity()
{
    const QList<QGraphicsItem*> selected = supplyView->scene()->selectedItems();
    if (selected.isEmpty())
        return;
    // Items without an id under data key 0 select no row.
    const QString id = selected.first()->data(0).toString();
    if (id.isEmpty())
        return;
    for (int r = 0; r < recordRows.size(); ++r) {
        if (recordRows.at(r).toObject().value(QStringLiteral("id")) == QJsonValue(id)) {
            // r counts rows in recordRows, while the table shows filtered ones, so it is
            // translated first. A negative result means the filter hides that record, and the
            // table selection is left as it is.
            if (const int row = recordFilter->viewRow(r); row >= 0)
                recordTable->selectRow(row);
            return;
        }
    }
}
