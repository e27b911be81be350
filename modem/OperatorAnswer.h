#pragma once

#include <optional>
#include <string>
#include <string_view>

// The answer of AT+COPS?: "+COPS: <mode>[,<format>,"<oper>"[,<AcT>]]". Pure functions; any
// thread.

struct OperatorFields {
    std::optional<int> mode;
    std::optional<int> format;
    std::string oper; // as the module gives it, empty when not registered
    std::optional<int> act;
};

// Reads a "+COPS:" line; another line gives no fields.
OperatorFields parseOperator(std::string_view line);

// MCC and MNC of a numeric operator of five or six digits ("26201" is 262 and 01); both empty
// for any other text, such as a long name.
struct NumericOperator {
    std::string mcc;
    std::string mnc;
};
NumericOperator splitNumericOperator(std::string_view oper);
