// libFuzzer target: the preferences reader's pure parse (the bytes of a preferences file in,
// a JSON object or nothing out). It must never throw or crash; what it accepts is an
// object no larger than the limit, reads the same through both entry points, and can be
// written back and read again unchanged, since every Set rewrites the whole document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/PreferenceStore.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<nlohmann::json> document = Wz::PreferenceStore::ParseDocument(bytes);
    const nlohmann::json lenient = Wz::PreferenceStore::Parse(bytes);
    Require(lenient.is_object());
    if (!document) {
        Require(lenient.empty());  // malformed reads as empty
        Require(!bytes.empty());   // zero bytes are an empty object, not malformed
        return 0;
    }
    Require(document->is_object());
    Require(size <= Wz::PreferenceStore::kMaxFileBytes);
    Require(*document == lenient);

    // The writer's form of the document reads back as the same document.
    const std::string written = document->dump(2);
    const std::optional<nlohmann::json> again = Wz::PreferenceStore::ParseDocument(written);
    Require(again && *again == *document);
    return 0;
}
