// CDmeTypedLog<T>: the animation log of one value type. Its value at a time
// is the value of the topmost layer covering the time (the base layer when
// none does; the type's empty value without layers). A log made in code
// starts with one empty layer; one read from a file has exactly the layers
// stored there. Layer pushes and flattening record their own undo.
//
// Values are answered by value: a reference into shared storage would let
// one call overwrite what an earlier one returned.
#pragma once

#include "elements/logs/curveinfo.h"
#include "elements/logs/log.h"
#include "elements/logs/logtypelist.h"
#include "elements/logs/typedloglayer.h"

// Flags of FlattenLayers.
enum LogFlattenFlags_t : int {
    FLATTEN_NO_HELPER_KEYS = 1,
    FLATTEN_VERBOSE = 2,
};

template <class T>
class CDmeTypedLog : public CDmeLog {
    DECLARE_ELEMENT(CDmeTypedLog, CDmeLog)

public:
    void RegisterAttributes() override;

    void StampLastValueOverTimeSelection(DmeTime_t time, LogTimeSelectionParams& params) override;
    void StampAttributeValueOverTimeSelection(DmeTime_t time, DmeTime_t previousTime, LogTimeSelectionParams& params,
                                              LogStampParams& stamp, CDmAttribute* attribute, int index,
                                              bool borderKeys, int layerIndex) override;
    void FilterLayerOverTimeSelection(RandomNumberSource* random, float strength, const LogTimeSelectionParams& params,
                                      int kind, bool resample, bool useWeight, CDmeLogLayer* source,
                                      CDmeLogLayer* target) override;
    void CopyLayerWithShiftedHold(const LogTimeSelectionParams& params, DmeTime_t offset, CDmeLogLayer* source,
                                  CDmeLogLayer* output) override;
    void BlendLayersUsingTimeSelection(const LogTimeSelectionParams& params, CDmeLogLayer* layer) override;
    void CopyLayerWithRemappedTimes(const LogTimeSelectionParams& newSelection,
                                    const LogTimeSelectionParams& oldSelection, CDmeLogLayer* source) override;
    void SplineResampleLayer(const LogTimeSelectionParams& params, const CUtlVector<DmeTime_t>& controlTimes,
                             CDmeLogLayer* source, CDmeLogLayer* destination) override;
    void CrossFadeLayersUsingTimeSelection(CDmeLogLayer* base, CDmeLogLayer* from, CDmeLogLayer* to,
                                           CDmeLogLayer* output, const LogTimeSelectionParams& params,
                                           bool includeBaseKeys, DmeTime_t offset) override;
    void BlendIntoLayerUsingTimeSelection(CDmeLogLayer* base, CDmeLogLayer* source, CDmeLogLayer* output,
                                          const LogTimeSelectionParams& params, bool includeBaseKeys, bool useWeight,
                                          bool stampSelectionTimes, DmeTime_t offset) override;
    void BlendTopLayerWithLayer(const LogTimeSelectionParams& params, int layerIndex) override;
    void BlendKeyTimesTowardLayer(CDmeLogLayer* a, CDmeLogLayer* b, CDmeLogLayer* destination,
                                  const LogTimeSelectionParams& params, DmeTime_t offset, bool useWeight) override;
    void RemapLayerIntoTimeSelection(CDmeLogLayer* base, CDmeLogLayer* source, CDmeLogLayer* destination,
                                     const DmeTime_t sourceSelection[4], const LogTimeSelectionParams& params,
                                     bool blendFalloffs, bool reverse) override;
    void RemapLayerIntoTopLayer(CDmeLogLayer* source, const DmeTime_t sourceSelection[4],
                                const LogTimeSelectionParams& params, bool blendFalloffs, bool reverse) override;
    void BuildNormalizedLayer(int componentCount, CDmeTypedLogLayer<float>* destinations[], int layerIndex) override;
    void CopyValuesAtKeyTimes(CDmeLogLayer* keyTimes, CDmeLogLayer* source, CDmeLogLayer* output) override;
    void WarpKeyTimesInFalloff(const LogTimeSelectionParams& params, bool square, CDmeLogLayer* source,
                               CDmeLogLayer* output) override;
    void RetimeKeysByValueChange(const LogTimeSelectionParams& params, CDmeLogLayer* source,
                                 CDmeLogLayer* output) override;
    void SampleArraysAtKeyTimes(const LogTimeSelectionParams& params, CDmAttribute* sampleValues,
                                CDmAttribute* sampleTimes, DmeTime_t offset, CDmeClip* clip, CDmeLogLayer* source,
                                CDmeLogLayer* output) override;
    void CollapseToKeyAtTime(DmeTime_t time) override;

    int FindKeyNearTime(DmeTime_t time, DmeTime_t tolerance) override;
    DmAttributeType_t GetDataType() const override { return CDmAttributeInfo<T>::ATTRIBUTE_TYPE; }
    void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const override;
    float GetValueComponent(DmeTime_t time, int component) const override;
    // The invalid time out of range, the minimum time without layers.
    DmeTime_t GetKeyTime(int keyIndex) const override;
    void SetKeyTime(int keyIndex, DmeTime_t time) override;
    void RemoveKeys(int firstKey, int count) override;
    bool IsConstantValued() const override;
    void RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) override;
    void RemoveRedundantKeys(bool keepEnds) override;
    void Resample(FrameRate_t rate) override;
    void FilterByKeyWindow(int halfWidth) override;
    void FilterByTimeWindow(DmeTime_t halfWidth) override;
    // Null when the layer cannot be made (outside the edit phase, say).
    CDmeLogLayer* AddNewLayer() override;
    void FlattenLayers(float threshold, int flags, int baseLayer = 0) override;
    int AddLayer(CDmeLogLayer* layer) override;
    // Null, nothing changed, without layers or for an index out of range.
    CDmeLogLayer* RemoveTopLayer() override;
    CDmeLogLayer* RemoveLayer(int index) override;
    CDmeCurveInfo* GetOrCreateCurveInfo() override;
    void SetCurveInfo(CDmeCurveInfo* curveInfo) override;
    bool GetUseDefaultValue() const override;
    void InitBookmarkAttributes() override;
    int GetNumBookmarkComponents() const override;
    // False without layers.
    bool RampBetweenTimes(DmeTime_t start, DmeTime_t end, int mask, bool holdStart, bool holdEnd) override;

    // Values --------------------------------------------------------------------------------
    T GetValue(DmeTime_t time) const;
    // The value under the top layer; a one-layer log answers from its layer.
    T GetValueSkippingTopLayer(DmeTime_t time) const;
    // Key i of the top layer; zero or identity without layers or out of range.
    T GetKeyValue(int keyIndex) const;
    // From the curve info: zero without one or without "useEdgeInfo".
    T GetEdgeValue(int side) const;

    CDmeTypedLogLayer<T>* GetTypedLayer(int index) const {
        return static_cast<CDmeTypedLogLayer<T>*>(GetLayer(index));
    }
    CDmeTypedLogLayer<T>* GetTypedTopLayer() const { return GetTypedLayer(GetNumLayers() - 1); }
    CDmeTypedCurveInfo<T>* GetTypedCurveInfo() const {
        return static_cast<CDmeTypedCurveInfo<T>*>(GetCurveInfo());
    }
    const T& GetDefaultValue() const;
    void SetDefaultValue(const T& value);
    void SetUseDefaultValue(bool use);

private:
    bool m_bUseDefaultValue = false;
    T m_DefaultValue = logvalue::EmptyValue<T>();
    CDmAttribute* m_pUseDefaultValue = nullptr;
    CDmAttribute* m_pDefaultValue = nullptr;
};

#define TQ_DECLARE_TYPED_LOG(T, word, name)          \
    using CDme##word##Log = CDmeTypedLog<T>;         \
    template <>                                      \
    CUtlSymbolLarge CDmeTypedLog<T>::GetStaticTypeSymbol();
TQ_LOG_VALUE_TYPES(TQ_DECLARE_TYPED_LOG)
#undef TQ_DECLARE_TYPED_LOG

// A new log of the type, with one empty layer, named "<type> log"; null on
// failure.
template <class T>
CDmeTypedLog<T>* CreateTypedLog(DmFileId_t fileId);
// A working layer owned by the log but not in its stack.
template <class T>
CDmeTypedLogLayer<T>* CreateLayerForLog(CDmeTypedLog<T>* log);
// The log of an attribute type (an array type gives its element type's);
// null for types without logs.
CDmeLog* CreateLogForAttributeType(int attributeType, DmFileId_t fileId);
