#include "platform/xml/XmlTextGuard.h"

#include "platform/xml/XmlPlatform.h"

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <set>
#include <utility>

namespace {

[[noreturn]] void refuse(const std::string& reason)
{
    throw xercesc::SAXException(reason.c_str());
}

} // namespace

XmlTextGuard::XmlTextGuard()
{
    security_.setEntityExpansionLimit(kMaxEntityExpansions);
}

void XmlTextGuard::attach(xercesc::SAX2XMLReader& reader)
{
    reader.setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security_);
    reader.setDeclarationHandler(this);
    reader.setLexicalHandler(this);
}

void XmlTextGuard::keepText(std::size_t length)
{
    checkLength(length);
    countText(length);
}

void XmlTextGuard::checkLength(std::size_t length) const
{
    if (length > kMaxTextLength)
        refuse("a text is longer than " + std::to_string(kMaxTextLength) + " characters");
}

void XmlTextGuard::countText(std::size_t length)
{
    documentText_ += length;
    if (documentText_ > kMaxDocumentText)
        refuse("the document holds more than " + std::to_string(kMaxDocumentText) + " characters of text");
}

void XmlTextGuard::enterElement()
{
    if (++depth_ > kMaxNesting)
        refuse("elements are nested deeper than " + std::to_string(kMaxNesting) + " levels");
}

void XmlTextGuard::leaveElement()
{
    if (depth_ > 0)
        --depth_;
}

void XmlTextGuard::internalEntityDecl(const XMLCh* name, const XMLCh* value)
{
    const std::string entityName = XmlPlatform::toUtf8(name);
    // Parameter entities are expanded inside the declarations themselves, so their text is
    // already part of the general entities' values.
    if (entityName.empty() || entityName.front() == '%')
        return;
    const XMLCh* end = value;
    while (end != nullptr && *end != 0)
        ++end;
    entities_[entityName] =
        std::u16string(reinterpret_cast<const char16_t*>(value), reinterpret_cast<const char16_t*>(end));
}

// Entity values may refer to entities declared after them, so the expansions are measured
// once all declarations are known, before the document's content can use them.
void XmlTextGuard::endDTD()
{
    for (const auto& entity : entities_) {
        if (expandedLength(entity.first) > kMaxEntityText)
            refuse("the entity '" + entity.first + "' expands to more than " +
                   std::to_string(kMaxEntityText) + " characters");
    }
}

// The value's own characters; the names of the declared entities it refers to go to
// `references`. Predefined and character references count with their written length.
std::size_t XmlTextGuard::directLength(const std::u16string& value,
                                       std::vector<std::string>* references) const
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::size_t semicolon = value[i] == u'&' ? value.find(u';', i + 1) : std::u16string::npos;
        if (semicolon != std::u16string::npos) {
            const std::u16string name = value.substr(i + 1, semicolon - i - 1);
            const std::string utf8 =
                XmlPlatform::toUtf8(reinterpret_cast<const XMLCh*>(name.data()), name.size());
            if (entities_.count(utf8) != 0) {
                references->push_back(utf8);
                i = semicolon;
                continue;
            }
        }
        ++length;
    }
    return length;
}

// Depth-first over the references with an explicit stack, so that a long chain of entities
// cannot exhaust the call stack. A recursive entity counts its own reference as empty: the
// parser refuses it when it is used.
std::size_t XmlTextGuard::expandedLength(const std::string& name)
{
    struct Visit {
        std::string name;
        std::size_t length;
        std::vector<std::string> references;
        std::size_t next = 0;
    };
    std::map<std::string, std::size_t>& known = expanded_;
    std::set<std::string> onPath;
    std::vector<Visit> path;
    auto enter = [&](const std::string& entity) {
        Visit visit{entity, 0, {}};
        visit.length = directLength(entities_.at(entity), &visit.references);
        onPath.insert(entity);
        path.push_back(std::move(visit));
    };
    if (const auto found = known.find(name); found != known.end())
        return found->second;
    enter(name);
    while (!path.empty()) {
        Visit& top = path.back();
        if (top.next < top.references.size()) {
            const std::string reference = top.references[top.next++];
            if (const auto found = known.find(reference); found != known.end())
                top.length += found->second;
            else if (onPath.count(reference) == 0)
                enter(reference);
            continue;
        }
        if (top.length > kMaxEntityText)
            return top.length;
        const std::pair<std::string, std::size_t> done{top.name, top.length};
        onPath.erase(done.first);
        path.pop_back();
        known.insert(done);
        if (!path.empty())
            path.back().length += done.second;
    }
    return known.at(name);
}
