// Reads arbitrary text as the trace server's STR2IND table; an accepted table must have a
// version, and a second reading of the same text must give the same answers.
#include "maker/obrin/EmStackSimulator.h"
#include "maker/obrin/Str2IndCodebook.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Str2IndCodebook codebook;
    std::string error;
    if (!codebook.parse(text, &error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    if (codebook.version() == 0)
        std::abort();
    Str2IndCodebook again;
    if (!again.parse(text, &error))
        std::abort();
    for (const auto& format : EmStackSimulator::allFormats()) {
        if (codebook.find(format.types, format.format) != again.find(format.types, format.format))
            std::abort();
    }
    return 0;
}
