/*
 * Counts live guards so that the first one initialises Xerces and the last one terminates it, all
 * under one mutex. Separately, converts between UTF-8 and UTF-16 by way of single code points: one
 * side is decoded, malformed input is replaced, and the result is appended in the other encoding.
 */
#include "platform/xml/XmlPlatform.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLString.hpp>

#include <mutex>

namespace {

std::mutex platformMutex;
int liveGuards = 0; // guarded by platformMutex

constexpr char32_t kReplacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t code)
{
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    // The 20 bits left after the subtraction are split into two halves of 10: U+1F600 becomes
    // 0xF600, giving 0xD83D and 0xDE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes one UTF-8 sequence starting at text[i]; advances i past what it used.
char32_t decodeUtf8(const std::string& text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    struct SequenceForm {
        unsigned char mask;
        unsigned char pattern;
        int continuation;
        char32_t minimum; // smaller values in this form are overlong encodings
    };
    static constexpr SequenceForm forms[] = {
        {0xE0, 0xC0, 1, 0x80},
        {0xF0, 0xE0, 2, 0x800},
        {0xF8, 0xF0, 3, 0x10000},
    };
    const SequenceForm* form = nullptr;
    for (const auto& candidate : forms) {
        if ((lead & candidate.mask) == candidate.pattern)
            form = &candidate;
    }
    // A stray continuation byte or a lead of 0xF8 and above matches no form. Only that one byte is
    // used up, so decoding resumes at the next.
    if (form == nullptr)
        return kReplacementCharacter;
    const int continuation = form->continuation;
    const char32_t minimum = form->minimum;
    // Keeps the payload bits of the lead; each continuation byte then adds six more. E2 82 AC
    // starts as 0x2, grows to 0x82 and ends as 0x20AC.
    char32_t code = lead & static_cast<unsigned char>(~form->mask);
    for (int k = 0; k < continuation; ++k) {
        // The byte that breaks the sequence is not consumed, so it is decoded afresh: C3 followed
        // by 'A' gives U+FFFD and then 'A'.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return kReplacementCharacter;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // Well-formed bytes can still encode a forbidden value: C0 80 yields 0, below the two-byte
    // minimum of 0x80, and ED A0 80 yields the surrogate 0xD800.
    const bool invalid = code < minimum || code > 0x10FFFF || isHighSurrogate(code) || isLowSurrogate(code);
    return invalid ? kReplacementCharacter : code;
}

} // namespace

XmlPlatform::XmlPlatform()
{
    std::lock_guard lock(platformMutex);
    if (liveGuards == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize();
            // Our XML files are local configuration: a document must never make the
            // program fetch a DTD or schema from the network.
            delete xercesc::XMLPlatformUtils::fgNetAccessor;
            xercesc::XMLPlatformUtils::fgNetAccessor = nullptr;
        } catch (const xercesc::XMLException& exception) {
            // Returning before the count is raised leaves it at 0, so the next guard tries the
            // initialisation again.
            failure_ = toUtf8(exception.getMessage());
            return;
        }
    }
    ++liveGuards;
    ready_ = true;
}

XmlPlatform::~XmlPlatform()
{
    std::lock_guard lock(platformMutex);
    // A guard that failed to initialise was not counted, so it must not lower the count or
    // terminate the platform.
    if (!ready_)
        return;
    if (--liveGuards == 0)
        xercesc::XMLPlatformUtils::Terminate();
}

std::string XmlPlatform::toUtf8(const XMLCh* text)
{
    return text == nullptr ? std::string() : toUtf8(text, xercesc::XMLString::stringLen(text));
}

std::string XmlPlatform::toUtf8(const XMLCh* text, XMLSize_t length)
{
    std::string out;
    if (text == nullptr)
        return out;
    out.reserve(length);
    for (XMLSize_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the text; it
        // falls through to the replacement below.
        if (isHighSurrogate(code) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            // Reverses the split in appendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200,
            // which is 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(code) || isLowSurrogate(code)) {
            code = kReplacementCharacter;
        }
        appendUtf8(out, code);
    }
    return out;
}

std::u16string XmlPlatform::fromUtf8(const std::string& text)
{
    std::u16string out;
    // Enough for any input, since a sequence yields no more UTF-16 units than it has bytes: four
    // bytes make at most two units.
    out.reserve(text.size());
    // The index has no step of its own here; decodeUtf8 advances it by at least one byte per call,
    // which is what ends the loop.
    for (std::size_t i = 0; i < text.size();)
        appendUtf16(out, decodeUtf8(text, i));
    return out;
}
