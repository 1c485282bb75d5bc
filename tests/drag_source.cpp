// Stands in for a file manager in the X11 drop test: another application that drags files.
//   drag_source [--text] X Y PATH...
// Shows a small window with its corner at X, Y. A press in it starts a drag of the paths: as file
// URLs, or with --text as plain text only, each path in braces. It reports on its output, one line
// each: "shown" once the window is on screen, "dragging" when the drag starts, "accepted" or
// "refused" whenever the target under the pointer changes its answer, and "copy", "move", "link"
// or "ignored" for the outcome. It keeps running after the drag: the target fetches the dropped
// data from it only once the drop is made.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void report(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

const char *outcome(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignored";
    }
}

class Source : public QWidget
{
public:
    Source(QStringList paths, bool as_text)
        : paths_(std::move(paths))
        , as_text_(as_text)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!painted_)
            report("shown");
        painted_ = true;
    }

    void mousePressEvent(QMouseEvent *) override
    {
        auto *payload = new QMimeData;
        if (as_text_) {
            payload->setText('{' + paths_.join("} {") + '}');
        } else {
            QList<QUrl> urls;
            for (const QString &path : paths_)
                urls << QUrl::fromLocalFile(path);
            payload->setUrls(urls);
        }
        auto *drag = new QDrag(this);
        drag->setMimeData(payload);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            report(action == Qt::IgnoreAction ? "refused" : "accepted");
        });
        report("dragging");
        report(outcome(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)));
    }

private:
    QStringList paths_;
    bool as_text_;
    bool painted_ = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool as_text = !arguments.isEmpty() && arguments.first() == "--text";
    if (as_text)
        arguments.removeFirst();
    if (arguments.size() < 3)
        return 2;
    Source source(arguments.mid(2), as_text);
    source.setGeometry(arguments[0].toInt(), arguments[1].toInt(), 80, 80);
    source.show();
    return app.exec();
}
