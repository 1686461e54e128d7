// The library's own version, as the game, the log and the backend's requests see it.

#pragma once

namespace Quill {

constexpr const char* SDK_VERSION = "light-5.9.0.155-default";

} // namespace Quill
