/*
 * Asks for paths to save or open and hands the result to a callback, so nothing here waits for the
 * user. Each asking function first looks for a replacement picker kept in a process-wide static
 * and otherwise opens a file dialog that deletes itself. A save request also passes through a
 * wrapper that stores the chosen folder under the proposed file's suffix, which the next proposal
 * of that kind reads back.
 */
#include "ui/dialogs/save_path.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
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

// Empty means that no folder was set, and documentsFolder() then asks the platform.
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

// Qt's dialog given a folder that does not exist opens in the process's working folder.
QString documentsOrHome()
{
    const QString documents = documentsFolder();
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// A kind of file is its suffix; the folder last chosen for each kind is kept in the settings.
QString folderKey(const QString& name)
{
    // Only what follows the last dot counts, in lower case: "week.old.CSV" gives
    // files/saveFolder/csv, and a name without a dot shares files/saveFolder/none.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return QStringLiteral("files/saveFolder/") + (suffix.isEmpty() ? QStringLiteral("none") : suffix);
}

QString proposedPath(const QString& name)
{
    if (name.isEmpty())
        return documentsOrHome();
    if (QDir::isAbsolutePath(name))
        return name;
    const QString used = QSettings().value(folderKey(name)).toString();
    // A remembered folder that has since gone fails isDir() and is passed over. With /home/u/plans
    // stored for ics and still there, "week.ics" becomes /home/u/plans/week.ics.
    return QDir(!used.isEmpty() && QFileInfo(used).isDir() ? used : documentsOrHome()).filePath(name);
}

// `start` is a file's path to propose, or the folder to open in.
void showDialog(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                QFileDialog::AcceptMode mode, SavePathAnswer answer)
{
    auto* dialog = new QFileDialog(parent, title, start, filter);
    dialog->setAcceptMode(mode);
    // Saving keeps Qt's default mode, which also accepts a name that does not exist yet.
    if (mode == QFileDialog::AcceptOpen)
        dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Both handlers hold the same flag, as finished follows a choice as well as a cancel. It
    // relies on fileSelected arriving first; without it a chosen path would be followed by an
    // empty one.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& path) {
        *answered = true;
        answer(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
        if (!*answered)
            answer(QString());
    });
    dialog->open();
}

}  // namespace

QString documentsFolder()
{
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
    const QString proposed = proposedPath(proposedName);
    // The key comes from the proposed name, not the chosen one: a proposed "a.csv" saved as
    // "a.txt" still updates the csv folder. A cancel leaves the stored folder alone, and a
    // replacement picker's answer is remembered too.
    SavePathAnswer remembering = [key = folderKey(proposedName), answer = std::move(answer)](const QString& path) {
        if (!path.isEmpty())
            QSettings().setValue(key, QFileInfo(path).absolutePath());
        answer(path);
    };
    if (picker())
        picker()(parent, title, proposed, filter, std::move(remembering));
    else
        showDialog(parent, title, proposed, filter, QFileDialog::AcceptSave, std::move(remembering));
}

void setSavePathPicker(SavePathPicker chosen)
{
    picker() = std::move(chosen);
}

void askOpenPath(QWidget* parent, const QString& title, const QString& filter, SavePathAnswer answer)
{
    if (openPicker())
        openPicker()(parent, title, filter, std::move(answer));
    else
        showDialog(parent, title, documentsOrHome(), filter, QFileDialog::AcceptOpen, std::move(answer));
}

void setOpenPathPicker(OpenPathPicker chosen)
{
    openPicker() = std::move(chosen);
}

void askOpenPaths(QWidget* parent, const QString& title, const QString& filter, OpenPathsAnswer answer)
{
    if (openManyPicker()) {
        openManyPicker()(parent, title, filter, std::move(answer));
        return;
    }
    auto* dialog = new QFileDialog(parent, title, documentsOrHome(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The same guard as in showDialog(), here for filesSelected: a cancel answers once with an
    // empty list.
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
