#include "qthost/DialogWindow.h"
#include "qthost/QtWindowSystem.h"
#include "shell/MarluneApp.h"
#include "shell/MarluneResources.h"

#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include "UiScript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace marlune::test {
namespace {

using namespace testkit;

// A stand-in converter: notes the names it was asked to convert, writes a small output file and
// plays what the test asks for while it "converts".
struct FakeConverter {
    std::vector<std::string> names;
    ConversionResult result;
    std::function<void(const ProgressCallback&)> whileConverting;

    Converter function()
    {
        return [this](const ConversionRequest& request) {
            names = { request.inputName, request.outputName };
            if (whileConverting)
                whileConverting(request.progress);
            std::ofstream(request.outputName, std::ios::binary) << "converted";
            return result;
        };
    }

    void fail(std::string errorText)
    {
        result.exitCode = exitFailure;
        result.errorText = std::move(errorText);
    }
};

QString qt(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Drags `files` onto `window` and drops them: enter, move, drop, as the toolkit delivers them.
bool dropFiles(QWidget* window, const QList<QUrl>& files)
{
    QMimeData data;
    data.setUrls(files);
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

void typeInSaveAs(QWidget* dialog, const QString& name)
{
    auto* fileDialog = static_cast<QFileDialog*>(dialog);
    fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    static_cast<QDialog*>(fileDialog)->accept(); // as the Save button does
}

// Confirms a message box with its OK button. Anything else fails the test and is closed, so that
// the script goes on instead of the test binary crashing.
void clickOk(QWidget* widget)
{
    auto* box = qobject_cast<QMessageBox*>(widget);
    QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr;
    if (!ok) {
        ADD_FAILURE() << "expected a message box with an OK button, found a " << widget->metaObject()->className();
        widget->close();
        return;
    }
    ok->click();
}

// Checks a plain message box's title and text, then presses OK.
UiScript::Act confirmMessage(QString title, QString text)
{
    return [title, text](QWidget* widget) {
        EXPECT_EQ(widget->windowTitle(), title);
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        }
        clickOk(widget);
    };
}

void clickClose(QWidget* window)
{
    window->findChild<QPushButton*>()->click();
}

// Runs the application on `windows` with `converter`, while `script` plays the user.
int runApplication(QtWindowSystem& windows, FakeConverter& converter, UiScript& script)
{
    CMarluneApp application(converter.function());
    script.start();
    return runApplicationOn(windows, [&](WindowSystem& system) { return application.InitInstance(system); });
}

// The drop window on the real resources, with exitProcess kept in the process.
class DropWindowQt : public testing::Test {
protected:
    DropWindowQt() { windows.setExitEndsModalLoops(true); }

    int run(UiScript& script)
    {
        const int exitCode = runApplication(windows, converter, script);
        EXPECT_TRUE(script.finished()) << script.failure();
        return exitCode;
    }

    QList<QUrl> urls(std::initializer_list<const char*> names) const
    {
        QList<QUrl> list;
        for (const char* name : names)
            list << QUrl::fromLocalFile(qt(folder.path(name)));
        return list;
    }

    TempDir folder;
    QtWindowSystem windows { marluneResources() };
    FakeConverter converter;
};

TEST_F(DropWindowQt, ShowsTemplate102)
{
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [](QWidget* widget) {
        auto* window = static_cast<DialogWindow*>(widget);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Marlune"));
        EXPECT_EQ(QFontInfo(window->font()).family(), QStringLiteral("VL Gothic"));
        EXPECT_EQ(window->font().pointSize(), 9);
        // VL Gothic at 9 points has the base units of the font the template names: 6 × 12.
        EXPECT_EQ(window->baseUnits().x, 6);
        EXPECT_EQ(window->baseUnits().y, 12);
        EXPECT_EQ(window->size(), QSize(149, 80));

        auto* text = window->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("Drop DST file here."));
        EXPECT_EQ(text->geometry(), QRect(11, 11, 128, 12));
        EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
        auto* button = window->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("CLOSE"));
        EXPECT_EQ(button->geometry(), QRect(38, 48, 75, 21));
        EXPECT_TRUE(window->acceptDrops());
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

        QList<int> iconSizes;
        for (const QSize& size : window->windowIcon().availableSizes())
            iconSizes << size.width();
        EXPECT_EQ(iconSizes, (QList<int> { 16, 24, 32, 48, 256 }));
        clickClose(window);
    });
    EXPECT_EQ(run(script), 0);
}

TEST_F(DropWindowQt, MinimisedWindowPaintsTheIconInTheMiddle)
{
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [](QWidget* window) {
        window->showMinimized();
        const QImage picture = window->grab().toImage();
        const QColor background = window->palette().window().color();
        // The icon covers 59..90 × 24..55; its corners are transparent, its middle is not.
        EXPECT_NE(picture.pixelColor(59 + 16, 24 + 16), background);
        EXPECT_EQ(picture.pixelColor(10, 10), background);
        window->showNormal();
        clickClose(window);
    });
    EXPECT_EQ(run(script), 0);
}

TEST_F(DropWindowQt, DroppedFileIsConvertedUnderTheNameChosenInSaveAs)
{
    folder.write("good.dff", dstFile());
    folder.write("out.dff", "an older file, replaced without a question");
    const QString output = qt(folder.path("out.dff"));
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) {
              EXPECT_TRUE(dropFiles(window, urls({ "good.dff", "notes.txt" })));
          })
        .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save As"));
            EXPECT_TRUE(static_cast<QFileDialog*>(dialog)->testOption(QFileDialog::DontConfirmOverwrite));
            EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QString());
            // A second drop while the first is being handled is refused.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (dynamic_cast<DialogWindow*>(window)) {
                    EXPECT_FALSE(dropFiles(window, urls({ "good.dff" })));
                }
            }
            typeInSaveAs(dialog, output);
        })
        .then("Convert end.", UiScript::modal("QMessageBox"), confirmMessage(QStringLiteral("Marlune"), QStringLiteral("Convert end.")));

    EXPECT_EQ(run(script), 0);
    const std::vector<std::string> expected { folder.path("good.dff").string(), output.toStdString() };
    EXPECT_EQ(converter.names, expected);
}

TEST_F(DropWindowQt, RefusedFileAndCancelledSaveAsLeaveTheWindowOpen)
{
    folder.write("good.dff", dstFile());
    folder.write("notes.txt", "not a DSDIFF file");
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "notes.txt" })); })
        .then("refusal", UiScript::modal("QMessageBox"), confirmMessage(QStringLiteral("Error"), QStringLiteral("This file is not DST format file.")))
        .then("drop window again", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "good.dff" })); })
        .then("Save As", UiScript::modal("QFileDialog"), [](QWidget* dialog) { static_cast<QFileDialog*>(dialog)->reject(); })
        .then("cancel reported", UiScript::modal("QMessageBox"), confirmMessage(QStringLiteral("Error"), QStringLiteral("GetSaveFileName failed.")))
        .then("drop window once more", UiScript::dropWindow(), clickClose);

    EXPECT_EQ(run(script), 0);
    EXPECT_TRUE(converter.names.empty());
}

TEST_F(DropWindowQt, FileThatCannotBeOpenedIsReportedAndTheWindowStays)
{
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "missing.dff" })); })
        .then("file error", UiScript::modal("QMessageBox"), [](QWidget* widget) {
            auto* box = static_cast<QMessageBox*>(widget);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_TRUE(box->text().endsWith(QStringLiteral("missing.dff\ncannot be read: No such file or directory."))) << box->text().toStdString();
            clickOk(box);
        })
        .then("drop window again", UiScript::dropWindow(), clickClose);
    EXPECT_EQ(run(script), 0);
}

TEST_F(DropWindowQt, FailedConversionShowsItsMessageAndEndsWithOne)
{
    folder.write("good.dff", dstFile());
    converter.fail("ERROR: Invalid filter coefficient in frame 7\n\n");
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "good.dff" })); })
        .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInSaveAs(dialog, qt(folder.path("out.dff"))); })
        .then("failure", UiScript::modal("QMessageBox"),
            confirmMessage(QStringLiteral("Error"), QStringLiteral("ERROR: Invalid filter coefficient in frame 7")));
    EXPECT_EQ(run(script), 1);
}

TEST_F(DropWindowQt, WindowShowsProgressAndIgnoresInputWhileConverting)
{
    folder.write("good.dff", dstFile());
    bool sawProgress = false;
    converter.whileConverting = [&](const ProgressCallback& progress) {
        auto* window = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // A click on CLOSE and an Esc while the conversion runs: both must be ignored.
        QPushButton* close = window->findChild<QPushButton*>();
        QApplication::postEvent(close, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QApplication::postEvent(close, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        progress({ 1, 4 });
        progress({ 4, 4 }); // the last frame always repaints
        EXPECT_EQ(windows.exitCode(), std::nullopt) << "the click or the Esc reached the window";
        EXPECT_TRUE(window->isVisible());
        auto* bar = window->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->maximum(), 4);
        EXPECT_EQ(bar->value(), 4);
        sawProgress = true;
    };
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "good.dff" })); })
        .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInSaveAs(dialog, qt(folder.path("out.dff"))); })
        .then("Convert end.", UiScript::modal("QMessageBox"), confirmMessage(QStringLiteral("Marlune"), QStringLiteral("Convert end.")));
    EXPECT_EQ(run(script), 0);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is restored after the conversion";
}

TEST_F(DropWindowQt, EnterClosesTheDialog)
{
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [](QWidget* window) { QTest::keyClick(window->findChild<QPushButton*>(), Qt::Key_Return); });
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(windows.exitCode(), std::nullopt) << "Enter closed the window; the process was not ended";
}

TEST_F(DropWindowQt, EscAndTheCloseBoxEndTheProgram)
{
    for (const bool esc : { true, false }) {
        SCOPED_TRACE(esc ? "Esc" : "close box");
        QtWindowSystem freshWindows { marluneResources() };
        freshWindows.setExitEndsModalLoops(true);
        UiScript script;
        script.then("drop window", UiScript::dropWindow(), [esc](QWidget* window) {
            if (esc)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->close();
        });
        EXPECT_EQ(runApplication(freshWindows, converter, script), 0);
        EXPECT_EQ(freshWindows.exitCode(), 0);
        EXPECT_TRUE(script.finished()) << script.failure();
    }
}

// The process itself, ended by exitProcess: observed from a child process.
class DropWindowProcessDeathTest : public testing::Test {
protected:
    [[noreturn]] static void runProcess(FakeConverter& converter, UiScript& script)
    {
        QtWindowSystem windows { marluneResources() };
        std::exit(100 + runApplication(windows, converter, script)); // only when the program did not end itself
    }
};

TEST_F(DropWindowProcessDeathTest, ConvertEndEndsTheProcessWithZero)
{
    const TempDir folder;
    folder.write("good.dff", dstFile());
    EXPECT_EXIT(
        {
            FakeConverter converter;
            UiScript script;
            script
                .then("drop window", UiScript::dropWindow(),
                    [&](QWidget* window) { dropFiles(window, { QUrl::fromLocalFile(qt(folder.path("good.dff"))) }); })
                .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInSaveAs(dialog, qt(folder.path("out.dff"))); })
                .then("Convert end.", UiScript::modal("QMessageBox"), clickOk);
            runProcess(converter, script);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(DropWindowProcessDeathTest, FailedConversionEndsTheProcessWithOne)
{
    const TempDir folder;
    folder.write("good.dff", dstFile());
    EXPECT_EXIT(
        {
            FakeConverter converter;
            converter.fail("ERROR: Invalid filter coefficient in frame 7\n\n");
            UiScript script;
            script
                .then("drop window", UiScript::dropWindow(),
                    [&](QWidget* window) { dropFiles(window, { QUrl::fromLocalFile(qt(folder.path("good.dff"))) }); })
                .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInSaveAs(dialog, qt(folder.path("out.dff"))); })
                .then("error", UiScript::modal("QMessageBox"), clickOk);
            runProcess(converter, script);
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(DropWindowProcessDeathTest, CloseButtonEndsTheProcessWithZero)
{
    EXPECT_EXIT(
        {
            FakeConverter converter;
            UiScript script;
            script.then("drop window", UiScript::dropWindow(), clickClose);
            runProcess(converter, script);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace marlune::test
