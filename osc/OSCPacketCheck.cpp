#include "osc/OSCPacketCheck.h"

#include <cstdint>
#include <cstring>

#include <osc/OscReceivedElements.h>

namespace Wz {

namespace {

constexpr std::size_t kBundleHeaderBytes = 16;  // "#bundle\0" and the time tag

uint32_t BigEndianWord(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// The bytes of the zero-terminated, zero-padded text at `at`, or 0 when it does not end
// within the element or its padding is not all zeros. oscpack finds a text's end by looking
// only at the last byte of each 4-byte word: with other padding it would read the text's
// end elsewhere than here and parse arguments this check never saw.
std::size_t PaddedText(const char* data, std::size_t at, std::size_t size) {
    const void* zero = std::memchr(data + at, 0, size - at);
    if (zero == nullptr) return 0;
    const std::size_t length = std::size_t(static_cast<const char*>(zero) - (data + at));
    const std::size_t padded = (length + 4) & ~std::size_t(3);
    if (padded > size - at) return 0;
    for (std::size_t i = length; i < padded; ++i)
        if (data[at + i] != 0) return 0;
    return padded;
}

void CheckElement(const char* data, std::size_t size);

void CheckMessage(const char* data, std::size_t size) {
    if (size == 0) throw osc::MalformedMessageException("zero length message");
    if (size % 4 != 0) throw osc::MalformedMessageException("message size must be multiple of four");
    const std::size_t address = PaddedText(data, 0, size);
    if (address == 0) throw osc::MalformedMessageException("malformed address pattern");
    std::size_t at = address;
    if (at == size || data[at] != ',') return;  // no type tags: oscpack says so itself

    const std::size_t tagBytes = PaddedText(data, at, size);
    if (tagBytes == 0) throw osc::MalformedMessageException("malformed type tags");
    const char* tag = data + at + 1;
    at += tagBytes;
    for (; *tag != 0; ++tag) {
        std::size_t bytes = 0;
        switch (*tag) {
            case osc::INT32_TYPE_TAG: case osc::FLOAT_TYPE_TAG: case osc::CHAR_TYPE_TAG:
            case osc::RGBA_COLOR_TYPE_TAG: case osc::MIDI_MESSAGE_TYPE_TAG:
                bytes = 4;
                break;
            case osc::INT64_TYPE_TAG: case osc::TIME_TAG_TYPE_TAG: case osc::DOUBLE_TYPE_TAG:
                bytes = 8;
                break;
            case osc::STRING_TYPE_TAG: case osc::SYMBOL_TYPE_TAG:
                bytes = PaddedText(data, at, size);
                if (bytes == 0) throw osc::MalformedMessageException("malformed string argument");
                break;
            case osc::BLOB_TYPE_TAG: {
                if (size - at < 4) throw osc::MalformedMessageException("arguments exceed message size");
                const std::size_t blob = BigEndianWord(data + at);
                if (blob > size - at - 4) throw osc::MalformedMessageException("blob exceeds message size");
                bytes = 4 + ((blob + 3) & ~std::size_t(3));
                break;
            }
            case osc::TRUE_TYPE_TAG: case osc::FALSE_TYPE_TAG: case osc::NIL_TYPE_TAG:
            case osc::INFINITUM_TYPE_TAG: case osc::ARRAY_BEGIN_TYPE_TAG: case osc::ARRAY_END_TYPE_TAG:
                break;
            default:
                throw osc::MalformedMessageException("unknown type tag");
        }
        if (bytes > size - at) throw osc::MalformedMessageException("arguments exceed message size");
        at += bytes;
    }
}

void CheckBundle(const char* data, std::size_t size) {
    if (size < kBundleHeaderBytes || std::memcmp(data, "#bundle", 8) != 0)
        throw osc::MalformedBundleException("malformed bundle header");
    std::size_t at = kBundleHeaderBytes;
    while (at < size) {
        if (size - at < 4) throw osc::MalformedBundleException("packet too short for element size");
        // Signed on the wire: a negative size would walk oscpack backwards.
        const int32_t element = int32_t(BigEndianWord(data + at));
        at += 4;
        if (element <= 0 || element % 4 != 0 || std::size_t(element) > size - at)
            throw osc::MalformedBundleException("invalid bundle element size");
        CheckElement(data + at, std::size_t(element));
        at += std::size_t(element);
    }
}

// As oscpack tells them apart: an element that begins with '#' is a bundle.
void CheckElement(const char* data, std::size_t size) {
    if (size > 0 && data[0] == '#')
        CheckBundle(data, size);
    else
        CheckMessage(data, size);
}

}  // namespace

void CheckOSCPacket(const char* data, std::size_t size) { CheckElement(data, size); }

}  // namespace Wz
