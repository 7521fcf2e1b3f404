#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SORVANEL"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra Native"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tovra"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.5"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tovra"));
    window.resize(1470, 915);
    window.show();
    return app.exec();
}
