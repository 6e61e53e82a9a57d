/*
 * Plays a user against the drop window and checks what the window, its dialogs and the files on
 * disk show. Each test first queues a script of steps, each waiting for a window or dialog and
 * then acting on it, and then runs the application, which returns after its modal loops have
 * ended. The conversion of a single dropped file goes to a fake that records names and can fail or
 * call back, while batches of several files write real DSDIFF or DSF output. Most tests keep a
 * request to exit inside the process and compare the returned code; the last group lets a child
 * process really end and looks at its exit status.
 */
#include "qthost/DialogWindow.h"
#include "qthost/QtWindowSystem.h"
#include "shell/MarluneApp.h"
#include "shell/MarluneResources.h"
#include "shell/Resource.h"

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
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace marlune::test {
namespace {

using namespace testkit;

// A stand-in converter: notes the names it was asked to convert, writes a small output file and
// plays what the test asks for while it "converts".
struct FakeConverter {
    // Input name, then output name, of the latest conversion. Still empty after a run means that
    // the fake was not called.
    std::vector<std::string> names;
    ConversionResult result;
    // Runs inside the conversion call, before the output file is written. It may stay empty.
    std::function<void(const ProgressCallback&)> whileConverting;

    // The returned function holds `this`, so the object must outlive the application and must not
    // be moved. As the members are read at the time of the call, a test may set them before or
    // after this.
    Converter function()
    {
        return [this](const ConversionRequest& request) {
            names = { request.inputName, request.outputName };
            if (whileConverting)
                whileConverting(request.progress);
            // The stream is a temporary: it is flushed and closed at the end of this statement, so
            // the file is complete before the result goes back. It is written for a failing result
            // too.
            std::ofstream(request.outputName, std::ios::binary) << "converted";
            return result;
        };
    }

    // Makes the conversions that follow report failure. The text is handed over as given, with its
    // line ends, so that a test can see what the message box makes of them.
    void fail(std::string errorText)
    {
        result.exitCode = exitFailure;
        result.errorText = std::move(errorText);
    }
};

// fromStdString reads UTF-8, so a path with characters beyond ASCII needs UTF-8 as its narrow
// encoding.
QString qt(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Drags `files` onto `window` and drops them: enter, move, drop, as the toolkit delivers them.
bool dropFiles(QWidget* window, const QList<QUrl>& files)
{
    // The events keep a pointer to this object. sendEvent returns after the handlers have run, so
    // a local is enough for all three.
    QMimeData data;
    data.setUrls(files);
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Drag events start out as ignored, so true means that the window accepted both. A window
    // still busy with an earlier drop is expected to give false. The answer to the move is not
    // looked at.
    return enter.isAccepted() && drop.isAccepted();
}

// Types `name` into the file dialog's name field and takes it, as Save or Choose does.
void typeInFileDialog(QWidget* dialog, const QString& name)
{
    // No check of the type: the steps that call this wait for a modal QFileDialog first.
    auto* fileDialog = static_cast<QFileDialog*>(dialog);
    // "fileNameEdit" is the object name of the line edit in Qt's own dialog. A native dialog has
    // no such child, and findChild would return null.
    fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    // accept() is protected in QFileDialog but public in QDialog. The call through the base is
    // virtual and still runs the file dialog's own checks of the name.
    static_cast<QDialog*>(fileDialog)->accept();
}

void typeInSaveAs(QWidget* dialog, const QString& name)
{
    typeInFileDialog(dialog, name);
}

// Confirms a message box with its OK button. Anything else fails the test and is closed, so that
// the script goes on instead of the test binary crashing.
void clickOk(QWidget* widget)
{
    // A widget of another class and a box without an OK button both end up as a null `ok`, so one
    // branch reports both.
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
    // Title and text are captured by value: the step runs inside the modal loop, after the
    // caller's temporaries have gone.
    return [title, text](QWidget* widget) {
        EXPECT_EQ(widget->windowTitle(), title);
        // Another kind of widget is passed over here, because clickOk reports it.
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            EXPECT_EQ(box->text(), text);
            // Boxes with an icon, such as the critical one for an unreadable file or the question
            // about replacing, need a step of their own.
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        }
        clickOk(widget);
    };
}

// The drop window, also while a modal window is on top of it.
DialogWindow* theDropWindow()
{
    // activeModalWidget() would give the dialog on top, so the top-level widgets are searched by
    // type instead. The result is null when no drop window exists.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dropWindow = dynamic_cast<DialogWindow*>(window))
            return dropWindow;
    return nullptr;
}

// DST files of one plain frame each.
void writeDstFiles(const TempDir& folder, std::initializer_list<const char*> names)
{
    // Counts up per file, so the first gets pattern 1 and the second pattern 2, and their sound is
    // not made from the same seed.
    int seed = 0;
    for (const char* name : names) {
        DstFile file;
        file.frames = { plainFrame(patternBytes(9408, ++seed)) };
        folder.write(name, file.bytes());
    }
}

// Looks a control up by the object name made from its resource id. Both the name and the type must
// match; otherwise the result is null, which the callers here do not expect.
template <typename Control>
Control* controlOf(QWidget* window, int controlId)
{
    return window->findChild<Control*>(controlName(controlId));
}

// findChild takes the first QPushButton. The format choices are QRadioButtons, a separate class,
// and so do not match.
void clickClose(QWidget* window)
{
    window->findChild<QPushButton*>()->click();
}

// Runs the application on `windows` with `converter`, started with `arguments` after the
// program's name, while `script` plays the user.
int runApplication(QtWindowSystem& windows, FakeConverter& converter, UiScript& script, std::vector<std::string> arguments = {})
{
    CMarluneApp application(converter.function());
    arguments.insert(arguments.begin(), "marlune");
    // These pointers refer into `arguments`. They are collected after the insert above, which may
    // move the strings, and the vector must stay unchanged until the command line is parsed.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    application.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The script has to be running before the next call, which blocks in the window's modal loop
    // until the script has brought it to an end.
    script.start();
    return runApplicationOn(windows, [&](WindowSystem& system) { return application.InitInstance(system); });
}

// The drop window on the real resources, with exitProcess kept in the process and no setting kept
// from an earlier test.
class DropWindowQt : public testing::Test {
protected:
    // Clearing the settings brings the format choice back to DSDIFF. A request to exit then ends
    // the modal loops instead of the process, so the test can go on and read the exit code.
    DropWindowQt()
    {
        QSettings().clear();
        windows.setExitEndsModalLoops(true);
    }

    // Also fails the test when the application returned before the script had played all its
    // steps, so a dialog that did not appear is noticed.
    int run(UiScript& script, std::vector<std::string> arguments = {})
    {
        const int exitCode = runApplication(windows, converter, script, std::move(arguments));
        EXPECT_TRUE(script.finished()) << script.failure();
        return exitCode;
    }

    // The files need not exist: a name without a file still gives a URL, which is how a missing
    // input is dropped.
    QList<QUrl> urls(std::initializer_list<const char*> names) const
    {
        QList<QUrl> list;
        for (const char* name : names)
            list << QUrl::fromLocalFile(qt(folder.path(name)));
        return list;
    }

    // Declared first and so destroyed last, after the window system and the converter. Each test
    // gets a fresh folder, because the fixture is built anew for it.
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
        // 99 × 86 dialog units: 99 × 6 / 4 and 86 × 12 / 8, rounded.
        EXPECT_EQ(window->size(), QSize(149, 129));

        // The indexes below follow the order of the window's child controls, so adding or
        // reordering labels changes what they mean. The size is asserted first to keep the
        // indexing in range.
        const QList<QLabel*> texts = window->findChildren<QLabel*>();
        ASSERT_EQ(texts.size(), 3);
        EXPECT_EQ(texts[0]->text(), QStringLiteral("Drop DST file here."));
        // Both factors, 6 / 4 and 12 / 8, are 1.5. So 7, 7, 85 and 8 dialog units give 10.5, 10.5,
        // 127.5 and 12, with halves rounded up.
        EXPECT_EQ(texts[0]->geometry(), QRect(11, 11, 128, 12));
        EXPECT_TRUE(texts[0]->alignment() & Qt::AlignHCenter);
        EXPECT_EQ(texts[1]->text(), QStringLiteral("Several files as:"));
        EXPECT_EQ(texts[2]->text(), QString()) << "the file line is empty until a batch runs";
        const QList<QRadioButton*> formats = window->findChildren<QRadioButton*>();
        ASSERT_EQ(formats.size(), 2);
        EXPECT_EQ(formats[0]->text(), QStringLiteral("DSDIFF"));
        EXPECT_TRUE(formats[0]->isChecked()) << "DSDIFF when no choice was kept";
        EXPECT_EQ(formats[0]->geometry(), QRect(18, 44, 60, 15));
        EXPECT_EQ(formats[1]->text(), QStringLiteral("DSF"));
        EXPECT_FALSE(formats[1]->isChecked());
        auto* bar = window->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isVisible()) << "shown by the first progress";
        auto* button = window->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("CLOSE"));
        // By the same factor 25, 65, 50 and 14 units give 37.5, 97.5, 75 and 21.
        EXPECT_EQ(button->geometry(), QRect(38, 98, 75, 21));
        EXPECT_TRUE(window->acceptDrops());
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

        // Collected in the order the icon reports them; the comparison covers the order as well as
        // the widths.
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
        // Centring 32 pixels in 149 × 129 gives (149 - 32) / 2 = 58.5 and (129 - 32) / 2 = 48.5,
        // rounded up to 59 and 49. The sampled point 75, 65 is the icon's middle.
        const QColor background = window->palette().window().color();
        // The icon covers 59..90 × 49..80; its corners are transparent, its middle is not.
        EXPECT_NE(picture.pixelColor(59 + 16, 49 + 16), background);
        // Far outside the icon, so the plain background must show here. It guards against an icon
        // stretched over the window.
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
              EXPECT_TRUE(dropFiles(window, urls({ "good.dff" })));
          })
        .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save As"));
            // Without this option Qt would ask about the existing out.dff when the name is taken,
            // and the next step would meet that question instead of "Convert end.".
            EXPECT_TRUE(static_cast<QFileDialog*>(dialog)->testOption(QFileDialog::DontConfirmOverwrite));
            // No name is proposed, so the whole path comes from the script.
            EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QString());
            EXPECT_FALSE(dropFiles(theDropWindow(), urls({ "good.dff" }))) << "a second drop while the first is handled";
            typeInSaveAs(dialog, output);
        })
        .then("Convert end.", UiScript::modal("QMessageBox"), confirmMessage(QStringLiteral("Marlune"), QStringLiteral("Convert end.")));

    // No step closes the window: confirming "Convert end." has to end the run by itself, with code
    // 0.
    EXPECT_EQ(run(script), 0);
    const std::vector<std::string> expected { folder.path("good.dff").string(), output.toStdString() };
    EXPECT_EQ(converter.names, expected);
}

// A refused file, like a cancelled dialog, gives a message and then leads back to the window. The
// script proves this by waiting for the drop window again after each message.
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
    // Neither way may get as far as a conversion.
    EXPECT_TRUE(converter.names.empty());
}

TEST_F(DropWindowQt, FileThatCannotBeOpenedIsReportedAndTheWindowStays)
{
    // "missing.dff" is not written anywhere, so the failure comes from opening the file and not
    // from its contents.
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "missing.dff" })); })
        .then("file error", UiScript::modal("QMessageBox"), [](QWidget* widget) {
            auto* box = static_cast<QMessageBox*>(widget);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            // Only the end is compared, because the text before it depends on the temporary
            // folder.
            EXPECT_TRUE(box->text().endsWith(QStringLiteral("missing.dff\ncannot be read: No such file or directory."))) << box->text().toStdString();
            clickOk(box);
        })
        .then("drop window again", UiScript::dropWindow(), clickClose);
    EXPECT_EQ(run(script), 0);
}

TEST_F(DropWindowQt, FailedConversionShowsItsMessageAndEndsWithOne)
{
    folder.write("good.dff", dstFile());
    // The two line ends are missing from the text expected in the box below: the application has
    // to trim them.
    converter.fail("ERROR: Invalid filter coefficient in frame 7\n\n");
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { dropFiles(window, urls({ "good.dff" })); })
        .then("Save As", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInSaveAs(dialog, qt(folder.path("out.dff"))); })
        .then("failure", UiScript::modal("QMessageBox"),
            confirmMessage(QStringLiteral("Error"), QStringLiteral("ERROR: Invalid filter coefficient in frame 7")));
    // As after a success, the program ends once the message is confirmed, but with the code for
    // failure.
    EXPECT_EQ(run(script), 1);
}

TEST_F(DropWindowQt, WindowShowsProgressAndIgnoresInputWhileConverting)
{
    folder.write("good.dff", dstFile());
    // An ASSERT in the callback leaves just the callback, not the test. This flag, set on its last
    // line, shows that it was called and ran to its end.
    bool sawProgress = false;
    converter.whileConverting = [&](const ProgressCallback& progress) {
        // Save As has closed by now, so the active modal widget is the drop window itself.
        auto* window = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // A click on CLOSE and an Esc while the conversion runs: both must be ignored.
        QPushButton* close = window->findChild<QPushButton*>();
        // Posted and not sent, so the events wait in the queue like real input and come up when
        // the window handles events during progress. Qt takes ownership of posted events, hence
        // `new`.
        QApplication::postEvent(close, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QApplication::postEvent(close, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        progress({ 1, 4 });
        progress({ 4, 4 }); // the last frame always repaints
        // Checked after the progress calls, since the queued click and key would take effect
        // there. A request to exit would have left a code.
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

TEST_F(DropWindowQt, SeveralFilesAreConvertedInTurnIntoTheChosenFolder)
{
    writeDstFiles(folder, { "a.dff", "b.dff" });
    // The chooser is in Directory mode, which accepts an existing folder, so it is made
    // beforehand.
    std::filesystem::create_directory(folder.path("out"));
    UiScript script;
    script.then("drop window", UiScript::dropWindow(), [&](QWidget* window) { EXPECT_TRUE(dropFiles(window, urls({ "a.dff", "b.dff" }))); })
        .then("folder chooser", UiScript::modal("QFileDialog"), [&](QWidget* dialog) {
            auto* chooser = static_cast<QFileDialog*>(dialog);
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Convert into folder"));
            EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog)) << "Qt's own";
            EXPECT_FALSE(dropFiles(theDropWindow(), urls({ "a.dff" }))) << "a second drop while the first is handled";
            typeInFileDialog(dialog, qt(folder.path("out")));
        })
        .then("summary", UiScript::modal("QMessageBox"), [](QWidget* box) {
            // The summary box is on top at this point, and the window below it still shows the
            // state after the last file.
            DialogWindow* window = theDropWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(controlOf<QLabel>(window, IDC_FILE_LINE)->text(), QStringLiteral("File 2 of 2"));
            EXPECT_TRUE(controlOf<QProgressBar>(window, IDC_PROGRESS)->isVisible());
            // The step is built and played at once. It comes last because pressing OK lets the run
            // end, and the window's controls could not be examined afterwards.
            confirmMessage(QStringLiteral("Marlune"), QStringLiteral("2 converted (0 with concealed frames), 0 failed, 0 skipped."))(box);
        });

    EXPECT_EQ(run(script), 0);
    // "FRM8" opens a real DSDIFF file. The fake would have left "converted" here.
    EXPECT_EQ(readFile(folder.path("out/a.dff")).substr(0, 4), "FRM8");
    EXPECT_EQ(readFile(folder.path("out/b.dff")).substr(0, 4), "FRM8");
    EXPECT_TRUE(converter.names.empty()) << "several files do not go through the one file's converter";
}

// An existing output: the question before converting replaces it (its first button), or skips
// its input (Esc, as the second button and the default).
TEST_F(DropWindowQt, FolderDroppedAsksWhetherExistingOutputsAreReplaced)
{
    for (const bool replace : { true, false }) {
        SCOPED_TRACE(replace ? "Replace" : "Esc: Skip");
        // A new tree for each round, so that outputs of the first round do not count as existing
        // ones in the second.
        const TempDir tree;
        std::filesystem::create_directories(tree.path("album"));
        std::filesystem::create_directories(tree.path("out"));
        writeDstFiles(tree, { "album/a.dff", "album/b.dff" });
        // Skipped in both rounds, which explains the summaries. Replace: a and b converted, the
        // text file skipped, so 2 and 1. Esc: b converted, a and the text file skipped, so 1 and
        // 2.
        tree.write("album/notes.txt", "liner notes");
        // Four characters, so that comparing the first four bytes at the end tells the old file
        // from a new one.
        tree.write("out/a.dff", "old!");
        QtWindowSystem freshWindows { marluneResources() };
        freshWindows.setExitEndsModalLoops(true);
        UiScript script;
        script
            .then("drop window", UiScript::dropWindow(),
                [&](QWidget* window) { dropFiles(window, { QUrl::fromLocalFile(qt(tree.path("album"))) }); })
            .then("folder chooser", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInFileDialog(dialog, qt(tree.path("out"))); })
            .then("question", UiScript::modal("QMessageBox"), [&](QWidget* widget) {
                auto* box = static_cast<QMessageBox*>(widget);
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Marlune"));
                EXPECT_EQ(box->text(), QStringLiteral("1 of the output files exists already in that folder.\nReplace it, or skip its input?"));
                EXPECT_EQ(box->icon(), QMessageBox::Question);
                const QList<QAbstractButton*> buttons = box->buttons();
                ASSERT_EQ(buttons.size(), 2);
                // The order of buttons() depends on the platform's layout, so the two are told
                // apart by their text.
                QAbstractButton* replaceButton = buttons[0]->text() == QStringLiteral("Replace") ? buttons[0] : buttons[1];
                QAbstractButton* skipButton = replaceButton == buttons[0] ? buttons[1] : buttons[0];
                // Not redundant: when neither button reads "Replace", the choice above falls back
                // to the second one, and this check reports it.
                EXPECT_EQ(replaceButton->text(), QStringLiteral("Replace"));
                EXPECT_EQ(skipButton->text(), QStringLiteral("Skip"));
                // Enter and Esc both lead to Skip, so replacing a file takes a deliberate choice.
                EXPECT_EQ(box->defaultButton(), skipButton);
                EXPECT_EQ(box->escapeButton(), skipButton);
                EXPECT_FALSE(dropFiles(theDropWindow(), { QUrl::fromLocalFile(qt(tree.path("album"))) }));
                if (replace)
                    replaceButton->click();
                else
                    QTest::keyClick(box, Qt::Key_Escape);
            })
            .then("summary", UiScript::modal("QMessageBox"),
                confirmMessage(QStringLiteral("Marlune"),
                    replace ? QStringLiteral("2 converted (0 with concealed frames), 0 failed, 1 skipped.")
                            : QStringLiteral("1 converted (0 with concealed frames), 0 failed, 2 skipped.")));

        // run() would use the fixture's window system, so the round calls the function directly
        // and checks the script itself.
        EXPECT_EQ(runApplication(freshWindows, converter, script), 0);
        EXPECT_TRUE(script.finished()) << script.failure();
        EXPECT_EQ(readFile(tree.path("out/a.dff")).substr(0, 4), replace ? "FRM8" : "old!");
        EXPECT_EQ(readFile(tree.path("out/b.dff")).substr(0, 4), "FRM8");
    }
}

TEST_F(DropWindowQt, FormatForSeveralFilesIsRememberedBetweenRuns)
{
    UiScript firstRun;
    firstRun.then("drop window", UiScript::dropWindow(), [](QWidget* window) {
        EXPECT_TRUE(controlOf<QRadioButton>(window, IDC_FORMAT_DSDIFF)->isChecked());
        // WATCHOUT: every QSettings writes what any of them holds when it is destroyed; this one
        // is gone before the click.
        const std::string file = QSettings().fileName().toStdString();
        QTest::mouseClick(controlOf<QRadioButton>(window, IDC_FORMAT_DSF), Qt::LeftButton);
        // On disk at once, not when the host's settings object goes: the process may end without
        // destroying anything.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // The file's text is searched because another QSettings object could answer from the cache
        // it shares within the process, without anything having reached the disk.
        EXPECT_NE(readFile(file).find("batchFormat=dsf"), std::string::npos) << file;
        clickClose(window);
    });
    EXPECT_EQ(run(firstRun), 0);

    writeDstFiles(folder, { "a.dff", "b.dff" });
    std::filesystem::create_directory(folder.path("out"));
    // A second window system stands for the next start of the program. The fixture's constructor
    // does not run again, so the stored format survives.
    QtWindowSystem nextRun { marluneResources() };
    nextRun.setExitEndsModalLoops(true);
    UiScript script;
    script
        .then("drop window", UiScript::dropWindow(),
            [&](QWidget* window) {
                EXPECT_TRUE(controlOf<QRadioButton>(window, IDC_FORMAT_DSF)->isChecked());
                EXPECT_FALSE(controlOf<QRadioButton>(window, IDC_FORMAT_DSDIFF)->isChecked());
                dropFiles(window, urls({ "a.dff", "b.dff" }));
            })
        .then("folder chooser", UiScript::modal("QFileDialog"), [&](QWidget* dialog) { typeInFileDialog(dialog, qt(folder.path("out"))); })
        .then("summary", UiScript::modal("QMessageBox"), clickOk);
    EXPECT_EQ(runApplication(nextRun, converter, script), 0);
    EXPECT_TRUE(script.finished()) << script.failure();
    // The remembered choice decides both the extension, a.dff becoming a.dsf, and the contents: a
    // DSF file opens with "DSD ".
    EXPECT_EQ(readFile(folder.path("out/a.dsf")).substr(0, 4), "DSD ");
    EXPECT_EQ(readFile(folder.path("out/b.dsf")).substr(0, 4), "DSD ");
}

// `marlune a.dff b.dff`: the folder chooser comes without a drop; cancelled, it leaves the window.
TEST_F(DropWindowQt, FilesNamedOnTheCommandLineComeAsADrop)
{
    writeDstFiles(folder, { "a.dff", "b.dff" });
    UiScript script;
    script.then("folder chooser", UiScript::modal("QFileDialog"), [](QWidget* dialog) { static_cast<QFileDialog*>(dialog)->reject(); })
        .then("drop window", UiScript::dropWindow(), clickClose);
    // The paths are absolute, so the result does not depend on the directory the test is started
    // in.
    EXPECT_EQ(run(script, { folder.path("a.dff").string(), folder.path("b.dff").string() }), 0);
}

TEST_F(DropWindowQt, EnterClosesTheDialog)
{
    UiScript script;
    // The key goes straight to the button, so the test does not rely on which control has the
    // focus.
    script.then("drop window", UiScript::dropWindow(), [](QWidget* window) { QTest::keyClick(window->findChild<QPushButton*>(), Qt::Key_Return); });
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(windows.exitCode(), std::nullopt) << "Enter closed the window; the process was not ended";
}

TEST_F(DropWindowQt, EscAndTheCloseBoxEndTheProgram)
{
    for (const bool esc : { true, false }) {
        SCOPED_TRACE(esc ? "Esc" : "close box");
        // New for each round, so that the exit code read below belongs to this way of closing.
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
        // The code is optional: an empty one does not equal 0, so this also proves that the
        // program asked to exit, unlike after Enter.
        EXPECT_EQ(freshWindows.exitCode(), 0);
        EXPECT_TRUE(script.finished()) << script.failure();
    }
}

// The process itself, ended by exitProcess: observed from a child process.
class DropWindowProcessDeathTest : public testing::Test {
protected:
    // setExitEndsModalLoops is not called here, so a request to exit really ends the process. This
    // must therefore run inside a death test's child.
    [[noreturn]] static void runProcess(FakeConverter& converter, UiScript& script)
    {
        QtWindowSystem windows { marluneResources() };
        // An ordinary return gives 100 or 101 for the codes 0 and 1, which cannot be mistaken for
        // the program's own exit with 0 or 1.
        std::exit(100 + runApplication(windows, converter, script)); // only when the program did not end itself
    }
};

TEST_F(DropWindowProcessDeathTest, ConvertEndEndsTheProcessWithZero)
{
    const TempDir folder;
    folder.write("good.dff", dstFile());
    // The block is a macro argument: a comma outside parentheses, as in a declaration of two
    // variables, would split it. Converter and script are created inside, so they live in the
    // child.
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

// The failure must be set up inside the block, on the child's own converter. Code 1 then shows
// that confirming the error ended the process, as a plain return would give 101.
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

// If the click merely closed the window, the child would end with 100. Code 0 shows that CLOSE
// ends the process itself, in contrast to Enter in EnterClosesTheDialog.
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
