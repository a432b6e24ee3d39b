// CDmeTypedLogLayer<T>: a layer of keys of one value type. It adds "values"
// (one per key, parallel to "times") and "compressed" (the blob of a
// compressed layer) to the layer base, and answers the value at a time:
// through the owner log's curve info for the curve types, else by the
// type's interpolation between the two keys around the time.
//
// Arrays read from a file may be of unequal lengths: a missing value reads
// as the type's empty value, a missing step flag as false and a missing
// curve-type entry as the default curve type. Edits first bring the arrays
// to one entry per key.
#pragma once

#include <type_traits>

#include "elements/logs/curveinfo.h"
#include "elements/logs/logtypelist.h"
#include "elements/logs/logvaluetraits.h"
#include "elements/logs/loglayer.h"
#include "foundation/utlbinaryblock.h"

template <class T>
class CDmeTypedLogLayer : public CDmeLogLayer {
    DECLARE_ELEMENT(CDmeTypedLogLayer, CDmeLogLayer)

public:
    void RegisterAttributes() override;

    void CopyLayer(const CDmeLogLayer* source) override;
    void CopyPartialLayer(const CDmeLogLayer* source, DmeTime_t start, DmeTime_t end, bool rebase) override;
    void CopyResampledLayer(const CDmeLogLayer* source, DmeTime_t start, DmeTime_t end, bool rebase,
                            DmeTime_t interval) override;
    void InsertKeyFromLayer(DmeTime_t time, const CDmeLogLayer* source, DmeTime_t sourceTime) override;
    DmAttributeType_t GetDataType() const override { return CDmAttributeInfo<T>::ATTRIBUTE_TYPE; }
    void AppendKeyFromAttribute(DmeTime_t time, const CDmAttribute* attribute, int index, int stepMode,
                                int curveType) override;
    bool AppendKeyAtTime(DmeTime_t time) override;
    int InsertKeyAtTime(DmeTime_t time, int curveType) override;
    void ClipToTimeRange(DmeTime_t start, DmeTime_t end) override;
    void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* attribute, int index) const override;
    void GetValueByCopy(DmeTime_t time, void* value) const override { *static_cast<T*>(value) = GetValueAtTime(time); }
    void RemoveKeys(int firstKey, int count) override;
    void ClearKeys() override;
    bool IsConstantValued() const override;
    void RemoveRedundantKeysWithThreshold(float threshold, bool keepEnds) override;
    void RemoveRedundantKeys(bool keepEnds) override;
    void Resample(FrameRate_t rate) override;
    void FilterByKeyWindow(int halfWidth) override;
    void FilterByTimeWindow(DmeTime_t halfWidth) override;
    void SetOwnerLog(CDmeLog* log) override { m_hOwnerLog.Set(log); }
    bool RampBetweenTimes(DmeTime_t start, DmeTime_t end, int mask, bool holdStart, bool holdEnd) override;
    void CopyWithShiftedRange(const CDmeLogLayer* source, DmeTime_t a, DmeTime_t b, DmeTime_t ds, DmeTime_t de,
                              int mask) override;
    void Compress() override;
    void Decompress() override;
    bool IsCompressed() const override { return m_Compressed.Length() > 0; }
    int GetCompressedSize() const override { return m_Compressed.Length(); }
    int GetValueSize() const override;

    // Keys ------------------------------------------------------------------------------
    // Step mode 1 asks for a step segment from the key. Returns the key index.
    int InsertKey(DmeTime_t time, const T& value, int stepMode = 0, int curveType = 0, bool alwaysInsert = false);
    // Removes every key at or after the time first; with reduce, drops the
    // key before the new one when its neighbours predict it.
    void AppendKey(DmeTime_t time, const T& value, int stepMode = 0, int curveType = 0, bool reduce = false);
    // Nothing when the lengths differ or the times do not increase; a log
    // with curve info gives every key its default curve type.
    void SetAllKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values);
    // By value. A compressed Vector or Quaternion layer decodes the key from
    // its blob; the other types read "values" (a key past it: the type's
    // compressed-key default when a blob came with the layer, else the empty
    // value).
    T GetKeyValue(int keyIndex) const;
    T GetValueAtTime(DmeTime_t time) const { return GetValueAtTimeWithOwner(time, GetOwnerLog()); }
    // The same with the owner already resolved (GetOwnerLog()'s answer):
    // a log reading its own layers saves the lookup.
    T GetValueAtTimeWithOwner(DmeTime_t time, const CDmeLog* owner) const;
    bool IsOwnedBy(const CDmElement* log) const { return log && m_hOwnerLog.GetHandle() == log->GetHandle(); }
    // A value into a scalar attribute (converted to its type) or into entry
    // `index` of an array attribute of T.
    static void WriteValueToAttribute(const T& value, CDmAttribute* attribute, int index);
    const CUtlVector<T>& Values() const { return m_Values.Get(); }
    const CUtlBinaryBlock& CompressedBlob() const { return m_Compressed; }

    // Curves --------------------------------------------------------------------------
    // Key i as a curve sees it: before the first key time 0 and the left
    // edge, past the last the right edge.
    void GetCurveKey(int keyIndex, DmeTime_t& time, T& value, int& curveEntry) const;
    T GetCurveValueAtTime(DmeTime_t time) const;
    // Key i's value from the curve through i - 2, i - 1, i + 1, i + 2.
    T GetCurveValueAtKey(int keyIndex) const;

    // Key-reduction threshold of the value type, shared by every layer of it.
    static float GetKeyReductionThreshold();
    static void SetKeyReductionThreshold(float threshold);

private:
    // Vector and Quaternion values can live in the "compressed" blob.
    static constexpr bool HasCodec() { return std::is_same_v<T, Vector> || std::is_same_v<T, Quaternion>; }
    const CDmeTypedCurveInfo<T>* OwnerCurveInfo() const;
    // The empty-layer answer: the owner's "defaultvalue" when it uses it.
    T EmptyLayerValue(const CDmeLog* owner) const;
    T PredictValueAtKey(int keyIndex) const;
    // Brings values, curve types and flags to one entry per key.
    void MatchArrayLengths();

    CDmMemberArray<T> m_Values;
    CUtlBinaryBlock m_Compressed;
    CDmAttribute* m_pCompressed = nullptr;
};

#define TQ_DECLARE_TYPED_LOG_LAYER(T, word, name)           \
    using CDme##word##LogLayer = CDmeTypedLogLayer<T>;      \
    template <>                                             \
    CUtlSymbolLarge CDmeTypedLogLayer<T>::GetStaticTypeSymbol();
TQ_LOG_VALUE_TYPES(TQ_DECLARE_TYPED_LOG_LAYER)
#undef TQ_DECLARE_TYPED_LOG_LAYER

// A new layer of the type, named like the type's logs, in the file; null on
// failure.
template <class T>
CDmeTypedLogLayer<T>* CreateTypedLogLayer(DmFileId_t fileId);

// One float curve segment between keys b and c (a and d its neighbours):
// the hold bytes, a mix of two curve types by t, the range clamp.
float EvaluateFloatCurveSegment(const DmeTime_t times[4], const float values[4], const int entries[4], float t,
                                float minValue, float maxValue);
Vector EvaluateVectorCurveSegment(const DmeTime_t times[4], const Vector values[4], const int entries[4], float t);
Quaternion EvaluateQuaternionCurveSegment(const Quaternion values[4], const int entries[4], float t);
