/*
 * Implements the typed log: a stack of key layers of one value type, plus a default value and
 * optional curve info, all held in data model attributes. Reading a value finds the layer
 * responsible for the time and lets that layer evaluate it. Key lookups and key edits go to the
 * top layer only, while resampling and filtering run over every layer. Registration must come
 * first, since it binds the attributes the accessors use and gives a fresh log its first layer.
 * The creation functions at the end turn a value type or an attribute type code into a log or
 * layer.
 */
#include "elements/logs/typedlog.h"

#include "datamodel/datamodel.h"
#include "datamodel/undo.h"
#include "elements/logs/logundo.h"

template <class T>
void CDmeTypedLog<T>::RegisterAttributes() {
    // Set before the base registration so that base code run from there already sees this log's
    // value type.
    m_nValueType = CDmAttributeInfo<T>::ATTRIBUTE_TYPE;
    BaseClass::RegisterAttributes();
    // A log read from a file gets exactly the layers stored there.
    if (!g_pDataModel->IsUnserializing()) AddNewLayer();
    // The attribute is bound to the member's storage, so both always show the same value.
    m_pUseDefaultValue = AddExternalAttribute("usedefaultvalue", AT_BOOL, &m_bUseDefaultValue);
    if (m_pUseDefaultValue) m_pUseDefaultValue->SetValueBool(false);
    m_pDefaultValue = AddExternalAttribute("defaultvalue", CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &m_DefaultValue);
    // Binding constructs the storage afresh: the empty value goes in after it.
    m_DefaultValue = logvalue::EmptyValue<T>();
    InitBookmarkAttributes();
}

// The count decides how many bookmark arrays InitBookmarkAttributes binds. A Quaternion has three,
// not four, and the types not named here, QAngle and Color among them, have one.
template <class T>
int CDmeTypedLog<T>::GetNumBookmarkComponents() const {
    if constexpr (std::is_same_v<T, Vector2D>) return 2;
    else if constexpr (std::is_same_v<T, Vector> || std::is_same_v<T, Quaternion>) return 3;
    else if constexpr (std::is_same_v<T, Vector4D>) return 4;
    else return 1;
}

template <class T>
void CDmeTypedLog<T>::InitBookmarkAttributes() {
    BindBookmarkArrays(GetNumBookmarkComponents());
}

// Reads as false while the attribute is not bound.
template <class T>
bool CDmeTypedLog<T>::GetUseDefaultValue() const {
    return m_pUseDefaultValue && m_pUseDefaultValue->GetValue<bool>();
}

template <class T>
const T& CDmeTypedLog<T>::GetDefaultValue() const {
    // A static, so that the returned reference stays valid when there is no attribute to refer
    // into.
    static const T s_empty = logvalue::EmptyValue<T>();
    return m_pDefaultValue ? m_pDefaultValue->GetValue<T>() : s_empty;
}

template <class T>
void CDmeTypedLog<T>::SetDefaultValue(const T& value) {
    if (m_pDefaultValue) m_pDefaultValue->SetValue<T>(value);
}

template <class T>
void CDmeTypedLog<T>::SetUseDefaultValue(bool use) {
    if (m_pUseDefaultValue) m_pUseDefaultValue->SetValueBool(use);
}

// Values --------------------------------------------------------------------------------

template <class T>
T CDmeTypedLog<T>::GetValue(DmeTime_t time) const {
    const auto* layer = static_cast<const CDmeTypedLogLayer<T>*>(FindLayerObjectForTime(time, GetNumLayers()));
    return layer ? layer->GetValueAtTime(time) : logvalue::EmptyValue<T>();
}

template <class T>
T CDmeTypedLog<T>::GetValueSkippingTopLayer(DmeTime_t time) const {
    // The bound leaves out the top layer. If no lower layer is found, as with a stack of one, the
    // lookup falls back to the whole stack, top included.
    const int i = FindLayerForTimeBelow(time, GetNumLayers() - 1);
    if (i < 0) return GetValue(time);
    const CDmeTypedLogLayer<T>* layer = GetTypedLayer(i);
    return layer ? layer->GetValueAtTime(time) : logvalue::EmptyValue<T>();
}

template <class T>
void CDmeTypedLog<T>::GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const {
    if (!attribute) return;
    if (const auto* layer = static_cast<const CDmeTypedLogLayer<T>*>(FindLayerObjectForTime(time, GetNumLayers()))) {
        // A layer in this stack can belong to another log, and it is then evaluated against that
        // owner instead of this log.
        const CDmeLog* owner = layer->IsOwnedBy(this) ? this : layer->GetOwnerLog();
        CDmeTypedLogLayer<T>::WriteValueToAttribute(layer->GetValueAtTimeWithOwner(time, owner), attribute, index);
        return;
    }
    // Without a layer the whole attribute is set to the empty value and `index` plays no part.
    const T empty = logvalue::EmptyValue<T>();
    attribute->SetValueFromType(CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &empty);
}

// Evaluates the full value on every call, so reading several components of one time is cheaper
// through GetValue.
template <class T>
float CDmeTypedLog<T>::GetValueComponent(DmeTime_t time, int component) const {
    return logvalue::Component(GetValue(time), component);
}

template <class T>
T CDmeTypedLog<T>::GetKeyValue(int keyIndex) const {
    const CDmeTypedLogLayer<T>* top = GetTypedTopLayer();
    if (!top || keyIndex < 0 || keyIndex >= top->GetKeyCount()) {
        // An all-zero quaternion is not a rotation, so a bad index gives the identity for this
        // type.
        if constexpr (std::is_same_v<T, Quaternion>) return Quaternion(0, 0, 0, 1);
        else return logvalue::ZeroValue<T>();
    }
    return top->GetKeyValue(keyIndex);
}

template <class T>
T CDmeTypedLog<T>::GetEdgeValue(int side) const {
    const CDmeTypedCurveInfo<T>* curveInfo = GetTypedCurveInfo();
    return curveInfo ? curveInfo->GetEdgeValue(side) : logvalue::ZeroValue<T>();
}

// Forwarders to the top layer or every layer ------------------------------------------------

template <class T>
int CDmeTypedLog<T>::FindKeyNearTime(DmeTime_t time, DmeTime_t tolerance) {
    const CDmeLogLayer* top = GetTopLayer();
    return top ? top->FindKeyNearTime(time, tolerance) : -1;
}

template <class T>
DmeTime_t CDmeTypedLog<T>::GetKeyTime(int keyIndex) const {
    // The two failures are told apart: an empty stack gives the minimum time, a top entry that
    // yields no layer gives the invalid time.
    if (GetNumLayers() == 0) return DmeTime_t::MinTime();
    const CDmeLogLayer* top = GetTopLayer();
    return top ? top->GetKeyTime(keyIndex) : DmeTime_t::InvalidTime();
}

template <class T>
void CDmeTypedLog<T>::SetKeyTime(int keyIndex, DmeTime_t time) {
    CDmeLogLayer* top = GetTopLayer();
    if (!top) return;
    // Writes the single entry of the time array; nothing here moves the key, so the caller must
    // keep the times in order.
    CDmArrayAttributeOp<DmeTime_t>(top->FindAttribute("times")).Set(keyIndex, time);
}

template <class T>
void CDmeTypedLog<T>::RemoveKeys(int firstKey, int count) {
    if (CDmeLogLayer* top = GetTopLayer()) top->RemoveKeys(firstKey, count);
}

// Tests each layer on its own: two constant layers with different values still give true, as does
// a log without layers. Entries that yield no layer are skipped.
template <class T>
bool CDmeTypedLog<T>::IsConstantValued() const {
    for (int i = 0; i < GetNumLayers(); ++i) {
        const CDmeLogLayer* layer = GetLayer(i);
        if (layer && !layer->IsConstantValued()) return false;
    }
    return true;
}

// Reduces the top layer only; lower layers keep their keys.
template <class T>
void CDmeTypedLog<T>::RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) {
    if (CDmeLogLayer* top = GetTopLayer()) top->RemoveRedundantKeysWithThreshold(threshold, keepEnds);
}

template <class T>
void CDmeTypedLog<T>::RemoveRedundantKeys(bool keepEnds) {
    if (CDmeLogLayer* top = GetTopLayer()) top->RemoveRedundantKeys(keepEnds);
}

// Runs over the whole stack, unlike the key reduction above, and skips entries that yield no
// layer.
template <class T>
void CDmeTypedLog<T>::Resample(FrameRate_t rate) {
    for (int i = 0; i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->Resample(rate);
}

template <class T>
void CDmeTypedLog<T>::FilterByKeyWindow(int halfWidth) {
    for (int i = 0; i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->FilterByKeyWindow(halfWidth);
}

template <class T>
void CDmeTypedLog<T>::FilterByTimeWindow(DmeTime_t halfWidth) {
    for (int i = 0; i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->FilterByTimeWindow(halfWidth);
}

template <class T>
bool CDmeTypedLog<T>::RampBetweenTimes(DmeTime_t start, DmeTime_t end, int mask, bool holdStart, bool holdEnd) {
    CDmeLogLayer* top = GetTopLayer();
    return top ? top->RampBetweenTimes(start, end, mask, holdStart, holdEnd) : false;
}

// Layer stack --------------------------------------------------------------------------------

template <class T>
CDmeLogLayer* CDmeTypedLog<T>::AddNewLayer() {
    // Asked before the guard below suspends undo, because inside its scope the answer would no
    // longer reflect the caller's state.
    const bool record = g_pDataModel->IsUndoEnabledForElement(this);
    CDmeTypedLogLayer<T>* layer = nullptr;
    {
        // Creation, ownership and insertion run with undo suspended, so that the one
        // CUndoLayerAdded record stands for all of them. The scope must close before that record
        // is added.
        CUndoSuspendGuard suspend;
        layer = CreateTypedLogLayer<T>(GetFileId());
        if (!layer) return nullptr;
        layer->SetOwnerLog(this);
        if (EditLayers().InsertBefore(GetNumLayers(), layer->GetHandle()) < 0) {
            // The new layer is in no stack at this point, so it is destroyed here instead of being
            // left behind.
            g_pDataModel->DestroyElement(layer->GetHandle());
            return nullptr;
        }
    }
    // Recorded once the layer stands, so that a failed push leaves no record.
    if (record) g_pDataModel->AddUndoElement(new CUndoLayerAdded<T>(this, layer));
    return layer;
}

// Appends an existing layer without changing its owner and without the undo record that
// AddNewLayer makes. A null layer still takes a slot, holding an invalid handle. The result is
// what InsertBefore returns, negative on failure.
template <class T>
int CDmeTypedLog<T>::AddLayer(CDmeLogLayer* layer) {
    return EditLayers().InsertBefore(GetNumLayers(), layer ? layer->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

template <class T>
CDmeLogLayer* CDmeTypedLog<T>::RemoveTopLayer() {
    // On an empty stack the index is -1, which RemoveLayer rejects with null.
    return RemoveLayer(GetNumLayers() - 1);
}

template <class T>
CDmeLogLayer* CDmeTypedLog<T>::RemoveLayer(int index) {
    if (index < 0 || index >= GetNumLayers()) return nullptr;
    // Looked up before the entry goes, since the handle is read from the slot. The layer is taken
    // out of the stack but not destroyed; the caller receives it.
    CDmeLogLayer* layer = GetElement<CDmeLogLayer>(m_Layers[index]);
    EditLayers().Remove(index);
    return layer;
}

template <class T>
CDmeCurveInfo* CDmeTypedLog<T>::GetOrCreateCurveInfo() {
    if (CDmeCurveInfo* existing = GetCurveInfo()) return existing;
    CDmeTypedCurveInfo<T>* created = CreateTypedCurveInfo<T>(GetFileId());
    if (!created) return nullptr;
    SetCurveInfo(created);
    // Read back through the attribute, so the caller gets what the log really holds.
    return GetCurveInfo();
}

// A null argument clears the reference. The layers' curve types are set up again in either case,
// so they follow the curve info now in place.
template <class T>
void CDmeTypedLog<T>::SetCurveInfo(CDmeCurveInfo* curveInfo) {
    if (CDmAttribute* attribute = CurveInfoAttribute())
        attribute->SetValueElementHandle(curveInfo ? curveInfo->GetHandle() : DMELEMENT_HANDLE_INVALID);
    InitLayerCurveTypes();
}

// Creation -----------------------------------------------------------------------------------

template <class T>
CDmeTypedLog<T>* CreateTypedLog(DmFileId_t fileId) {
    return GetElement<CDmeTypedLog<T>>(
        g_pDataModel->CreateElement(CDmeTypedLog<T>::GetStaticTypeSymbol(), LogElementName<T>(), fileId));
}

// The layer gets its owner and file from the log but is not put on its stack; that takes a
// separate AddLayer call. A null log gives a layer with no owner and an invalid file id.
template <class T>
CDmeTypedLogLayer<T>* CreateLayerForLog(CDmeTypedLog<T>* log) {
    CDmeTypedLogLayer<T>* layer = CreateTypedLogLayer<T>(log ? log->GetFileId() : DMFILEID_INVALID);
    if (layer) layer->SetOwnerLog(log);
    return layer;
}

CDmeLog* CreateLogForAttributeType(int attributeType, DmFileId_t fileId) {
    // An array code is reduced to its element type, so a float array attribute gives a float log.
    const int type = IsArrayType(attributeType) ? ArrayTypeToValueType(attributeType) : attributeType;
    switch (type) {
// Expands to one case per entry of TQ_LOG_VALUE_TYPES. The same list drives the instantiations
// below, so a type added there gets both; a code outside the list gives null.
#define TQ_LOG_FOR_TYPE(T, word, name) \
    case CDmAttributeInfo<T>::ATTRIBUTE_TYPE: return CreateTypedLog<T>(fileId);
        TQ_LOG_VALUE_TYPES(TQ_LOG_FOR_TYPE)
#undef TQ_LOG_FOR_TYPE
    default:
        return nullptr;
    }
}

// The template bodies live in this source file, so other translation units can link only against
// the types instantiated here.
#define TQ_INSTANTIATE_TYPED_LOG(T, word, name)                          \
    template class CDmeTypedLog<T>;                                      \
    template CDmeTypedLog<T>* CreateTypedLog<T>(DmFileId_t);             \
    template CDmeTypedLogLayer<T>* CreateLayerForLog<T>(CDmeTypedLog<T>*);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_TYPED_LOG)
#undef TQ_INSTANTIATE_TYPED_LOG
