#pragma once

#include <QString>

#include <functional>

// What the updater reaches outside itself: the package tools, the installed program of the
// Debian installation, the release key and the waits of the install helper. The program uses
// the values below; tests replace them through the seam at the end, so fake tools stand in
// and the long waits take milliseconds.
struct UpdaterTools {
    QString dpkgDeb = QStringLiteral("/usr/bin/dpkg-deb");
    QString dpkgQuery = QStringLiteral("/usr/bin/dpkg-query");
    QString aptGet = QStringLiteral("/usr/bin/apt-get");
    QString pkexec = QStringLiteral("/usr/bin/pkexec");
    // The program that the system package installs; the root of a Debian installation.
    QString debRoot = QStringLiteral("/usr/bin/tovra-terminal");
    // Where the administrator's install step notes what it replaced, for the restore of the
    // same task; in a directory only the administrator can write.
    QString restoreRecord = QStringLiteral("/var/lib/tovra-terminal/update-restore.json");
};

struct UpdaterWaits {
    int parentMs = 89999;        // the application that handed over the install must end
    int parentPollMs = 150;
    int healthStartMs = 15000;   // the new version must start
    int healthMs = 44999;        // and answer its health check
    int healthPollMs = 250;
    int queryMs = 10000;         // dpkg-deb and dpkg-query
    int toolStartMs = 10000;     // apt-get, directly or through pkexec
    int toolMs = 180000;
    int toolKillMs = 30000;
    int promptMs = 120000;       // the administrator's authentication before a privileged step
    int healthReplyDelayMs = 4000;  // the new version answers this long after its window shows
    // The update control's schedule.
    int startupCheckMs = 8000;
    int checkIntervalMs = 900000;
    int activationGapMs = 599999;  // activation checks once more than this has passed
};

struct UpdaterConfig {
    UpdaterTools tools;
    UpdaterWaits waits;
    // The release publisher's Ed25519 public key, 64 hexadecimal digits.
    QString releaseKeyHex;
    // Whether this process runs with the effective user id of the administrator.
    std::function<bool()> effectiveRoot;
    // When > 0, artifacts are fetched from this port of the release host instead of 443
    // (loopback servers in tests); the signed address itself never carries a port.
    int releasePort = -1;
    // Empty in the program. Tests set it to stop the install helper at a point of its
    // transaction: each state it records, and halfway through each swap of an AppImage
    // ("swapping", "swapping back"), once the file in place has its second name and before
    // the other takes its place.
    std::function<void(const QString& point)> stepReached;
    // The steady clock, in ms, that the install helper measures its waits by; empty for the
    // system's. Tests set their own, so that a wait ends when they say, not when a busy
    // machine lets it.
    std::function<qint64()> clockMs;
};

const UpdaterConfig& updaterConfig();

// Test seam: replaces the configuration for the rest of the process.
void overrideUpdaterConfig(const UpdaterConfig& config);
