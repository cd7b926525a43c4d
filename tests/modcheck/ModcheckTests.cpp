// Runs modcheck as a child process and checks its exit code, its output lines on each stream and, for the
// fixture modules, the module calls it made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// The process environment, copied into each child's environment by runModcheck.
extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Compared with whole output lines, so the texts must match modcheck's own character for
// character.
const std::string passLine = "PASS: Linux shared library load, factory and instrument component. This does not "
                             "validate WebView2, audio hardware or FL Studio.";
const std::string usageLine = "Usage: modcheck path-to-module.vst3";
const std::string exportsFailLine = "FAIL: VST3 exports or ModuleEntry";
const std::string factoryFailLine = "FAIL: VST3 factory/component";

// Each variant names a fixture library: "plain" gives MODCHECK_FIXTURE_DIR followed by /plain.so.
std::string fixturePath (const std::string& variant)
{
    return std::string (MODCHECK_FIXTURE_DIR) + "/" + variant + ".so";
}

class TemporaryFolder
{
public:
    // mkdtemp replaces the XXXXXX in pattern in place; if it fails, path is left empty.
    TemporaryFolder ()
    {
        std::string pattern = (fs::temp_directory_path () / "modcheck-XXXXXX").string ();
        path = mkdtemp (pattern.data ()) != nullptr ? pattern : std::string ();
    }
    // Removes the folder and all it holds, ignoring errors.
    ~TemporaryFolder ()
    {
        std::error_code ignored;
        fs::remove_all (path, ignored);
    }

    std::string path;
};

// A file that cannot be opened reads as an empty string, so a fixture log that no module call
// created gives no lines.
std::string readFile (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf ();
    return text.str ();
}

// One entry per line; text after the last line break shows up as a line that says so.
Lines linesOf (const std::string& text)
{
    Lines lines;
    std::size_t start = 0;

    for (auto end = text.find ('\n'); end != std::string::npos; end = text.find ('\n', start))
    {
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }

    // Text after the last break, as "b" in "a\nb", becomes "(no line break) b"; "a\n" gives just
    // "a", and an empty text no lines.
    if (start < text.size ())
        lines.push_back ("(no line break) " + text.substr (start));

    return lines;
}

struct Run
{
    // Stays -1 when the child could not be started or waited for.
    int exitCode = -1;
    Lines out, err, calls;
};

// Runs modcheck with the given arguments; the fixture modules record their calls in a file of the run's own.
Run runModcheck (const std::vector<std::string>& arguments, const std::string& workingDirectory = {})
{
    // Each run gets its own folder, so logs of runs never mix; it is removed when the function
    // returns, after the files are read.
    TemporaryFolder folder;
    const auto outPath = folder.path + "/out", errPath = folder.path + "/err", logPath = folder.path + "/calls";

    std::vector<std::string> environment;

    // rfind at position 0 is a prefix test: any inherited MODCHECK_FIXTURE_LOG is dropped, so the
    // child sees only this run's log path.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string (*entry).rfind ("MODCHECK_FIXTURE_LOG=", 0) != 0)
            environment.push_back (*entry);

    environment.push_back ("MODCHECK_FIXTURE_LOG=" + logPath);

    // argv[0] is also the path posix_spawn runs; posix_spawn does not search PATH.
    std::vector<std::string> commandLine{MODCHECK_PROGRAM};
    commandLine.insert (commandLine.end (), arguments.begin (), arguments.end ());

    // The pointers point into the strings of commandLine and environment, which must outlive the
    // spawn; each list ends with a null pointer.
    auto pointersTo = [] (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;

        for (auto& text : strings)
            pointers.push_back (text.data ());

        pointers.push_back (nullptr);
        return pointers;
    };
    auto argv = pointersTo (commandLine);
    auto envp = pointersTo (environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptors 1 and 2 of the child are opened on the run's files, created or truncated,
    // readable only by the owner.
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The directory change happens in the child only; the test process keeps its own working
    // directory.
    if (!workingDirectory.empty ())
        posix_spawn_file_actions_addchdir_np (&actions, workingDirectory.c_str ());

    Run run;
    pid_t child = 0;
    const int spawnError = posix_spawn (&child, argv[0], &actions, nullptr, argv.data (), envp.data ());
    posix_spawn_file_actions_destroy (&actions);
    // A failed spawn is a test failure; the run then keeps exit code -1 and reads whatever files
    // exist.
    EXPECT_EQ (spawnError, 0) << "cannot start " << argv[0];

    int status = 0;

    // A signal maps to 128 plus its number, as shells report it: a child killed by SIGSEGV (11)
    // gives 139.
    if (spawnError == 0 && waitpid (child, &status, 0) == child)
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    run.out = linesOf (readFile (outPath));
    run.err = linesOf (readFile (errPath));
    run.calls = linesOf (readFile (logPath));
    return run;
}

//==================================================================================================================
struct FixtureCase
{
    std::string variant;
    int exitCode;
    Lines out, err, calls;
};

std::ostream& operator<< (std::ostream& stream, const FixtureCase& row) { return stream << row.variant; }

// The full lifetime of a module with one component made and released: the factory released last,
// then ModuleExit.
const Lines plainCalls{"ModuleEntry",         "GetPluginFactory",  "createInstance 0",
                       "release component 0", "release factory 0", "ModuleExit"};
const Lines releasedWithoutComponent{"ModuleEntry", "GetPluginFactory", "release factory 0", "ModuleExit"};

// Each row pairs a fixture variant with modcheck's exit code, output and the module calls it must
// log. In class_info_fails only the second class is listed and created; in unterminated_names the
// runs of 'V', 'N' and 'C' are as long as the fields the fixture filled to the last byte, so
// modcheck read no field past its end.
const FixtureCase fixtureCases[] = {
    {"plain",
     0,
     {"Factory: Fixture Vendor, classes: 2", "Class: Fixture Instrument / Audio Module Class",
      "Component created, audio output buses: 2", "Class: Fixture Controller / Component Controller Class", passLine},
     {},
     plainCalls},
    {"no_exports", 1, {}, {exportsFailLine}, {}},
    // The entry is not run when its exit could not be called.
    {"no_exit_export", 1, {}, {exportsFailLine}, {}},
    {"entry_fails", 1, {}, {exportsFailLine}, {"ModuleEntry"}},
    {"no_factory", 1, {}, {factoryFailLine}, {"ModuleEntry", "GetPluginFactory", "ModuleExit"}},
    {"zero_classes", 1, {}, {factoryFailLine}, releasedWithoutComponent},
    {"factory_info_fails", 1, {}, {factoryFailLine}, releasedWithoutComponent},
    {"class_info_fails",
     0,
     {"Factory: Fixture Vendor, classes: 2", "Class: Fixture Instrument / Audio Module Class",
      "Component created, audio output buses: 2", passLine},
     {},
     {"ModuleEntry", "GetPluginFactory", "createInstance 1", "release component 0", "release factory 0", "ModuleExit"}},
    {"not_creatable",
     1,
     {"Factory: Fixture Vendor, classes: 2", "Class: Fixture Instrument / Audio Module Class",
      "Class: Fixture Controller / Component Controller Class"},
     {factoryFailLine},
     {"ModuleEntry", "GetPluginFactory", "createInstance 0", "release factory 0", "ModuleExit"}},
    {"null_component",
     1,
     {"Factory: Fixture Vendor, classes: 2", "Class: Fixture Instrument / Audio Module Class",
      "Class: Fixture Controller / Component Controller Class"},
     {factoryFailLine},
     {"ModuleEntry", "GetPluginFactory", "createInstance 0", "release factory 0", "ModuleExit"}},
    {"two_audio_classes",
     0,
     {"Factory: Fixture Vendor, classes: 2", "Class: Fixture Effect / Audio Module Class",
      "Component created, audio output buses: 2", "Class: Fixture Instrument / Audio Module Class",
      "Component created, audio output buses: 2", passLine},
     {},
     {"ModuleEntry", "GetPluginFactory", "createInstance 0", "release component 0", "createInstance 1",
      "release component 0", "release factory 0", "ModuleExit"}},
    {"unterminated_names",
     0,
     {"Factory: " + std::string (64, 'V') + ", classes: 2", "Class: " + std::string (64, 'N') + " / Audio Module Class",
      "Component created, audio output buses: 2", "Class: Fixture Controller / " + std::string (32, 'C'), passLine},
     {},
     plainCalls},
};

class ModcheckFixtureModule : public testing::TestWithParam<FixtureCase>
{
};

// Each variant is loaded by path and all four results must match its row exactly, line by line.
TEST_P (ModcheckFixtureModule, ReportsAndCallsTheModuleAsExpected)
{
    const auto& row = GetParam ();
    const auto run = runModcheck ({fixturePath (row.variant)});

    EXPECT_EQ (run.exitCode, row.exitCode);
    EXPECT_EQ (run.out, row.out);
    EXPECT_EQ (run.err, row.err);
    EXPECT_EQ (run.calls, row.calls);
}

// The variant becomes the test name, so variants may use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Variants, ModcheckFixtureModule, testing::ValuesIn (fixtureCases),
                          [] (const auto& info) { return info.param.variant; });

//==================================================================================================================
TEST (ModcheckUsage, AnythingButOnePathIsAUsageErrorAndLoadsNothing)
{
    // No argument, two paths and one empty string are each a usage error: exit code 2, the usage
    // line alone on stderr and no module call logged.
    const std::vector<std::vector<std::string>> argumentLists{{}, {fixturePath ("plain"), fixturePath ("plain")}, {""}};

    for (const auto& arguments : argumentLists)
    {
        const auto run = runModcheck (arguments);
        EXPECT_EQ (run.exitCode, 2) << arguments.size () << " arguments";
        EXPECT_EQ (run.out, Lines{});
        EXPECT_EQ (run.err, Lines{usageLine});
        EXPECT_EQ (run.calls, Lines{});
    }
}

TEST (ModcheckLoading, AFileThatIsNoLibraryFailsWithTheLoadersReason)
{
    TemporaryFolder folder;
    const auto textFile = folder.path + "/notes.vst3";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // modcheck runs.
    std::ofstream (textFile) << "not a library\n";

    const auto run = runModcheck ({textFile});

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.out, Lines{});
    ASSERT_EQ (run.err.size (), 1u);
    // Only the start of the line is fixed; the loader's own reason follows the path and colon.
    EXPECT_EQ (run.err[0].rfind ("FAIL: dlopen, " + textFile + ": ", 0), 0u) << run.err[0];
}

TEST (ModcheckLoading, ARelativeNameLoadsFromTheWorkingDirectoryOnly)
{
    // Run from the fixture folder, a bare file name is found there and the module goes through its
    // full lifetime.
    const auto local = runModcheck ({"plain.so"}, MODCHECK_FIXTURE_DIR);
    EXPECT_EQ (local.exitCode, 0);
    EXPECT_EQ (local.calls, plainCalls);

    // A bare name of a system library must not reach the loader's search path.
    TemporaryFolder empty;
    const auto system = runModcheck ({"libc.so.6"}, empty.path);
    EXPECT_EQ (system.exitCode, 1);
    ASSERT_EQ (system.err.size (), 1u);
    // The expected failure names the library inside the empty folder, so the bare name must be
    // joined to the working directory before loading.
    EXPECT_EQ (system.err[0].rfind ("FAIL: dlopen, " + empty.path + "/libc.so.6: ", 0), 0u) << system.err[0];
}

//==================================================================================================================
TEST (ModcheckProductPlugin, PassesAsBundleFolderAndAsLibrary)
{
    const Lines expected{"Factory: Cadro Tembrel, classes: 2", "Class: Cadro Tembrel 62 Web / Audio Module Class",
                         "Component created, audio output buses: 1",
                         "Class: Cadro Tembrel 62 Web / Component Controller Class", passLine};

    // The bundle folder, the same folder with a trailing slash and the library itself must each
    // give the same output and no errors.
    for (const std::string path : {PRODUCT_VST3_BUNDLE, PRODUCT_VST3_BUNDLE "/", PRODUCT_VST3_LIBRARY})
    {
        const auto run = runModcheck ({path});
        EXPECT_EQ (run.exitCode, 0) << path;
        EXPECT_EQ (run.out, expected) << path;
        EXPECT_EQ (run.err, Lines{}) << path;
    }
}
} // namespace
