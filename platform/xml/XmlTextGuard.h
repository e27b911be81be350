#pragma once

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// Bounds what a parse may build from a small file: every text a loader keeps (a setting, an
// attribute), all character data of the document together, the depth of element nesting, and
// the text that internal entities expand to. Entities are the lever of a small hostile file:
// the parser builds a whole attribute value before any handler sees it, so each entity's full
// expansion is limited when the document type declaration ends, and the number of expansions
// by the parser's security manager; together they bound an expanded attribute to
// kMaxEntityText * kMaxEntityExpansions characters.
//
// A limit that is passed throws xercesc::SAXException with a text that says which, so that
// the parse ends and the loader reports it as a failed load.
//
// Threads: one parse at a time, on the thread that runs it.
class XmlTextGuard : public xercesc::DefaultHandler {
  public:
    static constexpr std::size_t kMaxTextLength = 64 * 1024;
    static constexpr std::size_t kMaxDocumentText = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxEntityText = 4 * 1024;
    static constexpr std::size_t kMaxEntityExpansions = 2048;
    static constexpr int kMaxNesting = 256;

    XmlTextGuard();

    // Installs the security manager, and this guard as declaration and lexical handler.
    void attach(xercesc::SAX2XMLReader& reader);

    // One text the loader keeps, of `length` UTF-16 units: checked against kMaxTextLength and
    // counted towards kMaxDocumentText.
    void keepText(std::size_t length);
    // A kept text that grows chunk by chunk: its length so far, checked against kMaxTextLength.
    void checkLength(std::size_t length) const;
    // Character data the loader reads or skips: counted towards kMaxDocumentText.
    void countText(std::size_t length);
    void enterElement();
    void leaveElement();

    void internalEntityDecl(const XMLCh* name, const XMLCh* value) override;
    void endDTD() override;

  private:
    std::size_t expandedLength(const std::string& name);
    std::size_t directLength(const std::u16string& value, std::vector<std::string>* references) const;

    xercesc::SecurityManager security_;
    std::map<std::string, std::u16string> entities_; // general entities' values, by name
    std::map<std::string, std::size_t> expanded_;    // full expansion lengths measured so far
    std::size_t documentText_ = 0;
    int depth_ = 0;
};
