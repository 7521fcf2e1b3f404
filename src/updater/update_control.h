#pragma once

#include "ui/fitting/eliding_button.h"
#include "updater/updater_core.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QLabel;

// The updater's only widget: a button on the navigation rail that shows the update state and
// opens the update dialog. It checks the signed release manifest (by hand, on a schedule and
// on activation), downloads and verifies a newer release and hands it to the install helper,
// when asked or, in automatic mode, when the program quits. A state text longer than the
// narrow rail has room for is cut, and shows whole in the tool tip.
class UpdateControl : public ElidingButton {
    Q_OBJECT
public:
    explicit UpdateControl(QWidget* parent = nullptr);

    // One manifest check; nothing while a check, a ready update or an install is under way.
    void check();
    // A new, non-modal update dialog; only the newest one follows the state.
    void popup();
    // Shows the current state on the control and the newest dialog.
    void refresh();
    // Streams a release artifact to `path` within its signed size and verifies it; `done` runs
    // only for a complete, verified file, otherwise the control goes back to idle with a text.
    void download(const TovraUpdates::Release& release, const QString& path, std::function<void()> done);
    // Hands the ready update to the install helper and quits the program.
    void install();

    bool isChecking() const { return checking; }
    bool isReady() const { return ready; }
    bool isInstalling() const { return installing; }
    QString statusText() const { return status; }
    QString taskDirectoryPath() const { return taskDirectory; }

private:
    void finishCheck(QNetworkReply* reply);
    void payloadDownloaded();
    void rollbackDownloaded();
    void becomeReady();
    void stop(const QString& text);
    void failInstall(const QString& text);
    // A status text of the control's own in the interface language, after `lead` (data such as
    // the version); its forms are kept so that a language switch says it again.
    QString said(const char* simplified, const char* english, const char* traditional, const QString& lead = QString());
    QString placeHelper(const QString& root);

    QElapsedTimer lastCheck;
    QNetworkAccessManager network;
    QTimer timer;
    TovraUpdates::Release release;
    QString status;
    // The forms (Simplified, Traditional, English) of the last text `said` gave.
    QStringList statusForms;
    QString taskDirectory;
    bool checking = false;
    bool ready = false;
    bool installing = false;
    QPointer<QLabel> statusLabel;
    QPointer<QPushButton> actionButton;
};
