// The undo records of attribute edits, element creation and destruction,
// attribute addition, removal and renames. A record finds its attribute
// again by owner handle and name at Undo and Redo, and does nothing when
// the element or the attribute is gone or has another type. Records of
// element handles hold a strong reference on every element they store, so
// an element that only undo data refers to stays alive until it is wiped.
//
// The Create* functions build the record for an edit that is about to
// happen (they read the state before it) and return it for
// CDataModel::AddUndoElement.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/undo.h"
#include "datamodel/valueforms.h"
#include "foundation/utlbuffer.h"

namespace undo_detail {

// Takes a strong reference when T is an element handle and compiles to nothing for other types, so
// the record templates can call it on every value. Each Hold needs one Drop of the same value, or
// the element's count stays off.
template <class T>
void Hold(const T& value) {
    if constexpr (std::is_same_v<T, DmElementHandle_t>)
        if (value != DMELEMENT_HANDLE_INVALID) g_pDataModel->AddElementRef(value, DMREF_STRONG);
}
template <class T>
void Drop(const T& value) {
    if constexpr (std::is_same_v<T, DmElementHandle_t>)
        if (value != DMELEMENT_HANDLE_INVALID) g_pDataModel->ReleaseElementRef(value, DMREF_STRONG);
}
// Takes one reference per entry, so a handle stored twice is held twice; DropAll over the
// unchanged vector releases the same number.
template <class T>
void HoldAll(const std::vector<T>& values) {
    for (const T& v : values) Hold(v);
}
template <class T>
void DropAll(const std::vector<T>& values) {
    for (const T& v : values) Drop(v);
}

// Scalar values as T, converting between angles and quaternions the way
// the attribute's own setters do.
template <class T>
T ReadAs(const CDmAttribute* a) {
    // T is the type of the edited value and may differ from the attribute's own type for angles
    // and quaternions, so both go through a conversion.
    if constexpr (std::is_same_v<T, QAngle>) {
        return a->GetValueQAngle();
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // An attribute that stores angles is converted here; otherwise the stored quaternion is
        // read directly.
        return a->GetType() == AT_QANGLE ? Angles_ToQuat(a->GetValue<QAngle>()) : a->GetValue<Quaternion>();
    } else {
        return a->GetValue<T>();
    }
}
template <class T>
void WriteAs(CDmAttribute* a, const T& value) {
    if constexpr (std::is_same_v<T, QAngle>)
        a->SetValueQAngle(value);
    else if constexpr (std::is_same_v<T, Quaternion>)
        a->SetValueQuaternion(value);
    else
        a->SetValue<T>(value);
}

// The text form of a value for a formatted line; "" when it has none.
template <class T>
std::string ValueText(const T& value) {
    // Handles have no text form here and yield the two quote characters, the same result as a
    // value that fails to serialize or writes nothing.
    if constexpr (std::is_same_v<T, DmElementHandle_t>) {
        return "\"\"";
    } else {
        CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
        if (!SerializeValue(buf, value) || buf.TellPut() == 0) return "\"\"";
        // The length comes from the put position, so the text does not depend on a terminator in
        // the buffer.
        return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
    }
}

}  // namespace undo_detail

// The common part of attribute records: where the attribute is.
class CUndoAttributeElementBase : public CUndoElement {
public:
    // The attribute is dereferenced at once, so it must not be null; the Create* functions test
    // for that first. Name and owner are captured as they are now, and an attribute without an
    // owner gets the invalid handle.
    CUndoAttributeElementBase(const char* description, CDmAttribute* attribute)
        : CUndoElement(description),
          m_AttributeName(attribute->GetNameSymbol()),
          m_hOwner(attribute->GetOwner() ? attribute->GetOwner()->GetHandle() : DMELEMENT_HANDLE_INVALID) {}

protected:
    // The attribute as it is now; null when the element or attribute is gone
    // or (type not 0) the attribute has another type.
    CDmAttribute* FindAttribute(DmAttributeType_t type = AT_UNKNOWN) const {
        // A hidden owner resolves to null as well, so edits of an element that undo has hidden are
        // skipped.
        CDmElement* owner = g_pDataModel->GetElement(m_hOwner);
        CDmAttribute* a = owner ? owner->FindAttribute(m_AttributeName) : nullptr;
        return a && (type == AT_UNKNOWN || a->GetType() == type) ? a : nullptr;
    }
    const char* AttributeName() const { return g_pDataModel->GetString(m_AttributeName); }

    // Symbol and handle are stored instead of a pointer, because undoing a removal creates a new
    // attribute object and an old pointer would miss it.
    CUtlSymbolLarge m_AttributeName;
    DmElementHandle_t m_hOwner;
};

// Replaces the whole value of an attribute. The old value is read in the constructor, so the
// record has to be built before the new value is written.
template <class T>
class CUndoAttributeSetValueElement final : public CUndoAttributeElementBase {
public:
    CUndoAttributeSetValueElement(CDmAttribute* attribute, const T& newValue)
        : CUndoAttributeElementBase("CUndoAttributeSetValueElement", attribute),
          m_Type(attribute->GetType()),
          m_OldValue(undo_detail::ReadAs<T>(attribute)),
          m_NewValue(newValue) {
        // Both values are held, since after the edit the old one, and after an Undo the new one,
        // may be referred to by this record alone.
        undo_detail::Hold(m_OldValue);
        undo_detail::Hold(m_NewValue);
    }
    ~CUndoAttributeSetValueElement() override {
        undo_detail::Drop(m_OldValue);
        undo_detail::Drop(m_NewValue);
    }
    void Undo() override { Apply(m_OldValue); }
    void Redo() override { Apply(m_NewValue); }
    // The line sits in a static buffer, so the pointer is good until the next call for the same T,
    // and long values are cut at 511 characters.
    const char* FormattedDescription() const {
        static char s_Line[512];
        const std::string value = FindAttribute(m_Type) ? undo_detail::ValueText(m_NewValue) : std::string("\"\"");
        std::snprintf(s_Line, sizeof(s_Line), "%s(%s) = %s", Description(), AttributeName(), value.c_str());
        return s_Line;
    }

private:
    void Apply(const T& value) {
        CDmAttribute* a = FindAttribute(m_Type);
        // The flag is tested at the time of the Undo or Redo, not when the record was made: an
        // attribute that is read-only by then keeps its value.
        if (a && !a->IsFlagSet(FATTRIB_READONLY)) undo_detail::WriteAs<T>(a, value);
    }
    // The attribute's stored type, which can differ from T when a quaternion is set on an angle
    // attribute. Lookups compare against this one.
    DmAttributeType_t m_Type;
    T m_OldValue;
    T m_NewValue;
};

// Base of the array records: the attribute must have T's array type.
template <class T>
class CUndoAttributeArrayBase : public CUndoAttributeElementBase {
public:
    CUndoAttributeArrayBase(const char* description, CDmAttribute* attribute)
        : CUndoAttributeElementBase(description, attribute) {}

protected:
    // Wraps a null attribute when the lookup fails or the type differs, so callers test IsValid
    // before each use.
    CDmArrayAttributeOp<T> Array() const { return CDmArrayAttributeOp<T>(FindAttribute(ArrayTypeOf<T>())); }
    // Copies the part of the range that lies inside the array. With 4 values, index 2 and count 5,
    // it returns the values at 2 and 3. The attribute must already be known to hold T's array
    // type.
    static std::vector<T> Copy(const CDmAttribute* attribute, int index, int count) {
        std::vector<T> out;
        const CUtlVector<T>& values = attribute->GetValue<CUtlVector<T>>();
        for (int i = index; i < index + count && i < values.Count(); ++i)
            if (i >= 0) out.push_back(values[i]);
        return out;
    }
};

// Insertion of m_nCount default entries before m_nIndex. It stores no values, so it has nothing to
// hold or drop. Like the other array records it trusts its index, which fits only if later edits
// of the array have been undone first.
template <class T>
class CUndoAttributeArrayInsertBefore final : public CUndoAttributeArrayBase<T> {
public:
    CUndoAttributeArrayInsertBefore(CDmAttribute* attribute, int index, int count)
        : CUndoAttributeArrayBase<T>("CUndoAttributeArrayInsertBefore", attribute), m_nIndex(index), m_nCount(count) {}
    void Undo() override {
        auto array = this->Array();
        if (array.IsValid()) array.RemoveMultiple(m_nIndex, m_nCount);
    }
    void Redo() override {
        auto array = this->Array();
        if (!array.IsValid() || array.InsertMultipleBefore(m_nIndex, m_nCount) < 0) return;
        // The new slots are set to the default explicitly, so Redo does not rely on what the
        // insertion leaves in them.
        for (int i = 0; i < m_nCount; ++i) array.Set(m_nIndex + i, GetDefaultAttributeValue<T>());
    }

private:
    int m_nIndex;
    int m_nCount;
};

// Insertion of one given value. The record keeps its own copy, because Undo takes the value out of
// the array and Redo has to put the same one back.
template <class T>
class CUndoAttributeArrayInsertCopyBefore final : public CUndoAttributeArrayBase<T> {
public:
    CUndoAttributeArrayInsertCopyBefore(CDmAttribute* attribute, int index, const T& value)
        : CUndoAttributeArrayBase<T>("CUndoAttributeArrayInsertCopyBefore", attribute), m_nIndex(index), m_Value(value) {
        undo_detail::Hold(m_Value);
    }
    ~CUndoAttributeArrayInsertCopyBefore() override { undo_detail::Drop(m_Value); }
    void Undo() override {
        auto array = this->Array();
        if (array.IsValid()) array.Remove(m_nIndex);
    }
    void Redo() override {
        auto array = this->Array();
        if (array.IsValid()) array.InsertBefore(m_nIndex, m_Value);
    }

private:
    int m_nIndex;
    T m_Value;
};

// Removal of a range, or of one entry by the fast way that moves the last value into the hole. The
// removed values are copied before the edit, since Undo needs them after the array has lost them.
template <class T>
class CUndoAttributeArrayRemoveElement final : public CUndoAttributeArrayBase<T> {
public:
    CUndoAttributeArrayRemoveElement(CDmAttribute* attribute, bool fastRemove, int index, int count)
        : CUndoAttributeArrayBase<T>("CUndoAttributeArrayRemoveElement", attribute),
          m_bFastRemove(fastRemove),
          m_nIndex(index),
          m_nCount(count),
          m_Values(CUndoAttributeArrayBase<T>::Copy(attribute, index, count)) {
        undo_detail::HoldAll(m_Values);
    }
    ~CUndoAttributeArrayRemoveElement() override { undo_detail::DropAll(m_Values); }
    void Undo() override {
        auto array = this->Array();
        if (!array.IsValid() || m_Values.empty()) return;
        if (!m_bFastRemove) {
            // Each insertion shifts the next target by one. Putting B and C back at index 1 of A D
            // gives A B D, then A B C D.
            for (size_t i = 0; i < m_Values.size(); ++i) array.InsertBefore(m_nIndex + int(i), m_Values[i]);
            return;
        }
        // Fast removal of index 1 from A B C D left A D C. Undo takes D out of slot 1, puts B
        // there and appends D, which gives A B C D again. If the last entry was removed, the index
        // equals the count and appending is enough.
        if (m_nIndex < array.Count()) {
            // The former last value fills the hole now: it goes back to the end.
            const T moved = array[m_nIndex];
            // Set overwrites what may be the last reference to the moved element, so it is held
            // until the array refers to it again from the tail.
            undo_detail::Hold(moved);
            array.Set(m_nIndex, m_Values[0]);
            array.AddToTail(moved);
            undo_detail::Drop(moved);
        } else {
            array.AddToTail(m_Values[0]);
        }
    }
    void Redo() override {
        auto array = this->Array();
        if (!array.IsValid()) return;
        if (m_bFastRemove)
            array.FastRemove(m_nIndex);
        else
            array.RemoveMultiple(m_nIndex, m_nCount);
    }
    const char* FormattedDescription() const {
        static char s_Line[128];
        std::snprintf(s_Line, sizeof(s_Line), "%s (%s) = remove( pos %i, count %i )", this->Description(),
                      this->AttributeName(), m_nIndex, m_nCount);
        return s_Line;
    }

private:
    // Selects the path in both directions. The fast path works on one entry and does not use
    // m_nCount.
    bool m_bFastRemove;
    int m_nIndex;
    int m_nCount;
    std::vector<T> m_Values;
};

// Replacement of the whole array. Both contents are stored complete, so Undo and Redo rebuild the
// array without regard to what it holds at that moment.
template <class T>
class CUndoAttributeArrayCopyAllElement final : public CUndoAttributeArrayBase<T> {
public:
    CUndoAttributeArrayCopyAllElement(CDmAttribute* attribute, const T* newValues, int newCount)
        : CUndoAttributeArrayBase<T>("CUndoAttributeArrayCopyAllElement", attribute),
          m_OldValues(CUndoAttributeArrayBase<T>::Copy(attribute, 0, attribute->GetValue<CUtlVector<T>>().Count())) {
        // A null pointer or a count of zero leaves the new contents empty, and Redo then just
        // clears the array.
        if (newValues && newCount > 0) m_NewValues.assign(newValues, newValues + newCount);
        undo_detail::HoldAll(m_OldValues);
        undo_detail::HoldAll(m_NewValues);
    }
    ~CUndoAttributeArrayCopyAllElement() override {
        undo_detail::DropAll(m_OldValues);
        undo_detail::DropAll(m_NewValues);
    }
    void Undo() override { Apply(m_OldValues); }
    void Redo() override { Apply(m_NewValues); }

private:
    void Apply(const std::vector<T>& values) {
        auto array = this->Array();
        if (!array.IsValid()) return;
        // Clearing drops the array's references; the elements survive until they are appended
        // again because the record holds both lists.
        array.RemoveAll();
        for (const T& v : values) array.AddToTail(v);
    }
    std::vector<T> m_OldValues;
    std::vector<T> m_NewValues;
};

// Overwrites one entry of an array; the array's length does not change in either direction.
template <class T>
class CUndoArrayAttributeSetValueElement final : public CUndoAttributeArrayBase<T> {
public:
    CUndoArrayAttributeSetValueElement(CDmAttribute* attribute, int index, const T& newValue)
        : CUndoAttributeArrayBase<T>("CUndoArrayAttributeSetValueElement", attribute),
          m_nIndex(index),
          m_OldValue(attribute->GetValue<CUtlVector<T>>()[index]),
          m_NewValue(newValue) {
        undo_detail::Hold(m_OldValue);
        undo_detail::Hold(m_NewValue);
    }
    ~CUndoArrayAttributeSetValueElement() override {
        undo_detail::Drop(m_OldValue);
        undo_detail::Drop(m_NewValue);
    }
    void Undo() override {
        auto array = this->Array();
        if (array.IsValid()) array.Set(m_nIndex, m_OldValue);
    }
    void Redo() override {
        auto array = this->Array();
        if (array.IsValid()) array.Set(m_nIndex, m_NewValue);
    }

private:
    int m_nIndex;
    T m_OldValue;
    T m_NewValue;
};

// Overwrites a run of entries starting at m_nIndex. The old values are limited to entries that
// exist, while the new ones are taken in full.
template <class T>
class CUndoArrayAttributeSetMultipleValueElement final : public CUndoAttributeArrayBase<T> {
public:
    CUndoArrayAttributeSetMultipleValueElement(CDmAttribute* attribute, int index, int count, const T* newValues)
        : CUndoAttributeArrayBase<T>("CUndoArrayAttributeSetMultipleValueElement", attribute),
          m_nIndex(index),
          m_OldValues(CUndoAttributeArrayBase<T>::Copy(attribute, index, count)),
          m_NewValues(newValues, newValues + count) {
        undo_detail::HoldAll(m_OldValues);
        undo_detail::HoldAll(m_NewValues);
    }
    ~CUndoArrayAttributeSetMultipleValueElement() override {
        undo_detail::DropAll(m_OldValues);
        undo_detail::DropAll(m_NewValues);
    }
    void Undo() override { Apply(m_OldValues); }
    void Redo() override { Apply(m_NewValues); }

private:
    void Apply(const std::vector<T>& values) {
        auto array = this->Array();
        if (!array.IsValid()) return;
        // Entry i of the list goes to slot m_nIndex + i, so with index 3 the second value lands in
        // slot 4.
        for (size_t i = 0; i < values.size(); ++i) array.Set(m_nIndex + int(i), values[i]);
    }
    int m_nIndex;
    std::vector<T> m_OldValues;
    std::vector<T> m_NewValues;
};

// Renames, additions and removals of attributes; creation and destruction
// of elements.
class CUndoAttributeRenameElement final : public CUndoAttributeElementBase {
public:
    CUndoAttributeRenameElement(CDmAttribute* attribute, CUtlSymbolLarge oldName, CUtlSymbolLarge newName);
    void Undo() override;
    void Redo() override;
    const char* FormattedDescription() const;

private:
    // Undo and Redo share this with the names swapped.
    void Rename(CUtlSymbolLarge from, CUtlSymbolLarge to);
    CUtlSymbolLarge m_OldName;
    CUtlSymbolLarge m_NewName;
};

// An addition is undone by removing the attribute; a removal keeps the
// unlinked attribute (its type and flags) and is undone by adding one like
// it. Values come back through the set records recorded with the edit.
class CUndoAttributeAddRemove final : public CUndoAttributeElementBase {
public:
    CUndoAttributeAddRemove(CDmAttribute* attribute, bool isRemoval);
    ~CUndoAttributeAddRemove() override;
    void Undo() override;
    void Redo() override;
    const char* FormattedDescription() const;

private:
    void Add();
    void Remove();
    // Fixed at construction; it tells what the recorded edit was, not whether it is currently
    // undone.
    bool m_bIsRemoval;
    DmAttributeType_t m_Type;
    // The flags as they were when the record was made, type bits included; Add filters those out.
    int m_nFlags;
    // Owned by the record and destroyed with it; null for an addition. Undo does not link this
    // object back in but creates a new attribute from the stored type and flags.
    CDmAttribute* m_pKept;
};

// Elements held for undo are hidden (their handle resolves to null and their
// own references stop counting) until the record brings them back or, when
// the record is released while its element is hidden, destroyed.
class CUndoCreateElement final : public CUndoElement {
public:
    explicit CUndoCreateElement(DmElementHandle_t handle);
    ~CUndoCreateElement() override;
    void Undo() override;
    void Redo() override;

private:
    DmElementHandle_t m_hElement;
};

// Unlike the other records, this one takes effect in its constructor, so making it without keeping
// it would hide the element and then destroy it.
class CUndoDestroyElement final : public CUndoElement {
public:
    // Hides the element: the destruction happens when the record goes.
    explicit CUndoDestroyElement(DmElementHandle_t handle);
    ~CUndoDestroyElement() override;
    void Undo() override;
    void Redo() override;

private:
    DmElementHandle_t m_hElement;
};

// The two calls are a pair: what one does to the handle, the state bit and the reference counts,
// the other reverses.
void HideElementForUndo(DmElementHandle_t handle);
void RestoreElementFromUndo(DmElementHandle_t handle);
// Destroys an element that undo holds hidden.
void DestroyElementHeldByUndo(DmElementHandle_t handle);

// Record makers for the edit hooks -------------------------------------------------------------
template <class T>
CUndoElement* CreateUndoAttributeSetValue(CDmAttribute* attribute, const T& newValue) {
    // Only null is rejected. The type is not compared, because T may differ from the attribute's
    // type for angles and quaternions.
    return attribute ? new CUndoAttributeSetValueElement<T>(attribute, newValue) : nullptr;
}
template <class T>
CUndoElement* CreateUndoArraySetValue(CDmAttribute* attribute, int index, const T& newValue) {
    if (!attribute || attribute->GetType() != ArrayTypeOf<T>()) return nullptr;
    // The record reads the old entry without a check of its own, so an index outside the array
    // yields no record.
    if (index < 0 || index >= attribute->GetValue<CUtlVector<T>>().Count()) return nullptr;
    return new CUndoArrayAttributeSetValueElement<T>(attribute, index, newValue);
}
template <class T>
CUndoElement* CreateUndoArraySetMultiple(CDmAttribute* attribute, int index, int count, const T* values) {
    // A null source or a count below one yields no record, since the constructor copies count
    // values straight from the pointer.
    if (!attribute || !values || count <= 0 || attribute->GetType() != ArrayTypeOf<T>()) return nullptr;
    return new CUndoArrayAttributeSetMultipleValueElement<T>(attribute, index, count, values);
}
template <class T>
CUndoElement* CreateUndoArrayInsertCopyBefore(CDmAttribute* attribute, int index, const T& value) {
    return attribute ? new CUndoAttributeArrayInsertCopyBefore<T>(attribute, index, value) : nullptr;
}
template <class T>
CUndoElement* CreateUndoArrayInsertBefore(CDmAttribute* attribute, int index, int count) {
    return attribute ? new CUndoAttributeArrayInsertBefore<T>(attribute, index, count) : nullptr;
}
template <class T>
CUndoElement* CreateUndoArrayRemove(CDmAttribute* attribute, bool fastRemove, int index, int count) {
    if (!attribute || attribute->GetType() != ArrayTypeOf<T>()) return nullptr;
    // The type test must come first, because the constructor reads the attribute as an array of T.
    return new CUndoAttributeArrayRemoveElement<T>(attribute, fastRemove, index, count);
}
template <class T>
CUndoElement* CreateUndoArrayCopyAll(CDmAttribute* attribute, const T* values, int count) {
    // A null values pointer is allowed here and stands for an empty new array.
    if (!attribute || attribute->GetType() != ArrayTypeOf<T>()) return nullptr;
    return new CUndoAttributeArrayCopyAllElement<T>(attribute, values, count);
}
inline CUndoElement* CreateUndoAttributeAddRemove(CDmAttribute* attribute, bool isRemoval) {
    return attribute ? new CUndoAttributeAddRemove(attribute, isRemoval) : nullptr;
}
inline CUndoElement* CreateUndoAttributeRename(CDmAttribute* attribute, CUtlSymbolLarge oldName,
                                               CUtlSymbolLarge newName) {
    return attribute ? new CUndoAttributeRenameElement(attribute, oldName, newName) : nullptr;
}
inline CUndoElement* CreateUndoCreateElement(DmElementHandle_t handle) { return new CUndoCreateElement(handle); }
// The element is hidden by the time this returns.
inline CUndoElement* CreateUndoDestroyElement(DmElementHandle_t handle) { return new CUndoDestroyElement(handle); }
