/*
 * Checks how the answer text of one class becomes item deliveries, by decoding literal answers
 * into a channel that records them. A test marks the wanted fields, decodes through the fixture
 * and compares item, index and value; index -1 goes with items that have no cell. Fields take
 * their numbers from the text in order, so what one field consumes decides what the next one sees,
 * and many cases turn on that. The state carries the wanted marks and the last neighbour count
 * from one decode to the next.
 */
#include "engines/EmDecoding.h"
#include "engines/AtEngineState.h"
#include "engines/EmFieldTable.h"

#include "EmAnswers.h"
#include "RecordingChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EmDecodingTest : public ::testing::Test {
  protected:
    // Leaves no field wanted, so a decode delivers nothing until wantAll or markWantedFields has
    // been called.
    void SetUp() override { resetEmFieldTable(state); }

    void wantAll()
    {
        ItemList names;
        for (const EmField& field : emFieldTable)
            names.push_back(field.name);
        markWantedFields(state, names);
    }

    void decode(int emClass, const std::string& answer) { decodeEmClass(channel, state, emClass, answer); }

    RecordingChannel channel;
    AtEngineState state;
};

TEST_F(EmDecodingTest, classOneAnswerDeliversEveryFieldWithItsText)
{
    wantAll();
    // The fourth number, 40, gives 40 - 110 = -70 for RxLev, and 26 = 3 * 8 + 2 splits into NCC 3
    // and BCC 2. Seventeen numbers become 24 deliveries because of the translated items and that
    // split.
    decode(1, emAnswers::classOne);

    const std::vector<Delivery> expected = {
        {"ARFCN", -1, "82"},
        {"C1", -1, "40"},
        {"C1_Trans", -1, "40 dBm"},
        {"C2", -1, "40"},
        {"C2_Trans", -1, "40 dBm"},
        {"RxLev", -1, "-70"},
        {"RxLev_Trans", -1, "-70 dBm"},
        {"BSIC_NCC", -1, "3"},
        {"BSIC_BCC", -1, "2"},
        {"DSC", -1, "15"},
        {"TxLev", -1, "1"},
        {"Time_Slot", -1, "6"},
        {"RX_Level_Full", -1, "0"},
        {"RX_Level_Sub", -1, "0"},
        {"RLT", -1, "0"},
        {"TAV", -1, "0"},
        {"TAV_Trans", -1, "NA"},
        {"RX_Qual_Full", -1, "0"},
        {"RX_Qual_Full_Trans", -1, " BER < 0.2%"},
        {"RX_Qual_Sub", -1, "0"},
        {"RX_Qual_Sub_Trans", -1, " BER < 0.2%"},
        {"LAC", -1, "34568"},
        {"CBA", -1, "0"},
        {"CBQ", -1, "0"},
    };
    EXPECT_EQ(channel.deliveries, expected);
    EXPECT_EQ(channel.deliveriesSinceEndUpdate, 0) << "every field's deliveries end the update";
    EXPECT_EQ(channel.messages, 0);
}

TEST_F(EmDecodingTest, onlyWantedFieldsAreDelivered)
{
    // BSIC_BCC comes only with BSIC_NCC; the mark of the BCC row plays no part in decoding.
    markWantedFields(state, {"RxLev", "BSIC_BCC", "LAC", "LP_MNC"});
    decode(1, emAnswers::classOne);

    const std::vector<Delivery> expected = {
        {"RxLev", -1, "-70"},
        {"RxLev_Trans", -1, "-70 dBm"},
        {"LAC", -1, "34568"},
    };
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmDecodingTest, nothingIsDeliveredWithoutWantedFieldsOrForAClassOutsideOneToEight)
{
    decode(1, emAnswers::classOne);
    wantAll();
    decode(0, emAnswers::classOne);
    decode(9, emAnswers::classOne);
    EXPECT_TRUE(channel.deliveries.empty());
}

TEST_F(EmDecodingTest, answerCutShortEndsTheClassWithoutBlankingTheRest)
{
    wantAll();
    // The four numbers fill ARFCN, C1, C2 and RxLev. OK ends the reading there, and the later
    // fields get no delivery at all, not even a blank.
    decode(1, " 82,40,40,40\r\nOK\r\n");

    const std::vector<Delivery> expected = {
        {"ARFCN", -1, "82"},        {"C1", -1, "40"},     {"C1_Trans", -1, "40 dBm"},     {"C2", -1, "40"},
        {"C2_Trans", -1, "40 dBm"}, {"RxLev", -1, "-70"}, {"RxLev_Trans", -1, "-70 dBm"},
    };
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmDecodingTest, answerEndingWithoutOkEndsTheClassAtTheEndOfTheText)
{
    wantAll();
    // Four numbers for five fields, with the end of the text in place of OK.
    decode(5, " 2,1,5,4");
    EXPECT_EQ(channel.deliveries.size(), 4u);
    EXPECT_FALSE(channel.valueOf("PLMN_ReleaseCause"));
}

TEST_F(EmDecodingTest, cannedAnswersOfTheOtherClasses)
{
    wantAll();
    struct Case {
        int emClass;
        const char* answer;
        std::vector<Delivery> some;
    };
    // In class 4 the repeat 4 reads 4 + 2 = 6 MFP and the interval 60 * 6 = 360 min. LP_MNC joins
    // 0, 1 and 15 to 0115 and also takes the following minus sign as a token without digits, so
    // LP_TMSI comes out unsigned. In class 8, 3, 0, 1 and 16 are joined to 30116 in the same way,
    // while ID_TMSI is read as a number and keeps its sign.
    const std::vector<Case> cases = {
        {2,
         emAnswers::classTwo,
         {{"G_Split_Paging", -1, "0"},
          {"G_Split_Paging_Trans", -1, "False"},
          {"G_RAC", -1, "255"},
          {"G_TAV", -1, "255"},
          {"G_C32", -1, "0"}}},
        {4,
         emAnswers::classFour,
         {{"LP_Repeat", -1, "4"},
          {"LP_Repeat_Trans", -1, "6 MFP"},
          {"LP_Update_Interval_Trans", -1, "360 min"},
          {"LP_MCC", -1, "262"},
          {"LP_MNC", -1, "0115"},
          {"LP_TMSI", -1, "1121310731"}}},
        {5,
         emAnswers::classFive,
         {{"PLMN_Retries", -1, "2"}, {"PLMN_RxLevMin", -1, "4"}, {"PLMN_ReleaseCause", -1, "-15098"}}},
        {6,
         emAnswers::classSix,
         {{"CHD_Cipher_Status", -1, "1"},
          {"CHD_Cipher_Status_Trans", -1, "On"},
          {"CHD_Hopping_Channels", -1, "25,30,33,43,82,"},
          {"CHD_HSN", -1, "0"},
          {"CHD_DTX_Status_Trans", -1, "On"}}},
        {7,
         emAnswers::classSeven,
         {{"PWR_Rev_Lev", -1, "1"},
          {"PWR_A5_1", -1, "0"},
          {"PWR_RF_Power_Cap", -1, "3"},
          {"PWR_Classmark2", -1, "110301100110"},
          {"PWR_MB_Sub", -1, "6"},
          {"PWR_Classmark3", -1, "600001114000010000"}}},
        {8,
         emAnswers::classEight,
         {{"ID_DUMMY1", -1, "30116"},
          {"ID_IMEISV", -1, "0044000035071120"},
          {"ID_DUMMY2", -1, "11115"},
          {"ID_IMSI", -1, "262015710081572"},
          {"ID_DUMMY3", -1, "255"},
          {"ID_TMSI", -1, "-1121310731"}}},
    };
    for (const Case& testCase : cases) {
        channel.clear();
        decode(testCase.emClass, testCase.answer);
        for (const Delivery& delivery : testCase.some)
            EXPECT_EQ(channel.valueOf(delivery.itemId, delivery.index), delivery.value)
                << "class " << testCase.emClass << " " << delivery;
        EXPECT_EQ(channel.deliveriesSinceEndUpdate, 0);
    }
}

TEST_F(EmDecodingTest, classFourDeliversNoneOfTheUnusedDummyRow)
{
    wantAll();
    decode(4, emAnswers::classFour);
    EXPECT_FALSE(channel.valueOf("LP_DUMMY"));
    // Seven: repeat and interval with a translation each, then LP_MCC, LP_MNC and LP_TMSI.
    EXPECT_EQ(channel.deliveries.size(), 7u);
}

// The rules' texts, each through an answer that puts one number into one field.
struct RuleCase {
    int emClass;
    std::string answer;
    const char* itemId;
    const char* expected;
};

// Builds a class 1 answer of seventeen numbers with one of them replaced. The position counts from
// 0 and must be below 17. A space goes before the first number and a comma before the others, as
// in the canned answers.
std::string classOneWith(std::size_t position, const std::string& number)
{
    std::vector<std::string> numbers = {"82", "40", "40", "40", "26", "15",    "1", "6", "0",
                                        "0",  "0",  "0",  "0",  "0",  "34568", "0", "0"};
    numbers[position] = number;
    std::string answer;
    for (const std::string& each : numbers)
        answer += (answer.empty() ? " " : ",") + each;
    return answer + "\r\nOK\r\n";
}

// Places counted from 0, which must match the order in which class 1 is decoded: 3 is the fourth
// number, read as RxLev.
constexpr std::size_t c1Position = 1;
constexpr std::size_t rxLevPosition = 3;
constexpr std::size_t bsicPosition = 4;
constexpr std::size_t tavPosition = 11;
constexpr std::size_t rxQualFullPosition = 12;

// Keeps the test names short: the item only (the answer is in the failure message).
void PrintTo(const RuleCase& testCase, std::ostream* out)
{
    *out << testCase.itemId;
}

class EmRuleTest : public EmDecodingTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(EmRuleTest, givesTheTextOrValue)
{
    wantAll();
    decode(GetParam().emClass, GetParam().answer);
    EXPECT_EQ(channel.valueOf(GetParam().itemId), GetParam().expected) << GetParam().answer;
}

// TAV_Trans is the number times 0.555 km in three significant digits: 18 gives 9.99, 63 gives
// 34.965, shown as "35." with the point kept, and 2000 gives 1110, shown with a three-digit
// exponent. Zero and below give NA. A BSIC of -1 yields NCC 7, as 63 does. An RX_Qual_Full of -1
// gets the same text as 7, and G_Split_Paging reads True for 2 and for -1.
INSTANTIATE_TEST_SUITE_P(
    Rules, EmRuleTest,
    ::testing::Values(
        RuleCase{1, classOneWith(c1Position, "-5"), "C1_Trans", "-5 dBm"},
        RuleCase{1, classOneWith(rxLevPosition, "63"), "RxLev", "-47"},
        RuleCase{1, classOneWith(rxLevPosition, "63"), "RxLev_Trans", "-47 dBm"},
        RuleCase{1, classOneWith(bsicPosition, "63"), "BSIC_NCC", "7"},
        RuleCase{1, classOneWith(bsicPosition, "63"), "BSIC_BCC", "7"},
        RuleCase{1, classOneWith(bsicPosition, "-1"), "BSIC_NCC", "7"},
        RuleCase{1, classOneWith(tavPosition, "1"), "TAV_Trans", "0.555 km"},
        RuleCase{1, classOneWith(tavPosition, "2"), "TAV_Trans", "1.11 km"},
        RuleCase{1, classOneWith(tavPosition, "9"), "TAV_Trans", "5. km"},
        RuleCase{1, classOneWith(tavPosition, "18"), "TAV_Trans", "9.99 km"},
        RuleCase{1, classOneWith(tavPosition, "63"), "TAV_Trans", "35. km"},
        RuleCase{1, classOneWith(tavPosition, "63"), "TAV", "63"},
        RuleCase{1, classOneWith(tavPosition, "181"), "TAV_Trans", "100. km"},
        RuleCase{1, classOneWith(tavPosition, "1000"), "TAV_Trans", "555. km"},
        RuleCase{1, classOneWith(tavPosition, "2000"), "TAV_Trans", "1.11e+003 km"},
        RuleCase{1, classOneWith(tavPosition, "0"), "TAV_Trans", "NA"},
        RuleCase{1, classOneWith(tavPosition, "-4"), "TAV_Trans", "NA"},
        RuleCase{1, classOneWith(rxQualFullPosition, "1"), "RX_Qual_Full_Trans", " 0.2% < BER < 0.4%"},
        RuleCase{1, classOneWith(rxQualFullPosition, "2"), "RX_Qual_Full_Trans", " 0.4% < BER < 0.8%"},
        RuleCase{1, classOneWith(rxQualFullPosition, "3"), "RX_Qual_Full_Trans", " 0.8% < BER < 1.6%"},
        RuleCase{1, classOneWith(rxQualFullPosition, "4"), "RX_Qual_Full_Trans", " 1.6% < BER < 3.2%"},
        RuleCase{1, classOneWith(rxQualFullPosition, "5"), "RX_Qual_Full_Trans", " 3.2% < BER < 6.4%"},
        RuleCase{1, classOneWith(rxQualFullPosition, "6"), "RX_Qual_Full_Trans", " 6.4% < BER < 12.8%"},
        RuleCase{1, classOneWith(rxQualFullPosition, "7"), "RX_Qual_Full_Trans", " 12.8% < BER"},
        RuleCase{1, classOneWith(rxQualFullPosition, "-1"), "RX_Qual_Full_Trans", " 12.8% < BER"},
        RuleCase{2, " 0,0,2,0,0,0,0,0,0,0", "G_Split_Paging_Trans", "True"},
        RuleCase{2, " 0,0,-1,0,0,0,0,0,0,0", "G_Split_Paging_Trans", "True"},
        RuleCase{4, " -2,0,2,6,2,0,1,15,7", "LP_Repeat_Trans", "0 MFP"},
        RuleCase{4, " 4,-3,2,6,2,0,1,15,7", "LP_Update_Interval_Trans", "-18 min"},
        RuleCase{6, " 0\r\n1,2\r\n0,0\r\nOK\r\n", "CHD_Cipher_Status_Trans", "Off"},
        RuleCase{6, " 0\r\n1,2\r\n0,0\r\nOK\r\n", "CHD_DTX_Status_Trans", "Off"}));

// How the tokenizer reads numbers, through the five plain integers of class 5.
struct TokenCase {
    const char* answer;
    std::vector<std::string> values; // PLMN_Retries onwards, as far as they are delivered
};

void PrintTo(const TokenCase& testCase, std::ostream* out)
{
    *out << testCase.values.size() << " values";
}

class EmTokenTest : public EmDecodingTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(EmTokenTest, readsTheNumbers)
{
    wantAll();
    // The class 5 fields have no translated items and no splits, so deliveries and numbers match
    // one to one.
    decode(5, GetParam().answer);
    std::vector<std::string> values;
    for (const Delivery& delivery : channel.deliveries)
        values.push_back(delivery.value);
    EXPECT_EQ(values, GetParam().values) << GetParam().answer;
}

// Characters ahead of a number are skipped (x1 gives 1), those behind it are dropped (12abc34
// gives 12), and a token without digits, such as O or a lone minus, counts as 0. Commas, spaces
// and line ends separate, and a run of them counts once. OK ends the reading in upper, lower or
// mixed case, so numbers after it are ignored. Values beyond the range of 32 bits are held at its
// limits, and numbers after the fifth stay unread.
INSTANTIATE_TEST_SUITE_P(
    Tokens, EmTokenTest,
    ::testing::Values(TokenCase{" 2,x1,O,4,-15098\r\nOK\r\n", {"2", "1", "0", "4", "-15098"}},
                      TokenCase{" +7,-,12abc34,4,5\r\n", {"7", "0", "12", "4", "5"}},
                      TokenCase{" 2,1,ok,4,5\r\n", {"2", "1"}}, TokenCase{" 2,1,Ok", {"2", "1"}},
                      TokenCase{"", {}}, TokenCase{"\r\nOK\r\n1,2,3,4,5", {}},
                      TokenCase{" 99999999999,-99999999999,0,0,0",
                                {"2147483647", "-2147483648", "0", "0", "0"}},
                      TokenCase{"1\r\n2 3\n4,,5", {"1", "2", "3", "4", "5"}},
                      TokenCase{" 1,2,3,4,5,6,7\r\nOK\r\n", {"1", "2", "3", "4", "5"}}));

TEST_F(EmDecodingTest, neighbourCellsAtOrAboveTheCountAreBlanked)
{
    wantAll();
    decode(3, emAnswers::classThree);

    EXPECT_EQ(channel.valueOf("NC_NUM"), "5");
    // The count is 5, so cell 4 shows its reported 0, while cell 5, which also has a 0 in the
    // answer, is blanked.
    const std::vector<std::string> arfcns = {"95", "22", "19", "86", "0", " "};
    for (int cell = 0; cell < 6; ++cell)
        EXPECT_EQ(channel.valueOf("NC_ARFCN", cell), arfcns[cell]) << "cell " << cell;
    // Each line of the answer holds one quantity for all six cells: 25 gives 25 - 110 = -85 here,
    // and 26 gives the colour codes 3 and 2 below.
    EXPECT_EQ(channel.valueOf("NC_RxLev", 0), "-85");
    EXPECT_EQ(channel.valueOf("NC_RxLev_Trans", 0), "-85 dBm");
    EXPECT_EQ(channel.valueOf("NC_C1_Trans", 3), "4 dBm");
    EXPECT_EQ(channel.valueOf("NC_NCC", 0), "3");
    EXPECT_EQ(channel.valueOf("NC_BCC", 0), "2");
    EXPECT_EQ(channel.valueOf("NC_Cell_ID", 3), "27136");
    EXPECT_EQ(channel.valueOf("NC_Frame_Offset", 2), "1475597");
    EXPECT_EQ(channel.valueOf("NC_Time_Alignment", 1), "3632");
    // A blanked cell blanks the value only, and for the colour codes both of them.
    EXPECT_EQ(channel.valueOf("NC_RxLev", 5), " ");
    EXPECT_FALSE(channel.valueOf("NC_RxLev_Trans", 5));
    EXPECT_EQ(channel.valueOf("NC_NCC", 5), " ");
    EXPECT_EQ(channel.valueOf("NC_BCC", 5), " ");
    EXPECT_EQ(channel.valueOf("NC_CBQ", 5), " ");
    EXPECT_EQ(channel.deliveriesSinceEndUpdate, 0);
    // The next decode needs this to tell a fall to 0 from a repeated 0.
    EXPECT_EQ(state.lastNeighbourCount, 5);
}

// One count line and eleven lines of six sevens, so every cell has a number ready whatever the
// count says.
std::string classThreeWithCount(int count)
{
    std::string answer = " " + std::to_string(count) + "\r\n";
    for (int line = 0; line < 11; ++line)
        answer += "7,7,7,7,7,7\r\n";
    return answer + "OK\r\n";
}

TEST_F(EmDecodingTest, neighbourCountFallingToZeroBlanksEveryWantedCellOnce)
{
    markWantedFields(state, {"NC_ARFCN", "NC_RxLev"});
    decode(3, classThreeWithCount(3));
    EXPECT_EQ(channel.valueOf("NC_ARFCN", 2), "7");
    EXPECT_EQ(channel.valueOf("NC_ARFCN", 3), " ");

    channel.clear();
    // The last count was 3, so this 0 is a change. All six cells are blanked, including the three
    // that were blank already, and one field is finished before the next begins.
    decode(3, classThreeWithCount(0));
    std::vector<Delivery> expected;
    for (const char* itemId : {"NC_ARFCN", "NC_RxLev"}) {
        for (int cell = 0; cell < 6; ++cell)
            expected.push_back({itemId, cell, " "});
    }
    EXPECT_EQ(channel.deliveries, expected);

    channel.clear();
    decode(3, classThreeWithCount(0));
    EXPECT_TRUE(channel.deliveries.empty()) << "a further count of 0 changes nothing";
}

TEST_F(EmDecodingTest, neighbourCountOfZeroStillDeliversTheCount)
{
    markWantedFields(state, {"NC_NUM", "NC_ARFCN"});
    // A fresh state counts as having had no neighbours, so this 0 is no change and NC_ARFCN gets
    // no blanks.
    decode(3, classThreeWithCount(0));
    const std::vector<Delivery> expected = {{"NC_NUM", -1, "0"}};
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmDecodingTest, groupCutShortKeepsItsMembersButNotItsValue)
{
    wantAll();
    // Five numbers where the full line has twelve: each member goes out as it is read, but
    // PWR_Classmark2 needs all of them and is not delivered.
    decode(7, " 1,1,0,3,0\r\nOK\r\n");
    const std::vector<Delivery> expected = {
        {"PWR_Rev_Lev", -1, "1"},      {"PWR_ES_Ind", -1, "1"}, {"PWR_A5_1", -1, "0"},
        {"PWR_RF_Power_Cap", -1, "3"}, {"PWR_PS_Cap", -1, "0"},
    };
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmDecodingTest, groupIsDeliveredWithoutItsMembersBeingWanted)
{
    markWantedFields(state, {"PWR_Classmark3"});
    // The value joins the eighteen numbers of the second line; those of the first line are passed
    // over to reach them.
    decode(7, emAnswers::classSeven);
    const std::vector<Delivery> expected = {{"PWR_Classmark3", -1, "600001114000010000"}};
    EXPECT_EQ(channel.deliveries, expected);
}

TEST_F(EmDecodingTest, digitTextKeepsAtMostThirtyThreeDigitsAndDecodingGoesOn)
{
    wantAll();
    // The sixteen numbers of ID_IMEISV hold 2 * 20 + 14 = 54 digits, of which 33 are kept. The
    // rest are still consumed, or ID_IMSI would start in the wrong place.
    decode(8, " 3,0,1,16,12345678901234567890,12345678901234567890,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
              "1,1,1,15,2,6,2,0,1,5,7,1,0,0,8,1,5,7,2,255\r\n-1121310731\r\nOK\r\n");
    EXPECT_EQ(channel.valueOf("ID_IMEISV"), "123456789012345678901234567890123");
    EXPECT_EQ(channel.valueOf("ID_IMSI"), "262015710081572");
    EXPECT_EQ(channel.valueOf("ID_TMSI"), "-1121310731");
}

TEST_F(EmDecodingTest, signedTokenAddsNoDigitsToADigitText)
{
    wantAll();
    // Four tokens go into LP_MNC: the minus, 5, the plus and 1, which leaves 51. LP_TMSI then
    // starts at 15, and 9 and 77 stay unread.
    decode(4, " 4,60,2,6,2,-5,+1,15,9,77\r\nOK\r\n");
    // A sign is a token of no digits; the cursor moves one character on, so that the sign's
    // digits make the next token.
    EXPECT_EQ(channel.valueOf("LP_MNC"), "51");
    EXPECT_EQ(channel.valueOf("LP_TMSI"), "15");
}

TEST_F(EmDecodingTest, lineWithoutCarriageReturnIsSkippedAndDecodingGoesOnInPlace)
{
    wantAll();
    // With no carriage return ahead, the hopping line takes nothing and the cursor stays, so 25
    // and 30 go to the two fields after it.
    decode(6, " 1\n25,30");
    EXPECT_EQ(channel.valueOf("CHD_Cipher_Status_Trans"), "On");
    EXPECT_FALSE(channel.valueOf("CHD_Hopping_Channels"));
    EXPECT_EQ(channel.valueOf("CHD_HSN"), "25");
    EXPECT_EQ(channel.valueOf("CHD_DTX_Status"), "30");
}

TEST_F(EmDecodingTest, longLineKeepsThirtyThreeCharacters)
{
    wantAll();
    // 1 to 9 with their commas take 18 characters and 10 to 14 another 15, which makes 33. Only
    // the text is cut: reading resumes at the next line, with 4 for CHD_HSN.
    decode(6, " 1\r\n1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\r\n4,0\r\nOK\r\n");
    EXPECT_EQ(channel.valueOf("CHD_Hopping_Channels"), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,");
    EXPECT_EQ(channel.valueOf("CHD_HSN"), "4");
    EXPECT_EQ(channel.valueOf("CHD_DTX_Status_Trans"), "Off");
}

} // namespace
