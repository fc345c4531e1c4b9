#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tapewell {

// A stream or web address taken apart: "scheme://user:password@host:port/object".
struct UrlParts {
    std::string scheme;  // lower case, without "://"
    std::string user;    // empty when the address names none
    std::string password;
    std::string host;
    uint16_t port = 0;   // 0 when the address names none
    std::string object;  // path and query as written, starting with "/"
};

// Splits an address; nullopt when it has no "scheme://", no host, or a port
// that is not a number from 1 to 65535. Nothing is unescaped.
std::optional<UrlParts> SplitUrl(const std::string& address);

}  // namespace tapewell
