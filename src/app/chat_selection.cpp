/*
 * Collects the selected text of a focused text edit, line edit or item view; other widgets, and a
 * null focus, give an empty text.
 */
#include "app/chat_selection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTextEdit>

QString chatSelection(const QWidget* focus)
{
    QString text;
    if (const auto* edit = qobject_cast<const QTextEdit*>(focus)) {
        // Paragraph breaks inside the selection come as U+2029, not as newlines.
        text = edit->textCursor().selectedText();
    } else if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
        // A password or no-echo field never leaves its box, not even its selection.
        if (line->echoMode() == QLineEdit::Normal)
            text = line->selectedText();
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(focus)) {
        if (const QItemSelectionModel* selection = view->selectionModel()) {
            // This list is not sorted by row. Cells "A" and "B" add up to "A B ", and the final
            // trim drops the last space.
            const QModelIndexList indexes = selection->selectedIndexes();
            for (const QModelIndex& index : indexes)
                text += index.data(Qt::DisplayRole).toString() + u' ';
        }
    }
    return text.trimmed();
}
