// A second X client for the end-to-end tests: a small window that starts dragging the file
// named on the command line as soon as the mouse is pressed on it, as a file manager does.
//     marlune_drag_source <file> [x y]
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
    explicit DragSource(QString file) : file_(std::move(file))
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
        data->setUrls({ QUrl::fromLocalFile(file_) });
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
    QString file_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: marlune_drag_source <file> [x y]\n", stderr);
        return 2;
    }
    DragSource source(QString::fromLocal8Bit(argv[1]));
    if (argc >= 4)
        source.move(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());
    source.show();
    QTimer::singleShot(lifetimeMs, &application, &QApplication::quit);
    return application.exec();
}
