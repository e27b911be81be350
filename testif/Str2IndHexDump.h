#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The hex dump that the STR2IND error texts end with: "%02X " per byte, runs of zero bytes
// longer than a limit folded into "(%3i*00) ".
class Str2IndHexDump {
  public:
    // Dumps bytes (from the last to the first when reversed) into out, which stays shorter
    // than size characters. 0, or -1 when the dump was cut (it then ends with "->").
    static int hexDump(std::string_view bytes, std::string& out, std::size_t size, bool reversed,
                       int longestPlainZeroRun);
};
