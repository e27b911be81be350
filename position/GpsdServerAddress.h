#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where gpsd listens, as the "GpsdServer" setting writes it: "host:port", "host" alone (gpsd's
// own port, 2947), "[v6 address]:port" or "[v6 address]". Blanks around the text are ignored.
struct GpsdServerAddress {
    static constexpr const char* kDefaultPort = "2947";

    std::string host;
    std::string port;

    // "host:port" again, with brackets around an IPv6 address: the name the History uses.
    std::string text() const;

    // Nothing for an empty text, a text with blanks inside, an empty host, or a port that is
    // not a number from 1 to 65535.
    static std::optional<GpsdServerAddress> parse(std::string_view setting);

    bool operator==(const GpsdServerAddress&) const = default;
};
