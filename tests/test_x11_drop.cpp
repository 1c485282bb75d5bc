// Drops made by another application through a real X server: a drag source program dragged with
// xdotool onto the window, on a private Xvfb display. Fails when Xvfb or xdotool is missing.
#include "app/tavrin.h"
#include "conversion/provisioning.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lines written by the drag source, gathered as they arrive.
class SourceLines : public QObject
{
public:
    explicit SourceLines(QProcess &source)
    {
        connect(&source, &QProcess::readyReadStandardOutput, this, [this, &source] {
            while (source.canReadLine())
                lines << QString::fromUtf8(source.readLine()).trimmed();
        });
    }
    QStringList lines;
};

} // namespace

class TestX11Drop : public QObject
{
    Q_OBJECT
public:
    TestX11Drop(QString xdotool, QString why_not)
        : xdotool_(std::move(xdotool))
        , why_not_(std::move(why_not))
    {}

private slots:
    void init();
    void drag_from_another_application_data();
    void drag_from_another_application();

private:
    void xdotool(const QStringList &arguments);

    const QString xdotool_;
    const QString why_not_;
};

void TestX11Drop::init()
{
    // The test command installs Xvfb and xdotool: without them this is a broken machine.
    QVERIFY2(why_not_.isEmpty(), qPrintable(why_not_));
}

void TestX11Drop::xdotool(const QStringList &arguments)
{
    QProcess run;
    run.start(xdotool_, arguments);
    QVERIFY(run.waitForStarted());
    // The window must keep answering the drag source while xdotool moves the pointer.
    QTRY_COMPARE(run.state(), QProcess::NotRunning);
    QCOMPARE(run.exitCode(), 0);
}

void TestX11Drop::drag_from_another_application_data()
{
    QTest::addColumn<bool>("as_text");
    QTest::addColumn<QString>("target"); // the object name of the widget the drop is released over
    QTest::addColumn<bool>("taken");
    QTest::newRow("file urls over the inbox icon") << false << "upload_icon" << true;
    QTest::newRow("plain text over the drop text") << true << "drop_label" << true;
    QTest::newRow("file urls over the heading, outside the zone")
        << false << "title_label" << false;
}

void TestX11Drop::drag_from_another_application()
{
    QFETCH(bool, as_text);
    QFETCH(QString, target);
    QFETCH(bool, taken);

    QTemporaryDir videos;
    QVERIFY(videos.isValid());
    QVERIFY(QDir(videos.path()).mkpath("my clips/sub"));
    for (const char *name : {"my clips/a.mp4", "my clips/sub/b.MKV", "סרט.mov", "notes.txt"}) {
        QFile file(videos.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QStringList dropped{videos.filePath("my clips"),
                              videos.filePath("notes.txt"),
                              videos.filePath("סרט.mov")};

    ScriptedDialogs dialogs;
    Tavrin tavrin(dialogs, FAKE_FFMPEG, ConverterDownload{});
    tavrin.move(0, 0);
    tavrin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tavrin));
    const QWidget *over = widget_named(tavrin, target);
    const QPoint drop_at = over->mapToGlobal(over->rect().center());
    const QPoint zone = widget_named(tavrin, "drop_frame")->mapToGlobal(QPoint(10, 10));

    const QPoint source_at(tavrin.frameGeometry().right() + 100, 100);
    QProcess source;
    SourceLines said(source);
    QStringList arguments;
    if (as_text)
        arguments << "--text";
    arguments << QString::number(source_at.x()) << QString::number(source_at.y()) << dropped;
    source.start(DRAG_SOURCE, arguments);
    QVERIFY(source.waitForStarted());
    const auto stop_source = qScopeGuard([&source] {
        source.kill();
        source.waitForFinished();
    });
    QTRY_VERIFY(said.lines.contains("shown"));

    bool pressed = false;
    const auto release = qScopeGuard([&] {
        if (pressed)
            QProcess::execute(xdotool_, {"mouseup", "1"});
    });
    const auto move_to = [this](QPoint at) {
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    };
    move_to(source_at + QPoint(40, 40));
    xdotool({"mousedown", "1"});
    pressed = true;
    QTRY_VERIFY(said.lines.contains("dragging"));
    // The source reports only changes of the answer, so the pointer first goes where the drag is
    // accepted: that also shows the zone takes it before the pointer leaves it for a refusal.
    move_to(zone);
    move_to(zone + QPoint(1, 1));
    QTRY_VERIFY(said.lines.contains("accepted"));
    move_to(drop_at);
    move_to(drop_at + QPoint(1, 1));
    if (!taken)
        QTRY_VERIFY(said.lines.contains("refused"));
    xdotool({"mouseup", "1"});
    pressed = false;
    QTRY_VERIFY(said.lines.contains(taken ? "copy" : "ignored"));

    if (taken) {
        const QStringList expected{videos.filePath("my clips/a.mp4"),
                                   videos.filePath("my clips/sub/b.MKV"),
                                   videos.filePath("סרט.mov")};
        QTRY_COMPARE(tavrin.file_paths(), expected);
        QCOMPARE(widget_named<QLabel>(tavrin, "drop_label")->text(), selection_text(3));
    } else {
        QCoreApplication::processEvents();
        QVERIFY(tavrin.file_paths().isEmpty());
    }
    QCOMPARE(dialogs.messages.size(), 0);
}

int main(int argc, char *argv[])
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    QString why_not;
    QProcess server;
    if (xvfb.isEmpty() || xdotool.isEmpty()) {
        why_not = "Needs Xvfb and xdotool";
    } else {
        // Xvfb picks a free display and writes its number to the descriptor given.
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        QByteArray display;
        while (!display.endsWith('\n') && server.waitForReadyRead(10000))
            display += server.readAllStandardOutput();
        if (display.trimmed().isEmpty())
            why_not = "Xvfb did not start";
        else
            qputenv("DISPLAY", ':' + display.trimmed());
        // The private display has no session bus, and without an address for one libdbus would
        // try to launch a bus daemon tied to it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    qputenv("QT_QPA_PLATFORM", why_not.isEmpty() ? "xcb" : "offscreen");

    int status = 0;
    {
        QApplication app(argc, argv);
        TestX11Drop test(xdotool, why_not);
        status = QTest::qExec(&test, argc, argv);
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished();
    }
    return status;
}

#include "test_x11_drop.moc"
