#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QList>
#include <QString>
#include <QWidget>

// The name assistive technology gives a field. On Linux a combo box's name is its current
// choice and its caption reaches the reader through the labelled-by relation, so that is
// what counts for a combo box; every other field names itself.
inline QString accessibleNameOf(QWidget* field)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
    if (!face)
        return {};
    if (qobject_cast<QComboBox*>(field)) {
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
    }
    return face->text(QAccessible::Name);
}

// The fields under root (of the given kind) that assistive technology names `name`.
template <typename Field = QWidget>
QList<Field*> fieldsNamed(QWidget* root, const QString& name)
{
    QList<Field*> found;
    for (Field* field : root->findChildren<Field*>()) {
        if (field->focusPolicy() != Qt::NoFocus && accessibleNameOf(field) == name)
            found.append(field);
    }
    return found;
}
