// Starts KVT as a child process on generated hostile settings and GUI definition files and
// checks that it refuses each one with its message box and exit code 1, within bounded time
// and memory (the child's peak resident size as the kernel reports it to wait4).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define KVT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in a nested #if because a preprocessor without __has_feature could not parse the call,
// even behind a defined() check on the same line.
#define KVT_ADDRESS_SANITIZER 1
#endif
#endif

// The bound KVT keeps; under AddressSanitizer its shadow memory and quarantine come on top, so
// the bound there only tells the bounded case from the gigabytes an unbounded text would take.
#ifdef KVT_ADDRESS_SANITIZER
constexpr long memoryBoundKiB = 1024 * 1024;
#else
// In KiB like ru_maxrss on Linux, so the two compare directly: 200 * 1024 KiB is 200 MiB.
constexpr long memoryBoundKiB = 200 * 1024;
#endif
constexpr auto timeBound = std::chrono::seconds(60);

// Reserves the full length first, so the appends do not reallocate. The count must not be
// negative, as the cast would turn it into a huge size.
std::string repeated(const std::string& text, int times)
{
    std::string result;
    result.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Declares the entities in the document's internal DTD subset, so the body can use them as &name;.
// The root name should equal the body's outermost element.
std::string entityDocument(const std::string& root, const std::string& declarations, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [" + declarations + "]>\n" + body;
}

// Both model names are valid ones, so start-up gets past them to the definition file, which is
// named relative to the child's working directory.
std::string settings(const std::string& guiDefinitionFile)
{
    return "<?xml version=\"1.0\"?>\n<KVTSettings><ProcessModel>SingleProcess</ProcessModel>"
           "<BackendModel>Simulation</BackendModel><GuiDefinitionFile>" +
           guiDefinitionFile + "</GuiDefinitionFile></KVTSettings>\n";
}

// The title is pasted in unescaped, which lets entity references through; a double quote or "<" in
// it would break the XML.
std::string pageTitled(const std::string& title)
{
    return "<GuiDefinition><Page title=\"" + title +
           "\"><TextItem item_id=\"X\" row=\"0\" column=\"0\"/></Page></GuiDefinition>";
}

// The initial values are also the result when fork fails. A child killed at the time bound keeps
// finished false and exitCode -1, but still gets its peak size and output.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    long peakKiB = 0;
    std::string errorOutput;
};

// Runs the program in `directory` until it ends or the time bound passes (then kills it).
Outcome runChild(const QString& directory)
{
    const std::string errorFile = QDir(directory).filePath("stderr.txt").toStdString();
    const std::string config = QDir(directory).filePath("config").toStdString();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.toLocal8Bit().constData()) != 0)
            _exit(127);
        // The original descriptor closes at exec, while the copy made by dup2 does not inherit
        // O_CLOEXEC and stays open as the program's standard error.
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(error, STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(ANSWERING_KVT, ANSWERING_KVT, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process, and 127 cannot pass for the expected code 1.
        _exit(127);
    }
    Outcome outcome;
    if (child < 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + timeBound;
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    // Zero means the child is still running. wait4 reports the usage of this one child, whereas
    // getrusage for all children would give the largest peak of any earlier case.
    while ((ended = wait4(child, &status, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still zero here means the deadline passed. The second, blocking wait4 reaps the killed child
    // and fills in its usage.
    if (ended == 0) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
    } else {
        outcome.finished = true;
        // A death by signal becomes 128 plus its number, so a segmentation fault (11) gives 139
        // and cannot be mistaken for a refusal with code 1.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    outcome.peakKiB = usage.ru_maxrss;
    QFile errors(QString::fromStdString(errorFile));
    if (errors.open(QIODevice::ReadOnly))
        outcome.errorOutput = errors.readAll().toStdString();
    return outcome;
}

// The message is searched for as plain text, not as a regular expression. The description also
// becomes the test name, so descriptions must still differ once their punctuation is replaced.
struct HostileCase {
    const char* what;
    std::string settingsFile;
    std::string definition; // written as pages.xml
    const char* message;    // the start of one box the program must show
};

// GoogleTest finds this overload by argument type and prints the short description instead of the
// raw bytes of the struct.
void PrintTo(const HostileCase& hostile, std::ostream* out)
{
    *out << hostile.what;
}

class HostileFilesTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFilesTest, kvtShowsItsMessageAndEndsWithExitCodeOneInBoundedMemory)
{
    const HostileCase& hostile = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::pair<const char*, const std::string*> files[] = {{"KVT.ini", &hostile.settingsFile},
                                                                {"pages.xml", &hostile.definition}};
    // Each QFile is flushed and closed at the end of its pass, so both files are complete before
    // the child starts.
    for (const auto& [name, content] : files) {
        QFile file(work.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content->data(), static_cast<qint64>(content->size()));
    }
    const Outcome outcome = runChild(work.path());
    // Fatal because the exit code of a killed child says nothing.
    ASSERT_TRUE(outcome.finished) << "KVT did not end within the time bound";
    RecordProperty("peak_resident_kib", static_cast<int>(outcome.peakKiB));
    EXPECT_EQ(outcome.exitCode, 1) << outcome.errorOutput.substr(0, 2000);
    EXPECT_LT(outcome.peakKiB, memoryBoundKiB) << "peak resident size " << outcome.peakKiB / 1024 << " MB";
    // The box may stand anywhere in the output, so others may come before it, but its type must be
    // 0.
    EXPECT_NE(outcome.errorOutput.find(std::string("MESSAGE BOX [0]: ") + hostile.message), std::string::npos)
        << outcome.errorOutput.substr(0, 2000);
}

// 20,000 uses of "&big;" take 100,000 bytes, so a file of about 200 kB would expand to 100,000 *
// 20,000 = 2,000,000,000 bytes, beyond either memory bound.
const std::string bigEntity = "<!ENTITY big \"" + std::string(100000, 'x') + "\">";
// Harmless on purpose: in the settings case the refusal must come from KVT.ini alone.
const std::string plainDefinition = pageTitled("Page");

// The 4 kB entity would make a title of 4,000 * 2,000 = 8,000,000 characters from a small file.
// The 1 MB title uses no entity, so it tests plain length, and the nested frames are all closed,
// so only their depth is at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFilesTest,
    testing::Values(
        HostileCase{"settings entity of 100 kB used 20,000 times",
                    entityDocument("KVTSettings", bigEntity,
                                   "<KVTSettings><ProcessModel>" + repeated("&big;", 20000) +
                                       "</ProcessModel></KVTSettings>"),
                    plainDefinition, "Error while loading ini file [KVT.ini] "},
        HostileCase{"definition entity of 100 kB used 20,000 times", settings("pages.xml"),
                    entityDocument("GuiDefinition", bigEntity,
                                   "<GuiDefinition><Page title=\"" + repeated("&big;", 20000) +
                                       "\"/></GuiDefinition>"),
                    "Error Parsing Gui Description file: pages.xml, ["},
        HostileCase{"definition entity of 4 kB used 2,000 times in a title", settings("pages.xml"),
                    entityDocument("GuiDefinition", "<!ENTITY part \"" + std::string(4000, 'p') + "\">",
                                   pageTitled(repeated("&part;", 2000))),
                    "Error Parsing Gui Description file: pages.xml, ["},
        HostileCase{"page title of 1 MB", settings("pages.xml"), pageTitled(std::string(1000000, 't')),
                    "Error Parsing Gui Description file: pages.xml, ["},
        HostileCase{"50,000 nested frames", settings("pages.xml"),
                    "<GuiDefinition><Page>" + repeated("<LabelFrame row=\"0\" column=\"0\">", 50000) +
                        repeated("</LabelFrame>", 50000) + "</Page></GuiDefinition>",
                    "Error Parsing Gui Description file: pages.xml, [elements are nested deeper than 256"}),
    [](const testing::TestParamInfo<HostileCase>& info) {
        // Test names may hold only letters, digits and underscores: "page title of 1 MB" becomes
        // "page_title_of_1_MB". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
