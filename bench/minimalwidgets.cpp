// The peer of the window's start: the least a Qt widgets program does to show a window of the
// same size, with Qt's defaults.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(260, 590);
    window.show();
    return application.exec();
}
