/*
 * Asks the user for a file path and hands it to a callback. Each question goes to a replaceable
 * picker when one is set, otherwise to a QFileDialog that is opened without blocking, so the
 * answer arrives after the asking function has returned. The pickers and the documents folder are
 * process-wide statics, reached through functions that create them on first use.
 */
#include "ui/save_path.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

namespace {

SavePathPicker& picker()
{
    static SavePathPicker chosen;
    return chosen;
}

OpenPathPicker& openPicker()
{
    static OpenPathPicker chosen;
    return chosen;
}

QString& chosenDocuments()
{
    static QString folder;
    return folder;
}

OpenPathsPicker& openManyPicker()
{
    static OpenPathsPicker chosen;
    return chosen;
}

void showDialog(QWidget* parent, const QString& title, const QString& proposedName, const QString& filter,
                QFileDialog::AcceptMode mode, SavePathAnswer answer)
{
    // An absolute or empty proposal is used as it is; a bare name is placed in the documents
    // folder, so "a.csv" with "/home/u/docs" starts at "/home/u/docs/a.csv".
    const QString start = proposedName.isEmpty() || QDir::isAbsolutePath(proposedName)
                              ? proposedName
                              : QDir(documentsFolder()).filePath(proposedName);
    auto* dialog = new QFileDialog(parent, title, start, filter);
    dialog->setAcceptMode(mode);
    // Saving keeps the default mode, which accepts a name that does not exist yet.
    if (mode == QFileDialog::AcceptOpen)
        dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared by both handlers, which outlive this function: once a path has been given, finishing
    // the dialog must not send a second, empty answer.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& path) {
        *answered = true;
        answer(path);
    });
    // Closing without a choice still answers, with an empty path, so the caller hears about a
    // cancel too.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
        if (!*answered)
            answer(QString());
    });
    dialog->open();
}

}  // namespace

QString documentsFolder()
{
    // An empty folder stands for "not set", so setting an empty one returns to the system's
    // documents location.
    const QString& chosen = chosenDocuments();
    return chosen.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : chosen;
}

void setDocumentsFolder(const QString& folder)
{
    chosenDocuments() = folder;
}

void askSavePath(QWidget* parent, const QString& title, const QString& proposedName, const QString& filter,
                 SavePathAnswer answer)
{
    if (picker())
        picker()(parent, title, proposedName, filter, std::move(answer));
    else
        showDialog(parent, title, proposedName, filter, QFileDialog::AcceptSave, std::move(answer));
}

void setSavePathPicker(SavePathPicker chosen)
{
    picker() = std::move(chosen);
}

// No name is proposed, so the starting folder is left to Qt.
void askOpenPath(QWidget* parent, const QString& title, const QString& filter, SavePathAnswer answer)
{
    if (openPicker())
        openPicker()(parent, title, filter, std::move(answer));
    else
        showDialog(parent, title, QString(), filter, QFileDialog::AcceptOpen, std::move(answer));
}

void setOpenPathPicker(OpenPathPicker chosen)
{
    openPicker() = std::move(chosen);
}

// Has its own dialog code because several files arrive as one list through filesSelected; a cancel
// answers with an empty list.
void askOpenPaths(QWidget* parent, const QString& title, const QString& filter, OpenPathsAnswer answer)
{
    if (openManyPicker()) {
        openManyPicker()(parent, title, filter, std::move(answer));
        return;
    }
    auto* dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [answer, answered](const QStringList& paths) {
        *answered = true;
        answer(paths);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
        if (!*answered)
            answer(QStringList());
    });
    dialog->open();
}

void setOpenPathsPicker(OpenPathsPicker chosen)
{
    openManyPicker() = std::move(chosen);
}
