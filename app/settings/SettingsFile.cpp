/*
 * Reads settings from an XML file with the Xerces SAX2 parser into a map from element name to
 * text, and answers look-ups from that map. For each load one handler collects the raw texts,
 * reports problems, finds schema files and keeps the text limits. Afterwards its values are merged
 * over those already present, so older values stay until their key is met again, and a parse that
 * broke off still contributes what it had read. The map has no lock of its own, so changes to it
 * must not overlap with look-ups on other threads.
 */
#include "app/settings/SettingsFile.h"

#include "platform/DirectoryWalk.h"
#include "platform/LeadingInteger.h"
#include "platform/MessagePresenter.h"
#include "platform/xml/XmlPlatform.h"
#include "platform/xml/XmlTextGuard.h"
#include "res/StringTable.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

// Relative to the working directory. It stands under the schema key from the start, until a loaded
// file or an override replaces it.
constexpr const char* kBuiltInSchemaFileName = "./TestScriptLanguage.xsd";

// Replaces every occurrence left to right; replaced text is not scanned again.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::string result;
    std::size_t start = 0;
    // The search goes on behind each match, so `from` must not be empty: start would then never
    // advance and the loop would not end.
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos;
         start = found + from.size())
        result.append(text, start, found - start).append(to);
    result.append(text, start);
    text = std::move(result);
}

struct TextReplacement {
    const char* from;
    const char* to;
};

// In this order: line breaks first, then the entity texts that a file escaped twice.
constexpr TextReplacement kValueReplacements[] = {
    {"\n", "\r\n"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"},
};

// Each replacement runs over the whole result of the one before, so their order shows. The parser
// has already decoded the file once: "&amp;lt;" in the file arrives as "&lt;" and becomes "<". If
// "&amp;lt;" itself arrives, it ends as "&lt;", because that entry has had its turn; "&amp;quot;"
// ends as a plain quote, because its entry comes after the one for "&amp;".
std::string transformedValue(std::string text)
{
    for (const auto& replacement : kValueReplacements)
        replaceAll(text, replacement.from, replacement.to);
    return text;
}

// Depth-first below dir: the directory's own dir/name before any subdirectory, the
// subdirectories in name order. Symbolic links to directories are not entered and no
// directory is entered twice; unreadable directories are skipped.
std::optional<std::string> findSchemaFile(const std::string& dir, const std::string& name)
{
    std::optional<std::string> found;
    DirectoryWalk(DirectoryWalk::Links::Skip).walk(dir, [&](const std::string& directory, const auto&) {
        const std::string candidate = DirectoryWalk::childPath(directory, name);
        struct stat status {};
        // stat() follows symbolic links, so a link to a schema file counts as a match, while a
        // directory of that name does not.
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            found = candidate;
        return found.has_value();
    });
    return found;
}

// Answers the parser's callbacks for one load: collects the raw character content of each
// key and shows the parser's problems unless quiet.
class SettingsHandler : public xercesc::DefaultHandler {
  public:
    explicit SettingsHandler(bool quiet) : quiet(quiet) {}

    void attachGuard(xercesc::SAX2XMLReader& reader) { guard.attach(reader); }

    void startElement(const XMLCh* /*uri*/, const XMLCh* localName, const XMLCh* /*qName*/,
                      const xercesc::Attributes& /*attributes*/) override
    {
        guard.enterElement();
        openElements.push_back(XmlPlatform::toUtf8(localName));
        // Starts the key afresh, so of several elements with the same name the last one counts,
        // and an element without text stores an empty value. Text belongs to the innermost open
        // element: <a>x<b>y</b>z</a> gives "xz" for a and "y" for b.
        rawValues[openElements.back()].clear();
    }

    // A value that outgrows the bound is dropped and ends the load, so that a hostile file
    // cannot make one setting eat the memory.
    void characters(const XMLCh* chars, const XMLSize_t length) override
    {
        guard.countText(length);
        if (openElements.empty())
            return;
        const auto value = rawValues.find(openElements.back());
        const std::string chunk = XmlPlatform::toUtf8(chars, length);
        // Measured in UTF-8 bytes after conversion, while countText() above is given the parser's
        // own character count.
        const std::size_t grown = value->second.size() + chunk.size();
        if (grown > XmlTextGuard::kMaxTextLength)
            rawValues.erase(value); // an oversized value is not kept
        // Must leave by an exception for every length that the test above rejects: the erase has
        // made the iterator invalid, and the append below would still use it.
        guard.checkLength(grown);
        value->second += chunk;
    }

    void ignorableWhitespace(const XMLCh* /*chars*/, const XMLSize_t length) override
    {
        guard.countText(length);
    }

    void endElement(const XMLCh* /*uri*/, const XMLCh* /*localName*/, const XMLCh* /*qName*/) override
    {
        guard.leaveElement();
        if (!openElements.empty())
            openElements.pop_back();
    }

    void warning(const xercesc::SAXParseException& exception) override { report("Warning ", exception); }
    void error(const xercesc::SAXParseException& exception) override { report("Error ", exception); }
    // Like the other two reports this returns instead of throwing, so problems found this way show
    // up in load() through the parser's error count and not as an exception.
    void fatalError(const xercesc::SAXParseException& exception) override
    {
        report("Fatal Error ", exception);
    }

    xercesc::InputSource* resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId) override
    {
        const std::string name = XmlPlatform::toUtf8(systemId);
        // The overload with an error code keeps a vanished working directory from throwing through
        // the parser; the null result then leaves the parser to open the system id itself.
        std::error_code failure;
        const std::string workingDirectory = std::filesystem::current_path(failure).string();
        if (name.empty() || failure)
            return nullptr;
        const auto found = findSchemaFile(workingDirectory, name);
        if (!found)
            return nullptr;
        // The parser takes ownership of the returned source and deletes it.
        return new xercesc::LocalFileInputSource(XmlPlatform::fromUtf8(*found).c_str());
    }

    // The values of every key met, transformed as a whole so that an escape split across
    // the parser's chunks is still decoded.
    void storeInto(std::map<std::string, std::string>& values) const
    {
        for (const auto& [key, raw] : rawValues)
            values[key] = transformedValue(raw);
    }

  private:
    void report(const char* kind, const xercesc::SAXParseException& exception) const
    {
        // Quiet only holds back the message box; the parser still counts the error, so load()
        // returns false all the same.
        if (quiet)
            return;
        const std::string text = std::string("Test Case ") + kind + "\n" +
                                 XmlPlatform::toUtf8(exception.getMessage()) +
                                 ", Line: " + std::to_string(exception.getLineNumber()) + ", file [" +
                                 XmlPlatform::toUtf8(exception.getSystemId()) + "]";
        MessagePresenter::show(text, MB_OK);
    }

    const bool quiet;
    XmlTextGuard guard;
    std::vector<std::string> openElements;
    std::map<std::string, std::string> rawValues;
};

void showLoadMessage(const char* fileName)
{
    MessagePresenter::show(StringTable::format(IDS_INI_LOAD_ERROR, {fileName}), MB_OK);
}

} // namespace

SettingsFile::SettingsFile() : values{{kSchemaFileNameKey, kBuiltInSchemaFileName}} {}

SettingsFile& SettingsFile::instance()
{
    static SettingsFile settings;
    return settings;
}

bool SettingsFile::load(const char* fileName, bool quiet)
{
    // Declared first so that it is destroyed last, after the reader that needs the library.
    const XmlPlatform platform;
    if (!platform.ready() || fileName == nullptr) {
        showLoadMessage(fileName == nullptr ? "" : fileName);
        return false;
    }
    // The reader keeps plain pointers to the handler, so the handler is declared before it and
    // outlives it.
    SettingsHandler handler(quiet);
    const std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, true);
    // With the dynamic feature, validation applies only to a document that names a grammar; a
    // settings file without one is just checked for being well formed. It has an effect only
    // together with the validation feature above.
    reader->setFeature(xercesc::XMLUni::fgXercesDynamic, true);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setEntityResolver(&handler);
    handler.attachGuard(*reader);
    bool parsed = true;
    // Nothing thrown by the parser for a bad file leaves load(). OutOfMemoryException derives from
    // neither of the other two types, so it needs a clause of its own.
    try {
        reader->parse(xercesc::LocalFileInputSource(XmlPlatform::fromUtf8(fileName).c_str()));
    } catch (const xercesc::XMLException&) {
        parsed = false;
    } catch (const xercesc::SAXException&) {
        parsed = false;
    } catch (const xercesc::OutOfMemoryException&) {
        parsed = false;
    }
    // Runs after a failed parse as well, so the settings read before the failure take effect even
    // though load() returns false.
    handler.storeInto(values);
    const bool clean = parsed && reader->getErrorCount() == 0;
    // A parse broken off by an exception is announced even when quiet. Errors that were only
    // counted, such as one validation error, are announced only when not quiet.
    if (!parsed || (!clean && !quiet))
        showLoadMessage(fileName);
    return clean;
}

// Replaces a loaded value, but a later load() that meets the key replaces it in turn. Unlike in
// lookup(), the key must not be null, since a string is built from it.
void SettingsFile::override(const char* key, std::string value)
{
    values[key] = std::move(value);
}

// A null or unknown key gives an empty text, which callers cannot tell from a setting that is
// present but empty.
std::string SettingsFile::lookup(const char* key) const
{
    const auto found = key == nullptr ? values.end() : values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// The default stands in for a missing or empty setting only; any other text, even one without
// digits, goes to leadingInteger().
int SettingsFile::lookupInt(const char* key, int defaultValue) const
{
    const std::string text = lookup(key);
    return text.empty() ? defaultValue : leadingInteger(text);
}
