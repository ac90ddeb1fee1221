/*
 * Both conversions copy the bytes unchanged, passing through char8_t so that std::filesystem takes
 * them as UTF-8, not the native narrow encoding.
 */
#include "platform/utf8_path.h"

namespace morv {

std::filesystem::path pathFromBytes(std::string_view bytes) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(bytes.data()), bytes.size()));
}

std::string bytesOfPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace morv
