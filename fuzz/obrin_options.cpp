// Reads arbitrary text as the trace server's option variable: it is split into words and
// parsed; an accepted set of options must stay within the ranges the server relies on.
#include "maker/obrin/ObrinOptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* argv[] = {"obrin"};
    ObrinOptions options;
    std::string error;
    const ObrinParse result = parseObrinOptions(obrinOptionWords(text.c_str(), 1, argv), options, &error);
    if (result == ObrinParse::Error && error.empty())
        std::abort();
    if (result == ObrinParse::Run &&
        (options.serverState < 0 || options.serverState > 255 || options.rounds < 1 ||
         options.compressEvery < 0 || options.queueName.size() > 50))
        std::abort();
    for (const auto& fault : options.primitiveFaults) {
        if (fault.code < 0 || fault.code > 255)
            std::abort();
    }
    return 0;
}
