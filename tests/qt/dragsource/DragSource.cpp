// A second X client for the end-to-end tests: a small window that starts dragging the files
// named on the command line as soon as the mouse is pressed on it, as a file manager does.
//     marlune_drag_source <file>... [--at <x> <y>]
// Prints "ready" once the window is shown and "drag ended" when the drop is over, then lives on
// for a while: X11 fetches the dropped data from the source after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int lingerAfterDropMs = 3000;
constexpr int lifetimeMs = 60000;

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> files) : files_(std::move(files))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(120, 120);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        data->setUrls(files_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        std::puts("drag ended");
        std::fflush(stdout);
        QTimer::singleShot(lingerAfterDropMs, qApp, &QApplication::quit);
    }

    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(0, this, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
    }

private:
    QList<QUrl> files_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> files;
    QPoint position;
    bool placed = false;
    for (int index = 1; index < argc; ++index) {
        if (QLatin1String(argv[index]) == QLatin1String("--at") && index + 2 < argc) {
            position = QPoint(QString::fromLatin1(argv[index + 1]).toInt(), QString::fromLatin1(argv[index + 2]).toInt());
            placed = true;
            index += 2;
        } else {
            files << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[index]));
        }
    }
    if (files.isEmpty()) {
        std::fputs("usage: marlune_drag_source <file>... [--at <x> <y>]\n", stderr);
        return 2;
    }
    DragSource source(files);
    if (placed)
        source.move(position);
    source.show();
    QTimer::singleShot(lifetimeMs, &application, &QApplication::quit);
    return application.exec();
}
