#pragma once

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <QTextEdit>
#include <QWidget>

// The name assistive technology gives a field. On Linux a combo box's name is its current
// choice: what it chooses reaches the reader through the labelled-by relation (a caption
// whose buddy it is) or, where no caption shows, as its description (its tool tip), so that
// is what counts for a combo box; every other field names itself.
inline QString accessibleNameOf(QWidget* field)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
    if (!face)
        return {};
    if (qobject_cast<QComboBox*>(field)) {
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? face->text(QAccessible::Description) : labels.constFirst().first->text(QAccessible::Name);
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

// Whether a widget takes the user's input: a field, a choice, a switch that shows no text of
// its own, a slider or a list to pick from. Scroll bars only move a view.
inline bool takesInput(const QWidget* widget)
{
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return static_cast<const QAbstractButton*>(widget)->text().isEmpty();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QListWidget*>(widget)
        || (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

// One input of ours under a root, with the name a reader gives it.
struct SpokenInput {
    QWidget* input;
    QString where;  // class, object name and the chain of parents up to the root
    QString name;
};

// Every input of ours under root (inclusive), named as a reader names it: what Qt's
// accessibility reports, not the property a page set, which a reader may never hear. Qt's
// helpers (objects named "qt_…") and the parts of an input that are inputs themselves (a spin
// box's line, a date edit's calendar) are not ours.
inline QList<SpokenInput> spokenInputs(QWidget* root)
{
    QList<SpokenInput> found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!takesInput(widget) || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        bool part = false;
        QString where = QString::fromLatin1(widget->metaObject()->className()) + u'#' + widget->objectName();
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            part = part || takesInput(up);
            where += QStringLiteral(" < ") + QString::fromLatin1(up->metaObject()->className());
            if (!up->objectName().isEmpty())
                where += u'#' + up->objectName();
            if (up == root)
                break;
        }
        if (part)
            continue;
        found.append({widget, where, accessibleNameOf(widget)});
    }
    return found;
}
