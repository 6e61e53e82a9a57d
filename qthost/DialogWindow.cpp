/*
 * Builds a fixed-size Qt dialog from a template and passes user input to the program through
 * DialogEvents. The constructor derives the base units from the dialog's font before it maps any
 * rectangle, then createControls makes the widgets and files those with an id in controls_, where
 * later calls look them up. Enter, Esc, the close box and the buttons all end up as commands, and
 * none of them closes the window by itself. Dropped files take a detour through the event queue,
 * with dropPending_ refusing further drops meanwhile.
 */
#include "qthost/DialogWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

namespace marlune {

namespace {

QString qt(std::wstring_view text)
{
    // A view need not end in a null character, so the length is passed along.
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

QRect pixelRect(const DialogUnitRect& rect, DialogBaseUnits units)
{
    const PixelRect mapped = mapDialogRect(rect, units);
    return QRect(mapped.x, mapped.y, mapped.width, mapped.height);
}

// Used both for measuring the base units and for setFont: the two must agree, or the controls
// would be laid out for another font.
QFont dialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font(qt(dialogTemplate.font.name));
    font.setPointSize(dialogTemplate.font.pointSize);
    return font;
}

DialogBaseUnits baseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    return dialogBaseUnits(metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        metrics.height());
}

// A caption with the system menu and the close box; no maximise box.
Qt::WindowFlags windowFlagsOf(const DialogTemplate& dialogTemplate)
{
    // CustomizeWindowHint switches off Qt's default title bar hints, so only the ones named here
    // apply.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint;
    if (dialogTemplate.minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// The window's surface during one paint event.
class QtPaintSurface : public PaintSurface {
public:
    QtPaintSurface(QWidget& window, QPainter& painter) : window_(window), painter_(painter) {}

    void eraseBackground() override { painter_.fillRect(window_.rect(), window_.palette().window()); }

    void drawIcon(int x, int y, IconHandle icon) override
    {
        // iconOf dereferences the handle, so a null one has to be caught first; it draws nothing.
        if (icon)
            painter_.drawPixmap(x, y, iconOf(icon).pixmap(largeIconPixels, largeIconPixels));
    }

private:
    QWidget& window_;
    QPainter& painter_;
};

} // namespace

DialogWindow::DialogWindow(DialogEvents& events, const DialogTemplate& dialogTemplate)
    : QDialog(nullptr, windowFlagsOf(dialogTemplate)),
      events_(events),
      acceptsFiles_(dialogTemplate.acceptsFiles),
      baseUnits_(baseUnitsOf(dialogFont(dialogTemplate)))
{
    setWindowTitle(qt(dialogTemplate.caption));
    setFont(dialogFont(dialogTemplate));
    const QRect frame = pixelRect(dialogTemplate.rect, baseUnits_);
    setFixedSize(frame.size());
    // The template's position counts from the usable area of the screen: with that area starting
    // at (0, 30), a frame at (15, 20) puts the window at (15, 50). Without a screen the position
    // is left to Qt.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft() + frame.topLeft());
    setAcceptDrops(acceptsFiles_);
    createControls(dialogTemplate);
}

void DialogWindow::createControls(const DialogTemplate& dialogTemplate)
{
    for (const DialogControl& control : dialogTemplate.controls) {
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlKind::pushButton: {
            auto* button = new QPushButton(qt(control.text), this);
            // Enter is the dialog's okCommand, not a click on the focused button.
            button->setAutoDefault(false);
            // Copied for the lambda, which runs long after the loop has moved on.
            const int command = control.id;
            connect(button, &QPushButton::clicked, this, [this, command] { events_.command(command); });
            widget = button;
            break;
        }
        case ControlKind::radioButton: {
            // Radio buttons of one parent are exclusive in Qt: the dialog's form one group.
            auto* button = new QRadioButton(qt(control.text), this);
            const int command = control.id;
            connect(button, &QRadioButton::clicked, this, [this, command] { events_.command(command); });
            widget = button;
            break;
        }
        case ControlKind::staticText: {
            auto* label = new QLabel(qt(control.text), this);
            label->setAlignment((control.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            label->setWordWrap(true);
            widget = label;
            break;
        }
        case ControlKind::progressBar:
            progressBar_ = new QProgressBar(this);
            progressBar_->setTextVisible(false);
            // Stays hidden until the first showProgress.
            progressBar_->hide();
            widget = progressBar_;
            break;
        }
        widget->setGeometry(pixelRect(control.rect, baseUnits_));
        // An id of -1 marks a control that nobody addresses later. If two controls share another
        // id, the later one takes the map entry.
        if (control.id != -1) {
            controls_[control.id] = widget;
            widget->setObjectName(controlName(control.id));
        }
    }
}

void DialogWindow::showProgress(uint32_t done, uint32_t total)
{
    if (!progressBar_)
        return;
    // QProgressBar counts in int: scale counts beyond its range down together.
    int shift = 0;
    // Both counts get the same shift, so their ratio survives. With 1,500,000,000 of 3,000,000,000
    // the shift is 1, and the bar shows 750,000,000 of 1,500,000,000.
    while ((total >> shift) > 0x7FFFFFFFu || (done >> shift) > 0x7FFFFFFFu)
        ++shift;
    // A total of 0 gives the range 0 to 0, which Qt draws as a busy bar.
    progressBar_->setRange(0, static_cast<int>(total >> shift));
    // QProgressBar ignores a value outside its range, so `done` is capped at `total`.
    progressBar_->setValue(total == 0 ? 0 : static_cast<int>(std::min(done, total) >> shift));
    progressBar_->show();
}

// Labels, push buttons and radio buttons take the text; an unknown id or the progress bar is left
// alone.
void DialogWindow::setControlText(int controlId, std::wstring_view text)
{
    const auto control = controls_.find(controlId);
    if (control == controls_.end())
        return;
    if (auto* label = qobject_cast<QLabel*>(control->second))
        label->setText(qt(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(control->second))
        button->setText(qt(text));
}

void DialogWindow::checkRadioButton(int controlId)
{
    const auto control = controls_.find(controlId);
    if (control != controls_.end())
        if (auto* button = qobject_cast<QRadioButton*>(control->second))
            button->setChecked(true); // emits no clicked(), so no command
}

void DialogWindow::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The surface borrows the painter, and both end with this event: Qt allows painting a widget
    // only inside its paint event.
    QPainter painter(this);
    QtPaintSurface surface(*this, painter);
    events_.paint(surface);
}

// One local file is enough to take the drop; dropEvent then leaves out the other URLs. Two files
// and a web link arrive as two names.
bool DialogWindow::takesDrop(const QDropEvent& event) const
{
    if (!acceptsFiles_ || dropPending_ || !event.mimeData()->hasUrls())
        return false;
    for (const QUrl& url : event.mimeData()->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

void DialogWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(*event))
        event->acceptProposedAction();
}

void DialogWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (takesDrop(*event))
        event->acceptProposedAction();
}

void DialogWindow::dropEvent(QDropEvent* event)
{
    // Asked again because a drop may have been posted by dropLater since the drag entered.
    if (!takesDrop(*event))
        return;
    std::vector<std::wstring> fileNames;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            fileNames.push_back(url.toLocalFile().toStdWString());
    event->acceptProposedAction();
    // The handler runs modal dialogs and the whole conversion. It must not run inside the drop
    // event: the drag source waits for the drop to finish, so it is posted and runs once this
    // event has returned.
    dropLater(std::move(fileNames));
}

// Further drops are refused from now until the handler is done.
void DialogWindow::dropLater(std::vector<std::wstring> fileNames)
{
    // Set before posting, so that a drop arriving ahead of the queued call is refused too.
    dropPending_ = true;
    // With `this` as context, Qt discards the call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, fileNames = std::move(fileNames)] {
            events_.filesDropped(fileNames);
            // Cleared only once the handler returns: the modal dialogs it runs process events, and
            // a drop on this window must still be refused then.
            dropPending_ = false;
        },
        Qt::QueuedConnection);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key, Enter the one on the keypad. Returning here keeps QDialog from
    // looking for a default button to click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        events_.command(okCommand);
        return;
    }
    QDialog::keyPressEvent(event); // Esc: reject()
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    // The close box sends cancelCommand; the program decides whether the window closes.
    event->ignore();
    events_.command(cancelCommand);
}

// QDialog's own reject() is deliberately not called, as it would close the dialog. The program
// ends it through done() when it chooses to.
void DialogWindow::reject()
{
    events_.command(cancelCommand);
}

} // namespace marlune
