#pragma once

#include "gui/ElementAttributes.h"
#include "gui/LoadStack.h"
#include "platform/xml/XmlTextGuard.h"

#include <xercesc/sax2/DefaultHandler.hpp>

#include <cstddef>
#include <string>

class GuiDefinition;

// Reads a GUI definition file into a GuiDefinition with the SAX2 parser, validating when the
// document names a grammar. It keeps a stack of objects under construction and hands every tag
// to the object on top, which decides what the element means. Elements that their container
// does not accept are skipped with everything inside them. Every warning and error of the
// parser is shown in a message box; loading continues after warnings and errors. A document
// that passes the bounds of XmlTextGuard (element nesting, text and entity sizes) does not
// load: the parse ends with the failure message.
//
// Threads: one load at a time per loader, on the thread that owns the definition (the GUI
// thread at start-up).
class GuiDefinitionLoader : public xercesc::DefaultHandler {
  public:
    explicit GuiDefinitionLoader(GuiDefinition& definition);

    // The filled definition, or null when the document ended early or the parser failed.
    GuiDefinition* load(const std::string& fileName);
    // The same for a document held in memory; `name` stands for the file in messages.
    GuiDefinition* loadBuffer(const char* data, std::size_t size, const std::string& name);

    void startDocument() override;
    void endDocument() override;
    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName) override;
    void characters(const XMLCh* chars, XMLSize_t length) override;
    void ignorableWhitespace(const XMLCh* chars, XMLSize_t length) override;

    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;

    // System identifiers are local files, relative to the current directory.
    xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;

  private:
    GuiDefinition* parse(const xercesc::InputSource& source);
    void showParseError(const char* kind, const xercesc::SAXParseException& exception);
    ElementAttributes convertAttributes(const xercesc::Attributes& attributes);

    GuiDefinition& definition_;
    LoadStack stack_;
    GuiDefinition* root_ = nullptr;
    std::string fileName_;
    int skipDepth_ = 0;             // > 0 while inside an element that was not accepted
    XmlTextGuard* guard_ = nullptr; // the running parse's bounds
};
