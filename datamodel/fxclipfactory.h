// Effect-clip classes register, beside their factory, a type name and a
// display description in FXClipTypeTable: two parallel lists of at most 16
// texts, filled at start-up in registration order. Tools offer the table as
// the effects a user may add; the compiler only fills it.
#pragma once

#include "datamodel/factory.h"

struct FXClipTypeTable_t {
    static constexpr int kMaxTypes = 16;
    const char* m_pTypeNames[kMaxTypes] = {};
    const char* m_pDescriptions[kMaxTypes] = {};
    int m_nCount = 0;
};

// The process-wide table (made on first use, so any static may register).
FXClipTypeTable_t& FXClipTypeTable();
// Appends one entry; false (and nothing stored) when the table is full or a
// text is null.
bool AddFXClipType(const char* typeName, const char* description);

// A factory like CDmElementFactory that also lists its class in FXClipTypeTable.
template <class T>
class CDmFXClipFactory : public CDmElementFactory<T> {
public:
    CDmFXClipFactory(const char* typeName, const char* poolName, const char* description)
        : CDmElementFactory<T>(typeName, poolName) {
        AddFXClipType(typeName, description);
    }
};

#define IMPLEMENT_FXCLIP_ELEMENT_FACTORY(typeName, className, description)                                \
    CUtlSymbolLarge className::GetStaticTypeSymbol() {                                                    \
        static CUtlSymbolLarge s_symbol = ElementTypeSymbolOf(#typeName);                                 \
        return s_symbol;                                                                                  \
    }                                                                                                     \
    static CDmFXClipFactory<className> g_##className##_Factory(#typeName, #className " pool", description); \
    CDmElementFactoryHelper g_##className##_Helper(#typeName, &g_##className##_Factory);                 \
    CDmElementFactoryHelper* g_##className##_HelperPtr = &g_##className##_Helper;
