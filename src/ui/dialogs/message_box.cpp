/*
 * Builds heap-allocated message boxes that take their text literally, open without blocking and
 * delete themselves on closing, so the returned pointer serves for connecting to the box and must
 * not be kept beyond that.
 */
#include "ui/dialogs/message_box.h"

QMessageBox* plainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                          std::function<void()> closed)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // An empty function is not connected, since calling one throws std::bad_function_call.
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] { closed(); });
    box->open();
    return box;
}

QMessageBox* plainQuestion(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton safe)
{
    auto* box = new QMessageBox(QMessageBox::Question, title, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(safe);
    box->setEscapeButton(safe);
    box->open();
    return box;
}
