/*
 * Binds the curve description elements of logs to their attributes and turns a curve type number
 * into its names. The base class registers the default type and value range, and the typed
 * template adds edge data for one log value type. Setters write through the attribute pointers
 * that RegisterAttributes stores, so before that call they do nothing. The typed getters read
 * through the same pointers and fall back to zero, false or a default time. The template bodies
 * stay in this source file because its last lines instantiate them.
 */
#include "elements/logs/curveinfo.h"

#include <cstdio>

#include "elements/logs/logtypelist.h"

namespace {

// The lookup goes by position and ignores the id, so a row out of order would give another type's
// names. A row left out would leave a zeroed last row with null names.
const CurveTypeInfo_t kCurveTypes[NUM_INTERPOLATE_TYPES] = {
    {0, "default", "Default"},
    {1, "catmullrom_normalize_x", "Catmull-Rom (Norm X)"},
    {2, "easein", "Ease In"},
    {3, "easeout", "Ease Out"},
    {4, "easeinout", "Ease In/Out"},
    {5, "bspline", "B-Spline"},
    {6, "linear_interp", "Linear Interp."},
    {7, "kochanek", "Kochanek-Bartels"},
    {8, "kochanek_early", "Kochanek-Bartels Early"},
    {9, "kochanek_late", "Kochanek-Bartels Late"},
    {10, "simple_cubic", "Simple Cubic"},
    {11, "catmullrom", "Catmull-Rom"},
    {12, "catmullrom_normalize", "Catmull-Rom (Norm)"},
    {13, "catmullrom_tangent", "Catmull-Rom (Tangent)"},
    {14, "exponential_decay", "Exponential Decay"},
    {15, "hold", "Hold"},
};

const char* const kSidePrefix[2] = {"left", "right"};

}  // namespace

// The clamp keeps the index inside the table: 16 or -1 gives row 0.
const CurveTypeInfo_t& GetCurveTypeInfo(int type) { return kCurveTypes[ClampCurveType(type)]; }
const char* GetCurveTypeName(int type) { return GetCurveTypeInfo(type).name; }

void CDmeCurveInfo::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_pDefaultCurveType = AddExternalAttribute("defaultCurveType", AT_INT, &m_nDefaultCurveType);
    m_pMinValue = AddExternalAttribute("minvalue", AT_FLOAT, &m_flMinValue);
    m_pMaxValue = AddExternalAttribute("maxvalue", AT_FLOAT, &m_flMaxValue);
    // Binding constructs the storage afresh: the defaults go in after it.
    m_nDefaultCurveType = 0;
    m_flMinValue = 0.0f;
    m_flMaxValue = 1.0f;
}

// Stored without a clamp because the value packs two types: 0x0302 reads as leaving type 2
// ("easein") and arriving type 3 ("easeout").
void CDmeCurveInfo::SetDefaultCurveType(int type) {
    if (m_pDefaultCurveType) m_pDefaultCurveType->SetValueInt(type);
}
void CDmeCurveInfo::SetMinValue(float value) {
    if (m_pMinValue) m_pMinValue->SetValueFloat(value);
}
void CDmeCurveInfo::SetMaxValue(float value) {
    if (m_pMaxValue) m_pMaxValue->SetValueFloat(value);
}

template <class T>
void CDmeTypedCurveInfo<T>::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_pUseEdgeInfo = AddExternalAttribute("useEdgeInfo", AT_BOOL, &m_bUseEdgeInfo);
    m_pDefaultEdgeZeroValue =
        AddExternalAttribute("defaultEdgeZeroValue", CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &m_DefaultEdgeZeroValue);
    m_pRightEdgeTime = AddExternalAttribute("rightEdgeTime", AT_TIME, &m_RightEdgeTime);
    for (int side = 0; side < 2; ++side) {
        // The longest name, "rightEdgeCurveType", needs 19 bytes with its terminator.
        char name[32];
        std::snprintf(name, sizeof(name), "%sEdgeActive", kSidePrefix[side]);
        m_pEdgeActive[side] = AddExternalAttribute(name, AT_BOOL, &m_bEdgeActive[side]);
        std::snprintf(name, sizeof(name), "%sEdgeValue", kSidePrefix[side]);
        m_pEdgeValue[side] = AddExternalAttribute(name, CDmAttributeInfo<T>::ATTRIBUTE_TYPE, &m_EdgeValue[side]);
        std::snprintf(name, sizeof(name), "%sEdgeCurveType", kSidePrefix[side]);
        m_pEdgeCurveType[side] = AddExternalAttribute(name, AT_INT, &m_nEdgeCurveType[side]);
        // Set after the side's three bindings, for the reason given below the loop.
        m_bEdgeActive[side] = false;
        m_EdgeValue[side] = logvalue::EmptyValue<T>();
        m_nEdgeCurveType[side] = 0;
    }
    // Binding constructs the storage afresh: the defaults go in after it.
    m_bUseEdgeInfo = false;
    m_RightEdgeTime = DmeTime_t(0);
    m_DefaultEdgeZeroValue = logvalue::EmptyValue<T>();
}

template <class T>
bool CDmeTypedCurveInfo<T>::UseEdgeInfo() const {
    return m_pUseEdgeInfo && m_pUseEdgeInfo->GetValue<bool>();
}

template <class T>
bool CDmeTypedCurveInfo<T>::IsEdgeActive(int side) const {
    // The side is tested first, so a bad one never indexes the arrays.
    return (side == 0 || side == 1) && m_pEdgeActive[side] && m_pEdgeActive[side]->GetValue<bool>();
}

template <class T>
int CDmeTypedCurveInfo<T>::GetEdgeCurveType(int side) const {
    if ((side != 0 && side != 1) || !m_pEdgeCurveType[side]) return 0;
    // Clamped as one whole number, not as two packed bytes: 0x0302 gives 0 here.
    return ClampCurveType(m_pEdgeCurveType[side]->GetValue<int>());
}

template <class T>
T CDmeTypedCurveInfo<T>::GetEdgeValue(int side) const {
    if (!UseEdgeInfo()) return logvalue::ZeroValue<T>();
    // A side other than 0 or 1 counts as inactive and gets the default. With left active at 5,
    // right inactive and a default of 2, side 0 gives 5 and side 1 gives 2.
    if (IsEdgeActive(side) && m_pEdgeValue[side]) return m_pEdgeValue[side]->GetValue<T>();
    return m_pDefaultEdgeZeroValue ? m_pDefaultEdgeZeroValue->GetValue<T>() : logvalue::ZeroValue<T>();
}

template <class T>
DmeTime_t CDmeTypedCurveInfo<T>::GetRightEdgeTime() const {
    return m_pRightEdgeTime ? m_pRightEdgeTime->GetValue<DmeTime_t>() : DmeTime_t();
}

template <class T>
void CDmeTypedCurveInfo<T>::SetUseEdgeInfo(bool use) {
    if (m_pUseEdgeInfo) m_pUseEdgeInfo->SetValueBool(use);
}

template <class T>
void CDmeTypedCurveInfo<T>::SetEdge(int side, bool active, const T& value, int curveType) {
    if (side != 0 && side != 1) return;
    if (m_pEdgeActive[side]) m_pEdgeActive[side]->SetValueBool(active);
    if (m_pEdgeValue[side]) m_pEdgeValue[side]->SetValue<T>(value);
    // Stored as given; GetEdgeCurveType clamps on reading.
    if (m_pEdgeCurveType[side]) m_pEdgeCurveType[side]->SetValueInt(curveType);
}

template <class T>
void CDmeTypedCurveInfo<T>::SetDefaultEdgeZeroValue(const T& value) {
    if (m_pDefaultEdgeZeroValue) m_pDefaultEdgeZeroValue->SetValue<T>(value);
}

template <class T>
void CDmeTypedCurveInfo<T>::SetRightEdgeTime(DmeTime_t time) {
    if (m_pRightEdgeTime) m_pRightEdgeTime->SetValueTime(time);
}

#define TQ_INSTANTIATE_CURVE_INFO(T, word, name) template class CDmeTypedCurveInfo<T>;
// A value type outside this list has no instantiated members to link against.
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_CURVE_INFO)
#undef TQ_INSTANTIATE_CURVE_INFO
