/*
 * Walks the descendants of a widget and collects in one map the strings they show: tool tips and,
 * depending on the widget's type, captions, placeholders, items, column headings or tab titles.
 * Keys are built from a widget's position in the walk, its class and its object name, so two
 * snapshots can be compared entry by entry as long as the tree keeps its widgets in the same
 * order. The root's own texts are not included.
 */
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QString>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

// Every text the dictionary may touch on a widget tree, keyed by widget and slot.
inline QMap<QString, QString> visibleTexts(QWidget* root)
{
    QMap<QString, QString> texts;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget* widget = widgets.at(i);
        if (widget->objectName() == QLatin1String("hkt"))  // the running clock
            continue;
        // The position keeps unnamed widgets apart: an unnamed label found fifth gets the key
        // 4/QLabel/ and its tip 4/QLabel//tip. The skipped clock still uses up its number.
        const QString id = QString::number(i) + u'/' + widget->metaObject()->className() + u'/' + widget->objectName();
        texts.insert(id + QStringLiteral("/tip"), widget->toolTip());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts.insert(id, button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts.insert(id, label->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts.insert(id, edit->placeholderText());
        else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int item = 0; item < combo->count(); ++item)
                texts.insert(id + u'/' + QString::number(item), combo->itemText(item));
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            for (int column = 0; column < table->columnCount(); ++column)
                texts.insert(id + u'/' + QString::number(column), table->horizontalHeaderItem(column)->text());
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (int action = 0; action < menu->actions().size(); ++action)
                texts.insert(id + u'/' + QString::number(action), menu->actions().at(action)->text());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts.insert(id + u'/' + QString::number(tab), tabs->tabText(tab));
        }
    }
    return texts;
}
