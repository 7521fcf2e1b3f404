#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Asks where to save a file and answers later with the chosen path, or an empty text when the
// user cancelled. The program shows the platform's save dialog without blocking the caller;
// the answer may come after the page changed, so callers check their state again.
//
// A proposed file name proposes that name in the folder last chosen for a file of its kind
// (its suffix: csv, ics, json...) while that folder exists, else in the documents folder, else
// in the home folder: never in the folder the program was started from, where a dialog given
// a folder that does not exist would open.
using SavePathAnswer = std::function<void(const QString& path)>;
void askSavePath(QWidget* parent, const QString& title, const QString& proposedName, const QString& filter,
                 SavePathAnswer answer);

// Test seam: replaces the dialog for the rest of the process (an empty picker restores it). It
// is given the whole proposed path.
using SavePathPicker = std::function<void(QWidget* parent, const QString& title, const QString& proposedPath,
                                          const QString& filter, SavePathAnswer answer)>;
void setSavePathPicker(SavePathPicker picker);

// The folder exports start in and the assistant's exports are written to: the user's documents
// folder unless set. The test harness sets a temporary one, as Qt's test mode leaves the
// documents location where it is.
QString documentsFolder();
void setDocumentsFolder(const QString& folder);

// The same for a file to open: an existing file's path, or an empty text when cancelled. The
// dialog opens in the documents folder, or the home folder when there is none.
void askOpenPath(QWidget* parent, const QString& title, const QString& filter, SavePathAnswer answer);
using OpenPathPicker = std::function<void(QWidget* parent, const QString& title, const QString& filter, SavePathAnswer answer)>;
void setOpenPathPicker(OpenPathPicker picker);

// Several existing files to open, in the order the user chose them; an empty list when cancelled.
using OpenPathsAnswer = std::function<void(const QStringList& paths)>;
void askOpenPaths(QWidget* parent, const QString& title, const QString& filter, OpenPathsAnswer answer);
using OpenPathsPicker = std::function<void(QWidget* parent, const QString& title, const QString& filter, OpenPathsAnswer answer)>;
void setOpenPathsPicker(OpenPathsPicker picker);
