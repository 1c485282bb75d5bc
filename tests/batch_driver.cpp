// Runs one real batch through BatchRunner, set up as the program sets itself up, for tests that
// end it the hard way in the middle of the batch, and for the test that runs it from an installed
// program's folder, where it finds the subtitles' font as the program does.
//   batch_driver <converter> <output folder> <input>...
// Prints "started <name>" as each file begins.
#include "app/paths.h"
#include "conversion/batch.h"
#include "platform/process_lifetime.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    bind_children_to_program();
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    BatchRunner runner(arguments.at(1), subtitle_fonts_path(application_path()));
    QObject::connect(&runner, &BatchRunner::file_started, [](int, int, const QString &name) {
        std::printf("started %s\n", name.toUtf8().constData());
        std::fflush(stdout);
    });
    QObject::connect(&runner, &BatchRunner::finished, &app, &QCoreApplication::quit);
    runner.start(arguments.mid(3), arguments.at(2));
    return QCoreApplication::exec();
}
