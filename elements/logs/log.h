// CDmeLog: the abstract base of an animation log, a stack of layers of one
// value type ("layers", base first, top last), an optional curve description
// ("curveinfo") and bookmark time arrays. The topmost layer whose range
// covers a time gives the log's value there. CDmeTypedLog<T> implements the
// operations per value type; this base holds the layer searches and the
// operations that only forward to the top layer.
//
// A "layers" entry counts as a layer of the log only when it resolves to a
// layer of the log's own value type, and "curveinfo" only when it is a curve
// info of that type: a hand-edited file may hold anything there.
#pragma once

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/logs/loglayer.h"

class CDmeCurveInfo;
class CDmeClip;
class RandomNumberSource;
struct LogTimeSelectionParams;
struct LogStampParams;
template <class T>
class CDmeTypedLogLayer;

class CDmeLog : public CDmElement {
    DECLARE_ELEMENT(CDmeLog, CDmElement)

public:
    ~CDmeLog() override = default;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;
    void ArrayValuesAdded(CDmAttribute* attribute, int firstIndex, int lastIndex) override;
    void ResolveElement() override;
    void RegisterAttributes() override;

    // Operations of the value type, in this order ------------------------------------
    virtual void StampLastValueOverTimeSelection(DmeTime_t time, LogTimeSelectionParams& params) = 0;
    virtual void StampAttributeValueOverTimeSelection(DmeTime_t time, DmeTime_t previousTime,
                                                      LogTimeSelectionParams& params, LogStampParams& stamp,
                                                      CDmAttribute* attribute, int index, bool borderKeys,
                                                      int layerIndex) = 0;
    // Filters the base layer into the top layer (needs two layers).
    virtual void FilterBaseIntoTopLayer(RandomNumberSource* random, const LogTimeSelectionParams& params, int kind,
                                        bool resample, bool useWeight);
    virtual void FilterLayerOverTimeSelection(RandomNumberSource* random, float strength,
                                              const LogTimeSelectionParams& params, int kind, bool resample,
                                              bool useWeight, CDmeLogLayer* source, CDmeLogLayer* target) = 0;
    virtual void CopyLayerWithShiftedHold(const LogTimeSelectionParams& params, DmeTime_t offset,
                                          CDmeLogLayer* source, CDmeLogLayer* output) = 0;
    virtual void BlendLayersUsingTimeSelection(const LogTimeSelectionParams& params, CDmeLogLayer* layer) = 0;
    virtual void CopyLayerWithRemappedTimes(const LogTimeSelectionParams& newSelection,
                                            const LogTimeSelectionParams& oldSelection, CDmeLogLayer* source) = 0;
    virtual void SplineResampleLayer(const LogTimeSelectionParams& params, const CUtlVector<DmeTime_t>& controlTimes,
                                     CDmeLogLayer* source, CDmeLogLayer* destination) = 0;
    virtual void CrossFadeLayersUsingTimeSelection(CDmeLogLayer* base, CDmeLogLayer* from, CDmeLogLayer* to,
                                                   CDmeLogLayer* output, const LogTimeSelectionParams& params,
                                                   bool includeBaseKeys, DmeTime_t offset) = 0;
    virtual void BlendIntoLayerUsingTimeSelection(CDmeLogLayer* base, CDmeLogLayer* source, CDmeLogLayer* output,
                                                  const LogTimeSelectionParams& params, bool includeBaseKeys,
                                                  bool useWeight, bool stampSelectionTimes, DmeTime_t offset) = 0;
    virtual void BlendTopLayerWithLayer(const LogTimeSelectionParams& params, int layerIndex) = 0;
    virtual void BlendKeyTimesTowardLayer(CDmeLogLayer* a, CDmeLogLayer* b, CDmeLogLayer* destination,
                                          const LogTimeSelectionParams& params, DmeTime_t offset,
                                          bool useWeight) = 0;
    virtual void RemapLayerIntoTimeSelection(CDmeLogLayer* base, CDmeLogLayer* source, CDmeLogLayer* destination,
                                             const DmeTime_t sourceSelection[4], const LogTimeSelectionParams& params,
                                             bool blendFalloffs, bool reverse) = 0;
    virtual void RemapLayerIntoTopLayer(CDmeLogLayer* source, const DmeTime_t sourceSelection[4],
                                        const LogTimeSelectionParams& params, bool blendFalloffs, bool reverse) = 0;
    virtual void BuildNormalizedLayer(int componentCount, CDmeTypedLogLayer<float>* destinations[],
                                      int layerIndex) = 0;
    virtual void CopyValuesAtKeyTimes(CDmeLogLayer* keyTimes, CDmeLogLayer* source, CDmeLogLayer* output) = 0;
    virtual void WarpKeyTimesInFalloff(const LogTimeSelectionParams& params, bool square, CDmeLogLayer* source,
                                       CDmeLogLayer* output) = 0;
    virtual void RetimeKeysByValueChange(const LogTimeSelectionParams& params, CDmeLogLayer* source,
                                         CDmeLogLayer* output) = 0;
    virtual void SampleArraysAtKeyTimes(const LogTimeSelectionParams& params, CDmAttribute* sampleValues,
                                        CDmAttribute* sampleTimes, DmeTime_t offset, CDmeClip* clip,
                                        CDmeLogLayer* source, CDmeLogLayer* output) = 0;
    virtual void CollapseToKeyAtTime(DmeTime_t time) = 0;
    virtual int FindKeyNearTime(DmeTime_t time, DmeTime_t tolerance) = 0;
    virtual DmAttributeType_t GetDataType() const = 0;
    // On the top layer; nothing without layers.
    virtual void AppendKeyFromAttribute(DmeTime_t time, const CDmAttribute* attribute, int index, int stepMode,
                                        int curveType);
    virtual bool AppendKeyAtTime(DmeTime_t time);
    // -1 without layers.
    virtual int InsertKeyAtTime(DmeTime_t time, int curveType);
    virtual void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const = 0;
    // The topmost covering layer other than the top one.
    virtual void GetBaseValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const;
    virtual float GetValueComponent(DmeTime_t time, int component) const = 0;
    virtual DmeTime_t GetKeyTime(int keyIndex) const = 0;
    virtual void SetKeyTime(int keyIndex, DmeTime_t time) = 0;
    virtual void RemoveKeys(int firstKey, int count) = 0;
    virtual void ClearKeys();
    virtual bool IsConstantValued() const = 0;
    virtual void RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) = 0;
    virtual void RemoveRedundantKeys(bool keepEnds) = 0;
    virtual void Resample(FrameRate_t rate) = 0;
    virtual void FilterByKeyWindow(int halfWidth) = 0;
    virtual void FilterByTimeWindow(DmeTime_t halfWidth) = 0;
    virtual CDmeLogLayer* AddNewLayer() = 0;
    virtual void FlattenLayers(float threshold, int flags, int baseLayer = 0) = 0;
    virtual int AddLayer(CDmeLogLayer* layer) = 0;
    virtual CDmeLogLayer* RemoveTopLayer() = 0;
    virtual CDmeLogLayer* RemoveLayer(int index) = 0;
    virtual CDmeCurveInfo* GetOrCreateCurveInfo() = 0;
    virtual void SetCurveInfo(CDmeCurveInfo* curveInfo) = 0;
    virtual bool GetUseDefaultValue() const = 0;
    virtual void InitBookmarkAttributes() = 0;
    virtual int GetNumBookmarkComponents() const = 0;
    virtual bool RampBetweenTimes(DmeTime_t start, DmeTime_t end, int mask, bool holdStart, bool holdEnd) = 0;

    // Layers ------------------------------------------------------------------------------
    int GetNumLayers() const { return m_Layers.Count(); }
    // Null for an index out of range or an entry that is not a layer of the
    // log's value type.
    CDmeLogLayer* GetLayer(int index) const;
    CDmeLogLayer* GetLayerIfValid(int index) const { return GetLayer(index); }
    CDmeLogLayer* GetTopLayer() const { return GetLayer(GetNumLayers() - 1); }
    // The topmost layer covering the time; 0 when none does, -1 without layers.
    int FindLayerForTime(DmeTime_t time) const;
    // The same among the layers below the count; -1 when the count is below 1.
    int FindLayerForTimeBelow(DmeTime_t time, int layerCount) const;
    // The layer FindLayerForTimeBelow names, in one pass; null without one.
    CDmeLogLayer* FindLayerObjectForTime(DmeTime_t time, int layerCount) const;
    void CollectLayersCoveringTime(DmeTime_t time, CUtlVector<int>& indexes) const;
    // The step flag of the covering layer's key at or before the time; false
    // without layers, step flags or such a key.
    bool IsStepSegmentAtTime(DmeTime_t time) const;
    DmeTime_t GetBeginTime() const;
    DmeTime_t GetEndTime() const;
    bool IsEmpty() const;
    void ScaleKeyTimes(double factor);
    void InitLayerCurveTypes();
    const CUtlVector<DmElementHandle_t>& LayerHandles() const { return m_Layers.Get(); }

    // Curve info ----------------------------------------------------------------------------
    bool HasCurveInfo() const { return GetCurveInfo() != nullptr; }
    // Null unless "curveinfo" is a curve info of the log's value type.
    CDmeCurveInfo* GetCurveInfo() const;
    // 0 without curve info.
    int GetDefaultCurveType() const;
    // A float clamped to the curve info's range ([0, 1] without one).
    float ClampToCurveRange(float value) const;

    // Bookmarks -------------------------------------------------------------------------------
    // Component 0..3; null past the log's bookmark arrays.
    CDmAttribute* GetBookmarkAttribute(int component) const;

protected:
    // Binds the type's bookmark arrays: "bookmarks" for one component, else
    // "bookmarksX" onwards.
    void BindBookmarkArrays(int componentCount);
    CDmAttribute* CurveInfoAttribute() const { return m_pCurveInfo; }
    CDmArrayAttributeOp<DmElementHandle_t> EditLayers() { return m_Layers.Edit(); }

    // GetDataType() without a virtual call, set by the typed log.
    DmAttributeType_t m_nValueType = AT_UNKNOWN;
    CDmMemberArray<DmElementHandle_t> m_Layers;
    DmElementAttribute_t m_CurveInfo;
    CDmAttribute* m_pCurveInfo = nullptr;
    CDmMemberArray<DmeTime_t> m_Bookmarks[4];
};

// The curve-info element type of a log value type (attribute type code).
CUtlSymbolLarge CurveInfoTypeSymbolForDataType(DmAttributeType_t type);
