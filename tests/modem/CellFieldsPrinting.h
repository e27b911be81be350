/*
 * Writes a cell field struct into GoogleTest's failure text as one brace-enclosed line, so that a
 * failed comparison names the fields that differ. Each PrintTo passes its struct's fields one by
 * one to printField, where overload resolution picks the form for an optional or for a string, and
 * an unset field leaves no trace.
 */
#pragma once

#include "modem/CellFields.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

// Readable GoogleTest failure messages for the cell field structs: only the fields that are set.

namespace cellfieldsprinting {

// The test is for presence and not for the value, so a field holding 0 is still printed as name=0.
template <typename T> void printField(std::ostream& out, const char* name, const std::optional<T>& value)
{
    if (value)
        out << name << '=' << *value << ' ';
}

// A plain string has no unset state, so empty counts as unset here. The quotes make stray blanks
// in a value visible.
inline void printField(std::ostream& out, const char* name, const std::string& value)
{
    if (!value.empty())
        out << name << "=\"" << value << "\" ";
}

} // namespace cellfieldsprinting

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// struct.
inline void PrintTo(const ServingCellFields& c, std::ostream* out)
{
    using cellfieldsprinting::printField;
    *out << "{ ";
    // A field missing from this list is missing from the failure text too, although a comparison
    // may have failed on it.
    printField(*out, "rat", c.rat);
    printField(*out, "state", c.state);
    printField(*out, "mcc", c.mcc);
    printField(*out, "mnc", c.mnc);
    printField(*out, "lac", c.lac);
    printField(*out, "tac", c.tac);
    printField(*out, "cellId", c.cellId);
    printField(*out, "channel", c.channel);
    printField(*out, "band", c.band);
    printField(*out, "bsic", c.bsic);
    printField(*out, "pci", c.pci);
    printField(*out, "rxlevDbm", c.rxlevDbm);
    printField(*out, "rsrpDbm", c.rsrpDbm);
    printField(*out, "rsrqDb", c.rsrqDb);
    printField(*out, "rssiDbm", c.rssiDbm);
    printField(*out, "sinrDb", c.sinrDb);
    printField(*out, "c1", c.c1);
    printField(*out, "c2", c.c2);
    printField(*out, "ta", c.ta);
    printField(*out, "rxqual", c.rxqual);
    *out << '}';
}

inline void PrintTo(const NeighbourCellFields& c, std::ostream* out)
{
    using cellfieldsprinting::printField;
    *out << "{ ";
    printField(*out, "rat", c.rat);
    printField(*out, "channel", c.channel);
    printField(*out, "bsic", c.bsic);
    printField(*out, "pci", c.pci);
    printField(*out, "lac", c.lac);
    printField(*out, "cellId", c.cellId);
    printField(*out, "rxlevDbm", c.rxlevDbm);
    printField(*out, "rsrpDbm", c.rsrpDbm);
    printField(*out, "rsrqDb", c.rsrqDb);
    printField(*out, "c1", c.c1);
    printField(*out, "c2", c.c2);
    *out << '}';
}
