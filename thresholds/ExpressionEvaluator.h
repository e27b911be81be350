#pragma once

#include <cstdint>
#include <string>

// Integer expressions over an item's value: "$" stands for the delivered value text.
//
// An infix text such as "($ > 10) && ($ < 20)" is compiled once into a postfix text of tokens,
// each preceded by one space (" $ 10 > $ 20 < &&"), and the postfix text is evaluated on a stack
// of 32-bit signed integers for every value. Arithmetic wraps around in 32 bits; division or
// remainder by zero and the smallest integer divided by -1 fail instead of trapping.
//
// Threads: every function is a pure function of its arguments over a constant table and may be
// called from any thread.
class ExpressionEvaluator {
  public:
    // compileExpression results.
    static constexpr int COMPILE_OK = 0;
    static constexpr int COMPILE_UNBALANCED = 1;    // a parenthesis without its partner
    static constexpr int COMPILE_BAD_CHARACTER = 3; // neither operator, operand nor parenthesis

    // evaluatePostfix results.
    static constexpr int EVALUATE_OK = 0;
    static constexpr int EVALUATE_MISSING_OPERAND = 1; // also: nothing to evaluate at all
    static constexpr int EVALUATE_NOT_A_NUMBER = 3;
    static constexpr int EVALUATE_VALUES_LEFT = 4;
    static constexpr int EVALUATE_ARITHMETIC = 5; // division by zero, INT_MIN / -1

    static constexpr int OPERATOR_COUNT = 21;

    // The operator that starts `text` by maximal munch, as its entry number 1..21, or -1.
    static int matchOperator(const std::string& text);
    // The length of the operand that starts `text`: 1 for "$", else the run of letters,
    // digits and periods (0 when none).
    static int operandLength(const std::string& text);
    // Infix to postfix; `postfix` is rewritten in every case.
    static int compileExpression(const std::string& infix, std::string& postfix);
    // Evaluates `postfix` with `value` in place of "$"; `result` is set on success.
    static int evaluatePostfix(const std::string& postfix, int& result, const std::string& value);

    // Table access, for entry numbers 1..OPERATOR_COUNT ("" and -1 for any other number).
    static const char* operatorText(int entry);
    static int precedence(int entry);
    // Applies operator `entry` to (a, b); false for an arithmetic failure.
    static bool apply(int entry, std::int32_t a, std::int32_t b, std::int32_t& result);

    // The same functions on a position inside a longer text, without copying it.
    static int matchOperatorAt(const std::string& text, std::size_t position, std::size_t& length);
    static int operandLengthAt(const std::string& text, std::size_t position);
};
