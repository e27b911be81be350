/*
 * Formats a trace by walking its format string once, copying plain text and rebuilding each
 * conversion as a small printf format of its own. A conversion is first parsed completely, then
 * takes its "*" arguments, then its value, all through one cursor over the argument list. The
 * host's snprintf thus sees only conversions from the table here, with a value of the matching C
 * type. All output passes through one function that enforces the length limit. The first fault
 * ends the run, and the text produced before it stays in the output.
 */
#include "pcowire/TraceFormatter.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

enum class Length { None, Char, Short, Word32, Word64, LongDouble };

// Groups conversions by the kind of argument they take and the way they are printed; produce()
// switches on it.
enum class Family { SignedInt, UnsignedInt, Character, Text, Pointer, Real, Count, Literal };

struct ConversionRow {
    char conversion;
    Family family;
};

// A character missing here makes the format Malformed. "n" is listed so that it is recognised and
// then refused as an ArgumentFault.
constexpr ConversionRow kConversions[] = {
    {'d', Family::SignedInt},   {'i', Family::SignedInt},   {'o', Family::UnsignedInt},
    {'u', Family::UnsignedInt}, {'x', Family::UnsignedInt}, {'X', Family::UnsignedInt},
    {'c', Family::Character},   {'s', Family::Text},        {'p', Family::Pointer},
    {'f', Family::Real},        {'F', Family::Real},        {'e', Family::Real},
    {'E', Family::Real},        {'g', Family::Real},        {'G', Family::Real},
    {'a', Family::Real},        {'A', Family::Real},        {'n', Family::Count},
    {'%', Family::Literal},
};

struct LengthRow {
    std::string_view spelling;
    Length length;
};

// Longer spellings first so that "hh" is not read as "h".
constexpr LengthRow kLengths[] = {
    {"hh", Length::Char},      {"h", Length::Short},    {"ll", Length::Word64},  {"l", Length::Word32},
    {"j", Length::Word64},     {"z", Length::Word32},   {"t", Length::Word32},   {"q", Length::Word64},
    {"L", Length::LongDouble}, {"I64", Length::Word64}, {"I32", Length::Word32}, {"I", Length::Word32},
};

constexpr std::string_view kFlagCharacters = "-+ #0";

// One parsed conversion. A width or precision of -1 means that none was given, which differs from
// a precision of 0.
struct Conversion {
    std::string flags;
    long long width = -1;
    long long precision = -1;
    Length length = Length::None;
    char conversion = 0;
    Family family = Family::Literal;
};

// The state of a single format call. It holds references and a view to the caller's output, format
// and arguments, so it must not outlive them.
class FormatRun {
  public:
    FormatRun(std::string& out, std::string_view format, const std::vector<TraceArgument>& arguments,
              std::size_t maxLength)
        : out_(out), format_(format), arguments_(arguments), maxLength_(maxLength),
          // Beyond these, a conversion's visible start within maxLength no longer changes; the
          // limits keep one conversion from producing gigabytes.
          precisionLimit_(static_cast<long long>(maxLength) + 1),
          widthLimit_(2 * static_cast<long long>(maxLength) + 4096)
    {
    }

    TraceFormatter::Status run();

  private:
    TraceFormatter::Status conversionAt(std::size_t& pos);
    bool parseSpecification(std::size_t& pos, Conversion& conv);
    long long parseNumber(std::size_t& pos, long long limit);
    TraceFormatter::Status takeStarArguments(Conversion& conv, bool widthStar, bool precisionStar);
    const TraceArgument* next(TraceArgument::Kind kind);
    TraceFormatter::Status produce(const Conversion& conv);
    std::string specText(const Conversion& conv, char conversion, bool withPrecision = true) const;
    template <typename T> bool appendPrintf(const std::string& conv, T value);
    void append(std::string_view text);

    std::string& out_;
    std::string_view format_;
    const std::vector<TraceArgument>& arguments_;
    std::size_t maxLength_;
    long long precisionLimit_;
    long long widthLimit_;
    // Index of the first argument not yet taken; only next() moves it, and only forward.
    std::size_t nextArgument_ = 0;
};

TraceFormatter::Status FormatRun::run()
{
    out_.clear();
    std::size_t pos = 0;
    while (pos < format_.size()) {
        const std::size_t percent = format_.find('%', pos);
        append(
            format_.substr(pos, percent == std::string_view::npos ? std::string_view::npos : percent - pos));
        if (percent == std::string_view::npos)
            break;
        pos = percent + 1;
        const TraceFormatter::Status status = conversionAt(pos);
        if (status != TraceFormatter::Status::Ok)
            return status;
    }
    return TraceFormatter::Status::Ok;
}

// On entry pos is just after the percent sign; on Ok it is just after the conversion character,
// where run() goes on copying.
TraceFormatter::Status FormatRun::conversionAt(std::size_t& pos)
{
    Conversion conv;
    bool widthStar = false;
    bool precisionStar = false;
    while (pos < format_.size() && kFlagCharacters.find(format_[pos]) != std::string_view::npos) {
        // Repeated flags are dropped, so the flag text never exceeds the five known characters
        // however long the run of flags in the format is.
        if (conv.flags.find(format_[pos]) == std::string::npos)
            conv.flags += format_[pos];
        ++pos;
    }
    if (pos < format_.size() && format_[pos] == '*') {
        widthStar = true;
        ++pos;
    } else {
        conv.width = parseNumber(pos, widthLimit_);
    }
    if (pos < format_.size() && format_[pos] == '.') {
        ++pos;
        if (pos < format_.size() && format_[pos] == '*') {
            precisionStar = true;
            ++pos;
        } else {
            // A point without digits means precision 0, as in C: parseNumber gives -1 there and
            // max lifts it to 0.
            conv.precision = std::max(0LL, parseNumber(pos, precisionLimit_));
        }
    }
    if (!parseSpecification(pos, conv))
        return TraceFormatter::Status::Malformed;
    // This comes before the "*" arguments are taken, so "%*%" prints one percent sign and leaves
    // the argument list alone.
    if (conv.family == Family::Literal) {
        append("%");
        return TraceFormatter::Status::Ok;
    }
    // The order follows C: width first, then precision, then the value. Taking the value earlier
    // would shift every later argument.
    const TraceFormatter::Status stars = takeStarArguments(conv, widthStar, precisionStar);
    if (stars != TraceFormatter::Status::Ok)
        return stars;
    return produce(conv);
}

bool FormatRun::parseSpecification(std::size_t& pos, Conversion& conv)
{
    for (const LengthRow& row : kLengths) {
        if (format_.substr(pos).starts_with(row.spelling)) {
            conv.length = row.length;
            pos += row.spelling.size();
            break;
        }
    }
    // The format ended inside a conversion, as in "100%", where nothing follows the percent sign.
    if (pos >= format_.size())
        return false;
    const char conversion = format_[pos++];
    for (const ConversionRow& row : kConversions) {
        if (row.conversion == conversion) {
            conv.conversion = conversion;
            conv.family = row.family;
            return true;
        }
    }
    return false;
}

// Returns -1 without moving pos when no digit is there. Otherwise it consumes the whole run of
// digits and holds the value at the limit after each one, so a long run cannot overflow. With
// maxLength 100 the width limit is 2 * 100 + 4096 = 4296, and "99999" goes 9, 99, 999, 4296, 4296.
long long FormatRun::parseNumber(std::size_t& pos, long long limit)
{
    if (pos >= format_.size() || format_[pos] < '0' || format_[pos] > '9')
        return -1;
    long long value = 0;
    for (; pos < format_.size() && format_[pos] >= '0' && format_[pos] <= '9'; ++pos)
        value = std::min(value * 10 + (format_[pos] - '0'), limit);
    return value;
}

TraceFormatter::Status FormatRun::takeStarArguments(Conversion& conv, bool widthStar, bool precisionStar)
{
    if (widthStar) {
        const TraceArgument* width = next(TraceArgument::Kind::Integer);
        if (width == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        // The value is held in 64 bits so that negating the smallest 32-bit integer below does not
        // overflow.
        long long value = static_cast<std::int32_t>(width->integer);
        if (value < 0) {
            // A negative width from "*" means left alignment, as in printf.
            if (conv.flags.find('-') == std::string::npos)
                conv.flags += '-';
            value = -value;
        }
        conv.width = std::min(value, widthLimit_);
    }
    if (precisionStar) {
        const TraceArgument* precision = next(TraceArgument::Kind::Integer);
        if (precision == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        const long long value = static_cast<std::int32_t>(precision->integer);
        // A negative precision from "*" counts as not given, as in printf, while 0 remains a real
        // precision.
        conv.precision = value < 0 ? -1 : std::min(value, precisionLimit_);
    }
    return TraceFormatter::Status::Ok;
}

// Hands out the next argument only if it has the wanted kind. On a mismatch or an exhausted list
// the cursor stays put and the caller reports an ArgumentFault.
const TraceArgument* FormatRun::next(TraceArgument::Kind kind)
{
    if (nextArgument_ >= arguments_.size() || arguments_[nextArgument_].kind != kind)
        return nullptr;
    return &arguments_[nextArgument_++];
}

// Leaves out the length modifier, because the value passed along has already been converted to a
// plain int, unsigned or double. "%-5.3ld" becomes "%-5.3d"; keeping the "l" would make a host
// with 64-bit long read the wrong size.
std::string FormatRun::specText(const Conversion& conv, char conversion, bool withPrecision) const
{
    std::string text = "%" + conv.flags;
    if (conv.width >= 0)
        text += std::to_string(conv.width);
    if (withPrecision && conv.precision >= 0)
        text += "." + std::to_string(conv.precision);
    text += conversion;
    return text;
}

TraceFormatter::Status FormatRun::produce(const Conversion& conv)
{
    // The lengths that fit a 32-bit integer argument; "ll", "j", "q", "I64" and "L" are left out
    // and end in an ArgumentFault.
    const bool integerWidth = conv.length == Length::None || conv.length == Length::Word32 ||
                              conv.length == Length::Short || conv.length == Length::Char;
    const TraceArgument* argument = nullptr;
    bool ok = true;
    switch (conv.family) {
    case Family::SignedInt:
    case Family::UnsignedInt: {
        // The length is tested first, so a refused conversion does not consume an argument.
        if (!integerWidth || (argument = next(TraceArgument::Kind::Integer)) == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        const std::uint32_t raw = argument->integer;
        const std::string text = specText(conv, conv.conversion);
        if (conv.family == Family::SignedInt) {
            // The modifier takes effect here, by narrowing the value: raw 0x1FF prints as -1 with
            // "%hhd" and, in the unsigned branch below, as 255 with "%hhu".
            const int value = conv.length == Length::Char    ? static_cast<signed char>(raw)
                              : conv.length == Length::Short ? static_cast<short>(raw)
                                                             : static_cast<std::int32_t>(raw);
            ok = appendPrintf(text, value);
        } else {
            const unsigned value = conv.length == Length::Char    ? static_cast<unsigned char>(raw)
                                   : conv.length == Length::Short ? static_cast<unsigned short>(raw)
                                                                  : raw;
            ok = appendPrintf(text, value);
        }
        break;
    }
    case Family::Character:
        if (conv.length != Length::None || (argument = next(TraceArgument::Kind::Integer)) == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        // Precision is left out because C does not define it for "c". A character of value 0 still
        // reaches the output, since appendPrintf goes by the returned length and not by a NUL.
        ok = appendPrintf(specText(conv, 'c', false), static_cast<int>(argument->integer));
        break;
    case Family::Text:
        if (conv.length != Length::None || (argument = next(TraceArgument::Kind::Text)) == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        // snprintf reads this as a C string, so it depends on the NUL that TraceArgument promises
        // right after the view.
        ok = appendPrintf(specText(conv, 's'), argument->text.data());
        break;
    case Family::Pointer: {
        if (conv.length != Length::None || (argument = next(TraceArgument::Kind::Integer)) == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08X", argument->integer);
        // Only the width and left alignment carry over to the "%s" that pads the digits. Other
        // flags are undefined for "s" or have no use, and a precision would cut digits off.
        // "%-10p" with 0x1234 gives "00001234" and two blanks.
        Conversion padding;
        padding.flags = conv.flags.find('-') == std::string::npos ? "" : "-";
        padding.width = conv.width;
        ok = appendPrintf(specText(padding, 's', false), static_cast<const char*>(digits));
        break;
    }
    case Family::Real:
        // "l" and "L" are accepted, but the argument is a double either way, which is why specText
        // must drop the "L".
        if (conv.length == Length::Char || conv.length == Length::Short || conv.length == Length::Word64 ||
            (argument = next(TraceArgument::Kind::Real)) == nullptr)
            return TraceFormatter::Status::ArgumentFault;
        ok = appendPrintf(specText(conv, conv.conversion), argument->real);
        break;
    case Family::Count:
    case Family::Literal: return TraceFormatter::Status::ArgumentFault;
    }
    return ok ? TraceFormatter::Status::Ok : TraceFormatter::Status::Malformed;
}

// T must be the type that the conversion in conv reads, as snprintf cannot check it. Returns false
// only when snprintf reports an error.
template <typename T> bool FormatRun::appendPrintf(const std::string& conv, T value)
{
    // Once the output is full, later conversions are still checked but not produced.
    if (out_.size() >= maxLength_)
        return true;
    char small[512];
    const int length = std::snprintf(small, sizeof small, conv.c_str(), value);
    if (length < 0)
        return false;
    // The returned length excludes the NUL, so 511 characters still fit the small buffer and 512
    // need the second pass.
    if (static_cast<std::size_t>(length) < sizeof small) {
        append(std::string_view(small, static_cast<std::size_t>(length)));
        return true;
    }
    // One byte more than the text, for the NUL that snprintf writes and pop_back then removes.
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), conv.c_str(), value);
    large.pop_back();
    append(large);
    return true;
}

void FormatRun::append(std::string_view text)
{
    // The test also keeps the subtraction from wrapping.
    if (out_.size() < maxLength_)
        out_.append(text.substr(0, maxLength_ - out_.size()));
}

} // namespace

TraceFormatter::Status TraceFormatter::format(std::string& out, std::string_view format,
                                              const std::vector<TraceArgument>& arguments,
                                              std::size_t maxLength)
{
    return FormatRun(out, format, arguments, maxLength).run();
}
