#include "pdscope/CondensedTraceDecoder.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr std::string_view separator =
    "---------------------------------------------------------------------\n";
constexpr std::string_view kNoPoll = "POLL FOR BLOCK=NONE  | ";

using BlockText = std::array<std::string, CondensedTraceDecoder::kBlockCount>;

// The texts that carry a block number, formatted once for every block so that decoding a
// line only copies text.
struct BlockTexts {
    BlockText downlinkPrefix;
    BlockText downlinkCrcError;
    BlockText uplinkPrefix;
    BlockText pollForBlock;
    BlockText pollingHaveBeenMissed;
    BlockText pollingMissedNoGrant;
    BlockText grantWithoutPoll;
    BlockText pollingRejected;
    BlockText transmitAllowedNoGrant;

    BlockTexts()
    {
        fill(downlinkPrefix, "DL %2d | ");
        fill(downlinkCrcError, "DL %2d | CRC=ERROR\n");
        fill(uplinkPrefix, "UL %2d | ");
        fill(pollForBlock, "POLL FOR BLOCK= %2d   | ");
        fill(pollingHaveBeenMissed, "WARNING: block %-2d POLLING HAVE BEEN MISSED\n");
        fill(pollingMissedNoGrant, "ERROR:   block %-2d POLLING MISSED, NO BLOCK GRANTED BY RLC\n");
        fill(grantWithoutPoll, "ERROR:   block %-2d POLL BLOCK GRANTED BY RLC WHILE NO POLL REQUEST\n");
        fill(pollingRejected, "WARNING: block %-2d POLLING REJECTED\n");
        fill(transmitAllowedNoGrant, "WARNING: block %-2d TRANSMIT ALLOWED, NO BLOCK GRANTED BY RLC\n");
    }

  private:
    static void fill(BlockText& texts, const char* format)
    {
        for (int block = 0; block < CondensedTraceDecoder::kBlockCount; ++block) {
            char text[128];
            std::snprintf(text, sizeof text, format, block);
            texts[static_cast<std::size_t>(block)] = text;
        }
    }
};

const BlockTexts& blockTexts()
{
    static const BlockTexts texts;
    return texts;
}

std::size_t index(int block)
{
    return static_cast<std::size_t>(block);
}

bool isBlockDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'c');
}

bool isHexDigitOrBlank(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ' ';
}

// "1" to "9" and "a" to "c" are blocks 0 to 11; "0" is block 11.
int blockIndex(char digit)
{
    const int value = CondensedTraceDecoder::hexDigitValue(digit);
    return value == 0 ? CondensedTraceDecoder::kBlockCount - 1 : value - 1;
}

constexpr std::string_view kCarriageReturns = "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r";

} // namespace

std::uint8_t CondensedTraceDecoder::hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return 255;
}

void CondensedTraceDecoder::processPiece(std::string_view piece, bool lineEnds, OutputSink& out,
                                         bool hasLineFeed)
{
    if (phase == Phase::Head) {
        collectHead(piece);
        if (headLength == kHeadSize || lineEnds)
            decideLineKind(out);
    }
    if (phase == Phase::Condensed) {
        parseCondensed(piece);
    } else if (phase == Phase::Copy) {
        out.append(piece);
        scanKeyword(piece);
    }
    if (lineEnds)
        finishLine(out, hasLineFeed);
}

// Counts the leading carriage returns and keeps the first characters after them.
void CondensedTraceDecoder::collectHead(std::string_view& piece)
{
    std::size_t used = 0;
    while (used < piece.size() && headLength < kHeadSize) {
        const char c = piece[used++];
        if (headLength == 0 && c == '\r')
            ++leadingCarriageReturns;
        else
            head[headLength++] = c;
    }
    piece.remove_prefix(used);
}

void CondensedTraceDecoder::decideLineKind(OutputSink& out)
{
    if (decodingEnabled && headIsCondensed())
        startCondensed(out);
    else
        startCopy(out);
}

// The block digit, then digits or blanks up to the third character of the line, leading
// carriage returns counted; a line that ends before fails.
bool CondensedTraceDecoder::headIsCondensed() const
{
    if (headLength == 0 || !isBlockDigit(head[0]))
        return false;
    for (std::uint64_t position = leadingCarriageReturns + 1; position <= 2; ++position) {
        const auto index = static_cast<std::size_t>(position - leadingCarriageReturns);
        if (index >= headLength || !isHexDigitOrBlank(head[index]))
            return false;
    }
    return true;
}

void CondensedTraceDecoder::finishLine(OutputSink& out, bool hasLineFeed)
{
    if (phase == Phase::Condensed) {
        if (field != Field::Rest)
            endField('\n');
        out.append(separator);
        writeDownlink(out);
        writeUplink(out);
    } else {
        finishKeyword();
        if (hasLineFeed)
            out.append("\n");
    }
    phase = Phase::Head;
    leadingCarriageReturns = 0;
    headLength = 0;
}

void CondensedTraceDecoder::startCondensed(OutputSink& out)
{
    phase = Phase::Condensed;
    field = Field::Downlink;
    pendingHighDigit = -1;
    downlinkCount = 0;
    uplinkCount = 0;
    block = blockIndex(head[0]);
    reportMissedBlocks(out);
    parseCondensed(std::string_view(head.data() + 1, headLength - 1));
}

// The downlink field runs up to the next blank, line feed or the line end, the uplink field
// from after that blank to the next one; each holds byte pairs, high digit first.
void CondensedTraceDecoder::parseCondensed(std::string_view text)
{
    for (const char c : text) {
        if (field == Field::Rest)
            return;
        if (c == ' ' || c == '\n') {
            endField(c);
        } else if (pendingHighDigit < 0) {
            pendingHighDigit = hexDigitValue(c);
        } else {
            addEntry(static_cast<std::uint8_t>((pendingHighDigit * 16 + hexDigitValue(c)) % 256));
            pendingHighDigit = -1;
        }
    }
}

// A pair cut short by the end of its field takes 255 for its missing digit, like any other
// non-digit; the field still ends there, so the blank is never taken as a digit.
void CondensedTraceDecoder::endField(char terminator)
{
    if (pendingHighDigit >= 0) {
        addEntry(static_cast<std::uint8_t>((pendingHighDigit * 16 + 255) % 256));
        pendingHighDigit = -1;
    }
    field = field == Field::Downlink && terminator == ' ' ? Field::Uplink : Field::Rest;
}

void CondensedTraceDecoder::addEntry(std::uint8_t byte)
{
    if (field == Field::Downlink && downlinkCount < kMaxEntries)
        downlink[downlinkCount++] = DownlinkEntry::fromByte(byte);
    else if (field == Field::Uplink && uplinkCount < kMaxEntries)
        uplink[uplinkCount++] = UplinkEntry::fromByte(byte);
}

// Polls pending for the uplink blocks of condensed lines that never came are lost.
void CondensedTraceDecoder::reportMissedBlocks(OutputSink& out)
{
    if (lastBlock) {
        const int next = (*lastBlock + 1) % kBlockCount;
        if (next != block) {
            for (int k = next;; k = (k + 1) % kBlockCount) {
                if (pollCount[index(k)] != 0)
                    out.append(blockTexts().pollingHaveBeenMissed[index(k)]);
                pollCount[index(k)] = 0;
                tbfChanged[index(k)] = false;
                if (k == block)
                    break;
            }
        }
    }
    lastBlock = block;
}

void CondensedTraceDecoder::writeDownlink(OutputSink& out)
{
    const BlockTexts& texts = blockTexts();
    for (std::size_t i = 0; i < downlinkCount; ++i) {
        const DownlinkEntry& entry = downlink[i];
        if (entry.crcError) {
            out.append(texts.downlinkCrcError[index(block)]);
        } else {
            out.append(texts.downlinkPrefix[index(block)]);
            out.append(entry.destinationText());
            if (entry.pollRequested) {
                const int polled = (entry.pollOffset + block + 3) % kBlockCount;
                ++pollCount[index(polled)];
                tbfChanged[index(polled)] = false;
                out.append(texts.pollForBlock[index(polled)]);
            } else {
                out.append(kNoPoll);
            }
            out.append(entry.payloadText());
        }
        out.append(separator);
    }
}

void CondensedTraceDecoder::writeUplink(OutputSink& out)
{
    const BlockTexts& texts = blockTexts();
    const int uplinkBlock = (block + 1) % kBlockCount;
    int pollResponses = 0;
    for (std::size_t i = 0; i < uplinkCount; ++i) {
        const UplinkEntry& entry = uplink[i];
        if (entry.payload == UplinkEntry::NotGranted)
            continue;
        if (entry.payload == UplinkEntry::PollResponse)
            ++pollResponses;
        out.append(texts.uplinkPrefix[index(uplinkBlock)]);
        out.append(entry.codingSchemeText());
        out.append(entry.transmitAllowedText());
        out.append(entry.payloadText());
        out.append(separator);
    }
    checkUplink(uplinkBlock, pollResponses, out);
}

void CondensedTraceDecoder::checkUplink(int uplinkBlock, int pollResponses, OutputSink& out)
{
    const BlockTexts& texts = blockTexts();
    const std::size_t u = index(uplinkBlock);
    const int expected = pollCount[u];
    if (expected > pollResponses)
        out.append(tbfChanged[u] ? texts.pollingHaveBeenMissed[u] : texts.pollingMissedNoGrant[u]);
    else if (expected < pollResponses)
        out.append(texts.grantWithoutPoll[u]);
    pollCount[u] = 0;
    tbfChanged[u] = false;

    if (uplinkCount > 0 && uplink[0].pollRejected)
        out.append(texts.pollingRejected[u]);
    for (std::size_t i = 0; i < uplinkCount; ++i) {
        if (uplink[i].transmitAllowed && uplink[i].payload == UplinkEntry::NotGranted)
            out.append(texts.transmitAllowedNoGrant[u]);
    }
}

// Other lines are copied whole, leading carriage returns included; a keyword at their start
// changes the decoder state.
void CondensedTraceDecoder::startCopy(OutputSink& out)
{
    phase = Phase::Copy;
    for (std::uint64_t left = leadingCarriageReturns; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCarriageReturns.size()));
        out.append(kCarriageReturns.substr(0, count));
        left -= count;
    }
    const std::string_view text(head.data(), headLength);
    out.append(text);

    keyword = Keyword::None;
    if (text.starts_with("DEBUG")) {
        decodingEnabled = !decodingEnabled;
        return;
    }
    if (text.starts_with("TBF_C"))
        keyword = Keyword::Tbf;
    else if (text.starts_with("REL_C"))
        keyword = Keyword::Release;
    wordsSkipped = 0;
    thirdWordLength = 0;
    scanKeyword(text);
}

// Skips the keyword and the next word, each up to and past its blank, then takes the first
// characters of the third word. A line feed before a blank ends the search.
void CondensedTraceDecoder::scanKeyword(std::string_view text)
{
    std::size_t position = 0;
    while (keyword != Keyword::None && position < text.size()) {
        if (wordsSkipped < 2) {
            const std::size_t stop = text.find_first_of(" \n", position);
            if (stop == std::string_view::npos)
                return;
            if (text[stop] == '\n') {
                keyword = Keyword::None;
                return;
            }
            ++wordsSkipped;
            position = stop + 1;
        } else {
            thirdWord[thirdWordLength++] = text[position++];
            if (thirdWordLength == (keyword == Keyword::Tbf ? 1u : 2u))
                finishKeyword();
        }
    }
}

// TBF_C takes the first character of the third word as the TBF (a third word that is empty
// at the line end reads as the line end, a non-digit); REL_C releases when its second
// character is "1".
void CondensedTraceDecoder::finishKeyword()
{
    if (keyword == Keyword::Tbf && wordsSkipped == 2)
        changeTbf(hexDigitValue(thirdWordLength > 0 ? thirdWord[0] : '\n'));
    else if (keyword == Keyword::Release && wordsSkipped == 2 && thirdWordLength == 2 && thirdWord[1] == '1')
        releaseAll();
    keyword = Keyword::None;
}

// Polls still pending when the TBF changes may legitimately go unanswered.
void CondensedTraceDecoder::changeTbf(std::uint8_t tfi)
{
    if (lastTfi == tfi)
        return;
    lastTfi = tfi;
    for (int k = 0; k < kBlockCount; ++k) {
        if (pollCount[index(k)] != 0)
            tbfChanged[index(k)] = true;
    }
}

void CondensedTraceDecoder::releaseAll()
{
    pollCount.fill(0);
    tbfChanged.fill(false);
}
