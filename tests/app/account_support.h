#pragma once

#include "support/json_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The desktop keyring played by the fake `secret-tool` of tests/support, put first on PATH.
class FakeKeyring {
public:
    FakeKeyring()
    {
        savedPath = qgetenv("PATH");
        QFile::link(QStringLiteral(TOVRA_TEST_SOURCE_DIR "/support/fake-secret-tool"), bin.filePath(QStringLiteral("secret-tool")));
        qputenv("FAKE_SECRET_DIR", QFile::encodeName(store.path()));
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);
        qApp->setProperty("tovraQaProfile", QVariant());
    }
    ~FakeKeyring() { qputenv("PATH", savedPath); }

    bool holds() const { return QFile::exists(store.filePath(QStringLiteral("secret"))); }
    // The blob as the program stored it (the tool keeps what it was given: Base64).
    QByteArray blob() const { return QByteArray::fromBase64(read(QStringLiteral("secret"))); }
    void put(const QByteArray& blob) const { write(QStringLiteral("secret"), blob.toBase64()); }
    void setMode(const QByteArray& mode) const { write(QStringLiteral("mode"), mode); }
    // The sub-commands called, in order ("store", "lookup", "clear").
    QList<QByteArray> commands() const
    {
        QList<QByteArray> made;
        for (const QByteArray& line : read(QStringLiteral("calls")).split('\n')) {
            if (!line.isEmpty())
                made.append(line.left(line.indexOf('|')));
        }
        return made;
    }

private:
    QByteArray read(const QString& name) const
    {
        QFile file(store.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& data) const
    {
        QFile file(store.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(data);
    }

    QTemporaryDir bin;
    QTemporaryDir store;
    QByteArray savedPath;
};

// Test classes run in parallel processes whose standard locations would otherwise share one
// test-mode home, and with it the watchlist lock file: this gives the process its own.
class PrivateHome {
public:
    PrivateHome() : saved(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(home.path())); }
    ~PrivateHome() { qputenv("HOME", saved); }
    QString path() const { return home.path(); }

private:
    QTemporaryDir home;
    QByteArray saved;
};

// Answers the modal boxes and popup menus that the window shows: message boxes (shown with
// open()) are recorded and closed, input dialogs get the next queued answer, and a popup menu
// triggers the entry with the queued text.
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString parent;       // object name of the box's parent
        qint64 shownAfterMs;  // since the answerer was made or last reset
    };

    ModalAnswerer()
    {
        clock.start();
        connect(&poll, &QTimer::timeout, this, &ModalAnswerer::look);
        poll.start(5);
    }

    void reset()
    {
        boxes.clear();
        clock.restart();
    }

    QList<Box> boxes;
    QStringList inputs;      // answers to input dialogs, in order; an empty one cancels
    QStringList menuChoices; // entries to trigger in popup menus, in order

private:
    void look()
    {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (menuChoices.isEmpty()) {
                menu->close();
                return;
            }
            const QString wanted = menuChoices.takeFirst();
            for (QAction* action : menu->actions()) {
                if (action->text() == wanted) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append({box->windowTitle(), box->text(), box->textFormat(), box->icon(),
                          box->parentWidget() ? box->parentWidget()->objectName() : QString(), clock.elapsed()});
            box->done(QMessageBox::Ok);
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            const QString answer = inputs.isEmpty() ? QString() : inputs.takeFirst();
            if (answer.isEmpty()) {
                input->reject();
            } else {
                input->setTextValue(answer);
                input->accept();
            }
        }
    }

    QTimer poll;
    QElapsedTimer clock;
};

inline QJsonObject bodyOf(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// Where the account's personal document is read and written.
inline const QString personalPath = QStringLiteral("/api/account/tovra");

// A personal document reply of the account.
inline QJsonObject personalReply(const QString& account, int revision, const QJsonArray& watchlist = {},
                                 const QJsonArray& folders = {})
{
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("accountId"), account},
            {QStringLiteral("revision"), revision},
            {QStringLiteral("state"),
             QJsonObject{{QStringLiteral("version"), 2},
                         {QStringLiteral("watchlist"), watchlist},
                         {QStringLiteral("folders"), folders},
                         {QStringLiteral("portfolios"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")}}}}}}};
}
