#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

// Paths that are not regular files, for readers of a file the user picked: opening a FIFO
// without a writer, or reading a terminal, holds the caller until someone writes.
class SpecialFiles {
public:
    struct Kind {
        const char* row;  // for a test row's name
        QString kind;     // for `make`
    };
    // What a reader of a picked file refuses before opening it: a FIFO, a terminal, a folder.
    static QList<Kind> notRegular();

    SpecialFiles() = default;
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    // A path of this kind: "fifo" (no writer), "terminal" (a pseudo-terminal nobody types
    // into), "folder" or "missing". Empty when the kind cannot be made here.
    QString make(const QString& kind);

    // Runs `read` on the calling thread and tells whether it came back by itself. Once it has
    // taken longer than `patience`, a watchdog keeps releasing whatever it may wait on (a
    // writer opens the FIFO, the terminal sends end of file), so a reader that blocks makes
    // the answer false instead of hanging the test.
    bool returnsPromptly(const std::function<void()>& read, std::chrono::milliseconds patience = std::chrono::seconds(20));

private:
    void release() const;

    QTemporaryDir dir;
    QStringList fifos;
    int terminal = -1;  // the controlling side of the pseudo-terminal
};
