#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tavrin.h"
#include "conversion/provisioning.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    QWidget root;
    Tavrin tavrin(&root, dialogs, local_converter_path(application_path()), configured_download());
    root.show();
    return app.exec();
}
