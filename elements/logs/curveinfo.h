// Curve descriptions of logs: CDmeCurveInfo (the default curve type and the
// float value range) and CDmeTypedCurveInfo<T> (edge values before the
// first and after the last key), and the table of the sixteen curve types.
// A key's "curvetypes" entry holds the type of the segment leaving it in its
// low byte and of the segment arriving at it in its second byte.
#pragma once

#include "datamodel/element.h"
#include "elements/logs/logtypelist.h"
#include "elements/logs/logvaluetraits.h"
#include "foundation/curveinterp.h"

struct CurveTypeInfo_t {
    int id;
    const char* name;
    const char* displayName;
};
// Rows 0..15; the id is the index.
const CurveTypeInfo_t& GetCurveTypeInfo(int type);
// The name of a type; "default" outside 0..15.
const char* GetCurveTypeName(int type);

inline int CurveTypeLeaving(int entry) { return ClampCurveType(entry & 0xff); }
inline int CurveTypeArriving(int entry) { return ClampCurveType((entry >> 8) & 0xff); }

class CDmeCurveInfo : public CDmElement {
    DECLARE_ELEMENT(CDmeCurveInfo, CDmElement)

public:
    void RegisterAttributes() override;

    // "defaultCurveType": an entry of two bytes like a key's; each byte
    // outside 0..15 (from a file) reads as 0 (CurveTypeLeaving/Arriving).
    int GetDefaultCurveType() const { return m_pDefaultCurveType ? m_pDefaultCurveType->GetValue<int>() : 0; }
    void SetDefaultCurveType(int type);
    float GetMinValue() const { return m_flMinValue; }
    float GetMaxValue() const { return m_flMaxValue; }
    void SetMinValue(float value);
    void SetMaxValue(float value);

protected:
    int m_nDefaultCurveType = 0;
    float m_flMinValue = 0.0f;
    float m_flMaxValue = 1.0f;
    CDmAttribute* m_pDefaultCurveType = nullptr;
    CDmAttribute* m_pMinValue = nullptr;
    CDmAttribute* m_pMaxValue = nullptr;
};

template <class T>
class CDmeTypedCurveInfo : public CDmeCurveInfo {
    DECLARE_ELEMENT(CDmeTypedCurveInfo, CDmeCurveInfo)

public:
    void RegisterAttributes() override;

    // Side 0 left, 1 right: zero without "useEdgeInfo", the side's value
    // when it is active, else "defaultEdgeZeroValue".
    T GetEdgeValue(int side) const;
    bool IsEdgeActive(int side) const;
    // The side's curve type (0..15).
    int GetEdgeCurveType(int side) const;
    bool UseEdgeInfo() const;
    DmeTime_t GetRightEdgeTime() const;

    void SetUseEdgeInfo(bool use);
    void SetEdge(int side, bool active, const T& value, int curveType);
    void SetDefaultEdgeZeroValue(const T& value);
    void SetRightEdgeTime(DmeTime_t time);

private:
    bool m_bUseEdgeInfo = false;
    bool m_bEdgeActive[2] = {false, false};
    T m_EdgeValue[2] = {logvalue::EmptyValue<T>(), logvalue::EmptyValue<T>()};
    int m_nEdgeCurveType[2] = {0, 0};
    DmeTime_t m_RightEdgeTime;
    T m_DefaultEdgeZeroValue = logvalue::EmptyValue<T>();
    // Values are read through the attributes: they check the stored type.
    CDmAttribute* m_pUseEdgeInfo = nullptr;
    CDmAttribute* m_pEdgeActive[2] = {nullptr, nullptr};
    CDmAttribute* m_pEdgeValue[2] = {nullptr, nullptr};
    CDmAttribute* m_pEdgeCurveType[2] = {nullptr, nullptr};
    CDmAttribute* m_pRightEdgeTime = nullptr;
    CDmAttribute* m_pDefaultEdgeZeroValue = nullptr;
};

#define TQ_DECLARE_TYPED_CURVE_INFO(T, word, name)   \
    using CDme##word##CurveInfo = CDmeTypedCurveInfo<T>; \
    template <>                                       \
    CUtlSymbolLarge CDmeTypedCurveInfo<T>::GetStaticTypeSymbol();
TQ_LOG_VALUE_TYPES(TQ_DECLARE_TYPED_CURVE_INFO)
#undef TQ_DECLARE_TYPED_CURVE_INFO

// A new curve info named "curveinfo" in the file; null on failure.
template <class T>
CDmeTypedCurveInfo<T>* CreateTypedCurveInfo(DmFileId_t fileId);
