/*
 * Implements the parts of a log that do not depend on its value type: binding the attributes,
 * finding layers by index or time, and forwarding key edits to the top layer. Layers are reached
 * through GetLayer, which gives null for unusable entries, so loops skip those while the indexes
 * of the others stay the same. The attribute callbacks keep the layers in step with the log,
 * setting their owner when they are added or resolved and rebuilding their curve types when the
 * curve info changes.
 */
#include "elements/logs/log.h"

#include <algorithm>

#include "datamodel/datamodel.h"
#include "elements/logs/curveinfo.h"

void CDmeLog::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Layers.Init(this, "layers", FATTRIB_HAS_CALLBACK | FATTRIB_MUSTCOPY);
    if (CDmAttribute* layers = m_Layers.GetAttribute())
        layers->SetElementTypeSymbol(CDmeLogLayer::GetStaticTypeSymbol());
    // The declared element type is the base curve info; GetCurveInfo makes the narrower check
    // against the log's value type.
    m_pCurveInfo = AddExternalAttribute("curveinfo", AT_ELEMENT, &m_CurveInfo);
    if (m_pCurveInfo) {
        m_pCurveInfo->AddFlag(FATTRIB_HAS_CALLBACK | FATTRIB_MUSTCOPY);
        m_pCurveInfo->SetElementTypeSymbol(CDmeCurveInfo::GetStaticTypeSymbol());
    }
}

// A count of 3 binds the X, Y and Z arrays; a count of 0 binds none, and one above 4 stops at W.
void CDmeLog::BindBookmarkArrays(int componentCount) {
    static const char* const kNames[4] = {"bookmarksX", "bookmarksY", "bookmarksZ", "bookmarksW"};
    if (componentCount == 1) {
        m_Bookmarks[0].Init(this, "bookmarks");
        return;
    }
    for (int i = 0; i < componentCount && i < 4; ++i) m_Bookmarks[i].Init(this, kNames[i]);
}

CDmAttribute* CDmeLog::GetBookmarkAttribute(int component) const {
    // The component count comes from the derived class, so the array's own size of 4 is tested as
    // well.
    if (component < 0 || component >= GetNumBookmarkComponents() || component >= 4) return nullptr;
    return m_Bookmarks[component].GetAttribute();
}

void CDmeLog::NotifyAttributeChanged(CDmAttribute* attribute) {
    if (attribute && attribute == m_pCurveInfo) InitLayerCurveTypes();
}

void CDmeLog::ArrayValuesAdded(CDmAttribute* attribute, int firstIndex, int lastIndex) {
    if (!attribute || attribute != m_Layers.GetAttribute()) return;
    // lastIndex is inclusive. Both ends are held to the current array, and entries that GetLayer
    // rejects get no owner.
    for (int i = std::max(firstIndex, 0); i <= lastIndex && i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->SetOwnerLog(this);
}

// Covers the whole array, so an entry whose handle did not resolve when ArrayValuesAdded ran gets
// its owner here.
void CDmeLog::ResolveElement() {
    for (int i = 0; i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->SetOwnerLog(this);
}

CDmeLogLayer* CDmeLog::GetLayer(int index) const {
    if (index < 0 || index >= GetNumLayers()) return nullptr;
    static const CUtlSymbolLarge s_layerType = CDmeLogLayer::GetStaticTypeSymbol();
    CDmElement* element = g_pDataModel->GetElement(m_Layers[index]);
    // The cast below is valid only after this check, as a handle may name an element of another
    // class.
    if (!element || !element->IsA(s_layerType)) return nullptr;
    CDmeLogLayer* layer = static_cast<CDmeLogLayer*>(element);
    // While m_nValueType is still AT_UNKNOWN, layers with a real value type are rejected, so the
    // typed log has to set it before layers are used.
    return layer->ValueType() == m_nValueType ? layer : nullptr;
}

CDmeCurveInfo* CDmeLog::GetCurveInfo() const {
    if (m_CurveInfo.m_Handle == DMELEMENT_HANDLE_INVALID) return nullptr;
    CDmElement* element = g_pDataModel->GetElement(m_CurveInfo.m_Handle);
    if (!element || !element->IsA(CurveInfoTypeSymbolForDataType(GetDataType()))) return nullptr;
    return static_cast<CDmeCurveInfo*>(element);
}

int CDmeLog::GetDefaultCurveType() const {
    const CDmeCurveInfo* curveInfo = GetCurveInfo();
    return curveInfo ? curveInfo->GetDefaultCurveType() : 0;
}

// With a range of 0 to 1, 1.5 gives 1 and -2 gives 0. A NaN fails both comparisons and comes back
// unchanged.
float CDmeLog::ClampToCurveRange(float value) const {
    const CDmeCurveInfo* curveInfo = GetCurveInfo();
    const float lo = curveInfo ? curveInfo->GetMinValue() : 0.0f;
    const float hi = curveInfo ? curveInfo->GetMaxValue() : 1.0f;
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

CDmeLogLayer* CDmeLog::FindLayerObjectForTime(DmeTime_t time, int layerCount) const {
    layerCount = std::min(layerCount, GetNumLayers());
    for (int i = layerCount - 1; i >= 0; --i) {
        CDmeLogLayer* layer = GetLayer(i);
        if (layer && layer->Covers(time)) return layer;
    }
    // Nothing covers the time, so the base layer stands in; the result is still null when entry 0
    // is not a usable layer.
    return layerCount > 0 ? GetLayer(0) : nullptr;
}

int CDmeLog::FindLayerForTime(DmeTime_t time) const {
    return FindLayerForTimeBelow(time, GetNumLayers());
}

// With three layers, a count of 2 looks at layer 1, then layer 0. A count above the number of
// layers is cut down to it.
int CDmeLog::FindLayerForTimeBelow(DmeTime_t time, int layerCount) const {
    layerCount = std::min(layerCount, GetNumLayers());
    if (layerCount < 1) return -1;
    for (int i = layerCount - 1; i >= 0; --i) {
        const CDmeLogLayer* layer = GetLayer(i);
        if (layer && layer->Covers(time)) return i;
    }
    // Index 0 is returned without a check that it covers the time or is usable, so callers still
    // test what GetLayer gives.
    return 0;
}

void CDmeLog::CollectLayersCoveringTime(DmeTime_t time, CUtlVector<int>& indexes) const {
    indexes.RemoveAll();
    const int n = GetNumLayers();
    if (n == 0) return;
    // The base goes in without a coverage test, matching its role as fallback in the searches; the
    // rest follow in ascending order.
    indexes.AddToTail(0);
    for (int i = 1; i < n; ++i) {
        const CDmeLogLayer* layer = GetLayer(i);
        if (layer && layer->Covers(time)) indexes.AddToTail(i);
    }
}

bool CDmeLog::IsStepSegmentAtTime(DmeTime_t time) const {
    // Without layers the index is -1, which GetLayer turns into null.
    const CDmeLogLayer* layer = GetLayer(FindLayerForTime(time));
    return layer && layer->IsStepSegmentAtTime(time);
}

DmeTime_t CDmeLog::GetBeginTime() const {
    bool found = false;
    DmeTime_t best = DmeTime_t::MaxTime();
    for (int i = 0; i < GetNumLayers(); ++i) {
        const CDmeLogLayer* layer = GetLayer(i);
        // Layers without keys must not take part, or their begin time could win over real ones.
        if (!layer || layer->GetKeyCount() == 0) continue;
        const DmeTime_t t = layer->GetBeginTime();
        if (!t.IsValid()) continue;
        if (!found || t < best) best = t;
        found = true;
    }
    // A log without keys reports MinTime here and MaxTime from GetEndTime, so its range spans all
    // time instead of being inverted like the starting values.
    return found ? best : DmeTime_t::MinTime();
}

DmeTime_t CDmeLog::GetEndTime() const {
    bool found = false;
    DmeTime_t best = DmeTime_t::MinTime();
    for (int i = 0; i < GetNumLayers(); ++i) {
        const CDmeLogLayer* layer = GetLayer(i);
        if (!layer || layer->GetKeyCount() == 0) continue;
        const DmeTime_t t = layer->GetEndTime();
        if (!t.IsValid()) continue;
        if (!found || t > best) best = t;
        found = true;
    }
    return found ? best : DmeTime_t::MaxTime();
}

// Entries that GetLayer rejects count as holding no keys.
bool CDmeLog::IsEmpty() const {
    for (int i = 0; i < GetNumLayers(); ++i) {
        const CDmeLogLayer* layer = GetLayer(i);
        if (layer && layer->GetKeyCount() > 0) return false;
    }
    return true;
}

// Scales the whole stack, unlike the key edits further down, which touch only the top layer.
void CDmeLog::ScaleKeyTimes(double factor) {
    for (int i = 0; i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->ScaleKeyTimes(factor);
}

void CDmeLog::InitLayerCurveTypes() {
    for (int i = 0; i < GetNumLayers(); ++i)
        if (CDmeLogLayer* layer = GetLayer(i)) layer->RebuildCurveTypes();
}

// Operations whose code lies with the layers ------------------------------------------

void CDmeLog::FilterBaseIntoTopLayer(RandomNumberSource* random, const LogTimeSelectionParams& params, int kind,
                                     bool resample, bool useWeight) {
    const int n = GetNumLayers();
    // With a single layer, base and top would be the same object, both source and target of the
    // filter.
    if (n < 2) return;
    CDmeLogLayer* top = GetLayer(n - 1);
    CDmeLogLayer* base = GetLayer(0);
    if (!top || !base) return;
    FilterLayerOverTimeSelection(random, 1.0f, params, kind, resample, useWeight, base, top);
}

void CDmeLog::AppendKeyFromAttribute(DmeTime_t time, const CDmAttribute* attribute, int index, int stepMode,
                                     int curveType) {
    // The top layer is the last entry, whether or not it covers the time. If that entry is
    // unusable the key is dropped, not passed to a lower layer.
    if (CDmeLogLayer* top = GetTopLayer()) top->AppendKeyFromAttribute(time, attribute, index, stepMode, curveType);
}

bool CDmeLog::AppendKeyAtTime(DmeTime_t time) {
    CDmeLogLayer* top = GetTopLayer();
    return top ? top->AppendKeyAtTime(time) : false;
}

int CDmeLog::InsertKeyAtTime(DmeTime_t time, int curveType) {
    CDmeLogLayer* top = GetTopLayer();
    return top ? top->InsertKeyAtTime(time, curveType) : -1;
}

void CDmeLog::GetBaseValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const {
    // Passing one less than the layer count leaves out the top layer: with three layers, only 1
    // and 0 are searched.
    const int i = FindLayerForTimeBelow(time, GetNumLayers() - 1);
    // Reached with one layer or none, where nothing lies below the top; the log's own value is
    // used instead.
    if (i < 0) {
        GetValueIntoAttribute(time, attribute, index);
        return;
    }
    if (const CDmeLogLayer* layer = GetLayer(i)) layer->GetValueIntoAttribute(time, attribute, index);
}

// Lower layers keep their keys, so IsEmpty may still be false afterwards.
void CDmeLog::ClearKeys() {
    if (CDmeLogLayer* top = GetTopLayer()) top->ClearKeys();
}
