#include "app/application_identity.h"
#include "app/first_frame.h"
#include "app/window.h"
#include "updater/updater.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The updater may turn this process into its install helper before anything else exists.
    int exitCode = 0;
    if (tovraUpdaterCommandLine(argc, argv, exitCode))
        return exitCode;

    QApplication app(argc, argv);
    holdPluginsUntilFirstFrame();
    nameApplication();
    // The profile must be in force before the window reads its settings.
    applyQaProfile(argc, argv);
    setApplicationLook();

    Window window(nullptr, nullptr);
    window.show();
    tovraUpdaterStarted();
    return app.exec();
}
