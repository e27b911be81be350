#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>

// Keeps the XML parser's platform layer initialised while at least one guard lives. The
// program's main holds one for the whole run, so the layer is set up once per process;
// every parsing function holds its own as well, so it also works when called alone (tests,
// fuzzers) and the layer is never torn down under a running parse.
//
// Also converts between the parser's UTF-16 texts and the program's UTF-8 texts; the
// conversions need no initialised platform.
//
// Threads: guards may be made and destroyed on any thread; a mutex guards the guard count
// and serialises the parser's own initialisation and termination, which are not thread-safe.
class XmlPlatform {
  public:
    XmlPlatform();
    ~XmlPlatform();
    XmlPlatform(const XmlPlatform&) = delete;
    XmlPlatform& operator=(const XmlPlatform&) = delete;

    // False when the parser's platform layer could not be initialised; parsing must not start.
    bool ready() const { return ready_; }
    // The parser's error text when ready() is false.
    const std::string& failure() const { return failure_; }

    // Unpaired surrogates become U+FFFD; a null text gives an empty one.
    static std::string toUtf8(const XMLCh* text);
    static std::string toUtf8(const XMLCh* text, XMLSize_t length);
    // Invalid UTF-8 sequences become U+FFFD.
    static std::u16string fromUtf8(const std::string& text);

  private:
    bool ready_ = false;
    std::string failure_;
};
