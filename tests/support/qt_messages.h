#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

// Collects the Qt messages sent while it lives (one at a time), each passed on to the handler
// before it, so the test log still shows them.
class QtMessages {
public:
    QtMessages() : previous(qInstallMessageHandler(&QtMessages::collect)) { current() = this; }
    ~QtMessages()
    {
        current() = nullptr;
        qInstallMessageHandler(previous);
    }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // Whether a message containing `text` was sent.
    bool contain(const QString& text) const
    {
        return std::any_of(texts.cbegin(), texts.cend(), [&text](const QString& line) { return line.contains(text); });
    }

    QStringList texts;

private:
    static QtMessages*& current()
    {
        static QtMessages* instance = nullptr;
        return instance;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessages* self = current();
        if (!self)
            return;
        self->texts.append(text);
        if (self->previous)
            self->previous(type, context, text);
    }

    const QtMessageHandler previous;
};
