/*
 * Reads and writes the text form of gpsd's address. parse() trims the setting, lets split()
 * separate host and port by their punctuation, and only then checks that the host is not empty and
 * the port is in range. text() goes the other way and always writes the port, so a setting of
 * "host" comes back as "host:2947".
 */
#include "position/GpsdServerAddress.h"

#include <algorithm>
#include <cctype>

namespace {

std::string_view trimmed(std::string_view text)
{
    // isspace() is undefined for negative values other than EOF, which a plain char above 0x7F may
    // be; hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isPort(std::string_view text)
{
    // With at most five digits the number is 99999 or less, so stoi() below can neither overflow
    // nor meet text it cannot read.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int number = std::stoi(std::string(text));
    return number >= 1 && number <= 65535;
}

bool hasBlank(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Splits "[v6]:port", "[v6]", "host:port" or "host" into host and port text.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text)
{
    // front() needs a text that is not empty; parse() makes sure of that before it calls.
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
        // "[::1]:2948" has its bracket at 4, so the host is the 3 characters "::1" and the port
        // "2948". "[::1]:" leaves an empty port, which isPort() refuses instead of taking the
        // default.
        return std::pair{text.substr(1, close - 1),
                         rest.empty() ? GpsdServerAddress::kDefaultPort : rest.substr(1)};
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::pair{text, std::string_view(GpsdServerAddress::kDefaultPort)};
    // A second colon outside brackets: an IPv6 address written without them is ambiguous.
    if (text.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;
    return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

} // namespace

std::string GpsdServerAddress::text() const
{
    // The host is stored without brackets, and a colon in it can only have come from a bracketed
    // address when parse() made the object.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + port;
}

std::optional<GpsdServerAddress> GpsdServerAddress::parse(std::string_view setting)
{
    const std::string_view text = trimmed(setting);
    if (text.empty() || hasBlank(text))
        return std::nullopt;
    const auto parts = split(text);
    if (!parts || parts->first.empty() || !isPort(parts->second))
        return std::nullopt;
    return GpsdServerAddress{std::string(parts->first), std::string(parts->second)};
}
