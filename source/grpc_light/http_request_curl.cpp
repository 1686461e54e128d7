// All that the library asks of libcurl.

#include "grpc_light/http_request_curl.h"

#include "grpc_light/http_headers.h"
#include "quill_os/quill_log.h"
#include "quill_os/quill_os.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace Quill {

namespace {

constexpr long CONNECT_TIMEOUT_MS = 5000;
constexpr long VERIFY_HOST_NAME = 2;
/// The default of newer versions of libcurl. Older ones follow a loop until the time is up.
constexpr long MAX_REDIRECTS = 30;

/// libcurl sends at most one buffer a turn, so a large body needs a large buffer. These are its default and its limit.
constexpr std::size_t MIN_UPLOAD_BUFFER_SIZE = std::size_t{64} * 1024;
constexpr std::size_t MAX_UPLOAD_BUFFER_SIZE = std::size_t{2} * 1024 * 1024;
/// A turn that sent less of a body than one TLS record had to wait for the network, and another at once would spin.
constexpr curl_off_t MIN_SENT_PER_TURN = curl_off_t{16} * 1024;

// libcurl's memory, from the library's allocator

void* CurlMalloc(std::size_t size)
{
    return GetAllocator().Alloc(size, MIN_ALLOC_ALIGNMENT, "curl_malloc");
}

void CurlFree(void* block)
{
    GetAllocator().Free(block, MIN_ALLOC_ALIGNMENT);
}

void* CurlRealloc(void* block, std::size_t size)
{
    return GetAllocator().Realloc(block, size, MIN_ALLOC_ALIGNMENT, "curl_realloc");
}

char* CurlStrdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    void* block = CurlMalloc(size);
    return static_cast<char*>(block ? std::memcpy(block, text, size) : nullptr);
}

void* CurlCalloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    void* block = GetAllocator().Alloc(count * size, MIN_ALLOC_ALIGNMENT, "curl_calloc");
    return block ? std::memset(block, 0, count * size) : nullptr;
}

/// The header and the body callback. Without memory it takes nothing, which fails the transfer.
template <class Buffer>
// The shape of libcurl's callbacks. NOLINTNEXTLINE(readability-non-const-parameter)
std::size_t Append(char* data, std::size_t size, std::size_t count, void* destination)
{
    Q3L_ASSERT(size == 1);
    std::size_t taken = 0;
    BestEffort([&] {
        auto& buffer = *static_cast<Buffer*>(destination);
        const auto* first = reinterpret_cast<const typename Buffer::value_type*>(data);
        buffer.insert(buffer.end(), first, first + size * count);
        taken = size * count;
    });
    return taken;
}

/// What libcurl would print by itself, less the credentials.
int PrintVerbose(CURL* /*easy*/, curl_infotype type, char* data, std::size_t size, void* /*unused*/)
{
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;

    const char mark = type == CURLINFO_TEXT ? '*' : type == CURLINFO_HEADER_IN ? '<' : '>';
    for (std::string_view text(data, size); !text.empty();)
    {
        std::string_view line = TakeLine(text);
        const bool is_secret = MatchHeader(line, "Authorization") || MatchHeader(line, "Proxy-Authorization");
        if (is_secret)
            line = line.substr(0, line.find(':'));
        std::fprintf(stderr, "%c %.*s%s\n", mark, static_cast<int>(line.size()), line.data(), is_secret ? ": ***" : "");
    }
    return 0;
}

/// The options by which a transfer trusts only a verified server, with its host's name. `easy` is a CURL handle.
/// `system_certificates` (OsGetSystemCertificates()) stand in where `ca_file` is empty, and must outlive the transfer.
bool SetCurlTrust(void* easy, const std::string& ca_file, const std::string& system_certificates)
{
    const auto set = [easy](CURLoption option, auto value) {
        return curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    if (!ca_file.empty())
    {
        if (!set(CURLOPT_CAINFO, ca_file.c_str()))
            return false;
        // Refused by a libcurl that knows no folder of certificates, and so trusts none.
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    else if (!system_certificates.empty())
    {
        curl_blob blob{const_cast<char*>(system_certificates.data()), system_certificates.size(), CURL_BLOB_NOCOPY};
        if (!set(CURLOPT_CAINFO_BLOB, &blob))
            return false;
    }

    // The cache would end with this transfer, and libcurl 7.88 frees a block twice if it cannot add to it.
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    return set(CURLOPT_SSL_VERIFYPEER, 1L) && set(CURLOPT_SSL_VERIFYHOST, VERIFY_HOST_NAME);
}

/// Has the transfer describe itself on the standard error stream, less its credentials.
bool SetCurlVerbose(void* easy)
{
    return curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, PrintVerbose) == CURLE_OK;
}

} // namespace

class CurlSlot
{
public:
    CurlSlot(CURLM* multi, uint32_t listener, int listener_tag, HttpRequestParams&& params)
        : listener_id(listener), tag(listener_tag), _multi(multi), _params(std::move(params))
    {}

    ~CurlSlot()
    {
        if (_easy)
            curl_multi_remove_handle(_multi, _easy);
        curl_easy_cleanup(_easy);
        curl_slist_free_all(_header_list);
    }

    CurlSlot(const CurlSlot&) = delete;
    CurlSlot& operator=(const CurlSlot&) = delete;

    /// Nothing is sent unless every option took: a missing one could be the token, or the trust in a certificate.
    /// `system_certificates` must outlive the transfer.
    bool Start(const HttpOptions& options, const std::string& system_certificates)
    {
        _easy = curl_easy_init();
        return _easy && SetRequest() && SetSecurity(options.ca_file, system_certificates) &&
               SetOutput(options.verbose) && curl_multi_add_handle(_multi, _easy) == CURLM_OK;
    }

    bool Holds(const CURL* easy) const { return easy == _easy; }

    /// True when the transfer has sent a TLS record's worth of its body or more since it was last asked, and has more
    /// of it to send.
    bool GetsOnSending()
    {
        curl_off_t sent = 0;
        curl_easy_getinfo(_easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        const bool got_on = sent - _sent >= MIN_SENT_PER_TURN;
        _sent = sent;
        return got_on && static_cast<std::size_t>(sent) < _params.body.size();
    }

    HttpResult TakeResult(CURLcode code)
    {
        long status = 0;
        if (code == CURLE_OK)
            code = curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK)
            return {code == CURLE_OPERATION_TIMEDOUT ? HTTP_TIMED_OUT : HTTP_TRANSPORT_ERROR, curl_easy_strerror(code)};

        _response.status = static_cast<uint32_t>(status);
        return {HTTP_COMPLETED, "", std::move(_response)};
    }

    const uint32_t listener_id;
    const int tag;

private:
    template <class Value>
    bool Set(CURLoption option, Value value)
    {
        return curl_easy_setopt(_easy, option, value) == CURLE_OK;
    }

    bool SetRequest()
    {
        const Bytes& body = _params.body;
        const std::size_t buffer_size = std::clamp(body.size(), MIN_UPLOAD_BUFFER_SIZE, MAX_UPLOAD_BUFFER_SIZE);
        return Set(CURLOPT_URL, _params.url.c_str()) && Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) &&
               Set(CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data())) &&
               Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) &&
               Set(CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(buffer_size)) &&
               Set(CURLOPT_TIMEOUT_MS, static_cast<long>(_params.timeout_ms)) &&
               Set(CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS) && Set(CURLOPT_NOSIGNAL, 1L) && SetHeaders();
    }

    bool SetHeaders()
    {
        for (std::string_view text = _params.headers; !text.empty();)
        {
            const std::string line(TakeLine(text));
            if (line.empty())
                continue;
            curl_slist* longer_list = curl_slist_append(_header_list, line.c_str());
            if (!longer_list)
                return false;
            _header_list = longer_list;
        }
        return Set(CURLOPT_HTTPHEADER, _header_list);
    }

    bool SetSecurity(const std::string& ca_file, const std::string& system_certificates)
    {
        // A redirect resends the request with its secrets, so it may lead neither out of TLS nor out of HTTP.
        const char* redirect_protocols = _params.url.starts_with("https:") ? "https" : "http,https";
        return SetCurlTrust(_easy, ca_file, system_certificates) && Set(CURLOPT_FOLLOWLOCATION, 1L) &&
               Set(CURLOPT_MAXREDIRS, MAX_REDIRECTS) && Set(CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols) &&
               Set(CURLOPT_PREREQFUNCTION, StayInTls) && Set(CURLOPT_PREREQDATA, this);
    }

    bool SetOutput(bool verbose)
    {
        return Set(CURLOPT_HEADERFUNCTION, Append<std::string>) && Set(CURLOPT_HEADERDATA, &_response.headers) &&
               Set(CURLOPT_WRITEFUNCTION, Append<Bytes>) && Set(CURLOPT_WRITEDATA, &_response.body) &&
               (!verbose || SetCurlVerbose(_easy));
    }

    /// Runs before each request of the transfer. It stops a chain of redirects that began outside TLS, and so passes
    /// the list of protocols, from leaving TLS once it has entered it.
    static int StayInTls(void* slot, char* /*remote_ip*/, char* /*local_ip*/, int /*remote_port*/, int /*local_port*/)
    {
        auto& self = *static_cast<CurlSlot*>(slot);
        const char* scheme = nullptr;
        curl_easy_getinfo(self._easy, CURLINFO_SCHEME, &scheme);
        const bool secured = scheme && curl_strequal(scheme, "https");
        const bool was_secured = std::exchange(self._secured, secured);
        return was_secured && !secured ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }

    CURLM* const _multi;
    CURL* _easy = nullptr;
    curl_slist* _header_list = nullptr;
    const HttpRequestParams _params;
    HttpResponse _response;
    /// Of the last request.
    bool _secured = false;
    /// Of the body, when GetsOnSending() last asked.
    curl_off_t _sent = 0;
};

// NOLINTNEXTLINE(modernize-pass-by-value): made once for each start of the library.
CurlRequester::CurlRequester(const HttpOptions& options)
    : _options(options), _system_certificates(OsGetSystemCertificates())
{}

CurlRequester::~CurlRequester() = default;

bool CurlRequester::ApplyTrustAndOutput(void* easy) const
{
    return SetCurlTrust(easy, _options.ca_file, _system_certificates) && (!_options.verbose || SetCurlVerbose(easy));
}

void CurlRequester::Init(bool no_thread)
{
    const CURLcode initResult =
        curl_global_init_mem(CURL_GLOBAL_ALL, CurlMalloc, CurlFree, CurlRealloc, CurlStrdup, CurlCalloc);
    q3l_log("QUILL/CORE:curl_global_init() return code %d", static_cast<int>(initResult));
    _global_init_done = Q3L_ASSERT(initResult == CURLE_OK);

    if (Q3L_ASSERT(multiHandle == nullptr) && _global_init_done)
        multiHandle = curl_multi_init();
    // Left to itself, libcurl keeps four connections for each transfer that is added at the moment a connection comes
    // back, and closes the oldest beyond that: the last answers of a burst of calls would close the connections that
    // the next burst needs. So it keeps as many as the transfers can use at once.
    if (Q3L_ASSERT(multiHandle != nullptr))
        Q3L_ASSERT(curl_multi_setopt(multiHandle, CURLMOPT_MAXCONNECTS, static_cast<long>(MAX_TRANSFERS)) == CURLM_OK);

    HttpRequester::Init(no_thread);
}

void CurlRequester::Shutdown() noexcept
{
    HttpRequester::Shutdown();
    _slots = {};
    if (multiHandle)
    {
        const CURLMcode cleanupResult = curl_multi_cleanup(std::exchange(multiHandle, nullptr));
        Q3L_ASSERT(cleanupResult == CURLM_OK);
    }
    // Nothing of libcurl's may outlive the game's memory hooks.
    if (std::exchange(_global_init_done, false))
        curl_global_cleanup();
}

bool CurlRequester::Start(uint32_t listener_id, int tag, HttpRequestParams&& params)
{
    const auto slot = std::ranges::find_if(_slots, [](const auto& each) { return !each; });
    if (!multiHandle || slot == _slots.end())
        return false;

    auto transfer = std::make_unique<CurlSlot>(multiHandle, listener_id, tag, std::move(params));
    if (!transfer->Start(_options, _system_certificates))
        return false;
    *slot = std::move(transfer);
    return true;
}

void CurlRequester::Update()
{
    HttpRequester::Update();
    if (!multiHandle)
        return;

    // Windows' TLS sends a single record of 16 KiB a turn, where OpenSSL sends what the socket takes. So while a
    // transfer is sending and gets on, all have further turns, for at most a period: then the next update follows.
    // Only on the HTTP thread: a game's frame that pumps the transfers takes one turn.
    const int64_t start = OsQueryPerformanceCounter();
    bool goes_on = true;
    while (goes_on)
        goes_on = Perform() && IsUpdateThread() && AnyGetsOnSending() &&
                  MsSincePerformanceCount(start) < HTTP_UPDATE_PERIOD_MS;
}

bool CurlRequester::Perform()
{
    int running = 0;
    if (const CURLMcode error = curl_multi_perform(multiHandle, &running); error != CURLM_OK)
    {
        q3l_log("QUILL/HTTP_REQUEST_CURL: failed to curl_multi_perform with error:%d", static_cast<int>(error));
        return false;
    }
    CollectFinishedTransfers();
    return true;
}

bool CurlRequester::AnyGetsOnSending()
{
    // Each transfer is asked, so that each knows how far it had got.
    bool any = false;
    for (const auto& slot : _slots)
        any = (slot && slot->GetsOnSending()) || any;
    return any;
}

void CurlRequester::CollectFinishedTransfers()
{
    int remaining = 0;
    while (const CURLMsg* message = curl_multi_info_read(multiHandle, &remaining))
    {
        const auto is_its_slot = [&](const auto& slot) { return slot && slot->Holds(message->easy_handle); };
        const auto slot = std::ranges::find_if(_slots, is_its_slot);
        if (message->msg != CURLMSG_DONE || slot == _slots.end())
            continue;

        const auto transfer = std::move(*slot);
        DispatchCompletion(transfer->listener_id, transfer->tag, transfer->TakeResult(message->data.result));
    }
}

} // namespace Quill
