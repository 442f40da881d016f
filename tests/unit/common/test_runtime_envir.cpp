/*
 * Tests where the runtime environment puts its data. Before initialisation the path accessors
 * throw and no package name is known. On desktop a data folder is made beside the executable,
 * unless that folder cannot be written or created, or the program sits in a prefix with a desktop
 * entry named after its package; then a per-user folder is used, under XDG_DATA_HOME when that is
 * set. On Android the path is derived from the package name and nothing is created. Initialisation
 * takes effect once, so the fixture resets it and both overrides after each test.
 */
#include "platform.h"
#include "runtime_envir.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {

class RuntimeEnvirTest : public ::testing::Test {
protected:
    // Without this reset the next test would inherit this one's paths, because a second
    // initialisation changes nothing.
    void TearDown() override
    {
        RuntimeEnvir::resetForTesting();
        setPlatformOverride(std::nullopt);
        setExecutablePathOverride(std::nullopt);
    }
};

TEST_F(RuntimeEnvirTest, PathsThrowBeforeInitialisation)
{
    // Both accessors throw std::logic_error instead of returning an empty path; the package name
    // is an empty optional.
    EXPECT_THROW(RuntimeEnvir::filesPath(), std::logic_error);
    EXPECT_THROW(RuntimeEnvir::binPath(), std::logic_error);
    EXPECT_FALSE(RuntimeEnvir::packageName().has_value());
}

// The data folder sits beside the executable and is the only folder created.
TEST_F(RuntimeEnvirTest, DesktopLayoutBesideTheExecutable)
{
    QTemporaryDir root;
    const QString binDir = root.path() + "/opt/app/bin";
    // Only the executable's folder is made; data must be created by initialisation.
    ASSERT_TRUE(QDir().mkpath(binDir));
    setPlatformOverride(Platform::Linux);
    setExecutablePathOverride(binDir + "/prog");

    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");

    EXPECT_EQ(RuntimeEnvir::filesPath(), binDir + "/data");
    EXPECT_EQ(RuntimeEnvir::binPath(), binDir + "/data/usr/bin");
    EXPECT_TRUE(QFileInfo(binDir + "/data").isDir());
    // binPath names data/usr/bin, yet the usr folder is not created.
    EXPECT_FALSE(QFileInfo::exists(binDir + "/data/usr"));
    // On desktop the environment map holds no PATH entry, unlike the Android layout below.
    EXPECT_FALSE(RuntimeEnvir::environment().contains("PATH"));
}

TEST_F(RuntimeEnvirTest, WindowsLayoutUsesBackslashes)
{
    // The data folder and separator are passed in, so a Windows layout can be checked on any host.
    const auto layout = RuntimeEnvir::desktopLayout("C:\\App\\data", u'\\');
    EXPECT_EQ(layout.value("FILES"), "C:\\App\\data");
    // From C:\App\data, BIN appends usr\bin, HOME appends home and TMP appends usr\tmp, each
    // joined with the given separator.
    EXPECT_EQ(layout.value("BIN"), "C:\\App\\data\\usr\\bin");
    EXPECT_EQ(layout.value("HOME"), "C:\\App\\data\\home");
    EXPECT_EQ(layout.value("TMP"), "C:\\App\\data\\usr\\tmp");
}

// Qt gives the executable's path with forward slashes even on Windows.
TEST_F(RuntimeEnvirTest, DataFolderBesideTheExecutableInEitherSeparator)
{
    struct Case {
        const char* executable;
        char16_t separator;
        const char* data;
    };
    // A forward-slash Windows path still yields backslashes, so the separator argument decides the
    // output; the executable's name is dropped and data is added to its folder.
    const Case cases[] = {
        {"C:\\App\\prog.exe", u'\\', "C:\\App\\data"},
        {"C:/App/prog.exe", u'\\', "C:\\App\\data"},
        {"C:/Program Files/Tolvane/tolvane.exe", u'\\', "C:\\Program Files\\Tolvane\\data"},
        {"/opt/tolvane/bin/tolvane", u'/', "/opt/tolvane/bin/data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeEnvir::dataFolderBeside(QString::fromUtf8(c.executable), QChar(c.separator)),
                  QString::fromUtf8(c.data))
            << c.executable;
}

TEST_F(RuntimeEnvirTest, AndroidLayoutCreatesNothingAndPutsBinFirstInPath)
{
    setPlatformOverride(Platform::Android);
    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");

    // Derived from the package name alone: /data/data/<package>/files.
    EXPECT_EQ(RuntimeEnvir::filesPath(), "/data/data/com.quenlo.tolvane/files");
    EXPECT_EQ(RuntimeEnvir::binPath(), "/data/data/com.quenlo.tolvane/files/usr/bin");
    // The colon after the bin folder shows the inherited PATH follows it.
    EXPECT_TRUE(RuntimeEnvir::environment().value("PATH").startsWith("/data/data/com.quenlo.tolvane/files/usr/bin:"));
    // Checks that initialisation created nothing under that path on the host running the test.
    EXPECT_FALSE(QFileInfo::exists("/data/data/com.quenlo.tolvane"));
}

TEST_F(RuntimeEnvirTest, SecondInitialisationChangesNothing)
{
    setPlatformOverride(Platform::Android);
    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");
    // A second call with another package is ignored; the first name and paths stay.
    RuntimeEnvir::initEnvirWithPackageName("org.other");
    EXPECT_EQ(RuntimeEnvir::packageName(), QStringLiteral("com.quenlo.tolvane"));
    EXPECT_EQ(RuntimeEnvir::filesPath(), "/data/data/com.quenlo.tolvane/files");
}

// An installed program run by a user who cannot write beside it still starts.
TEST_F(RuntimeEnvirTest, UnwritableExecutableFolderFallsBackToUserData)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into a read-only folder";
    QTemporaryDir root;
    // Only read and execute for the owner, so data cannot be created beside prog.
    ASSERT_TRUE(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner));
    setPlatformOverride(Platform::Linux);
    setExecutablePathOverride(root.path() + "/prog");
    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");
    // Only the tail is checked, because XDG_DATA_HOME is not set here and the user folder depends
    // on the host.
    EXPECT_TRUE(RuntimeEnvir::filesPath().endsWith("/tolvane"));
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(RuntimeEnvirTest, MissingExecutableFolderFallsBackToUserData)
{
    QTemporaryDir home;
    // Points the user data location into a temporary folder so the fallback path is known exactly.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    setPlatformOverride(Platform::Linux);
    // The parent does not exist, so the one-level creation fails for every user.
    setExecutablePathOverride(home.path() + "/missing/bin/prog");
    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");
    EXPECT_EQ(RuntimeEnvir::filesPath(), home.path() + "/tolvane");
    EXPECT_TRUE(QFileInfo(home.path() + "/tolvane").isDir());
    // Unset so later tests use the host's own setting.
    qunsetenv("XDG_DATA_HOME");
}

// Installed into a prefix with its desktop entry, the program writes nothing beside
// itself, even for root; without the entry the same folder layout is a portable copy.
TEST_F(RuntimeEnvirTest, InstalledProgramUsesUserData)
{
    QTemporaryDir home;
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.path() + "/bin"));
    // A desktop entry named after the package under share/applications, next to bin, marks the
    // program as installed.
    ASSERT_TRUE(test::writeFile(prefix.path() + "/share/applications/com.quenlo.tolvane.desktop", "[Desktop Entry]\n"));
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    setPlatformOverride(Platform::Linux);
    setExecutablePathOverride(prefix.path() + "/bin/tolvane");

    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");
    // Unset straight after initialisation: the paths are fixed by then, so the checks below no
    // longer need it.
    qunsetenv("XDG_DATA_HOME");

    EXPECT_EQ(RuntimeEnvir::filesPath(), home.path() + "/tolvane");
    EXPECT_TRUE(QFileInfo(home.path() + "/tolvane").isDir());
    EXPECT_FALSE(QFileInfo::exists(prefix.path() + "/bin/data"));
}

TEST_F(RuntimeEnvirTest, DesktopEntryOfAnotherProgramKeepsDataBeside)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.path() + "/bin"));
    // An entry named after a different package does not count, so data stays beside the
    // executable.
    ASSERT_TRUE(test::writeFile(prefix.path() + "/share/applications/org.other.desktop", "[Desktop Entry]\n"));
    setPlatformOverride(Platform::Linux);
    setExecutablePathOverride(prefix.path() + "/bin/tolvane");

    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");

    EXPECT_EQ(RuntimeEnvir::filesPath(), prefix.path() + "/bin/data");
}

} // namespace
