// "OSC Base Port" as instances of the real module read it at construction: a preferences
// file or a value that no port can come from is said once on the standard error stream,
// however many instances read it, and remote control works on the default base meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "adaptor/ParameterMapping.h"
#include "effect/SoravelParameters.h"
#include "host/PluginLoader.h"
#include "osc/OscTestSupport.h"

using namespace osctest;

TEST(OSCBasePortPreference, AProblemIsSaidOnceAndTheDefaultBaseServes) {
    const std::string module = testsupport::SoravelModulePath();
    ASSERT_TRUE(std::filesystem::exists(module)) << module;
    struct Case {
        const char* file;
        const char* said;  // a part of the one line
    };
    const Case cases[] = {
        {R"({"OSC Base Port": 70000})", "\"OSC Base Port\" in %s is 70000, not a port number"},
        {R"({"OSC Base Port": "7001"})", "\"OSC Base Port\" in %s is \"7001\", not a port number"},
        {R"({"OSC Base Port": 7001,)", "file %s is not a valid preferences file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::IsolatedEnvironment env;
        const std::string path = env.dir().write("config/com.brannoch.soravel.json", c.file);
        int offset = 1;  // one whose port on the default base nobody holds
        while (offset < 100 && !PortIsFree(7000 + offset)) ++offset;
        StderrCapture err;
        {
            host::PluginModule loaded(module);
            ASSERT_TRUE(loaded.isLoaded()) << loaded.error();
            host::Plugin first(loaded.instantiate()), second(loaded.instantiate());
            ASSERT_NE(first.effect(), nullptr);
            ASSERT_NE(second.effect(), nullptr);
            second.setParameter(soravel::kOscPortOffset,
                                ParameterValueToLinear(float(offset), soravel::kOscPortOffset));
            EXPECT_TRUE(Peer().answers(7000 + offset));
        }
        std::vector<std::string> lines;
        std::istringstream text(err.text());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << err.text();
        std::string said = c.said;
        said.replace(said.find("%s"), 2, path);
        EXPECT_NE(lines[0].find(said), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("OSC Base Port"), std::string::npos) << lines[0];
    }
}
