#include "qthost/QtWindowSystem.h"

#include "platform/Application.h"
#include "platform/Window.h"
#include "qthost/DialogWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace marlune {

namespace {

QString qt(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Fonts the program's resources name, and the fonts of this machine that stand in for them
// with the same metrics.
struct FontStandIn {
    const char* named;
    const char* standIn;
};
constexpr FontStandIn fontStandIns[] = {
    { "MS UI Gothic", "VL Gothic" },
};

struct SystemCursor {
    UINT id;
    Qt::CursorShape shape;
};
constexpr SystemCursor systemCursors[] = {
    { IDC_ARROW, Qt::ArrowCursor },
    { IDC_WAIT, Qt::WaitCursor },
};

HCURSOR handleOf(const SystemCursor& cursor)
{
    return reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&cursor));
}

const SystemCursor* cursorOf(HCURSOR handle)
{
    return reinterpret_cast<const SystemCursor*>(handle);
}

// Time between repaints while a long job runs: often enough to look alive, seldom enough to
// cost the job nothing worth measuring.
constexpr qint64 repaintIntervalMs = 40;

// While a long job runs on the window's thread, its windows repaint but take no input: no
// click, key, drop or close. Installed for one round of event processing.
class InputBlocker : public QObject {
public:
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return event->isInputEvent();
        }
    }
};

QWidget* widgetOf(HWND owner)
{
    return owner ? QtWindowSystem::windowOf(owner) : nullptr;
}

} // namespace

QtWindowSystem::QtWindowSystem(const ResourceScript& resources)
    : resources_(resources), cursor_(handleOf(systemCursors[0]))
{
    for (const FontStandIn& font : fontStandIns)
        QFont::insertSubstitution(QString::fromLatin1(font.named), QString::fromLatin1(font.standIn));
    sinceRepaint_.start();
}

QtWindowSystem::~QtWindowSystem()
{
    if (cursorOverridden_)
        QGuiApplication::restoreOverrideCursor();
}

DialogWindow* QtWindowSystem::windowOf(HWND window)
{
    return reinterpret_cast<DialogWindow*>(window);
}

INT_PTR QtWindowSystem::runModalDialog(CDialog& dialog, UINT templateId)
{
    const DialogTemplate* dialogTemplate = resources_.findDialog(static_cast<int>(templateId));
    if (!dialogTemplate)
        return -1;
    DialogWindow window(dialog, *dialogTemplate);
    window.setWindowModality(Qt::ApplicationModal);
    openDialogs_.push_back(&window);
    dialog.attach(reinterpret_cast<HWND>(&window));

    dialog.deliverMessage(WM_INITDIALOG);
    INT_PTR result = -1;
    if (!exitCode_) {
        window.show();
        result = window.exec();
    }

    dialog.attach(nullptr);
    openDialogs_.erase(std::find(openDialogs_.begin(), openDialogs_.end(), &window));
    return exitCode_ ? *exitCode_ : result;
}

void QtWindowSystem::endDialog(HWND window, INT_PTR result)
{
    windowOf(window)->done(static_cast<int>(result));
}

void QtWindowSystem::showWindow(HWND window, int)
{
    windowOf(window)->show();
}

void QtWindowSystem::setIcon(HWND window, HICON icon, BOOL)
{
    // Qt keeps one icon with all its sizes for both the title bar and the task bar.
    if (icon)
        windowOf(window)->setWindowIcon(*reinterpret_cast<const QIcon*>(icon));
}

bool QtWindowSystem::isMinimised(HWND window)
{
    return windowOf(window)->isMinimized();
}

RECT QtWindowSystem::clientRect(HWND window)
{
    const QRect rect = windowOf(window)->rect();
    return { 0, 0, rect.width(), rect.height() };
}

HDC QtWindowSystem::beginPaint(HWND window)
{
    return reinterpret_cast<HDC>(windowOf(window)->painter());
}

void QtWindowSystem::endPaint(HWND, HDC) {}

void QtWindowSystem::eraseIconBackground(HWND window, HDC dc)
{
    if (auto* painter = reinterpret_cast<QPainter*>(dc))
        painter->fillRect(windowOf(window)->rect(), windowOf(window)->palette().window());
}

void QtWindowSystem::drawIcon(HDC dc, int x, int y, HICON icon)
{
    auto* painter = reinterpret_cast<QPainter*>(dc);
    if (!painter || !icon)
        return;
    const int size = systemMetric(SM_CXICON);
    painter->drawPixmap(x, y, reinterpret_cast<const QIcon*>(icon)->pixmap(size, size));
}

int QtWindowSystem::systemMetric(int index)
{
    if (index == SM_CXICON || index == SM_CYICON)
        return 32;
    return 0;
}

HICON QtWindowSystem::loadIcon(UINT resourceId)
{
    const IconResource* resource = resources_.findIcon(static_cast<int>(resourceId));
    if (!resource)
        return nullptr;
    auto [entry, loaded] = icons_.try_emplace(resourceId);
    if (loaded)
        entry->second = QIcon(QStringLiteral(":/res/") + QString::fromLatin1(resource->fileName.data(), static_cast<qsizetype>(resource->fileName.size())));
    return reinterpret_cast<HICON>(&entry->second);
}

HCURSOR QtWindowSystem::loadCursor(UINT cursorId)
{
    for (const SystemCursor& cursor : systemCursors)
        if (cursor.id == cursorId)
            return handleOf(cursor);
    return nullptr;
}

HCURSOR QtWindowSystem::setCursor(HCURSOR cursor)
{
    const HCURSOR previous = cursor_;
    if (cursorOverridden_)
        QGuiApplication::restoreOverrideCursor();
    cursorOverridden_ = cursor && cursorOf(cursor)->shape != Qt::ArrowCursor;
    if (cursorOverridden_)
        QGuiApplication::setOverrideCursor(QCursor(cursorOf(cursor)->shape));
    cursor_ = cursor;
    return previous;
}

int QtWindowSystem::messageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type)
{
    const QMessageBox::Icon icon = (type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, qt(caption), qt(text), QMessageBox::Ok, widgetOf(owner));
    box.exec();
    return IDOK;
}

std::optional<std::wstring> QtWindowSystem::askSaveFileName(const SaveFileRequest& request)
{
    // Qt's own dialog, the same on every desktop and within reach of the tests.
    QFileDialog dialog(widgetOf(request.owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.title.empty())
        dialog.setWindowTitle(qt(request.title));
    if (!request.initialDirectory.empty())
        dialog.setDirectory(qt(request.initialDirectory));
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    for (const auto& [label, patterns] : request.filters)
        filters << qt(label) + QStringLiteral(" (") + qt(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) + QStringLiteral(")");
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(qt(request.defaultExtension));
    dialog.selectFile(qt(request.initialName));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdWString();
}

void QtWindowSystem::showProgress(HWND window, uint32_t done, uint32_t total)
{
    windowOf(window)->showProgress(done, total);
    if (sinceRepaint_.elapsed() < repaintIntervalMs && done != total)
        return;
    const InputBlocker blocker;
    QCoreApplication::processEvents();
    sinceRepaint_.restart();
}

void QtWindowSystem::releaseDrop(HDROP)
{
    // The window that received the drop owns it and releases it after the drop's message.
}

void QtWindowSystem::exitProcess(int exitCode)
{
    if (exitEndsModalLoops_) {
        exitCode_ = exitCode;
        for (DialogWindow* window : openDialogs_)
            window->done(exitCode);
        return;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

int runApplicationOn(QtWindowSystem& windowSystem, CWinApp& application)
{
    const WindowSystemScope installed(windowSystem);
    const int exitCode = runApplication(application);
    return windowSystem.exitCode().value_or(exitCode);
}

int runQtApplication(CWinApp& application, const ResourceScript& resources, int& argc, char** argv)
{
    const QApplication qtApplication(argc, argv);
    QtWindowSystem windowSystem(resources);
    return runApplicationOn(windowSystem, application);
}

} // namespace marlune
