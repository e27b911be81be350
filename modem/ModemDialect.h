#pragma once

// The family of engineering commands a module answers besides the standard ones.
enum class ModemDialect {
    Generic,
    Quectel,
    Simcom,
};
