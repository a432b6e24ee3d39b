#pragma once

// A plain decimal ("-12.345678" without its sign, "8", "1.5e3") read into
// a float, correctly rounded; returns the end of the number, or null where
// the text is anything else (hex, words, a bare exponent mark, more digits
// than are exact) and a full conversion must decide.
const char* ParsePlainFloat(const char* p, const char* end, float& out);
