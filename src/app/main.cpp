#include "app/application_identity.h"
#include "app/window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    nameApplication();
    // The profile must be in force before the window reads its settings.
    applyQaProfile(argc, argv);
    setApplicationLook();

    Window window(nullptr, nullptr);
    window.show();
    return app.exec();
}
