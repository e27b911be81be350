#pragma once

// Hexadecimal conversion of the handset maker's tool chain. Safe from any thread.

#ifdef __cplusplus
extern "C" {
#endif

// The value of the first `digits` characters of text read as hexadecimal digits (either
// letter case), at most 8. Reading stops early at the end of the text or at the first
// character that is not a hexadecimal digit; a null text or no digits gives 0.
unsigned int ASCIIToHex(const char* text, int digits);

#ifdef __cplusplus
}
#endif
