/*
 * Derives a length from the lead byte, then requires a continuation byte (10xxxxxx) at each
 * further place.
 */
#include "kvtexport/Utf8Sequence.h"

std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = byte >= 0xF0 && byte <= 0xF4  ? 4
                               : byte >= 0xE0                ? 3
                               : byte >= 0xC2 && byte < 0xE0 ? 2
                                                             : 0;
    // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t next = 1; next < length; ++next) {
        if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}
