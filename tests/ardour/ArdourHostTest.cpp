// Debian's Ardour 7 as the real host. Its VST scanner must read the module's identity,
// audio inputs and outputs, MIDI input and editor flag as the module states them; its
// headless Lua session tool must instantiate the module (with a script in the scripts
// folder, when the module runs scripts) and process audio through it on the dummy backend.
// Everything runs in a private HOME with the XDG folders and VST_PATH/LXVST_PATH pointing
// at a copy of the bundle. Skipped with the reason when the package is not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/PluginLoader.h"
#include "support/TestSupport.h"

// Runs the installed Ardour tools on a copy of a built module and compares what they report with
// what the module says when it is loaded in this process. SetUp finds Ardour, reads the module's
// identity, copies the bundle and prepares the environment; Scan then fills Ardour's plugin cache,
// which the session test needs before it starts the session. Results come back through files: the
// scanner's cache, the session script's results and a marker written by a Lua script. Both tests
// run for each entry of Cases.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kToolLimitSeconds = 300;
constexpr const char* kDevice = "DC -6dBFS (+.5)";  // the dummy backend's input: DC 0.5
constexpr double kInputDb = -6.020599913279624;      // 20 log10(0.5)
// 0.05 dB is a deviation of about 0.6 percent in amplitude.
constexpr double kToleranceDb = 0.05;
// -120 dB is an amplitude of one millionth of full scale; a level has to be below this to count as
// silence.
constexpr double kSilenceDb = -120;

// ---- Ardour's files, from the package's own file list ----------------------------------

struct Ardour {
    std::string scanner;     // the VST2 scanner
    std::string luaSession;  // the headless Lua session tool (a wrapper script)
    std::string libraries;   // where the scanner's libraries are
    std::string configName;  // the folder name below XDG_CONFIG_HOME and XDG_CACHE_HOME
};

// Errors are dropped and the exit status is ignored, so a command that fails without output gives
// an empty string. Callers treat that as "not found".
std::string Capture(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The reason is filled in when nothing is returned; SetUp shows it as the reason for skipping.
std::optional<Ardour> FindArdour(std::string& why) {
    // The single quotes keep the shell from expanding ${Status}, which is meant for dpkg-query. A
    // package that was removed but left its configuration behind has a different status and does
    // not match.
    if (Capture("dpkg-query -W -f='${Status}' ardour").find("install ok installed") == std::string::npos) {
        why = "Debian's ardour package is not installed";
        // CI asks for it; when its install failed, say so here, where it is seen.
        if (const char* failed = std::getenv("SORAVEL_ARDOUR_INSTALL_FAILED"))
            why += std::string(" (its install failed: ") + failed + ")";
        return std::nullopt;
    }
    Ardour a;
    std::istringstream files(Capture("dpkg -L ardour"));
    // The group in brackets gives the folder name: a tool at /usr/bin/ardour7-lua yields
    // "ardour7".
    const std::regex luaTool(R"(.*/bin/(ardour[0-9]+)-lua$)");
    for (std::string line; std::getline(files, line);) {
        std::smatch m;
        // 19 is the length of "/ardour-vst-scanner". The size check keeps the subtraction from
        // wrapping below zero on shorter lines, and the leading slash makes the whole file name
        // match, not just its end.
        if (line.size() > 19 && line.compare(line.size() - 19, 19, "/ardour-vst-scanner") == 0)
            a.scanner = line;
        if (std::regex_match(line, m, luaTool)) {
            a.luaSession = line;
            a.configName = m[1];
        }
    }
    if (a.scanner.empty() || a.luaSession.empty()) {
        why = "the ardour package lists no VST scanner or Lua session tool";
        return std::nullopt;
    }
    a.libraries = fs::path(a.scanner).parent_path().string();
    return a;
}

// ---- child processes -------------------------------------------------------------------

/// Runs argv with exactly this environment, output and errors into the log; answers the
/// exit status (128 + signal when killed, -1 when it had to be stopped at the limit).
int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& logPath) {
    // posix_spawn wants arrays of pointers that end with null. The pointers refer to the caller's
    // strings, which stay alive until this function returns.
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened on the log first and then duplicated to 2. Both
    // share one file position, so output and errors do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program; the package's
    // file list supplies absolute ones. Failure is the returned number, not errno.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kToolLimitSeconds);
    int status = 0;
    for (;;) {
        // WNOHANG makes this return 0 at once while the child is still running, so the loop can
        // watch the time limit as well.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // Waits for the killed child so that it does not stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A normal exit with 0 gives 0; death by signal 11, a segmentation fault, gives 128 + 11 =
    // 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened gives an empty string, so a missing results file or marker shows up
// as a failed check and not as an exception.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- what the module says about itself ---------------------------------------------------

struct Identity {
    // An empty name also stands for failure: ReadIdentity returns the untouched defaults when the
    // module cannot be loaded or instantiated, and SetUp tests the name.
    std::string name, vendor;
    VstInt32 uniqueId = 0;
    int inputs = 0, outputs = 0;
    bool midiIn = false, midiOut = false, instrument = false, replacing = false, editor = false;
    std::map<std::string, int> parameters;  // name → index
    bool runsScripts = false;
};

// A positive answer means yes, while 0 and negative answers do not, so callers compare with > 0
// instead of testing for non-zero. The cast is needed because the dispatcher takes a plain void
// pointer; the text is just read.
VstIntPtr CanDo(const host::Plugin& plugin, const char* what) {
    return plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(what));
}

// Loaded in this process, in a private environment, with a marker script in its folder.
Identity ReadIdentity(const std::string& modulePath) {
    Identity id;
    // Declared before the module and the plugin, so it is destroyed after them and the private
    // folders exist for as long as the module is in use.
    testsupport::IsolatedEnvironment environment;
    const std::string marker = environment.dir().path() + "/marker";
    // Must be on disk before the module is loaded. The long brackets [==[ ]==] let the path stand
    // in the Lua source without escaping, and the temporary stream is closed at the end of the
    // statement.
    std::ofstream(environment.userScripts() + "/identity_probe.lua")
        << "local f = io.open([==[" << marker << "]==], 'w') if f then f:write(_VERSION) f:close() end\n";
    host::PluginModule module(modulePath);
    if (!module.isLoaded()) return id;
    AEffect* effect = module.instantiate();
    if (!effect) return id;
    host::Plugin plugin(effect);
    plugin.dispatch(effOpen);
    id.name = plugin.effectName();
    id.vendor = plugin.vendor();
    id.uniqueId = effect->uniqueID;
    id.inputs = effect->numInputs;
    id.outputs = effect->numOutputs;
    id.midiIn = CanDo(plugin, "receiveVstEvents") > 0 || CanDo(plugin, "receiveVstMidiEvent") > 0;
    id.midiOut = CanDo(plugin, "sendVstEvents") > 0 || CanDo(plugin, "sendVstMidiEvent") > 0;
    id.instrument = effect->flags & effFlagsIsSynth;
    id.replacing = effect->flags & effFlagsCanReplacing;
    id.editor = effect->flags & effFlagsHasEditor;
    // The names become the keys by which the phases later find their parameter index, so a name
    // used twice would keep the higher index.
    for (int i = 0; i < effect->numParams; ++i) id.parameters[plugin.parameterName(i)] = i;
    // Checked while the plugin is still open: a script counts as run if it has written the marker
    // by now.
    id.runsScripts = fs::exists(marker);
    return id;
}

// ---- the cases ---------------------------------------------------------------------------

struct Phase {
    const char* what;
    // Parameters not listed keep the value of the phase before. The third Soravel phase sets just
    // Ducking and relies on Mix 1 from the second phase and Dry Mix 0 from the first, so phases
    // cannot be reordered or dropped freely.
    std::vector<std::pair<const char*, float>> values;  // parameter name → normalised value
    std::optional<double> expectedDb;                   // none: silence
};

struct ModuleCase {
    const char* label;
    std::string path;
    std::vector<Phase> phases;
    // The identity the effect must show; empty fields are taken from the module itself.
    const char* name;
    // Compared when name is set; with a null name the scanner test skips the block that reads
    // both.
    const char* vendor;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModuleCase. Without it, failures would print the bytes of the struct.
void PrintTo(const ModuleCase& c, std::ostream* out) { *out << c.label; }

// The saturator's curve x - 4/27 x³ at the input level: 0.5 - 0.0185 = 0.4815, about -6.35 dB.
// That is 0.33 dB below the plain input, well beyond the tolerance, so a signal that bypassed the
// saturator would fail.
const double kSaturatedHalfDb = 20 * std::log10(0.5 - 4.0 / 27.0 * 0.125);

const std::vector<ModuleCase>& Cases() {
    // Built on the first call and kept, so the returned reference stays valid. Half gain on the
    // half-scale input is expected at -6.02 - 6.02 = -12.04 dB.
    static const std::vector<ModuleCase> cases = {
        {"Soravel",
         testsupport::SoravelModulePath(),
         {{"\"Mix\" 0 and \"Dry Mix\" 0 pass the input unchanged",
           {{"Mix", 0.0f}, {"Dry Mix", 0.0f}, {"Ducking", 0.0f}}, kInputDb},
          {"\"Mix\" 100 with \"Ducking\" 40 dB silences the delayed signal of a loud input",
           {{"Mix", 1.0f}, {"Ducking", 1.0f}}, std::nullopt},
          {"\"Mix\" 100 without ducking gives the delayed input through the saturator",
           {{"Ducking", 0.0f}}, kSaturatedHalfDb}},
         "Soravel",
         "Brannoch"},
        {"AdaptorTestEffect",
         testsupport::FixtureModulePath("AdaptorTestEffect"),
         {{"\"Mix\" 100 is unity gain", {{"Mix", 1.0f}}, kInputDb},
          {"\"Mix\" 0 is silence", {{"Mix", 0.0f}}, std::nullopt},
          {"\"Mix\" 50 halves the input", {{"Mix", 0.5f}}, kInputDb + 20 * std::log10(0.5)}},
         nullptr,
         nullptr},
    };
    return cases;
}

class ArdourHost : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        const ModuleCase& c = GetParam();
        if (!fs::exists(c.path)) GTEST_SKIP() << c.path << " is not built";
        std::string why;
        std::optional<Ardour> found = FindArdour(why);
        if (!found) GTEST_SKIP() << why;
        // Lists the shared libraries the module is linked against. If readelf gives no output,
        // neither name is found and the test goes on.
        const std::string needed = Capture("readelf -dW '" + c.path + "'");
        if (needed.find("libasan") != std::string::npos || needed.find("libtsan") != std::string::npos)
            GTEST_SKIP() << "a sanitizer build of the module needs the sanitizer's runtime, which "
                            "Ardour's processes do not load";
        m_ardour = *found;
        m_identity = ReadIdentity(c.path);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // filled identity.
        ASSERT_FALSE(m_identity.name.empty()) << "the module cannot be instantiated here";

        // A copy of the whole bundle (module and Resources/), as a user installs it.
        const fs::path bundle = fs::path(c.path).parent_path();
        m_vstFolder = m_dir.mkdir("vst");
        fs::copy(bundle, fs::path(m_vstFolder) / bundle.filename(), fs::copy_options::recursive);
        // The tools are given this copy. Scan changes its file time too, which leaves the built
        // module as it was.
        m_module = (fs::path(m_vstFolder) / bundle.filename() / fs::path(c.path).filename()).string();

        m_config = m_dir.mkdir("config");
        m_cache = m_dir.mkdir("cache");
        m_data = m_dir.mkdir("data");
        // The folder must carry the name taken from the tool, such as config/ardour7/config. The
        // options make the dummy backend selectable and point the plugin search at the copy.
        m_dir.write("config/" + m_ardour.configName + "/config",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                    "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
                    "    <Option name=\"plugin-path-lxvst\" value=\"" + m_vstFolder + "\"/>\n"
                    "  </Config>\n</Ardour>\n");
        m_dir.write("config/com.brannoch.soravel.json", "{}\n");
        // RunTool passes on nothing but the listed variables, so PATH has to be handed over
        // explicitly; the session tool is a wrapper script and needs it to find commands.
        const char* path = std::getenv("PATH");
        m_environment = {"HOME=" + m_dir.path(),
                         "XDG_CONFIG_HOME=" + m_config,
                         "XDG_CACHE_HOME=" + m_cache,
                         "XDG_DATA_HOME=" + m_data,
                         "SORAVEL_LOCAL_DATA=" + m_dir.mkdir("local"),
                         "SORAVEL_SYSTEM_DATA=" + m_dir.mkdir("system"),
                         "VST_PATH=" + m_vstFolder,
                         "LXVST_PATH=" + m_vstFolder,
                         std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
    }

    /// Runs Ardour's scanner on the copy; answers the attributes of the VST2Info it cached.
    std::map<std::string, std::string> Scan() {
        // Works on a copy because the library path is meant for the scanner and must not reach the
        // session tool, which is started with m_environment.
        std::vector<std::string> env = m_environment;
        env.push_back("LD_LIBRARY_PATH=" + m_ardour.libraries);
        const std::string log = m_dir.path() + "/scanner.log";
        const int status = RunTool({m_ardour.scanner, "-f", "-v", m_module}, env, log);
        std::cout << ReadFile(log);
        EXPECT_EQ(status, 0) << "Ardour's scanner failed on the module";
        std::map<std::string, std::string> fields;
        const fs::path cacheFolder = fs::path(m_cache) / m_ardour.configName / "vst";
        std::error_code ec;
        // With the error code a missing cache folder gives an empty loop instead of an exception.
        // The map then stays empty, which both tests check for.
        for (const auto& entry : fs::directory_iterator(cacheFolder, ec)) {
            if (entry.path().extension() != ".v2i") continue;
            // The scanner stamps its cache with the module's own time, and Ardour's session
            // then takes the cache only for a module older than that: age the copy by a
            // second, as if it had been installed before the scan.
            struct stat cache;
            if (stat(entry.path().c_str(), &cache) == 0) {
                // The first entry is the access time and the second the modification time. A cache
                // written at 100.7 s puts the module at 99.0 s, so it is older whatever the
                // fraction was.
                const timespec older[2] = {{cache.st_mtim.tv_sec - 1, 0}, {cache.st_mtim.tv_sec - 1, 0}};
                EXPECT_EQ(utimensat(AT_FDCWD, m_module.c_str(), older, 0), 0);
            }
            const std::string xml = ReadFile(entry.path().string());
            const size_t start = xml.find("<VST2Info ");
            if (start == std::string::npos) continue;
            // Keeps the start tag alone, so attributes of elements nested inside do not get into
            // the map.
            const std::string element = xml.substr(start, xml.find('>', start) - start);
            // The raw string needs its own delimiter because the pattern contains a bracket
            // followed by a quote, which would end a plain one.
            const std::regex attribute(R"re((\w+)="([^"]*)")re");
            for (std::sregex_iterator i(element.begin(), element.end(), attribute), e; i != e; ++i)
                fields[(*i)[1]] = (*i)[2];
        }
        return fields;
    }

    // Each test has its own fixture and so its own folders: both tests scan for themselves and
    // start with an empty cache.
    testsupport::TempDir m_dir;
    Ardour m_ardour;
    Identity m_identity;
    std::string m_vstFolder, m_module, m_config, m_cache, m_data;
    std::vector<std::string> m_environment;
};

TEST_P(ArdourHost, ScannerReadsTheModuleAsItDescribesItself) {
    const ModuleCase& c = GetParam();
    std::map<std::string, std::string> info = Scan();
    ASSERT_FALSE(info.empty()) << "the scanner cached no VST2Info";
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    // The expected texts come from the module as loaded by ReadIdentity, so this compares two
    // independent readings of the same binary. Flags are expected as "1" or "0".
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"id", std::to_string(m_identity.uniqueId)},
        {"name", m_identity.name},
        {"creator", m_identity.vendor},
        {"n_inputs", std::to_string(m_identity.inputs)},
        {"n_outputs", std::to_string(m_identity.outputs)},
        {"n_midi_inputs", flag(m_identity.midiIn)},
        {"n_midi_outputs", flag(m_identity.midiOut)},
        {"is_instrument", flag(m_identity.instrument)},
        {"can_process_replace", flag(m_identity.replacing)},
        {"has_editor", flag(m_identity.editor)},
    };
    // The lookup with [] gives an empty text for an attribute that is absent, so it fails under
    // its own field name.
    for (const auto& [field, value] : expected) EXPECT_EQ(info[field], value) << field;
    std::cout << "Ardour's category for the module: \"" << info["category"] << "\", editor "
              << info["has_editor"] << "\n";
    if (c.name) {
        // The effect's own identity, which the module must present to hosts.
        EXPECT_EQ(info["name"], c.name);
        EXPECT_EQ(info["creator"], c.vendor);
        EXPECT_EQ(info["id"], std::to_string(FourCC("Wzso")));
        EXPECT_EQ(info["n_inputs"], "2");
        EXPECT_EQ(info["n_outputs"], "2");
        EXPECT_EQ(info["n_midi_inputs"], "1");
        EXPECT_EQ(info["is_instrument"], "0");
    }
}

TEST_P(ArdourHost, SessionProcessesAudioThroughTheModule) {
    const ModuleCase& c = GetParam();
    // Has to come before the session, which takes the module from the cache written here and needs
    // the module's file time set back.
    ASSERT_FALSE(Scan().empty()) << "the scanner cached no VST2Info";

    // Installed after the scan: the scanner instantiates the module too.
    const std::string marker = m_dir.path() + "/script-marker";
    // The script creates the marker with the Lua version in its first line, and a timer appends
    // "timer" 0.1 s later. The one file thus shows both that the script ran and that its timer
    // fired.
    if (m_identity.runsScripts)
        m_dir.write("data/Brannoch/Soravel/Scripts/validation_ardour.lua",
                    "-- Written by the validation: runs inside Ardour's session.\n"
                    "local path = [==[" + marker + "]==]\n"
                    "local f = assert(io.open(path, 'w')) f:write(_VERSION, '\\n') f:close()\n"
                    "requestTimedCallback(0.1, function()\n"
                    "  local g = assert(io.open(path, 'a')) g:write('timer\\n') g:close()\n"
                    "end)\n");

    // Phases are separated by semicolons and each pair ends with a space. With Mix at index 0, the
    // values 1, 0 and 0.5 become "0=1.000000 ;0=0.000000 ;0=0.500000 ". The separator depends on
    // the text so far, so the first phase must have at least one value.
    std::string phases;
    for (const Phase& phase : c.phases) {
        if (!phases.empty()) phases += ';';
        for (const auto& [name, value] : phase.values) {
            // Stops with the parameter's name in the message; at() below would throw instead.
            ASSERT_TRUE(m_identity.parameters.count(name)) << "no parameter \"" << name << "\"";
            phases += std::to_string(m_identity.parameters.at(name)) + "=" + std::to_string(value) + " ";
        }
    }
    const std::string results = m_dir.path() + "/results";
    std::vector<std::string> env = m_environment;
    // The session script gets its input through these variables and leaves its findings in the
    // file named by RESULTS, which is read back below.
    env.insert(env.end(), {"RESULTS=" + results, "SESSION_DIR=" + m_dir.path() + "/session",
                           "PLUGIN_ID=" + std::to_string(m_identity.uniqueId), std::string("DEVICE=") + kDevice,
                           "PHASES=" + phases, "SETTLE_US=500000", "MEASURE_US=500000"});
    const std::string log = m_dir.path() + "/session.log";
    const int status = RunTool({m_ardour.luaSession, testsupport::SourceDir() + "/tests/ardour/ValidationSession.lua"},
                           env, log);
    // Printed before the checks, so the tool's output is there to read when one of them fails.
    std::cout << ReadFile(log);
    const std::string report = ReadFile(results);
    std::cout << "results:\n" << report;
    EXPECT_EQ(status, 0) << "Ardour's Lua session tool failed (a crash shows as 128 + signal)";

    std::istringstream lines(report);
    std::vector<std::pair<double, double>> levels;
    bool instantiated = false, closed = false;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "instantiated") instantiated = true;
        if (word == "closed") closed = true;
        if (word == "phase") {
            int index;
            // Read as words and converted by strtod because streams do not accept "-inf" as a
            // number, while strtod does. Complete silence can have that level, and it passes the
            // check against -120 dB.
            std::string left, right;
            words >> index >> left >> right;
            levels.emplace_back(std::strtod(left.c_str(), nullptr), std::strtod(right.c_str(), nullptr));
        }
    }
    EXPECT_TRUE(instantiated) << "Ardour did not instantiate the module";
    EXPECT_TRUE(closed) << "the session did not close";
    // Has to be an ASSERT: the loop below pairs levels with phases by position and would read past
    // the end if some were missing.
    ASSERT_EQ(levels.size(), c.phases.size()) << "not every phase was measured";
    for (size_t i = 0; i < c.phases.size(); ++i) {
        const Phase& phase = c.phases[i];
        // Left and right are checked one by one, so a single wrong channel fails.
        for (double level : {levels[i].first, levels[i].second}) {
            if (phase.expectedDb)
                EXPECT_NEAR(level, *phase.expectedDb, kToleranceDb) << phase.what;
            else
                EXPECT_LT(level, kSilenceDb) << phase.what;
        }
    }

    if (!m_identity.runsScripts) {
        std::cout << "scripts not checked: the module ran no script of its scripts folder\n";
        return;
    }
    // A script that did not run leaves no marker; the text is then empty and the comparison fails.
    // The version is the part up to the first newline.
    const std::string ran = ReadFile(marker);
    EXPECT_EQ(ran.substr(0, ran.find('\n')), "Lua 5.1")
        << "the script did not run in the module's own Lua inside Ardour's process";
    EXPECT_NE(ran.find("timer\n"), std::string::npos) << "the script's timer did not fire in Ardour";
}

// The label becomes the end of the test name in place of a number, so labels must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modules, ArdourHost, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
