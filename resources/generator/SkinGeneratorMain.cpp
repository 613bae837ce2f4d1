// soravel-skin-generator: writes the default skin's images and the layout's numbers.
//
//   soravel-skin-generator knob=PATH knob-normals=PATH thumb=PATH thumb-normals=PATH
//                          meter=PATH background=PATH background-normals=PATH numbers=PATH
//
// The build names every file, so that the list of outputs it tracks is the only one; the
// numbers file also carries each image's file name for the layout.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "BackgroundTile.h"
#include "KnobImage.h"
#include "LayoutNumbers.h"
#include "MeterStripImage.h"
#include "PngFile.h"
#include "SliderThumbImage.h"

using namespace skingen;

namespace {

using Paths = std::map<std::string, std::string>;

struct Output {
    const char* role;
    const char* placeholder;  // the name the layout finds the file under
};
// Drives the usage text, the argument checks and the image names in the numbers file. The roles
// must match the keys WriteAll looks up; numbers has no placeholder, so that file does not list
// itself.
constexpr Output kOutputs[] = {
    {"knob", "KNOB_IMAGE"},
    {"knob-normals", "KNOB_NORMAL_MAP"},
    {"thumb", "THUMB_IMAGE"},
    {"thumb-normals", "THUMB_NORMAL_MAP"},
    {"meter", "METER_IMAGE"},
    {"background", "BACKGROUND_IMAGE"},
    {"background-normals", "BACKGROUND_NORMAL_MAP"},
    {"numbers", nullptr},
};

// Answers 2 for main to return, which tells a wrong command line from a failed run, where main
// returns 1.
int Usage(const std::string& problem) {
    std::string roles;
    for (const Output& o : kOutputs) roles += std::string(roles.empty() ? "" : " ") + o.role + "=PATH";
    std::fprintf(stderr, "soravel-skin-generator: %s\nusage: soravel-skin-generator %s\n", problem.c_str(),
                 roles.c_str());
    return 2;
}

// Expects a path for every role, which main checks first, as at() throws on a missing one. The
// numbers go last, so if an image fails, the previous numbers file stays as it was.
void WriteAll(const Paths& paths) {
    const LitImage knob = MakeKnobImage(kKnobLayout);
    WriteColourPng(knob.albedo, Alpha::Keep, paths.at("knob"));
    WriteNormalMapPng(knob.normals, paths.at("knob-normals"));
    const LitImage thumb = MakeSliderThumbImage(kThumbLayout);
    WriteColourPng(thumb.albedo, Alpha::Keep, paths.at("thumb"));
    WriteNormalMapPng(thumb.normals, paths.at("thumb-normals"));
    WriteColourPng(MakeMeterStripImage(kMeterLayout), Alpha::Drop, paths.at("meter"));
    WriteColourPng(MakeBackgroundImage(kBackgroundLayout), Alpha::Drop, paths.at("background"));
    WriteNormalMapPng(MakeBackgroundNormalMap(kBackgroundLayout), paths.at("background-normals"));

    LayoutNumbers numbers = DefaultSkinNumbers();
    // Only the last component of the path goes in: knob=out/k.png yields KNOB_IMAGE=k.png.
    for (const Output& o : kOutputs)
        if (o.placeholder)
            numbers.emplace_back(o.placeholder, std::filesystem::path(paths.at(o.role)).filename().string());
    WriteLayoutNumbers(numbers, paths.at("numbers"));
}

}  // namespace

int main(int argc, char** argv) {
    Paths paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Splitting at the first '=' lets the path itself contain more of them.
        const size_t equals = argument.find('=');
        const std::string role = argument.substr(0, equals);
        bool known = false;
        for (const Output& o : kOutputs) known = known || role == o.role;
        // Without '=', substr takes the whole argument, so a bare "knob" counts as known and needs
        // the npos test. "knob=" has its '=' at 4, and 4 + 1 is the argument's size, so the path
        // is empty.
        if (equals == std::string::npos || equals + 1 == argument.size() || !known)
            return Usage("not an output: '" + argument + "'");
        // emplace keeps an existing entry and answers false, which is how a repeated role shows.
        if (!paths.emplace(role, argument.substr(equals + 1)).second)
            return Usage("output named twice: " + role);
    }
    // Runs before anything is written, so an incomplete command line leaves the existing files
    // untouched.
    for (const Output& o : kOutputs)
        if (!paths.count(o.role)) return Usage(std::string("missing output: ") + o.role);
    try {
        WriteAll(paths);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soravel-skin-generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
