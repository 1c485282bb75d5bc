// The yardstick for start-up time and memory: the least a Qt Widgets window can be.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Tavrin"));
    label.resize(520, 550);
    label.show();
    return app.exec();
}
