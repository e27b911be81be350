#pragma once

#include "engines/EmText.h"

// Appends `value` with `significantDigits` significant digits the way the Windows C run-time's
// _gcvt writes it, since handset users know the distance texts in that form:
// - the value is taken to 17 significant digits and rounded half-up from there;
// - fixed notation when the unrounded decimal exponent lies between -1 and digits - 1, else
//   exponent notation with at least three exponent digits ("1.11e+003");
// - trailing zeros after the decimal point are dropped but the point stays ("35.", "555.").
void appendGcvt(double value, int significantDigits, EmText& text);
