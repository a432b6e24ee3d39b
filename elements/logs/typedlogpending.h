// Time-selection and layer-blending operations of the typed log that are
// not built yet: each leaves the log unchanged. Included once, by
// typedlog.cpp.
#pragma once

template <class T>
void CDmeTypedLog<T>::StampLastValueOverTimeSelection(DmeTime_t, LogTimeSelectionParams&) {}
template <class T>
void CDmeTypedLog<T>::StampAttributeValueOverTimeSelection(DmeTime_t, DmeTime_t, LogTimeSelectionParams&,
                                                           LogStampParams&, CDmAttribute*, int, bool, int) {}
template <class T>
void CDmeTypedLog<T>::FilterLayerOverTimeSelection(RandomNumberSource*, float, const LogTimeSelectionParams&, int,
                                                   bool, bool, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::CopyLayerWithShiftedHold(const LogTimeSelectionParams&, DmeTime_t, CDmeLogLayer*,
                                               CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(const LogTimeSelectionParams&, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::CopyLayerWithRemappedTimes(const LogTimeSelectionParams&, const LogTimeSelectionParams&,
                                                 CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::SplineResampleLayer(const LogTimeSelectionParams&, const CUtlVector<DmeTime_t>&, CDmeLogLayer*,
                                          CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::CrossFadeLayersUsingTimeSelection(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*,
                                                        const LogTimeSelectionParams&, bool, DmeTime_t) {}
template <class T>
void CDmeTypedLog<T>::BlendIntoLayerUsingTimeSelection(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*,
                                                       const LogTimeSelectionParams&, bool, bool, bool, DmeTime_t) {}
template <class T>
void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelectionParams&, int) {}
template <class T>
void CDmeTypedLog<T>::BlendKeyTimesTowardLayer(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*,
                                               const LogTimeSelectionParams&, DmeTime_t, bool) {}
template <class T>
void CDmeTypedLog<T>::RemapLayerIntoTimeSelection(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*, const DmeTime_t[4],
                                                  const LogTimeSelectionParams&, bool, bool) {}
template <class T>
void CDmeTypedLog<T>::RemapLayerIntoTopLayer(CDmeLogLayer*, const DmeTime_t[4], const LogTimeSelectionParams&, bool,
                                             bool) {}
template <class T>
void CDmeTypedLog<T>::BuildNormalizedLayer(int, CDmeTypedLogLayer<float>*[], int) {}
template <class T>
void CDmeTypedLog<T>::CopyValuesAtKeyTimes(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::WarpKeyTimesInFalloff(const LogTimeSelectionParams&, bool, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::RetimeKeysByValueChange(void*, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::SampleArraysAtKeyTimes(const LogTimeSelectionParams&, CDmAttribute*, CDmAttribute*, DmeTime_t,
                                             CDmeClip*, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::CollapseToKeyAtTime(DmeTime_t) {}
