// The JSON preferences file: atomic replacement under a lock, malformed files kept aside,
// and defined results for everything a file system can hold at that path.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/PreferenceStore.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the preference store against real files and compares what it returns with the bytes on
// disk. The fixture gives each test a config folder of its own, and ReadFile and WriteFile go
// round the store, so a test can plant a file or inspect a result without using the code under
// test. OtherFiles then shows whether a write left a temporary file or a kept-aside copy behind.
// Threads and child processes cover competing writers and a write that breaks off, while the parse
// table at the end needs no file.
std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a comparison with expected bytes
    // fails instead of throwing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. The stream is a temporary that closes at the end of the statement,
// so the bytes have reached the file before the caller's next step.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class PreferenceStoreTest : public testing::Test {
protected:
    std::string Path() const { return env.configHome() + "/com.brannoch.soravel.json"; }

    /// Names in the config folder other than the file and its lock file.
    std::vector<std::string> OtherFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(env.configHome())) {
            const std::string n = e.path().filename().string();
            // The lock file may stay after a write, so it does not count as something left behind.
            if (n != "com.brannoch.soravel.json" && n != "com.brannoch.soravel.json.lock")
                names.push_back(n);
        }
        // Directory iteration has no defined order; sorting makes the result repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::IsolatedEnvironment env;
};

TEST_F(PreferenceStoreTest, FileLivesInTheConfigHome) {
    EXPECT_EQ(Wz::PreferenceStore::FilePath(), Path());
    // Without the variable the path falls back to .config in the home folder, here the
    // environment's own folder.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Wz::PreferenceStore::FilePath(),
              env.dir().path() + "/.config/com.brannoch.soravel.json");
}

TEST_F(PreferenceStoreTest, SetStoresNumbersAsIntegersAndTextsAsStringsKeepingOtherKeys) {
    EXPECT_EQ(Wz::PreferenceStore::Get("OSC Base Port"), std::nullopt);
    ASSERT_TRUE(Wz::PreferenceStore::Set("OSC Base Port", 7100));
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", "Dark"));
    // The second write of this key must replace 7100 and leave "Skin" as it is.
    ASSERT_TRUE(Wz::PreferenceStore::Set("OSC Base Port", 7200));

    const json onDisk = json::parse(ReadFile(Path()));
    // The type needs a check of its own: the JSON library compares 7200 and 7200.0 as equal, so
    // the comparison below would accept a floating-point number.
    EXPECT_TRUE(onDisk["OSC Base Port"].is_number_integer());
    EXPECT_EQ(onDisk, (json{{"OSC Base Port", 7200}, {"Skin", "Dark"}}));
    EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), json("Dark"));
    EXPECT_TRUE(OtherFiles().empty()) << "no temporary file is left behind";
    struct stat st{};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PreferenceStoreTest, EveryReadSeesTheFileAsItIsNow) {
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", "A"));
    // This write bypasses the store, so a value cached by the Set above would show up as "A".
    WriteFile(Path(), R"({"Skin": "changed by another process"})");
    EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), json("changed by another process"));
}

TEST_F(PreferenceStoreTest, CreatesAMissingConfigFolder) {
    // Several levels are missing, so creating just the last folder would not be enough.
    const std::string deep = env.dir().path() + "/new/config/home";
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", "x"));
    EXPECT_TRUE(fs::is_regular_file(deep + "/com.brannoch.soravel.json"));
}

TEST_F(PreferenceStoreTest, MalformedFilesReadAsEmptyAndAreKeptAsideUnderNamesOfTheirOwn) {
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(42);
    std::string noise(4096, '\0');
    for (char& c : noise) c = char(random());
    // Each entry must be refused for a different reason. The last two are bounded by size and by
    // depth: the blanks exceed the limit by one byte, and the arrays nest 100000 deep although the
    // brackets balance.
    const std::string malformed[] = {
        "{\"Skin\": \"Dark\"",                         // torn
        "[1, 2, 3]",                                   // not an object
        "{\"Skin\": \"\xff\xfe\"}",                    // not UTF-8
        noise,
        std::string(Wz::PreferenceStore::kMaxFileBytes + 1, ' '),  // beyond the limit
        // Nested far deeper than any preferences file: writing it back would recurse.
        "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
    };
    // Names of the copies set aside in earlier rounds, used to pick out the one this round adds.
    std::vector<std::string> kept;
    for (const std::string& bytes : malformed) {
        // Just the first 20 bytes go into the failure message, since some inputs are very long.
        SCOPED_TRACE(bytes.substr(0, 20));
        WriteFile(Path(), bytes);
        // Reading must leave the bad file where it is: the Set below is expected to find it,
        // report it and move it aside.
        EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), std::nullopt);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Wz::PreferenceStore::Set("OSC Base Port", 7001));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed"), std::string::npos);
        // The new document starts empty, so nothing from the malformed file is carried over.
        EXPECT_EQ(json::parse(ReadFile(Path())), (json{{"OSC Base Port", 7001}}));

        // The bad file is kept, never over an earlier one (these all share one second).
        const auto others = OtherFiles();
        // Exactly one more copy per round: the third round, with two names in `kept`, must find
        // three. The good file from the round before is overwritten by WriteFile and adds none.
        ASSERT_EQ(others.size(), kept.size() + 1);
        std::string added;
        for (const auto& n : others)
            if (std::find(kept.begin(), kept.end(), n) == kept.end()) added = n;
        // rfind with position 0 can match at the very start alone, which makes this a prefix test.
        EXPECT_EQ(added.rfind("com.brannoch.soravel.json.malformed-", 0), 0u) << added;
        EXPECT_EQ(ReadFile(env.configHome() + "/" + added), bytes);
        kept.push_back(added);
    }
}

TEST_F(PreferenceStoreTest, NestingIsJudgedOutsideTexts) {
    const std::string brackets(200, '[');
    // The text holds 200 opening brackets, then an escaped quote, then its real closing quote. A
    // depth count that included texts would see 200 levels, and one that took the escaped quote
    // for the end would lose track of where the text stops.
    EXPECT_TRUE(Wz::PreferenceStore::ParseDocument("{\"Skin\": \"" + brackets + "\\\"\"}"));
    // Four arrays inside the object are real nesting, and still well within the limit.
    EXPECT_TRUE(Wz::PreferenceStore::ParseDocument("{\"a\": [[[[1]]]]}"));
}

TEST_F(PreferenceStoreTest, EmptyFileIsAnEmptyDocument) {
    // Zero bytes count as an empty document, unlike a file of blanks, which the parse table below
    // refuses. So Set has no reason to put a copy aside.
    WriteFile(Path(), "");
    EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), std::nullopt);
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", "x"));
    EXPECT_TRUE(OtherFiles().empty()) << "nothing worth keeping";
}

TEST_F(PreferenceStoreTest, SomethingOtherThanAFileAtThePathIsLeftAloneAndSetFails) {
    // A FIFO must not block, a folder must not be moved or replaced.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here: a
    // plain open would hang the test.
    EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), std::nullopt);
    EXPECT_FALSE(Wz::PreferenceStore::Set("Skin", "x"));
    EXPECT_TRUE(fs::is_fifo(Path()));
    fs::remove(Path());

    // The inner folder makes the path a non-empty directory and later proves that its content was
    // not touched.
    fs::create_directories(Path() + "/inside");
    EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), std::nullopt);
    EXPECT_FALSE(Wz::PreferenceStore::Set("Skin", "x"));
    EXPECT_TRUE(fs::is_directory(Path() + "/inside"));
    EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(PreferenceStoreTest, UnwritableLocationsFailWithoutLosingTheOldFile) {
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", "old"));
    const std::string before = ReadFile(Path());

    // The lock file cannot be created: a folder stands in its place.
    fs::remove(Path() + ".lock");
    // A directory cannot be opened for writing, so Set cannot take its lock and must give up
    // before it touches the preferences.
    fs::create_directory(Path() + ".lock");
    EXPECT_FALSE(Wz::PreferenceStore::Set("Skin", "new"));
    EXPECT_EQ(ReadFile(Path()), before);
    fs::remove(Path() + ".lock");

    // The config folder cannot exist: a file is where a folder is expected (ENOTDIR).
    const std::string file = env.dir().write("plain", "x");
    setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
    EXPECT_FALSE(Wz::PreferenceStore::Set("Skin", "new"));
    // The first file still holds "Skin", but the path now leads through a plain file, so there is
    // nothing to read.
    EXPECT_EQ(Wz::PreferenceStore::Get("Skin"), std::nullopt);
}

// The new text goes to a temporary file that only a complete write renames over the old
// one: a write that fails part-way (here the file size limit, in a child process) leaves
// the old file whole and no temporary file behind.
TEST_F(PreferenceStoreTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", std::string(300, 'a')));
    const std::string before = ReadFile(Path());
    // The size limit applies to a whole process and its hard value cannot simply be raised again,
    // so it is set in a child and the test process keeps its own.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending us
        // 100 bytes for both the soft and the hard limit. The new document is over 1000 bytes
        // long, so its write is bound to cross the limit.
        const rlimit limit{100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        // The exit status is inverted: 0 means that Set reported the failure, 1 that it claimed
        // success, and 2 above that the limit could not be set. _exit skips destructors and exit
        // handlers, which belong to the parent's copy of the test.
        _exit(Wz::PreferenceStore::Set("Skin", std::string(1000, 'b')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported";
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_TRUE(OtherFiles().empty()) << "no temporary file is left behind";
}

TEST_F(PreferenceStoreTest, TextThatIsNotUtf8IsRefusedAndChangesNothing) {
    ASSERT_TRUE(Wz::PreferenceStore::Set("Skin", "old"));
    const std::string before = ReadFile(Path());
    // The byte 0xC3 opens a two-byte UTF-8 sequence that the end of the text cuts short, and 0xFF
    // below occurs nowhere in UTF-8. Values and keys are both checked.
    EXPECT_FALSE(Wz::PreferenceStore::Set("Skin", "bad \xc3"));
    EXPECT_FALSE(Wz::PreferenceStore::Set("bad key \xff", 1));
    EXPECT_EQ(ReadFile(Path()), before);
}

TEST_F(PreferenceStoreTest, ThreadsWritingDifferentKeysAllKeepTheirKeys) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each Set rewrites the whole document. Unless reading, changing and writing happen
            // under one lock, a thread could write back a document that lacks a key another thread
            // has just added.
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(Wz::PreferenceStore::Set("thread " + std::to_string(t), i));
        });
    for (auto& t : threads) t.join();
    const json onDisk = json::parse(ReadFile(Path()));
    // Each thread writes 0 to 9 in order, so its last value must be the one that stays.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(onDisk["thread " + std::to_string(t)], 9);
}

TEST_F(PreferenceStoreTest, ProcessesWritingDifferentKeysAtOnceAllKeepTheirKeys) {
    constexpr int kProcesses = 4;
    constexpr int kKeysEach = 15;
    // The pipe is a starting gate: no byte is ever sent, and a read returns at end of file once no
    // write end is open in any process.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must close its inherited write end, or its own copy would keep the read
            // below waiting for ever.
            close(start[1]);
            char go;
            // All children start writing together once the parent closes the pipe.
            (void)!read(start[0], &go, 1);
            bool ok = true;
            // Set stands before `&& ok`, so the remaining keys are still written after a failure
            // while the failure is remembered.
            for (int k = 0; k < kKeysEach; ++k)
                ok = Wz::PreferenceStore::Set("p" + std::to_string(p) + "k" + std::to_string(k), k) && ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const json onDisk = json::parse(ReadFile(Path()));
    // 4 processes with 15 keys each make 60 keys; a lost update would leave fewer.
    EXPECT_EQ(onDisk.size(), size_t(kProcesses * kKeysEach));
    // The default of -1 is a value no child writes, so a missing key cannot pass for the stored 0.
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kKeysEach; ++k)
            EXPECT_EQ(onDisk.value("p" + std::to_string(p) + "k" + std::to_string(k), -1), k);
    EXPECT_TRUE(OtherFiles().empty());
}

TEST(PreferenceStoreParse, GivesAnObjectOrNothingForAnyBytes) {
    struct Case {
        std::string bytes;
        // No value means that ParseDocument must refuse the bytes, which is different from an
        // empty object.
        std::optional<json> expected;
    };
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // A repeated key keeps its last value, so 1 gives way to 2. The case with a NUL passes its
    // length of 9 explicitly, because building the string from the literal alone would stop at the
    // NUL after four bytes.
    const Case cases[] = {
        {"", json::object()},
        {"{}", json::object()},
        {" {\"Skin\": \"Dark\", \"OSC Base Port\": 7000}\n",
         json{{"Skin", "Dark"}, {"OSC Base Port", 7000}}},
        {"{\"a\": 1, \"a\": 2}", json{{"a", 2}}},
        {"\xef\xbb\xbf{\"a\": 1}", json{{"a", 1}}},  // a byte-order mark from an editor
        {"[]", std::nullopt},
        {"42", std::nullopt},
        {"\"text\"", std::nullopt},
        {"null", std::nullopt},
        {"   ", std::nullopt},
        {"{} {}", std::nullopt},
        {"{\"a\": 1} // comment", std::nullopt},
        {std::string("{\"a\"\0: 1}", 9), std::nullopt},
        {std::string(Wz::PreferenceStore::kMaxFileBytes + 1, ' '), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(Wz::PreferenceStore::ParseDocument(c.bytes), c.expected);
        // Parse turns a refusal into an empty object, so its callers cannot tell "{}" from
        // malformed bytes; ParseDocument keeps the two apart.
        EXPECT_EQ(Wz::PreferenceStore::Parse(c.bytes), c.expected.value_or(json::object()));
    }
    // Deep nesting is refused before parsing: writing such a document back would recurse.
    EXPECT_EQ(Wz::PreferenceStore::ParseDocument(deep), std::nullopt);
}

}  // namespace
