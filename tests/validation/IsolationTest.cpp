// The module inside a process that already holds another Lua's C API in its global symbol
// scope, as inside a host that carries Lua (a session that exports Lua 5.3 without symbol
// versions). The libraries named with --foreign are loaded RTLD_GLOBAL before any module;
// the scripting sections must then pass exactly as in a clean process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/validate/Validate.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> g_foreign;

TEST(ForeignLua, ItsSymbolsAreWhatTheProcessFindsFirst) {
    ASSERT_FALSE(g_foreign.empty()) << "run with --foreign LIBRARY";
    // Names both Lua 5.1 and 5.3 export (5.3 turned lua_pcall and luaL_loadbuffer into macros).
    for (const char* name : {"lua_pushnumber", "lua_settop", "luaL_newstate", "luaL_openlibs"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name << " is not in the global scope";
}

class IsolatedSection : public ::testing::TestWithParam<const char*> {};

TEST_P(IsolatedSection, Passes) {
    const std::string path = testsupport::SoravelModulePath();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not built";
    host::ValidationOptions options;
    options.loadCycles = 5;
    options.midiEvents = 20000;
    const host::SectionResult result = host::RunValidationSection(path, GetParam(), options);
    if (result.verdict == host::Verdict::Skipped) GTEST_SKIP() << result.skipReason;
    std::string findings;
    for (const std::string& f : result.failures) findings += "\n  " + f;
    EXPECT_EQ(result.verdict, host::Verdict::Passed) << findings;
}

// The sections that enter the module's Lua: at instantiation, on MIDI, on timers, on unload.
INSTANTIATE_TEST_SUITE_P(WithForeignLua, IsolatedSection,
                         ::testing::Values("scripts", "midi", "bad-values", "lifecycle"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--foreign") != 0 || i + 1 == argc) {
            std::cerr << "usage: " << argv[0] << " [gtest options] --foreign LIBRARY...\n";
            return 2;
        }
        g_foreign.push_back(argv[++i]);
    }
    for (const std::string& library : g_foreign) {
        if (!dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            std::cerr << "cannot load " << library << " globally: " << dlerror() << "\n";
            return 1;
        }
        std::cout << "loaded RTLD_GLOBAL: " << library << "\n";
    }
    return RUN_ALL_TESTS();
}
