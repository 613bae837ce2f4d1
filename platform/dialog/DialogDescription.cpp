/*
 * Reads one named window out of a JSON interface file and checks each value it takes. Parse walks
 * from the document to the window, its font and its controls, and asks a Reader for their members.
 * Both share the caller's error string: empty means no fault so far, and once it is filled the
 * Reader returns empty defaults without looking further. Parse can therefore read several members
 * in a row and test Ok() only where it depends on the result.
 */
#include "platform/dialog/DialogDescription.h"

#include <nlohmann/json.hpp>

namespace Wz {

namespace {

using nlohmann::json;

struct KindName {
    const char* name;
    DialogControl::Kind kind;
};
// A kind added here must also be added to the message in Parse that lists the accepted words.
constexpr KindName kKinds[] = {{"text", DialogControl::Kind::Text},
                               {"checkbox", DialogControl::Kind::CheckBox},
                               {"field", DialogControl::Kind::TextField},
                               {"button", DialogControl::Kind::Button}};

// Reads the members of one object; the first fault is kept, with the path to it.
class Reader {
public:
    explicit Reader(std::string& error) : m_error(error) {}
    bool Ok() const { return m_error.empty(); }

    // The answer points into the document and is valid only while that lives. Null means absent or
    // an earlier fault, so for a required member it comes with Ok() false.
    const json* Member(const json& object, const char* key, const std::string& where, bool required) {
        if (!Ok()) return nullptr;
        auto it = object.find(key);
        if (it == object.end()) {
            if (required) Fail(where + "." + key + " is missing");
            return nullptr;
        }
        return &*it;
    }
    std::string Text(const json& object, const char* key, const std::string& where, bool required) {
        const json* value = Member(object, key, where, required);
        if (!value) return {};
        // The comma records the fault first and then yields the empty result.
        if (!value->is_string()) return Fail(where + "." + key + " is not a text"), std::string();
        return value->get<std::string>();
    }
    // An absent optional value and a fault both give 0; only Ok() tells them apart.
    int Integer(const json& object, const char* key, const std::string& where, int low, int high,
                bool required) {
        const json* value = Member(object, key, where, required);
        if (!value) return 0;
        // A number written as 20.0 is floating-point to the JSON library and is refused. The range
        // is tested in 64 bits, before the cast to int could cut a large value down.
        if (!value->is_number_integer() || value->get<int64_t>() < low || value->get<int64_t>() > high)
            return Fail(where + "." + key + " is not a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high)), 0;
        return int(value->get<int64_t>());
    }
    // An absent member gives 0, but one present with an empty text is a fault. The length counts
    // bytes, so an accented letter in UTF-8 uses up more than one of the four. "cndy" gives
    // 0x636E6479.
    uint32_t Code(const json& object, const char* key, const std::string& where) {
        const std::string text = Text(object, key, where, false);
        if (!Ok() || !object.contains(key)) return 0;
        if (text.size() != 4) return Fail(where + "." + key + " is not four characters"), 0;
        return FourCharCode(text);
    }
    void Fail(const std::string& text) {
        if (Ok()) m_error = text;
    }

private:
    std::string& m_error;
};

}  // namespace

std::optional<DialogDescription> DialogDescription::Parse(std::string_view bytes,
                                                          const std::string& name,
                                                          std::string& error) {
    // Must come before the Reader is used: a text left from an earlier call would count as a fault
    // and stop its reads.
    error.clear();
    // The last argument turns parse exceptions off; malformed input yields a discarded value
    // instead.
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    Reader read(error);
    const json* windows = read.Member(document, "windows", "", true);
    if (!read.Ok()) return std::nullopt;
    if (!windows->is_object() || !windows->contains(name)) {
        error = "no window \"" + name + "\" in .windows";
        return std::nullopt;
    }
    // On a const object [] needs the key to exist, which the contains test above has settled.
    const json& window = (*windows)[name];
    const std::string where = ".windows." + name;
    if (!window.is_object()) {
        error = where + " is not an object";
        return std::nullopt;
    }

    DialogDescription d;
    d.title = read.Text(window, "title", where, true);
    d.width = read.Integer(window, "width", where, 1, kMaxSide, true);
    d.height = read.Integer(window, "height", where, 1, kMaxSide, true);
    if (const json* font = read.Member(window, "font", where, true)) {
        if (!font->is_object()) read.Fail(where + ".font is not an object");
        if (read.Ok()) {
            d.fontFile = read.Text(*font, "file", where + ".font", true);
            d.fontSize = read.Integer(*font, "size", where + ".font", 1, kMaxFontSize, true);
        }
    }
    const json* controls = read.Member(window, "controls", where, true);
    if (read.Ok() && !controls->is_array()) read.Fail(where + ".controls is not a list");
    // Ok() is tested first because controls is null when the member was missing.
    for (size_t i = 0; read.Ok() && i < controls->size(); ++i) {
        const json& c = (*controls)[i];
        const std::string at = where + ".controls[" + std::to_string(i) + "]";
        if (!c.is_object()) {
            read.Fail(at + " is not an object");
            break;
        }
        DialogControl control;
        const std::string kind = read.Text(c, "kind", at, true);
        bool known = false;
        for (const KindName& k : kKinds)
            if (kind == k.name) {
                control.kind = k.kind;
                known = true;
            }
        if (read.Ok() && !known) read.Fail(at + ".kind \"" + kind + "\" is none of text, checkbox, field, button");
        control.controlID = read.Code(c, "id", at);
        control.commandID = read.Code(c, "command", at);
        control.text = read.Text(c, "text", at, false);
        if (const json* frame = read.Member(c, "frame", at, true)) {
            if (!frame->is_array() || frame->size() != 4)
                read.Fail(at + ".frame is not a list of x, y, width, height");
            int* fields[] = {&control.x, &control.y, &control.width, &control.height};
            for (size_t k = 0; read.Ok() && k < 4; ++k) {
                const json& v = (*frame)[k];
                // x and y may be 0, width and height may not: [0, 0, 0, 20] fails at .frame[2].
                const int low = k < 2 ? 0 : 1;
                if (!v.is_number_integer() || v.get<int64_t>() < low || v.get<int64_t>() > kMaxSide)
                    read.Fail(at + ".frame[" + std::to_string(k) + "] is not a whole number from " +
                              std::to_string(low) + " to " + std::to_string(kMaxSide));
                else
                    *fields[k] = int(v.get<int64_t>());
            }
        }
        // Other kinds keep 0 even if the file gives them a maxLength, which is then not checked
        // either.
        if (control.kind == DialogControl::Kind::TextField)
            control.maxLength = c.contains("maxLength")
                                    ? read.Integer(c, "maxLength", at, 1, kMaxFieldLength, true)
                                    : kMaxFieldLength;
        d.controls.push_back(std::move(control));
    }
    // Faults from the reads above are collected here, so a partly filled description is not
    // returned.
    if (!read.Ok()) return std::nullopt;
    return d;
}

}  // namespace Wz
