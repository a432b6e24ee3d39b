/*
 * Keeps one process-wide table in a function-local static and appends to it by storing the
 * caller's pointers, so both texts must outlive it.
 */
#include "datamodel/fxclipfactory.h"

FXClipTypeTable_t& FXClipTypeTable() {
    static FXClipTypeTable_t s_table;
    return s_table;
}

bool AddFXClipType(const char* typeName, const char* description) {
    FXClipTypeTable_t& table = FXClipTypeTable();
    if (!typeName || !description || table.m_nCount >= FXClipTypeTable_t::kMaxTypes) return false;
    table.m_pTypeNames[table.m_nCount] = typeName;
    table.m_pDescriptions[table.m_nCount] = description;
    ++table.m_nCount;
    return true;
}
