#pragma once

#include "pdscope/DownlinkEntry.h"
#include "pdscope/OutputSink.h"
#include "pdscope/UplinkEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Turns the lines of a physical-layer trace into its decoded copy: each condensed PDTCH line
// becomes a report of its downlink and uplink blocks followed by the polling checks, every
// other line is copied. The polling state carries over from line to line for the whole file.
//
// A line may be handed over in pieces of any size; the decoder keeps only a few bytes of it,
// so that a line of any length needs no more memory than one piece.
class CondensedTraceDecoder {
  public:
    static constexpr int kBlockCount = 12;
    // Entries kept per direction; further byte pairs of a field are ignored.
    static constexpr std::size_t kMaxEntries = 4;

    // A whole line without its line end. Output lines end in LF.
    void processLine(std::string_view line, OutputSink& out) { processPiece(line, true, out); }
    // The next piece of the current line; lineEnds marks its last piece.
    // hasLineFeed tells, with lineEnds, whether the line ended in a LF; a copied line keeps
    // exactly the end it had, so a last line without one stays without one.
    void processPiece(std::string_view piece, bool lineEnds, OutputSink& out, bool hasLineFeed = true);

    // Lower-case hexadecimal digits only; any other character counts as 255.
    static std::uint8_t hexDigitValue(char c);

  private:
    enum class Phase { Head, Condensed, Copy };
    enum class Field { Downlink, Uplink, Rest };
    enum class Keyword { None, Tbf, Release };
    // Enough of a line's start, after its leading carriage returns, for the condensed-line
    // test and the keywords.
    static constexpr std::size_t kHeadSize = 5;

    void collectHead(std::string_view& piece);
    void decideLineKind(OutputSink& out);
    bool headIsCondensed() const;
    void finishLine(OutputSink& out, bool hasLineFeed);

    void startCondensed(OutputSink& out);
    void parseCondensed(std::string_view text);
    void endField(char terminator);
    void addEntry(std::uint8_t byte);
    void reportMissedBlocks(OutputSink& out);
    void writeDownlink(OutputSink& out);
    void writeUplink(OutputSink& out);
    void checkUplink(int uplinkBlock, int pollResponses, OutputSink& out);

    void startCopy(OutputSink& out);
    void scanKeyword(std::string_view text);
    void finishKeyword();
    void changeTbf(std::uint8_t tfi);
    void releaseAll();

    // Kept for the whole file.
    std::array<std::int8_t, kBlockCount> pollCount{}; // poll responses expected per uplink block
    std::array<bool, kBlockCount> tbfChanged{};       // TBF changed while polls were pending
    std::optional<int> lastBlock;
    std::optional<std::uint8_t> lastTfi;
    bool decodingEnabled = true;

    // The current line.
    Phase phase = Phase::Head;
    std::uint64_t leadingCarriageReturns = 0;
    std::array<char, kHeadSize> head{};
    std::size_t headLength = 0;

    int block = 0;
    Field field = Field::Downlink;
    int pendingHighDigit = -1; // first digit of a pair whose second has not come yet
    std::array<DownlinkEntry, kMaxEntries> downlink{};
    std::size_t downlinkCount = 0;
    std::array<UplinkEntry, kMaxEntries> uplink{};
    std::size_t uplinkCount = 0;

    Keyword keyword = Keyword::None;
    int wordsSkipped = 0;
    std::array<char, 2> thirdWord{}; // its first characters
    std::size_t thirdWordLength = 0;
};
