#pragma once

#include "updater/updater_config.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The package tools of a test: links named dpkg-deb, dpkg-query, apt-get and pkexec to a copy
// of the fake script, its record directory, and a configuration that reaches them. All of it
// lies in the test's own temporary folder, so a process of another user can run the tools
// wherever the checkout lies.
struct FakePackageTools {
    QTemporaryDir dir;

    QString tools() const { return dir.filePath(QStringLiteral("tools")); }
    QString records() const { return dir.filePath(QStringLiteral("records")); }
    // What the administrator's step notes, in a directory of its own that it creates.
    QString restoreRecord() const { return records() + QStringLiteral("/restore/record.json"); }

    bool setUp()
    {
        if (!dir.isValid() || !QDir().mkpath(tools()) || !QDir().mkpath(records()))
            return false;
        const QString script = tools() + QStringLiteral("/fake-package-tool");
        if (!QFile::copy(QStringLiteral(TOVRA_TEST_SOURCE_DIR "/support/fake-package-tool"), script)
            || !QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther))
            return false;
        for (const char* name : {"dpkg-deb", "dpkg-query", "apt-get", "pkexec"}) {
            if (!QFile::link(script, tools() + u'/' + QLatin1String(name)))
                return false;
        }
        // Children (the privileged step run through pkexec) find the same tools and records.
        qputenv("FAKE_PACKAGE_DIR", QFile::encodeName(records()));
        qputenv("TOVRA_TEST_TOOLS", QFile::encodeName(tools()));
        qputenv("TOVRA_TEST_RESTORE_RECORD", QFile::encodeName(restoreRecord()));
        return true;
    }

    UpdaterConfig config(bool root) const
    {
        UpdaterConfig config = updaterConfig();
        config.tools.dpkgDeb = tools() + QStringLiteral("/dpkg-deb");
        config.tools.dpkgQuery = tools() + QStringLiteral("/dpkg-query");
        config.tools.aptGet = tools() + QStringLiteral("/apt-get");
        config.tools.pkexec = tools() + QStringLiteral("/pkexec");
        config.tools.restoreRecord = restoreRecord();
        config.effectiveRoot = [root] { return root; };
        return config;
    }

    void put(const QString& name, const QByteArray& content) const
    {
        QFile file(records() + u'/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    void remove(const QString& name) const { QFile::remove(records() + u'/' + name); }

    QStringList read(const QString& name) const
    {
        QFile file(records() + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList calls() const { return read(QStringLiteral("calls")); }
    void clearCalls() const { remove(QStringLiteral("calls")); remove(QStringLiteral("apt-get.digest")); }
};
