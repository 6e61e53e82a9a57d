#include "qthost/QtWindowSystem.h"

#include "qthost/DialogWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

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

} // namespace

QtWindowSystem::QtWindowSystem(const ResourceScript& resources)
    : resources_(resources)
{
    for (const FontStandIn& font : fontStandIns)
        QFont::insertSubstitution(QString::fromLatin1(font.named), QString::fromLatin1(font.standIn));
    sinceRepaint_.start();
}

QtWindowSystem::~QtWindowSystem()
{
    if (cursor_ == Cursor::wait)
        QGuiApplication::restoreOverrideCursor();
}

int QtWindowSystem::runModalDialog(int templateId, DialogEvents& events)
{
    const DialogTemplate* dialogTemplate = resources_.findDialog(templateId);
    if (!dialogTemplate)
        return -1;
    DialogWindow window(events, *dialogTemplate);
    window.setWindowModality(Qt::ApplicationModal);
    DialogWindow* const outer = std::exchange(window_, &window);

    events.initialised();
    int result = -1;
    if (!exitCode_) { // a program that has ended runs no window
        window.show();
        result = window.exec();
    }

    window_ = outer;
    return exitCode_ ? *exitCode_ : result;
}

void QtWindowSystem::endDialog(int result)
{
    if (window_)
        window_->done(result);
}

void QtWindowSystem::setIcon(IconHandle icon)
{
    // Qt keeps one icon with all its sizes for both the title bar and the task bar.
    if (window_ && icon)
        window_->setWindowIcon(iconOf(icon));
}

bool QtWindowSystem::isMinimised()
{
    return window_ && window_->isMinimized();
}

Size QtWindowSystem::clientSize()
{
    return window_ ? Size { window_->width(), window_->height() } : Size {};
}

Size QtWindowSystem::iconSize()
{
    return { largeIconPixels, largeIconPixels };
}

IconHandle QtWindowSystem::loadIcon(int resourceId)
{
    const IconResource* resource = resources_.findIcon(resourceId);
    if (!resource)
        return nullptr;
    auto [entry, loaded] = icons_.try_emplace(resourceId);
    if (loaded)
        entry->second = QIcon(QStringLiteral(":/res/") + QString::fromLatin1(resource->fileName.data(), static_cast<qsizetype>(resource->fileName.size())));
    return handleOf(entry->second);
}

Cursor QtWindowSystem::setCursor(Cursor cursor)
{
    // The arrow is Qt's own cursor; the wait cursor overrides it while it is set.
    if (cursor_ == Cursor::wait)
        QGuiApplication::restoreOverrideCursor();
    if (cursor == Cursor::wait)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return std::exchange(cursor_, cursor);
}

void QtWindowSystem::messageBox(std::wstring_view text, std::wstring_view caption, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::error ? QMessageBox::Critical : QMessageBox::NoIcon, qt(caption), qt(text), QMessageBox::Ok);
    box.exec();
}

bool QtWindowSystem::askQuestion(const QuestionRequest& request)
{
    QMessageBox box(QMessageBox::Question, qt(request.caption), qt(request.text));
    QPushButton* first = box.addButton(qt(request.firstAnswer), QMessageBox::AcceptRole);
    QPushButton* second = box.addButton(qt(request.secondAnswer), QMessageBox::RejectRole);
    box.setDefaultButton(second);
    box.setEscapeButton(second);
    box.exec();
    return box.clickedButton() == first;
}

std::optional<std::wstring> QtWindowSystem::askSaveFileName(const SaveFileRequest& request)
{
    // Qt's own dialog, the same on every desktop and within reach of the tests.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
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

std::optional<std::wstring> QtWindowSystem::askFolderName(std::wstring_view title)
{
    // Qt's own dialog, as for Save As.
    QFileDialog dialog(nullptr, qt(title));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdWString();
}

void QtWindowSystem::setControlText(int controlId, std::wstring_view text)
{
    if (window_)
        window_->setControlText(controlId, text);
}

void QtWindowSystem::checkRadioButton(int controlId)
{
    if (window_)
        window_->checkRadioButton(controlId);
}

void QtWindowSystem::postDroppedFiles(std::vector<std::wstring> fileNames)
{
    if (window_ && !fileNames.empty())
        window_->dropLater(std::move(fileNames));
}

std::optional<std::wstring> QtWindowSystem::readSetting(std::wstring_view name)
{
    const QVariant value = QSettings().value(qt(name));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdWString();
}

void QtWindowSystem::writeSetting(std::wstring_view name, std::wstring_view value)
{
    // WATCHOUT: written to the file at once, not when the QSettings object of the application
    // would be destroyed: exitProcess ends the process without destroying anything.
    QSettings settings;
    settings.setValue(qt(name), qt(value));
    settings.sync();
}

void QtWindowSystem::showProgress(uint32_t done, uint32_t total)
{
    if (window_)
        window_->showProgress(done, total);
    if (sinceRepaint_.elapsed() < repaintIntervalMs && done != total)
        return;
    const InputBlocker blocker;
    QCoreApplication::processEvents();
    sinceRepaint_.restart();
}

void QtWindowSystem::exitProcess(int exitCode)
{
    if (exitEndsModalLoops_) {
        exitCode_ = exitCode;
        if (window_)
            window_->done(exitCode);
        return;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

int runApplicationOn(QtWindowSystem& windowSystem, const WindowProgram& program)
{
    const int exitCode = program(windowSystem);
    return windowSystem.exitCode().value_or(exitCode);
}

int runQtApplication(const WindowProgram& program, const ResourceScript& resources, int& argc, char** argv)
{
    const QApplication qtApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marlune"));
    QtWindowSystem windowSystem(resources);
    return runApplicationOn(windowSystem, program);
}

} // namespace marlune
