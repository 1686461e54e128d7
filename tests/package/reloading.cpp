// A game with a protobuf and a libcurl of its own, both in use while it loads the library, unloads it and loads it
// again: what the library holds of them is its own.

#include <velda5/velda5.h>

#include <curl/curl.h>
#include <dlfcn.h>
#include <google/protobuf/timestamp.pb.h>

#include <cstdio>
#include <cstring>

namespace {

bool RunLibraryOnce()
{
    void* library = dlopen(VELDA5_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    const auto init = reinterpret_cast<decltype(&velda5_init)>(dlsym(library, "velda5_init"));
    const auto term = reinterpret_cast<decltype(&velda5_term)>(dlsym(library, "velda5_term"));
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};
    const bool ran = init && term && init("Game", &environment, &kova_environment, "1.0", nullptr, nullptr) == 0;
    if (ran)
        term();
    dlclose(library);
    return ran;
}

} // namespace

int main()
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return 1;

    google::protobuf::Timestamp stamp;
    stamp.set_seconds(1);
    for (int round = 0; round < 3; ++round)
    {
        if (!RunLibraryOnce())
            return 1;
        // Both of the game's own still work.
        if (stamp.SerializeAsString().empty() || !std::strstr(curl_version(), "libcurl"))
            return 1;
    }
    curl_global_cleanup();
    std::puts("The game loaded the library three times.");
    return 0;
}
