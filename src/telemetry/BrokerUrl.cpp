/*
 * Splits an MQTT broker URL into host, port and TLS flag, or fills error and returns nothing. The
 * scheme is checked first. Then one trailing '/' is dropped, the host is cut out (bracketed for
 * IPv6) and an optional port is read. The host is checked last, so a bad port is reported before a
 * bad host.
 */
#include "telemetry/BrokerSession.h"

#include <charconv>
#include <string_view>

std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string& error) {
    BrokerAddress address;
    std::string_view rest(url);
    if (rest.substr(0, 7) == "mqtt://") {
        rest.remove_prefix(7);
    } else if (rest.substr(0, 8) == "mqtts://") {
        rest.remove_prefix(8);
        address.Tls = true;
        address.Port = 8883;
    } else {
        error = "the broker must be given as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: " + url;
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    std::string_view host = rest;
    // "[::1]:1883" holds colons of its own.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "no ']' after the IPv6 address: " + url;
            return std::nullopt;
        }
        // For "[::1]:1883" the host is "::1" and rest becomes ":1883"; "[::1]" alone leaves rest
        // empty.
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            error = "':' expected after the IPv6 address: " + url;
            return std::nullopt;
        }
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        // "host:1883" leaves ":1883" in rest; "host" leaves it empty, so the default port stays.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (!rest.empty()) {
        const std::string_view port = rest.substr(1);
        int value = 0;
        // from_chars must consume every character: ":", ":18x3", ":0" and ":70000" all fail with
        // the same message.
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            error = "the broker's port must be a number from 1 to 65535: " + url;
            return std::nullopt;
        }
        address.Port = value;
    }
    if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) {
        error = "no broker host name in " + url;
        return std::nullopt;
    }
    address.Host = std::string(host);
    return address;
}
