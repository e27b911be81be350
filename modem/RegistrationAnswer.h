#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The registration answers +CREG, +CGREG and +CEREG of 3GPP TS 27.007. Pure functions; any
// thread.

// A polled answer starts with <n> ("+CREG: 2,1,"DC51","B919",0"); an unsolicited one starts
// with <stat> ("+CREG: 1,"DC51","B919",0").
enum class RegistrationForm {
    Polled,
    Unsolicited,
};

struct RegistrationFields {
    std::optional<int> stat;
    std::optional<std::int64_t> area; // lac or tac, from hex
    std::optional<std::int64_t> cell; // ci, from hex
    std::optional<int> act;

    bool holdsAreaAndCell() const { return area.has_value() && cell.has_value(); }
};

// Reads `line` when it starts with `prefix` ("+CREG:", "+CGREG:" or "+CEREG:"); fields after
// <AcT> (reject causes, timers, rac) are ignored. A line of another prefix gives no fields.
RegistrationFields parseRegistration(std::string_view line, std::string_view prefix, RegistrationForm form);
