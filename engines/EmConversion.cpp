/*
 * Converts a number read from an answer into the value and, when asked, the text to display. The
 * value stays the number as read for every rule but RxLev, while the text may carry a scaled or
 * shifted figure: for Minutes, 10 keeps the value 10 but reads "60 min". appendText() picks the
 * wording by rule and reports whether the rule has one at all.
 */
#include "engines/EmConversion.h"

#include "engines/GcvtFormat.h"

#include <array>
#include <cstdint>

namespace {

// Bit error rate classes 0 to 6; anything else is the last text.
constexpr std::array<const char*, 7> kBerTexts = {
    " BER < 0.2%",        " 0.2% < BER < 0.4%", " 0.4% < BER < 0.8%",  " 0.8% < BER < 1.6%",
    " 1.6% < BER < 3.2%", " 3.2% < BER < 6.4%", " 6.4% < BER < 12.8%",
};
constexpr const char* kBerAboveText = " 12.8% < BER";

constexpr int kDistanceDigits = 3;

// Computed unsigned, where overflow wraps; signed overflow would be undefined, and the number
// comes straight from the answer.
std::int64_t wrappingAdd(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrappingMultiply(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

void appendNumberWithUnit(std::int64_t number, const char* unit, EmText& text)
{
    text.appendInteger(number);
    text.append(unit);
}

// Half the timing advance in steps of 1.11 km (the signal goes there and back).
void appendDistance(std::int64_t timingAdvance, EmText& text)
{
    if (timingAdvance <= 0) {
        text.append("NA");
        return;
    }
    // For example, a timing advance of 10 gives 10 * 1.11 * 0.5 = 5.55, shown as "5.55 km".
    appendGcvt(static_cast<double>(timingAdvance) * 1.11 * 0.5, kDistanceDigits, text);
    text.append(" km");
}

void appendBer(std::int64_t quality, EmText& text)
{
    // The range is tested before the cast, since a negative quality turned into size_t would index
    // far past the table.
    const bool known = quality >= 0 && quality < static_cast<std::int64_t>(kBerTexts.size());
    text.append(known ? kBerTexts[static_cast<std::size_t>(quality)] : kBerAboveText);
}

bool appendText(EmRule rule, std::int64_t number, EmText& text)
{
    switch (rule) {
    case EmRule::Dbm: appendNumberWithUnit(number, " dBm", text); return true;
    case EmRule::RxLev: appendNumberWithUnit(wrappingAdd(number, -110), " dBm", text); return true;
    case EmRule::Distance: appendDistance(number, text); return true;
    case EmRule::Ber: appendBer(number, text); return true;
    case EmRule::TrueFalse: text.append(number != 0 ? "True" : "False"); return true;
    case EmRule::Mfp: appendNumberWithUnit(wrappingAdd(number, 2), " MFP", text); return true;
    case EmRule::Minutes: appendNumberWithUnit(wrappingMultiply(number, 6), " min", text); return true;
    case EmRule::OnOff: text.append(number != 0 ? "On" : "Off"); return true;
    // Rules without a wording of their own leave the text empty, and the caller then sets hasText
    // to false.
    default: return false;
    }
}

} // namespace

EmConversion convertEmNumber(EmRule rule, std::int64_t number, bool buildText)
{
    EmConversion conversion;
    // The same offset as in the text, so both agree: 30 becomes the value -80 and the text "-80
    // dBm".
    conversion.value = rule == EmRule::RxLev ? wrappingAdd(number, -110) : number;
    if (buildText)
        conversion.hasText = appendText(rule, number, conversion.text);
    return conversion;
}
