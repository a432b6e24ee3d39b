// Where the data model makes its undo records. Each maker returns the record
// to hand to CDataModel::AddUndoElement, or null when there is none to make.
// They capture the state before the change, so callers make the record
// before they store. Until the undo records exist every maker returns null.
#pragma once

#include "datamodel/attribute.h"
#include "datamodel/undo.h"

template <class T>
CUndoElement* MakeUndoAttributeSetValue(CDmAttribute* attribute, const T& newValue) {
    return nullptr;
}
inline CUndoElement* MakeUndoAttributeAddRemove(CDmAttribute* attribute, bool isRemoval) { return nullptr; }
inline CUndoElement* MakeUndoAttributeRename(CDmAttribute* attribute, CUtlSymbolLarge oldName,
                                             CUtlSymbolLarge newName) {
    return nullptr;
}
inline CUndoElement* MakeUndoCreateElement(DmElementHandle_t handle) { return nullptr; }
inline CUndoElement* MakeUndoDestroyElement(DmElementHandle_t handle) { return nullptr; }

template <class T>
CUndoElement* MakeUndoArraySetValue(CDmAttribute* attribute, int index, const T& newValue) {
    return nullptr;
}
template <class T>
CUndoElement* MakeUndoArraySetMultiple(CDmAttribute* attribute, int index, int count, const T* values) {
    return nullptr;
}
template <class T>
CUndoElement* MakeUndoArrayInsertCopyBefore(CDmAttribute* attribute, int index, const T& value) {
    return nullptr;
}
template <class T>
CUndoElement* MakeUndoArrayInsertBefore(CDmAttribute* attribute, int index, int count) {
    return nullptr;
}
template <class T>
CUndoElement* MakeUndoArrayRemove(CDmAttribute* attribute, bool fastRemove, int index, int count) {
    return nullptr;
}
// values null: the record only keeps the old contents.
template <class T>
CUndoElement* MakeUndoArrayCopyAll(CDmAttribute* attribute, const T* values, int count) {
    return nullptr;
}
