/*
 * Checks the evaluation of threshold expressions in its two steps: compileExpression turns infix
 * text into postfix text with a blank before each token, and evaluatePostfix computes an int from
 * that, putting the given value in place of "$". Both return a code and deliver their output
 * through a reference. The two scanning helpers, for operators and operands, are tested by
 * themselves first. Most tests loop over a table of cases and print the case's text on failure, so
 * a new case is a new row. The last test changes the locale of the process and has to put it back.
 */
#include "thresholds/ExpressionEvaluator.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

using EE = ExpressionEvaluator;

// The result is the operator's number, or -1 if the whole run of operator characters is no
// operator. "/ 2" gives 2 because the blank ends the run, while "***" is one run and fails
// although it starts with "*". Leading blanks are not skipped, so the caller must do that.
TEST(ExpressionEvaluator, matchOperatorTakesTheLongestRunOfOperatorCharacters)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"*", 1},
        {"/ 2", 2},
        {"\\", 3},
        {"%", 4},
        {"<<", 5},
        {">>1", 6},
        {"-", 7},
        {"+", 8},
        {"^", 9},
        {"&", 10},
        {"|", 11},
        {"!|", 12},
        {"&&", 13},
        {"||", 14},
        {"!&", 15},
        {"==", 16},
        {"<", 17},
        {">", 18},
        {">=", 19},
        {"!=", 20},
        {"<= 5", 21},
        {"<=-", -1}, // maximal munch: not "<="
                     // followed by "-"
        {"!", -1},
        {"=", -1},
        {"***", -1},
        {"", -1},
        {"a+", -1},
        {" +", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EE::matchOperator(c.text), c.expected) << '"' << c.text << '"';
}

// "12.5x+3" gives 5, as letters count like digits and "+" ends the operand. The underscore ends
// one too, so "RX_Level" gives 2. A "$" is complete by itself, whatever follows it. A length of 0
// means that no operand starts here.
TEST(ExpressionEvaluator, operandLengthCountsDollarAloneOrAlphanumericsAndPeriods)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"$", 1}, {"$abc", 1}, {"12.5x+3", 5}, {"RX_Level", 2}, {"+1", 0}, {"", 0}, {"(", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EE::operandLength(c.text), c.expected) << '"' << c.text << '"';
}

// A sign without a left operand gets a 0 put before it and then acts as a binary operator with its
// usual precedence. "-7 / 2" is therefore 0 - (7 / 2) = -3. The negated operators invert all bits:
// 5 & 3 is 1, so "5 !& 3" is -2. Values lose their fraction before use, which is why 4.9 satisfies
// "$ <= 4".
TEST(ExpressionEvaluator, compilesToPostfixAndEvaluates)
{
    struct Case {
        const char* infix;
        const char* postfix;
        const char* value;
        int result;
    };
    const Case cases[] = {
        {"($ > 10) && ($ < 20)", " $ 10 > $ 20 < &&", "15", 1},
        {"($ > 10) && ($ < 20)", " $ 10 > $ 20 < &&", "25", 0},
        // Comparisons bind loosest: ((15 > (10 && 15)) < 20).
        {"$ > 10 && $ < 20", " $ 10 $ && > 20 <", "15", 1},
        {"$ > 10 && $ < 20", " $ 10 $ && > 20 <", "0", 1},
        {"-5", " 0 5 -", "", -5},
        // The inserted 0 becomes the right operand of "*".
        {"$ * -1", " $ 0 * 1 -", "123", -1},
        {"$ * -1", " $ 0 * 1 -", "-7", -1},
        {"3 * (-5)", " 3 0 5 - *", "", -15},
        {"7 / 2", " 7 2 /", "", 3},
        {"7 \\ 2", " 7 2 \\", "", 3},
        {"-7 / 2", " 0 7 2 / -", "", -3},
        {"-7 % 2", " 0 7 2 % -", "", -1},
        {"$ % 2", " $ 2 %", "-7", -1},
        {"$ / 2", " $ 2 /", "-7", -3},
        {"1 << 33", " 1 33 <<", "", 2},
        {"-8 >> 1", " 0 8 1 >> -", "", -4},
        {"$ >> 1", " $ 1 >>", "-8", -4},
        {"5 !& 3", " 5 3 !&", "", -2},
        {"5 !| 3", " 5 3 !|", "", -8},
        {"6 ^ 3 | 8", " 6 3 ^ 8 |", "", 13},
        {"1 + 2 * 3", " 1 2 3 * +", "", 7},
        {"10 - 4 - 3", " 10 4 - 3 -", "", 3}, // left-associative
        {"2 || 0", " 2 0 ||", "", 1},
        {"$ != 3", " $ 3 !=", "3", 0},
        {"$ >= -100", " $ 0 100 - >=", "-100", 1}, // "-" binds tighter than ">="
        {"$ <= 4", " $ 4 <=", "4.9", 1},
        {"$ == 12", " $ 12 ==", "12.345", 1},
        {"$ == -3", " $ 0 3 - ==", "-3.7", 1},
        {"$ == 1000", " $ 1000 ==", "1e3", 1},
        {"$==$", " $ $ ==", "8", 1},
        {"\t$\n<\r0x10 ", " $ 0x10 <", "15", 1}, // strtod reads hexadecimal too
    };
    for (const Case& c : cases) {
        // Starts non-empty to show that compiling replaces the old contents and does not append to
        // them.
        std::string postfix = "stale";
        ASSERT_EQ(EE::compileExpression(c.infix, postfix), EE::COMPILE_OK) << c.infix;
        EXPECT_EQ(postfix, c.postfix) << c.infix;
        // No case expects this number, so a result that was never written would be noticed.
        int result = 12345;
        EXPECT_EQ(EE::evaluatePostfix(postfix, result, c.value), EE::EVALUATE_OK)
            << c.infix << " with " << c.value;
        EXPECT_EQ(result, c.result) << c.infix << " with " << c.value;
    }
}

// Counting parentheses is not enough: ")(" has one of each and still is unbalanced, because the
// closing one comes first. "$ <=- 3" fails as a bad character since "<=-" is read as one run and
// matches no operator.
TEST(ExpressionEvaluator, compileFailuresReportTheirCode)
{
    struct Case {
        const char* infix;
        int code;
    };
    const Case cases[] = {
        {"((1)", EE::COMPILE_UNBALANCED},       {"1 )", EE::COMPILE_UNBALANCED},
        {")(", EE::COMPILE_UNBALANCED},         {"(", EE::COMPILE_UNBALANCED},
        {"1 # 2", EE::COMPILE_BAD_CHARACTER},   {"$ <=- 3", EE::COMPILE_BAD_CHARACTER},
        {"$ > 'a'", EE::COMPILE_BAD_CHARACTER}, {"\xc3\xa4", EE::COMPILE_BAD_CHARACTER},
    };
    for (const Case& c : cases) {
        std::string postfix;
        EXPECT_EQ(EE::compileExpression(c.infix, postfix), c.code) << c.infix;
    }
}

// These expressions all compile, even the empty one, and fail only when evaluated. "1 2" leaves
// two values where one result is expected. Dividing -2147483648 by -1 would give 2147483648, which
// does not fit an int, so it is reported like a division by zero; the remainder is treated the
// same way.
TEST(ExpressionEvaluator, evaluationFailuresReportTheirCode)
{
    struct Case {
        const char* infix;
        const char* value;
        int code;
    };
    const Case cases[] = {
        {"$ == 1", "true", EE::EVALUATE_NOT_A_NUMBER},
        {"$ > 0", "NULL", EE::EVALUATE_NOT_A_NUMBER},
        {"$ > 0", "12 dBm", EE::EVALUATE_NOT_A_NUMBER},
        {"$ > 0", " ", EE::EVALUATE_NOT_A_NUMBER}, // the blank value of an emptied item
        {"$ > 0", "inf", EE::EVALUATE_NOT_A_NUMBER},
        {"$ > 0", "nan", EE::EVALUATE_NOT_A_NUMBER},
        {"1 2", "", EE::EVALUATE_VALUES_LEFT},
        {"", "5", EE::EVALUATE_MISSING_OPERAND},
        {"   ", "5", EE::EVALUATE_MISSING_OPERAND},
        {"1 / 0", "", EE::EVALUATE_ARITHMETIC},
        {"1 \\ $", "0", EE::EVALUATE_ARITHMETIC},
        {"1 % 0", "", EE::EVALUATE_ARITHMETIC},
        {"$ / (0 - 1)", "-2147483648", EE::EVALUATE_ARITHMETIC},
        {"$ % (0 - 1)", "-2147483648", EE::EVALUATE_ARITHMETIC},
    };
    for (const Case& c : cases) {
        std::string postfix;
        ASSERT_EQ(EE::compileExpression(c.infix, postfix), EE::COMPILE_OK) << c.infix;
        int result = 0;
        EXPECT_EQ(EE::evaluatePostfix(postfix, result, c.value), c.code)
            << c.infix << " with \"" << c.value << '"';
    }
}

// Calls the evaluator without the compiler, so it has to detect bad input itself. In " 1 2 + *"
// the sum leaves a single value, one too few for "*". " 1x" fails because a number must fill its
// whole token.
TEST(ExpressionEvaluator, handWrittenPostfixWithMissingOperandsOrStrayCharactersFails)
{
    struct Case {
        const char* postfix;
        int code;
    };
    const Case cases[] = {
        {" +", EE::EVALUATE_MISSING_OPERAND},       {" 1 +", EE::EVALUATE_MISSING_OPERAND},
        {" 1 2 + *", EE::EVALUATE_MISSING_OPERAND}, {" ( 1", EE::EVALUATE_NOT_A_NUMBER},
        {" 1 # 2", EE::EVALUATE_NOT_A_NUMBER},      {" 1x", EE::EVALUATE_NOT_A_NUMBER},
    };
    for (const Case& c : cases) {
        int result = 0;
        EXPECT_EQ(EE::evaluatePostfix(c.postfix, result, ""), c.code) << c.postfix;
    }
}

// Results are the low 32 bits read as a signed number: 2147483647 * 2 is 4294967294, which becomes
// -2. Shift counts are reduced first, so ">> 40" shifts by 8 and turns -256 into -1. Operands are
// cut likewise: 1e10 less twice 4294967296 is 1410065408, and 1e300 is a multiple of 4294967296,
// which leaves 0.
TEST(ExpressionEvaluator, arithmeticWrapsAroundInThirtyTwoBits)
{
    struct Case {
        const char* infix;
        const char* value;
        int result;
    };
    const Case cases[] = {
        {"$ + 1", "2147483647", INT_MIN},
        {"$ - 1", "-2147483648", INT_MAX},
        {"$ * 2", "2147483647", -2},
        {"$ * $", "65536", 0},
        {"1 << 31", "", INT_MIN},
        {"1 << 32", "", 1}, // the count is taken modulo 32
        {"$ << 4", "-1", -16},
        {"$ >> 40", "-256", -1},
        {"$ >> 31", "-2147483648", -1},
        {"$ / 3", "-2147483648", -715827882},
        // Operands keep the low 32 bits of their truncated value.
        {"$", "4294967297", 1},
        {"$", "-4294967297", -1},
        {"$", "1e10", 1410065408},
        {"$", "2147483648", INT_MIN},
        {"$", "1e300", 0},
    };
    for (const Case& c : cases) {
        std::string postfix;
        ASSERT_EQ(EE::compileExpression(c.infix, postfix), EE::COMPILE_OK) << c.infix;
        int result = 0;
        ASSERT_EQ(EE::evaluatePostfix(postfix, result, c.value), EE::EVALUATE_OK)
            << c.infix << " with " << c.value;
        EXPECT_EQ(result, c.result) << c.infix << " with " << c.value;
    }
}

// Qt applications take their number format from the user's locale; a decimal comma must not
// turn "12.5" into "not a number".
TEST(ExpressionEvaluator, valuesAreReadWithADecimalPointWhateverTheLocale)
{
    // A null result means that the locale was not changed, so skipping here leaves nothing to
    // restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the German locale is missing (scripts/install-deps.sh generates it)";
    ASSERT_EQ(std::strtod("0,5", nullptr), 0.5); // the locale is really in effect

    int result = 0;
    // 12.5 is cut to 12, so the comparison holds, provided the period is accepted as decimal
    // point.
    const int code = EE::evaluatePostfix(" $ 12 ==", result, "12.5");
    // The locale applies to the whole process; left in place, it would change how later tests read
    // and write numbers.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(code, EE::EVALUATE_OK);
    EXPECT_EQ(result, 1);
}
