/*
 * Tests the marks that say which fields are wanted and what depends on them: whether a class
 * counts as wanted, and the blanking of its fields. Names go in through markWantedFields, the
 * marks live in the state, and results come from classWanted or the recording channel. Marks add
 * up until resetEmFieldTable clears them, so the fixture resets before each test. The field
 * table's shape is checked too, since groups and colour code pairs rely on neighbouring rows.
 */
#include "engines/AtEngineState.h"
#include "engines/EmDecoding.h"
#include "engines/EmFieldTable.h"

#include "EmAnswers.h"
#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EmWantedTest : public ::testing::Test {
  protected:
    void SetUp() override { resetEmFieldTable(state); }

    RecordingChannel channel;
    AtEngineState state;
};

TEST_F(EmWantedTest, tableHasItsRowsInIdOrderWithGroupsAndColourCodePairsInPlace)
{
    std::vector<std::uint32_t> expectedIds;
    for (std::uint32_t id = 0; id <= 101; ++id) {
        // Gaps at 54, 55 and 91 leave 102 - 3 = 99 rows.
        if (id != 54 && id != 55 && id != 91)
            expectedIds.push_back(id);
    }
    std::vector<std::uint32_t> ids;
    for (const EmField& field : emFieldTable)
        ids.push_back(field.id);
    EXPECT_EQ(ids, expectedIds);

    for (std::size_t row = 0; row < kEmFieldCount; ++row) {
        const EmField& field = emFieldTable[row];
        if (field.rule == EmRule::Group) {
            std::uint32_t memberTokens = 0;
            std::size_t member = row + 1;
            // Adds up the rows below the group until its token count is reached; a sum that
            // oversteps it means that the group would end inside a member.
            for (; memberTokens < field.tokens; ++member)
                memberTokens += emFieldTable[member].tokens;
            EXPECT_EQ(memberTokens, field.tokens) << field.name;
        }
        if (field.rule == EmRule::Bsic && field.role == EmRole::Decoded) {
            // One number supplies both colour codes, so the second row must come directly after
            // the first and is not decoded by itself.
            EXPECT_EQ(emFieldTable[row + 1].role, EmRole::Passive) << field.name;
        }
    }
}

TEST_F(EmWantedTest, marksOnlyKnownNamesComparedExactlyAndNeverClearsThem)
{
    // Just the first name matches a row: wrong case, a trailing space and the name of a translated
    // item all fail to match.
    markWantedFields(state, {"RxLev", "rxlev", "NoSuchItem", "RxLev_Trans", "ARFCN "});
    EXPECT_TRUE(classWanted(state, 1));
    decodeEmClass(channel, state, 1, emAnswers::classOne);
    const std::vector<Delivery> onlyRxLev = {{"RxLev", -1, "-70"}, {"RxLev_Trans", -1, "-70 dBm"}};
    EXPECT_EQ(channel.deliveries, onlyRxLev);

    markWantedFields(state, {"LP_MCC"});
    EXPECT_TRUE(classWanted(state, 1)) << "a later list adds marks";
    EXPECT_TRUE(classWanted(state, 4));

    resetEmFieldTable(state);
    EXPECT_FALSE(classWanted(state, 1));
    EXPECT_FALSE(classWanted(state, 4));
}

struct ClassWantedCase {
    std::vector<std::string> wanted;
    int emClass;
    bool expected;
};

// Keeps the test names short: the class number only.
void PrintTo(const ClassWantedCase& testCase, std::ostream* out)
{
    *out << "class " << testCase.emClass;
}

class ClassWantedTest : public EmWantedTest, public ::testing::WithParamInterface<ClassWantedCase> {};

TEST_P(ClassWantedTest, countsTheClassMembersOnly)
{
    markWantedFields(state, GetParam().wanted);
    EXPECT_EQ(classWanted(state, GetParam().emClass), GetParam().expected);
}

// A mark on BSIC_BCC makes class 1 wanted, although decoding delivers nothing for that mark alone.
// NC_NUM and the dummy rows do not make their class wanted, and the numbers 0 and 9 have no
// members.
INSTANTIATE_TEST_SUITE_P(
    Membership, ClassWantedTest,
    ::testing::Values(ClassWantedCase{{}, 1, false}, ClassWantedCase{{"ARFCN"}, 1, true},
                      ClassWantedCase{{"ARFCN"}, 2, false}, ClassWantedCase{{"ARFCN"}, 0, false},
                      ClassWantedCase{{"ARFCN"}, 9, false}, ClassWantedCase{{"BSIC_BCC"}, 1, true},
                      ClassWantedCase{{"NC_NUM"}, 3, false}, ClassWantedCase{{"NC_BCC"}, 3, true},
                      ClassWantedCase{{"LP_DUMMY"}, 4, false}, ClassWantedCase{{"CHD_HC_S_Time"}, 6, true},
                      ClassWantedCase{{"PWR_A5_3"}, 7, true},
                      ClassWantedCase{{"ID_DUMMY1", "ID_DUMMY2", "ID_DUMMY3"}, 8, false},
                      ClassWantedCase{{"ID_TMSI"}, 8, true},
                      ClassWantedCase{{"TSC", "GPRS_Support"}, 8, false}));

TEST_F(EmWantedTest, blankingGivesEachWantedMemberTheBlankValueThenEndsTheUpdate)
{
    markWantedFields(state, {"ARFCN", "RxLev", "BSIC_BCC", "TAV", "NC_NUM", "G_RAC"});
    // NC_NUM and G_RAC are not in class 1 and get nothing. BSIC_BCC is blanked on its own mark,
    // unlike in decoding, where it depends on BSIC_NCC.
    blankEmClass(channel, state, 1);
    const std::vector<Delivery> expected = {
        {"ARFCN", -1, " "},    {"RxLev", -1, " "}, {"RxLev_Trans", -1, " "},
        {"BSIC_BCC", -1, " "}, {"TAV", -1, " "},   {"TAV_Trans", -1, " "},
    };
    EXPECT_EQ(channel.deliveries, expected);
    EXPECT_EQ(channel.endUpdates, 1);
    EXPECT_EQ(channel.deliveriesSinceEndUpdate, 0);
}

TEST_F(EmWantedTest, blankingNeighbourFieldsCoversAllSixCellsButNotTheCount)
{
    markWantedFields(state, {"NC_NUM", "NC_C1"});
    blankEmClass(channel, state, 3);
    // Value and translation alternate cell by cell, whereas a cell blanked during decoding gets
    // the value alone.
    std::vector<Delivery> expected;
    for (int cell = 0; cell < 6; ++cell) {
        expected.push_back({"NC_C1", cell, " "});
        expected.push_back({"NC_C1_Trans", cell, " "});
    }
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmWantedTest, blankingSkipsDummiesAndBlanksGroupMembersAsTheirOwnRows)
{
    markWantedFields(state, {"ID_DUMMY1", "ID_TMSI", "PWR_A5_1", "PWR_Classmark2", "CHD_Hopping_Channels"});
    blankEmClass(channel, state, 8);
    blankEmClass(channel, state, 7);
    blankEmClass(channel, state, 6);
    // The order follows the calls and then the table, not the list of marks: PWR_Classmark2
    // precedes PWR_A5_1 because a group's row stands above its members.
    const std::vector<Delivery> expected = {
        {"ID_TMSI", -1, " "},
        {"PWR_Classmark2", -1, " "},
        {"PWR_A5_1", -1, " "},
        {"CHD_Hopping_Channels", -1, " "},
    };
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmWantedTest, blankingAClassOutsideOneToEightDoesNothing)
{
    markWantedFields(state, {"ARFCN", "TSC"});
    blankEmClass(channel, state, 0);
    blankEmClass(channel, state, 9);
    EXPECT_TRUE(channel.deliveries.empty());
    // No update is ended here, whereas blanking class 1 ends exactly one.
    EXPECT_EQ(channel.endUpdates, 0);
}

} // namespace
