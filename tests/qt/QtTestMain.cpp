// The Qt tests run in one QApplication on the offscreen platform: no display needed, and the
// same font metrics everywhere. Settings go to a folder of the test run's own, never to the
// user's.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // Death tests run the whole binary again for the one test, with its own QApplication.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication application(argc, argv);

    // Such a child ends without cleaning up: it takes its parent's settings folder, which it
    // finds in the environment, rather than leave a folder of its own behind.
    constexpr const char* settingsVariable = "MARLUNE_QT_TESTS_SETTINGS";
    std::optional<QTemporaryDir> ownSettingsFolder;
    if (!qEnvironmentVariableIsSet(settingsVariable)) {
        ownSettingsFolder.emplace();
        qputenv(settingsVariable, ownSettingsFolder->path().toLocal8Bit());
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable(settingsVariable));
    QCoreApplication::setOrganizationName(QStringLiteral("Marlune tests"));
    return RUN_ALL_TESTS();
}
