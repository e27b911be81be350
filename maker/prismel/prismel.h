#pragma once

// Primitive decoder data of the handset maker's tool chain: initialisation of the two
// description sets and decoder contexts built from a filter table.
//
// kdx_init and kex_init may be called from any thread, any number of times; a context is
// used by one thread at a time.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One filter record, 394 bytes without padding: which primitives a context decodes.
typedef struct PdiFilterRecord {
    uint8_t enabled;
    char element[128]; // NUL-padded
    char pattern[265]; // NUL-padded primitive-name pattern, '*' matches any run of characters
} PdiFilterRecord;

typedef struct PdiContext PdiContext;

void kdx_init(void);
void kex_init(void);

// A context holding a copy of the count filter records; null when the description sets were
// not initialised first, or the table is null or the count out of range (0 to 256).
PdiContext* pdi_createContext(const PdiFilterRecord* filters, int count);
void pdi_destroyContext(PdiContext* context);

// 1 when an enabled filter of the context matches the primitive name, else 0.
int pdi_isSelected(const PdiContext* context, const char* primitiveName);

#ifdef __cplusplus
}
#endif
