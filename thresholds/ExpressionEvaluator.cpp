/*
 * Compiles infix conditions to postfix text and evaluates that text on 32-bit integers, with "$"
 * standing for a value supplied at evaluation. Compiling moves operators over a stack by
 * precedence and writes tokens separated by spaces; evaluating reads the tokens back with the same
 * matching functions, so both sides agree on where a token ends. The compiler checks characters
 * and parentheses, while bad numbers and missing operands show up only in the evaluation. For
 * example, "($ + 2) * 3" becomes " $ 2 + 3 *", which gives 21 for the value 5.
 */
#include "thresholds/ExpressionEvaluator.h"

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

struct OperatorEntry {
    const char* text;
    int precedence;
};

// Entry numbers are the row numbers counted from 1. Comparisons bind loosest of all, even below
// && and ||, and shifts tighter than addition, so written conditions need their parentheses.
constexpr std::array<OperatorEntry, ExpressionEvaluator::OPERATOR_COUNT> kOperatorTable{{
    {"*", 19},  {"/", 19},  {"\\", 19}, {"%", 18}, {"<<", 17}, {">>", 17}, {"-", 16},
    {"+", 16},  {"^", 15},  {"&", 15},  {"|", 15}, {"!|", 15}, {"&&", 14}, {"||", 14},
    {"!&", 15}, {"==", 13}, {"<", 13},  {">", 13}, {">=", 13}, {"!=", 13}, {"<=", 13},
}};

// Must stay in the order of kOperatorTable, as matchOperatorAt() returns a row number that apply()
// switches on. A row added to one needs its place in the other.
enum Entry {
    MULTIPLY = 1,
    DIVIDE,
    DIVIDE_BACKSLASH,
    REMAINDER,
    SHIFT_LEFT,
    SHIFT_RIGHT,
    SUBTRACT,
    ADD,
    XOR,
    AND,
    OR,
    NOR,
    LOGICAL_AND,
    LOGICAL_OR,
    NAND,
    EQUAL,
    LESS,
    GREATER,
    GREATER_EQUAL,
    NOT_EQUAL,
    LESS_EQUAL,
};

constexpr const char* kOperatorCharacters = "!<>=*/%+-^&|\\";

bool isOperatorCharacter(char c)
{
    // strchr also finds the terminating null of the list, so '\0' has to be ruled out first.
    return c != '\0' && std::strchr(kOperatorCharacters, c) != nullptr;
}

// Letters count too, so "0x1F" and "1e3" are single operands. Whether a token really is a number
// is decided in convertOperand().
bool isOperandCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.';
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Wrap-around arithmetic as 32-bit two's complement machines do it, computed unsigned so that
// overflow is defined.
std::int32_t wrap(std::uint32_t bits)
{
    return static_cast<std::int32_t>(bits);
}

std::uint32_t bitsOf(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}

// Numbers are read the same way whatever locale the application set: "12.345" always has a
// decimal point.
locale_t numericLocale()
{
    // Made once on first use and kept for the life of the program.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod's reading of an operand, truncated toward zero, reduced to its low 32 bits.
bool convertOperand(const std::string& text, std::int32_t& number)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double parsed = strtod_l(begin, &end, numericLocale());
    // The whole text must be read, so "12ab" and "1.2.3" are refused.
    if (end != begin + text.size())
        return false;
    if (!std::isfinite(parsed))
        return false; // "inf" and "nan" read completely but have no integer value
    const double residue = std::fmod(std::trunc(parsed), 4294967296.0); // exact for doubles
    // Converting a negative double to an unsigned type is undefined, so the residue is first moved
    // into 0 to 4294967295. "-1.7" truncates to -1, becomes 4294967295 and wraps back to -1;
    // "4294967301" comes out as 5.
    const double positive = residue < 0 ? residue + 4294967296.0 : residue;
    number = wrap(static_cast<std::uint32_t>(positive));
    return true;
}

} // namespace

namespace {

bool isEntry(int entry)
{
    return entry >= 1 && entry <= ExpressionEvaluator::OPERATOR_COUNT;
}

} // namespace

const char* ExpressionEvaluator::operatorText(int entry)
{
    return isEntry(entry) ? kOperatorTable[static_cast<std::size_t>(entry - 1)].text : "";
}

// Higher binds tighter. Anything that is not an entry gives -1, below every operator.
int ExpressionEvaluator::precedence(int entry)
{
    return isEntry(entry) ? kOperatorTable[static_cast<std::size_t>(entry - 1)].precedence : -1;
}

// Takes the whole run of operator characters and accepts it only if it equals a table row, so ">="
// is never read as ">". Neighbouring operators therefore need a space: "5 > -3" compiles, but ">-"
// matches nothing. The length is that of the run, even when the result is -1.
int ExpressionEvaluator::matchOperatorAt(const std::string& text, std::size_t position, std::size_t& length)
{
    std::size_t end = position;
    while (end < text.size() && isOperatorCharacter(text[end]))
        ++end;
    length = end - position;
    if (length == 0)
        return -1;
    for (std::size_t i = 0; i < kOperatorTable.size(); ++i) {
        const char* candidate = kOperatorTable[i].text;
        if (std::strlen(candidate) == length && text.compare(position, length, candidate) == 0)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

// "$" is an operand on its own, so "$5" is two operands. A length of 0 means that no operand
// starts here.
int ExpressionEvaluator::operandLengthAt(const std::string& text, std::size_t position)
{
    if (position < text.size() && text[position] == '$')
        return 1;
    std::size_t end = position;
    while (end < text.size() && isOperandCharacter(text[end]))
        ++end;
    return static_cast<int>(end - position);
}

int ExpressionEvaluator::matchOperator(const std::string& text)
{
    std::size_t length = 0;
    return matchOperatorAt(text, 0, length);
}

int ExpressionEvaluator::operandLength(const std::string& text)
{
    return operandLengthAt(text, 0);
}

// On false the result is left untouched. Both operands are already computed, so && and || do not
// skip their right side: "0 && 1 / 0" fails as a whole.
bool ExpressionEvaluator::apply(int entry, std::int32_t a, std::int32_t b, std::int32_t& result)
{
    // Only the low five bits count, since shifting by 32 or more is undefined: 1 << 33 gives 2.
    const std::uint32_t shift = bitsOf(b) & 31u;
    switch (entry) {
    case MULTIPLY: result = wrap(bitsOf(a) * bitsOf(b)); return true;
    case DIVIDE:
    case DIVIDE_BACKSLASH:
    case REMAINDER:
        // The processor traps on both; a threshold must simply count as not in range.
        if (b == 0 || (a == INT_MIN && b == -1))
            return false;
        // Both round toward zero, so -7 / 2 is -3 and -7 % 2 is -1.
        result = entry == REMAINDER ? a % b : a / b;
        return true;
    case SHIFT_LEFT: result = wrap(bitsOf(a) << shift); return true;
    case SHIFT_RIGHT: result = a >> shift; return true; // arithmetic shift since C++20
    case SUBTRACT: result = wrap(bitsOf(a) - bitsOf(b)); return true;
    case ADD: result = wrap(bitsOf(a) + bitsOf(b)); return true;
    case XOR: result = a ^ b; return true;
    case AND: result = a & b; return true;
    case OR: result = a | b; return true;
    case NOR: result = ~(a | b); return true;
    case LOGICAL_AND: result = (a != 0 && b != 0) ? 1 : 0; return true;
    case LOGICAL_OR: result = (a != 0 || b != 0) ? 1 : 0; return true;
    case NAND: result = ~(a & b); return true;
    case EQUAL: result = a == b ? 1 : 0; return true;
    case LESS: result = a < b ? 1 : 0; return true;
    case GREATER: result = a > b ? 1 : 0; return true;
    case GREATER_EQUAL: result = a >= b ? 1 : 0; return true;
    case NOT_EQUAL: result = a != b ? 1 : 0; return true;
    case LESS_EQUAL: result = a <= b ? 1 : 0; return true;
    default: return false;
    }
}

namespace {

// The operator stack of the compiler: entry numbers, with 0 for an open parenthesis.
constexpr int OPEN_PARENTHESIS = 0;

void appendToken(std::string& postfix, const char* token, std::size_t length)
{
    postfix += ' ';
    postfix.append(token, length);
}

void appendOperator(std::string& postfix, int entry)
{
    const char* text = ExpressionEvaluator::operatorText(entry);
    appendToken(postfix, text, std::strlen(text));
}

} // namespace

// The postfix text is usable only after COMPILE_OK; on an error it holds the part written so far.
// An empty expression compiles to an empty text, which evaluatePostfix() then reports as a missing
// operand.
int ExpressionEvaluator::compileExpression(const std::string& infix, std::string& postfix)
{
    postfix.clear();
    std::vector<int> stack;
    bool previousIsOperator = false;
    std::size_t position = 0;
    while (position < infix.size()) {
        const char c = infix[position];
        if (isSpace(c)) {
            ++position;
            continue;
        }
        if (c == '(') {
            // previousIsOperator is left as it is, so the minus in "2 * (-5)" still gets its 0: "
            // 2 0 5 - *".
            stack.push_back(OPEN_PARENTHESIS);
            ++position;
            continue;
        }
        if (c == ')') {
            for (;;) {
                // An empty stack here means that this ")" has no matching "(".
                if (stack.empty())
                    return COMPILE_UNBALANCED;
                const int top = stack.back();
                stack.pop_back();
                if (top == OPEN_PARENTHESIS)
                    break;
                appendOperator(postfix, top);
            }
            ++position;
            continue;
        }
        std::size_t length = 0;
        const int entry = matchOperatorAt(infix, position, length);
        if (entry > 0) {
            // A leading or repeated operator gets the left operand 0: this is how "-5" works.
            if (postfix.empty() || previousIsOperator)
                postfix += " 0";
            // Operators that bind at least as tightly go out first, which makes equal ones group
            // from the left: "10 - 4 - 3" becomes " 10 4 - 3 -", or 3. An open parenthesis stops
            // this, so nothing outside it is written early. In "$ > 5 && $ < 9" the && binds
            // first, giving " $ 5 $ && > 9 <".
            while (!stack.empty() && stack.back() != OPEN_PARENTHESIS &&
                   precedence(stack.back()) >= precedence(entry)) {
                appendOperator(postfix, stack.back());
                stack.pop_back();
            }
            stack.push_back(entry);
            previousIsOperator = true;
            position += length;
            continue;
        }
        const int operand = operandLengthAt(infix, position);
        if (operand == 0)
            return COMPILE_BAD_CHARACTER;
        appendToken(postfix, infix.data() + position, static_cast<std::size_t>(operand));
        previousIsOperator = false;
        position += static_cast<std::size_t>(operand);
    }
    while (!stack.empty()) {
        const int top = stack.back();
        stack.pop_back();
        // A parenthesis still on the stack was never closed.
        if (top == OPEN_PARENTHESIS)
            return COMPILE_UNBALANCED;
        appendOperator(postfix, top);
    }
    return COMPILE_OK;
}

// The result is written only with EVALUATE_OK or EVALUATE_VALUES_LEFT; in the latter case it is
// the topmost value, for instance 2 for "1 2". Other errors return before it is set.
int ExpressionEvaluator::evaluatePostfix(const std::string& postfix, int& result, const std::string& value)
{
    std::vector<std::int32_t> stack;
    std::size_t position = 0;
    while (position < postfix.size()) {
        if (isSpace(postfix[position])) {
            ++position;
            continue;
        }
        std::size_t length = 0;
        const int entry = matchOperatorAt(postfix, position, length);
        if (entry > 0) {
            if (stack.size() < 2)
                return EVALUATE_MISSING_OPERAND;
            // The right operand was pushed last, so it comes off first: "10 4 -" is 10 - 4.
            const std::int32_t b = stack.back();
            stack.pop_back();
            const std::int32_t a = stack.back();
            stack.pop_back();
            std::int32_t combined = 0;
            if (!apply(entry, a, b, combined))
                return EVALUATE_ARITHMETIC;
            stack.push_back(combined);
            position += length;
            continue;
        }
        const int operand = operandLengthAt(postfix, position);
        if (operand == 0)
            return EVALUATE_NOT_A_NUMBER; // a character a compiled expression never holds
        const std::string token = postfix.substr(position, static_cast<std::size_t>(operand));
        std::int32_t number = 0;
        // The value skips the token rules and goes to the conversion whole, so it may carry a
        // sign, as in "-12.5", which a token cannot.
        if (!convertOperand(token == "$" ? value : token, number))
            return EVALUATE_NOT_A_NUMBER;
        stack.push_back(number);
        position += static_cast<std::size_t>(operand);
    }
    if (stack.empty())
        return EVALUATE_MISSING_OPERAND;
    result = stack.back();
    stack.pop_back();
    return stack.empty() ? EVALUATE_OK : EVALUATE_VALUES_LEFT;
}
