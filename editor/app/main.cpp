/*
 * Runs the editor under Qt, entering the event loop only if start-up with the arguments succeeds.
 */
#include "ui/TredlokEditorApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    CTredlokEditorApp theApp;
    if (!theApp.InitInstance(arguments))
        return theApp.ExitCode();
    return QApplication::exec();
}
