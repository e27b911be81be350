#pragma once

#include "maker/obrin/StackTrace.h"
#include "maker/obrin/Str2IndCodebook.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A handset stack's engineering-mode reports, one trace per class, with values that drift
// from report to report: the serving cell (class bit 0), the dedicated channel (1), up to six
// neighbour cells whose fields repeat once per cell (2), GPRS (3), location (4), PLMN (5),
// identities (6) and the level alone (7). Every text is "EM_<class>:" followed by
// " name: value" pairs whose values hold only digits, signs, blanks and punctuation, so a
// reader may end each value at the next letter.
//
// With a codebook, every compressEvery-th trace whose format the codebook holds goes out
// compressed: "%", the index (u32, little-endian) and the argument bytes (4 bytes per
// integer, 8 per double, a text with its NUL).
//
// Not thread-safe: one server thread uses it.
class EmStackSimulator {
  public:
    static constexpr int kClassCount = 8;
    static constexpr int kMaxNeighbours = 6;

    struct Format {
        int classBit;
        std::string sender;
        std::string types;
        std::string format;
    };

    EmStackSimulator(std::uint64_t seed, const Str2IndCodebook* codebook, int compressEvery);

    // The values drift once, then one trace per known class whose bit is set, in bit order.
    std::vector<StackTrace> emTraces(std::uint32_t mask);

    // Every format the stack sends, for writing a table that covers them.
    static std::vector<Format> allFormats();
    // A table of that version holding allFormats(), indexes from kFirstTableIndex on.
    static std::string coveringTable(std::uint32_t version);
    static constexpr std::uint32_t kFirstTableIndex = 1000;

    // A trace that carries its sequence number and its send time, compressed like the others
    // when the codebook holds floodFormat().
    StackTrace floodTrace(std::uint32_t sequence, std::uint32_t sentMicroseconds);
    static Format floodFormat();

    static StackTrace versionAnnouncement(std::uint32_t version);
    // A text trace that is no engineering-mode report, and a primitive whose data looks like one.
    static StackTrace noiseText();
    static StackTrace noisePrimitive();
    // An engineering-mode text of exactly length characters.
    static StackTrace longText(std::size_t length);

  private:
    struct Value {
        char type = 'i';
        std::int32_t integer = 0;
        double real = 0;
        std::string text;
    };
    struct Neighbour {
        int arfcn;
        int rxlev;
        int bsic;
    };

    std::uint64_t random();
    int between(int low, int high);
    void walk(int& value, int step, int low, int high);
    void drift();
    void reselect();
    std::vector<Value> classValues(int classBit) const;
    StackTrace build(const Format& format, const std::vector<Value>& values);

    std::uint64_t state_;
    const Str2IndCodebook* codebook_;
    int compressEvery_;
    int compressible_ = 0;
    int reports_ = 0;

    int arfcn_ = 82, bsic_ = 27, rxlev_ = 40, lac_ = 4711, cellId_ = 20113;
    int txlev_ = 5, tav_ = 3, rxqualFull_ = 0, rxqualSub_ = 1, rlt_ = 64;
    int neighbourCount_ = kMaxNeighbours;
    std::array<Neighbour, kMaxNeighbours> neighbours_{};
    int nmo_ = 1, rac_ = 5, timeslots_ = 2, c31_ = 12, c32_ = 14;
    std::uint32_t tmsi_ = 3735928559u;
    int retries_ = 0, rxlevMin_ = -104;
};
