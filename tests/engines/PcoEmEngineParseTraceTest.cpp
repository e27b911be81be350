#include "engines/PcoEmEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Per key: the value, then the values of its repeats in order of arrival.
using Fields = std::map<std::string, std::vector<std::string>>;

struct ParseCase {
    const char* what;
    std::vector<std::string> texts; // parsed in this order within one poll
    std::vector<int> results;       // parseTrace's result for each text
    Fields fields;                  // receivedFields afterwards
};

Fields receivedOf(const PcoEmEngine& engine)
{
    Fields fields;
    for (const auto& [key, field] : engine.receivedFields()) {
        std::vector<std::string>& values = fields[key];
        values.push_back(field.value);
        for (const TraceField& repeat : field.repeats)
            values.push_back(repeat.value);
    }
    return fields;
}

const std::vector<ParseCase> parseCases = {
    {"two fields", {"P:f: 82 g: 40"}, {2}, {{"P.f", {" 82"}}, {"P.g", {" 40"}}}},
    {"a repeated field and a value with a blank inside",
     {"P:a: 1 b: 2 3 a: 4"},
     {3},
     {{"P.a", {" 1", " 4"}}, {"P.b", {" 2 3"}}}},
    {"one leading blank of a name is dropped",
     {"EM_SC: f: 82 g: 40"},
     {2},
     {{"EM_SC.f", {" 82"}}, {"EM_SC.g", {" 40"}}}},
    {"only one leading blank of a name is dropped", {"P:  a: 1"}, {1}, {{"P. a", {" 1"}}}},
    {"a field three times", {"P: n: 1 n: 2 n: 3"}, {3}, {{"P.n", {" 1", " 2", " 3"}}}},
    {"repeats across the traces of one poll",
     {"P: a: 1", "P: a: 2 b: 5"},
     {1, 2},
     {{"P.a", {" 1", " 2"}}, {"P.b", {" 5"}}}},
    {"single-value trace keeps the whole rest under the prefix", {"EM_TA: 12"}, {0}, {{"EM_TA", {" 12"}}}},
    {"single-value trace keeps letters too", {"EM_VER: rev 3b"}, {0}, {{"EM_VER", {" rev 3b"}}}},
    {"a later single value replaces the earlier one",
     {"EM_TA: 12", "EM_TA: 13"},
     {0, 0},
     {{"EM_TA", {" 13"}}}},
    {"prefix with nothing after it", {"EM_X:"}, {0}, {{"EM_X", {""}}}},
    {"empty text", {""}, {-1}, {}},
    {"no colon", {"EM_SC 82 40"}, {-1}, {}},
    {"a field at the very end without a value", {"P: a: 5 b:"}, {2}, {{"P.a", {" 5"}}, {"P.b", {""}}}},
    {"a value at the very end without a blank", {"P: a:7"}, {1}, {{"P.a", {"7"}}}},
    {"one trailing blank of a value is dropped", {"P: a: 5 "}, {1}, {{"P.a", {" 5"}}}},
    {"only the blank just before the end is dropped",
     {"P: a: 1  b: 2"},
     {2},
     {{"P.a", {" 1 "}}, {"P.b", {" 2"}}}},
    {"a value ends at a carriage return", {"P: a: 12\r\n"}, {1}, {{"P.a", {" 12"}}}},
    // The one character skipped after a value is the carriage return; the line feed stays at
    // the start of the next name.
    {"a field after a line break", {"P: a: 12\r\nb: 3"}, {2}, {{"P.a", {" 12"}}, {"P.\nb", {" 3"}}}},
    {"a value ends at a line feed", {"P: a: -3\nb: 4"}, {2}, {{"P.a", {" -3"}}, {"P.b", {" 4"}}}},
    // Values end at the first letter: a unit becomes the start of the next name.
    {"a unit after a value", {"P: rxlev: -70 dBm ta: 3"}, {2}, {{"P.rxlev", {" -70"}}, {"P.dBm ta", {" 3"}}}},
    // The character skipped after a value is skipped whatever it is.
    {"a letter right after a value", {"P: a: 1b: 2"}, {2}, {{"P.a", {" 1"}}, {"P.", {" 2"}}}},
    {"a value that starts with a letter is empty", {"P: a:x b: 1"}, {2}, {{"P.a", {""}}, {"P.b", {" 1"}}}},
    {"signs and punctuation stay in the value",
     {"P: pos: -5, +3.2; / q: 1"},
     {2},
     {{"P.pos", {" -5, +3.2; /"}}, {"P.q", {" 1"}}}},
    {"a failed text adds nothing to what the poll has", {"P: a: 1", "garbage"}, {1, -1}, {{"P.a", {" 1"}}}},
};

TEST(PcoEmEngineParseTrace, splitsTracesIntoKeyedFieldsWithRepeats)
{
    for (const ParseCase& parseCase : parseCases) {
        SCOPED_TRACE(parseCase.what);
        PcoEmEngine engine;
        std::vector<int> results;
        for (const std::string& text : parseCase.texts)
            results.push_back(engine.parseTrace(text));
        EXPECT_EQ(results, parseCase.results);
        EXPECT_EQ(receivedOf(engine), parseCase.fields);
    }
}

} // namespace
