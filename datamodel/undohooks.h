// Where the data model makes its undo records. Each maker returns the record
// to hand to CDataModel::AddUndoElement, or null when there is none to make.
// They capture the state before the change, so callers make the record
// before they store.
#pragma once

#include "datamodel/attribute.h"
#include "datamodel/undo.h"
#include "datamodel/undorecords.h"

template <class T>
CUndoElement* MakeUndoAttributeSetValue(CDmAttribute* attribute, const T& newValue) {
    return CreateUndoAttributeSetValue<T>(attribute, newValue);
}
inline CUndoElement* MakeUndoAttributeAddRemove(CDmAttribute* attribute, bool isRemoval) {
    return CreateUndoAttributeAddRemove(attribute, isRemoval);
}
inline CUndoElement* MakeUndoAttributeRename(CDmAttribute* attribute, CUtlSymbolLarge oldName,
                                             CUtlSymbolLarge newName) {
    return CreateUndoAttributeRename(attribute, oldName, newName);
}
inline CUndoElement* MakeUndoCreateElement(DmElementHandle_t handle) { return CreateUndoCreateElement(handle); }
// Hides the element: it is destroyed when the record is released.
inline CUndoElement* MakeUndoDestroyElement(DmElementHandle_t handle) { return CreateUndoDestroyElement(handle); }

template <class T>
CUndoElement* MakeUndoArraySetValue(CDmAttribute* attribute, int index, const T& newValue) {
    return CreateUndoArraySetValue<T>(attribute, index, newValue);
}
template <class T>
CUndoElement* MakeUndoArraySetMultiple(CDmAttribute* attribute, int index, int count, const T* values) {
    return CreateUndoArraySetMultiple<T>(attribute, index, count, values);
}
template <class T>
CUndoElement* MakeUndoArrayInsertCopyBefore(CDmAttribute* attribute, int index, const T& value) {
    return CreateUndoArrayInsertCopyBefore<T>(attribute, index, value);
}
template <class T>
CUndoElement* MakeUndoArrayInsertBefore(CDmAttribute* attribute, int index, int count) {
    return CreateUndoArrayInsertBefore<T>(attribute, index, count);
}
template <class T>
CUndoElement* MakeUndoArrayRemove(CDmAttribute* attribute, bool fastRemove, int index, int count) {
    return CreateUndoArrayRemove<T>(attribute, fastRemove, index, count);
}
// values null: the record only keeps the old contents.
template <class T>
CUndoElement* MakeUndoArrayCopyAll(CDmAttribute* attribute, const T* values, int count) {
    return CreateUndoArrayCopyAll<T>(attribute, values, count);
}
