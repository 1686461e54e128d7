// The certificates of one run. They are made anew each time, so that no key is ever stored.

#pragma once

#include <string>

namespace LocalBackend {

/// The only name that the server's certificate holds: a client that asks for 127.0.0.1 must refuse it.
inline constexpr char HOST_NAME[] = "localhost";

/// All in PEM form.
struct Certificates
{
    std::string authority;
    std::string server;
    std::string server_key;
};

Certificates MakeCertificates();

/// A file in the system's temporary folder, for as long as this exists.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& contents);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

} // namespace LocalBackend
