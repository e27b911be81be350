/*
 * Drives the SAX2 parser and turns its callbacks into calls on the objects being built. load and
 * loadBuffer prepare a source, and parse resets the state and runs the reader. For each start tag
 * the top object is popped and must push something to accept the element; each end tag pops the
 * finished object, which restores its container. The result is set only in endDocument, so a parse
 * that stops earlier returns null.
 */
#include "gui/GuiDefinitionLoader.h"

#include "gui/GuiDefinition.h"
#include "platform/MessagePresenter.h"
#include "platform/xml/XmlPlatform.h"
#include "res/StringTable.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>

using namespace xercesc;

namespace {

const XMLCh* asXmlCh(const std::u16string& text)
{
    return reinterpret_cast<const XMLCh*>(text.c_str());
}

void showParseFailure(const std::string& fileName, const std::string& message)
{
    MessagePresenter::show(StringTable::format(IDS_GUI_PARSE_ERROR, {fileName, message}), MB_OK);
}

} // namespace

GuiDefinitionLoader::GuiDefinitionLoader(GuiDefinition& definition)
    : definition_(definition), stack_(definition)
{
}

GuiDefinition* GuiDefinitionLoader::load(const std::string& fileName)
{
    fileName_ = fileName;
    // Declared first so that it is destroyed last, after the source and the reader that parse
    // creates.
    XmlPlatform platform;
    if (!platform.ready()) {
        showParseFailure(fileName_, platform.failure());
        return nullptr;
    }
    const std::u16string path = XmlPlatform::fromUtf8(fileName);
    try {
        const LocalFileInputSource source(asXmlCh(path));
        // parse reports its own failures, so the handler below serves for exceptions thrown while
        // the source is being made.
        return parse(source);
    } catch (const XMLException& exception) {
        showParseFailure(fileName_, XmlPlatform::toUtf8(exception.getMessage()));
    }
    return nullptr;
}

GuiDefinition* GuiDefinitionLoader::loadBuffer(const char* data, std::size_t size, const std::string& name)
{
    fileName_ = name;
    XmlPlatform platform;
    if (!platform.ready()) {
        showParseFailure(fileName_, platform.failure());
        return nullptr;
    }
    const std::u16string systemId = XmlPlatform::fromUtf8(name);
    // The source reads the caller's bytes in place without copying them, so data must stay valid
    // until this call returns.
    const MemBufInputSource source(reinterpret_cast<const XMLByte*>(data), size, asXmlCh(systemId));
    return parse(source);
}

GuiDefinition* GuiDefinitionLoader::parse(const InputSource& source)
{
    // A failed load can leave objects on the stack or a skip depth above 0; clearing them lets the
    // same loader be used again.
    root_ = nullptr;
    skipDepth_ = 0;
    stack_.clear();
    try {
        std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
        reader->setFeature(XMLUni::fgSAX2CoreValidation, true);
        reader->setFeature(XMLUni::fgXercesDynamic, true);
        XmlTextGuard guard;
        guard.attach(*reader);
        // guard lives in this block, so guard_ may be used only by callbacks during reader->parse.
        // It is reset on the normal path and again after the handlers.
        guard_ = &guard;
        reader->setContentHandler(this);
        reader->setErrorHandler(this);
        reader->setEntityResolver(this);
        reader->parse(source);
        guard_ = nullptr;
        return root_;
    } catch (const XMLException& exception) {
        showParseFailure(fileName_, XmlPlatform::toUtf8(exception.getMessage()));
    } catch (const SAXException& exception) {
        showParseFailure(fileName_, XmlPlatform::toUtf8(exception.getMessage()));
    } catch (const OutOfMemoryException&) {
        showParseFailure(fileName_, "out of memory");
    }
    guard_ = nullptr;
    root_ = nullptr;
    return nullptr;
}

// Every value is measured before it is converted, so an oversized one costs no copy.
ElementAttributes GuiDefinitionLoader::convertAttributes(const Attributes& attributes)
{
    ElementAttributes converted;
    const XMLSize_t count = attributes.getLength();
    converted.reserve(count);
    for (XMLSize_t i = 0; i < count; ++i) {
        guard_->keepText(XMLString::stringLen(attributes.getValue(i)));
        converted.emplace_back(XmlPlatform::toUtf8(attributes.getLocalName(i)),
                               XmlPlatform::toUtf8(attributes.getValue(i)));
    }
    return converted;
}

void GuiDefinitionLoader::startDocument()
{
    // The definition lies at the bottom of the stack so that the root tag has a container to be
    // offered to.
    stack_.push(&definition_);
}

void GuiDefinitionLoader::endDocument()
{
    // GuiDefinition::endElement pushed the definition back, so it is on top here. The cast gives
    // null if another kind of object is left.
    root_ = dynamic_cast<GuiDefinition*>(stack_.pop());
}

void GuiDefinitionLoader::startElement(const XMLCh*, const XMLCh* localName, const XMLCh*,
                                       const Attributes& attributes)
{
    // Building and laying out the objects recurses once per level of nesting.
    guard_->enterElement();
    // Skipped elements are only counted. For a rejected element with one child the depth goes 1,
    // 2, 1, 0, and the next sibling is handled normally. The guard has already counted the
    // nesting, so skipped content is bounded too.
    if (skipDepth_ > 0) {
        ++skipDepth_;
        return;
    }
    GuiObject* container = stack_.pop();
    if (container == nullptr) {
        skipDepth_ = 1;
        return;
    }
    // Measured after the pop, so any push by the container shows up as growth. When the root tag
    // arrives, the size is 0 here and 1 after GuiDefinition pushes itself.
    const std::size_t before = stack_.size();
    container->startElement(stack_, XmlPlatform::toUtf8(localName), convertAttributes(attributes));
    if (stack_.size() == before) {
        // Not accepted: the element and everything inside it are skipped.
        stack_.push(container);
        skipDepth_ = 1;
    }
}

void GuiDefinitionLoader::endElement(const XMLCh*, const XMLCh* localName, const XMLCh*)
{
    // Comes before the skip test, as enterElement does in startElement, to keep the nesting count
    // balanced for skipped elements.
    guard_->leaveElement();
    if (skipDepth_ > 0) {
        --skipDepth_;
        return;
    }
    // The object is already off the stack when its endElement runs, so its container is on top.
    // GuiItem::endElement relies on this to attach itself.
    if (GuiObject* object = stack_.pop())
        object->endElement(stack_, XmlPlatform::toUtf8(localName));
}

// Character data has no meaning in a definition, but it still counts towards the bound of the
// document's text, so that no entity trick makes the parser churn without end.
void GuiDefinitionLoader::characters(const XMLCh*, XMLSize_t length)
{
    guard_->countText(length);
}

void GuiDefinitionLoader::ignorableWhitespace(const XMLCh*, XMLSize_t length)
{
    guard_->countText(length);
}

void GuiDefinitionLoader::showParseError(const char* kind, const SAXParseException& exception)
{
    const std::string text = std::string("Test Case ") + kind + "\n" +
                             XmlPlatform::toUtf8(exception.getMessage()) +
                             ", Line: " + std::to_string(exception.getLineNumber()) + ", entity [" +
                             XmlPlatform::toUtf8(exception.getSystemId()) + "]";
    MessagePresenter::show(text, MB_OK);
}

void GuiDefinitionLoader::warning(const SAXParseException& exception)
{
    showParseError("Warning ", exception);
}

void GuiDefinitionLoader::error(const SAXParseException& exception)
{
    showParseError("Error ", exception);
}

// Only shows the message and returns. If the parser then stops before endDocument, root_ is still
// null and parse returns null without a second message.
void GuiDefinitionLoader::fatalError(const SAXParseException& exception)
{
    showParseError("Fatal Error ", exception);
}

InputSource* GuiDefinitionLoader::resolveEntity(const XMLCh*, const XMLCh* systemId)
{
    if (systemId == nullptr)
        return nullptr;
    // The parser takes ownership of the returned source and deletes it.
    return new LocalFileInputSource(systemId);
}
