/*
 * Produces a made-up handset's trace stream from a seeded generator, so the same seed and the same
 * calls give the same traces. emTraces() moves the state once, then pairs formatOf() with
 * classValues() for each requested class and lets build() write the result as text or compressed.
 * allFormats() and coveringTable() go through the same formatOf(), so a table made from them
 * matches the strings build() looks up.
 */
#include "maker/obrin/EmStackSimulator.h"

#include "pcowire/TraceFormatter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// type goes into the format's type string and has to agree with both the conversion and the Value
// that classValues() supplies: 'i' for integers, 'd' for doubles, 's' for texts.
struct FieldLayout {
    const char* name;
    const char* conversion;
    char type;
};

struct ClassLayout {
    const char* prefix;
    const char* sender;
    std::vector<FieldLayout> fields;
};

// The order is that of the inner loop in classValues(), with bsic last, unlike in the serving
// cell's class.
const FieldLayout neighbourFields[] = {
    {"arfcn", "%d", 'i'}, {"rxlev", "%d", 'i'}, {"c1", "%d", 'i'}, {"bsic", "%d", 'i'}};

// The position in the array is the class bit, and nothing checks the range. Fields stand in the
// order in which classValues() returns their values; a field added, removed or moved here needs
// the same change there, or values appear under the wrong names.
const ClassLayout& classLayout(int classBit)
{
    static const ClassLayout layouts[EmStackSimulator::kClassCount] = {
        {"EM_SC",
         "RR",
         {{"arfcn", "%d", 'i'},
          {"bsic", "%d", 'i'},
          {"rxlev", "%d", 'i'},
          {"c1", "%d", 'i'},
          {"c2", "%d", 'i'},
          {"lac", "%d", 'i'},
          {"cell_id", "%d", 'i'}}},
        {"EM_DED",
         "RR",
         {{"txlev", "%d", 'i'},
          {"tav", "%d", 'i'},
          {"rxlev_full", "%d", 'i'},
          {"rxlev_sub", "%d", 'i'},
          {"rxqual_full", "%d", 'i'},
          {"rxqual_sub", "%d", 'i'},
          {"rlt", "%d", 'i'},
          {"ber", "%.2f", 'd'}}},
        {"EM_NC", "RR", {{"num", "%d", 'i'}}},
        {"EM_GPRS",
         "GRR",
         {{"nmo", "%d", 'i'},
          {"rac", "%d", 'i'},
          {"timeslots", "%d", 'i'},
          {"c31", "%d", 'i'},
          {"c32", "%d", 'i'}}},
        {"EM_LOC", "MM", {{"mcc", "%s", 's'}, {"mnc", "%s", 's'}, {"lac", "%d", 'i'}, {"tmsi", "%u", 'i'}}},
        {"EM_PLMN",
         "MM",
         {{"retries", "%d", 'i'},
          {"reestablish", "%d", 'i'},
          {"txpwr_max", "%d", 'i'},
          {"rxlev_min", "%d", 'i'}}},
        {"EM_ID", "MMI", {{"imei", "%s", 's'}, {"imsi", "%s", 's'}}},
        {"EM_RSSI", "L1", {{"", "%d", 'i'}}},
    };
    return layouts[classBit];
}

void appendField(EmStackSimulator::Format& format, const FieldLayout& field)
{
    // A field without a name gives just a blank and its conversion, as in "EM_RSSI: %d".
    format.format += field.name[0] == '\0' ? std::string(" ") : std::string(" ") + field.name + ": ";
    format.format += field.conversion;
    format.types += field.type;
}

// The format of a class; for the neighbour class, the one for that many cells.
EmStackSimulator::Format formatOf(int classBit, int neighbours)
{
    const ClassLayout& layout = classLayout(classBit);
    EmStackSimulator::Format format{classBit, layout.sender, "", std::string(layout.prefix) + ":"};
    for (const FieldLayout& field : layout.fields)
        appendField(format, field);
    // Each cell count has a format of its own, and so needs its own codebook entry: two cells give
    // one 'i' for num and eight for the cells.
    if (classBit == 2) {
        for (int cell = 0; cell < neighbours; ++cell) {
            for (const FieldLayout& field : neighbourFields)
                appendField(format, field);
        }
    }
    return format;
}

// Lowest byte first: 1000 in four bytes is E8 03 00 00.
void appendLittleEndian(std::string& bytes, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

} // namespace

// The codebook may be null, which leaves every trace as text. Otherwise build() uses the pointer
// on each call, so the codebook has to outlive the simulator.
EmStackSimulator::EmStackSimulator(std::uint64_t seed, const Str2IndCodebook* codebook, int compressEvery)
    : state_(seed), codebook_(codebook), compressEvery_(compressEvery)
{
    const int arfcns[kMaxNeighbours] = {17, 45, 101, 512, 698, 1023};
    for (int cell = 0; cell < kMaxNeighbours; ++cell)
        neighbours_[static_cast<std::size_t>(cell)] = {arfcns[cell], 20 + 3 * cell, (cell * 11) % 64};
}

// The SplitMix64 generator; its unsigned arithmetic wraps on purpose. Each call advances the
// shared state, so an added or removed draw changes every later value for a given seed.
std::uint64_t EmStackSimulator::random()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Both ends are included, and high must not be below low. between(-2, 2) has five outcomes: a draw
// of 7 gives 7 % 5 = 2, hence 0.
int EmStackSimulator::between(int low, int high)
{
    return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
}

void EmStackSimulator::walk(int& value, int step, int low, int high)
{
    // Clamping keeps the value in range at the edges: 62 plus 2 with a high of 63 stays at 63.
    value = std::clamp(value + between(-step, step), low, high);
}

void EmStackSimulator::drift()
{
    // Counted before the tests below, so the first change of the neighbour count comes with the
    // 15th report, not the first.
    ++reports_;
    walk(rxlev_, 2, 0, 63);
    walk(txlev_, 1, 0, 31);
    walk(tav_, 1, 0, 63);
    walk(rxqualFull_, 1, 0, 7);
    walk(rxqualSub_, 1, 0, 7);
    walk(rlt_, 4, 0, 64);
    walk(c31_, 2, -20, 40);
    walk(c32_, 2, -20, 40);
    // All six cells move, including those beyond neighbourCount_, so the number of draws does not
    // depend on the count.
    for (Neighbour& cell : neighbours_)
        walk(cell.rxlev, 3, 0, 63);
    if (reports_ % 15 == 0)
        neighbourCount_ = between(3, kMaxNeighbours);
    if (reports_ % 25 == 0)
        timeslots_ = between(1, 4);
    // Comes after the neighbour count may have changed, so that at report 120, where both fall
    // due, the choice is made among the new count.
    if (reports_ % 40 == 0)
        reselect();
}

// The strongest neighbour becomes the serving cell, as a moving handset sees it.
void EmStackSimulator::reselect()
{
    // Only reported neighbours compete. The range is never empty, as the count stays between 3 and
    // 6.
    auto strongest =
        std::max_element(neighbours_.begin(), neighbours_.begin() + neighbourCount_,
                         [](const Neighbour& a, const Neighbour& b) { return a.rxlev < b.rxlev; });
    // Swapping puts the old serving cell in the neighbour's place, so no cell is lost or listed
    // twice.
    std::swap(arfcn_, strongest->arfcn);
    std::swap(bsic_, strongest->bsic);
    std::swap(rxlev_, strongest->rxlev);
    cellId_ = between(10000, 65535);
    tmsi_ = static_cast<std::uint32_t>(random());
    retries_ = between(0, 3);
}

// Draws nothing, so classes built in one emTraces() call agree with each other: the serving level
// in classes 0, 1 and 7 comes from the same rxlev_.
std::vector<EmStackSimulator::Value> EmStackSimulator::classValues(int classBit) const
{
    auto number = [](int value) { return Value{'i', value, 0, {}}; };
    // A level of 40 gives c1 = 30 and, for class 0, c2 = 34.
    const int c1 = rxlev_ - 10;
    switch (classBit) {
    case 0:
        return {number(arfcn_), number(bsic_), number(rxlev_), number(c1),
                number(c1 + 4), number(lac_),  number(cellId_)};
    case 1:
        // The last value follows from the two quality figures: 0 and 1 give 0.05, and 7 and 7 give
        // 2.80.
        return {number(txlev_),      number(tav_),
                number(rxlev_),      number(rxlev_ - 2),
                number(rxqualFull_), number(rxqualSub_),
                number(rlt_),        Value{'d', 0, rxqualFull_ * 0.35 + rxqualSub_ * 0.05, {}}};
    case 2: {
        std::vector<Value> values{number(neighbourCount_)};
        for (int cell = 0; cell < neighbourCount_; ++cell) {
            const Neighbour& n = neighbours_[static_cast<std::size_t>(cell)];
            for (const int v : {n.arfcn, n.rxlev, n.rxlev - 10, n.bsic})
                values.push_back(number(v));
        }
        return values;
    }
    case 3: return {number(nmo_), number(rac_), number(timeslots_), number(c31_), number(c32_)};
    case 4:
        // A tmsi_ above the signed range wraps to a negative number here, and build() casts it
        // back to the same unsigned value.
        return {Value{'s', 0, 0, "262"}, Value{'s', 0, 0, "01"}, number(lac_),
                number(static_cast<std::int32_t>(tmsi_))};
    case 5: return {number(retries_), number(retries_ > 1 ? 1 : 0), number(33), number(rxlevMin_)};
    case 6: return {Value{'s', 0, 0, "35-209900-176148-1"}, Value{'s', 0, 0, "262011234567890"}};
    // Class 7 lands here: a level of 40 is reported as -70.
    default: return {number(rxlev_ - 110)};
    }
}

StackTrace EmStackSimulator::build(const Format& format, const std::vector<Value>& values)
{
    StackTrace trace{format.sender, "", 0};
    const auto index = codebook_ != nullptr ? codebook_->find(format.types, format.format) : std::nullopt;
    // The order of the tests matters: formats without an index are not counted, and a
    // compressEvery_ of 0 never reaches the modulo. With 3, the third, sixth and ninth countable
    // traces are compressed.
    if (index && compressEvery_ > 0 && ++compressible_ % compressEvery_ == 0) {
        trace.data = "%";
        // A flood trace takes 13 bytes in this form: the sign, four for the index and four for
        // each of its two integers.
        appendLittleEndian(trace.data, *index, 4);
        for (const Value& value : values) {
            if (value.type == 's')
                trace.data.append(value.text).push_back('\0');
            else if (value.type == 'd')
                appendLittleEndian(trace.data, std::bit_cast<std::uint64_t>(value.real), 8);
            else
                appendLittleEndian(trace.data, static_cast<std::uint32_t>(value.integer), 4);
        }
        return trace;
    }
    std::vector<TraceArgument> arguments;
    for (const Value& value : values) {
        TraceArgument argument;
        argument.integer = static_cast<std::uint32_t>(value.integer);
        if (value.type == 'd') {
            argument.kind = TraceArgument::Kind::Real;
            argument.real = value.real;
        } else if (value.type == 's') {
            argument.kind = TraceArgument::Kind::Text;
            argument.text = value.text;
        }
        arguments.push_back(argument);
    }
    TraceFormatter::format(trace.data, format.format, arguments, 4000);
    return trace;
}

// A mask of 0 still moves the values on but yields no trace, and bits from 8 up are ignored. 0x81
// gives EM_SC, then EM_RSSI.
std::vector<StackTrace> EmStackSimulator::emTraces(std::uint32_t mask)
{
    drift();
    std::vector<StackTrace> traces;
    for (int classBit = 0; classBit < kClassCount; ++classBit) {
        if ((mask & (1u << classBit)) != 0)
            traces.push_back(build(formatOf(classBit, neighbourCount_), classValues(classBit)));
    }
    return traces;
}

std::vector<EmStackSimulator::Format> EmStackSimulator::allFormats()
{
    std::vector<Format> formats;
    for (int classBit = 0; classBit < kClassCount; ++classBit) {
        if (classBit != 2) {
            formats.push_back(formatOf(classBit, 0));
            continue;
        }
        // Seven variants, which with the seven other classes make 14 formats.
        for (int cells = 0; cells <= kMaxNeighbours; ++cells)
            formats.push_back(formatOf(classBit, cells));
    }
    return formats;
}

// The version and the number of formats come first, one per line, then a line per format. Indexes
// follow the order of allFormats(), so a new format shifts those after it: neighbour formats take
// 1002 to 1008, with three cells at 1005. The flood format is not among them.
std::string EmStackSimulator::coveringTable(std::uint32_t version)
{
    const std::vector<Format> formats = allFormats();
    std::string table = std::to_string(version) + "\n" + std::to_string(formats.size()) + "\n";
    std::uint32_t index = kFirstTableIndex;
    for (const Format& format : formats)
        table += std::to_string(index++) + "," + format.types + "," + format.format + "\n";
    return table;
}

// The class bit of -1 marks a format that no mask selects.
EmStackSimulator::Format EmStackSimulator::floodFormat()
{
    return {-1, "RR", "ii", "EM_FLOOD: seq: %d sent_us: %u"};
}

StackTrace EmStackSimulator::floodTrace(std::uint32_t sequence, std::uint32_t sentMicroseconds)
{
    // Values above the signed range survive the cast, since build() turns them back to unsigned.
    auto number = [](std::uint32_t value) { return Value{'i', static_cast<std::int32_t>(value), 0, {}}; };
    return build(floodFormat(), {number(sequence), number(sentMicroseconds)});
}

StackTrace EmStackSimulator::versionAnnouncement(std::uint32_t version)
{
    return {"SYST", "&" + std::to_string(version), 0};
}

StackTrace EmStackSimulator::noiseText()
{
    return {"RR", "RR: cell reselection started", 0x80000801u};
}

// The text begins like a class 0 report; the third member, which build() leaves at 0, sets it
// apart.
StackTrace EmStackSimulator::noisePrimitive()
{
    return {"RR", "EM_SC: arfcn: 999 rxlev: 99", 0x00001234u};
}

StackTrace EmStackSimulator::longText(std::size_t length)
{
    std::string text = "EM_LONG: pad:";
    // Pads with blanks but never cuts; the next step shortens the text when length is below the 13
    // characters of the prefix, so 5 gives "EM_LO".
    text.resize(std::max(length, text.size()), ' ');
    text.resize(length);
    return {"RR", text, 0};
}
