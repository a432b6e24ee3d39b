// Time-selection and layer-blending operations of the typed log that are
// not built yet: each leaves the log unchanged. Included once, by
// typedlog.cpp.
#pragma once

// Gives the named log operations empty template bodies, so code that calls them still compiles and
// links for each value type instantiated in the including source. All of them return void and
// report nothing, so a caller can't tell from the call that no work was done. Layers passed in for
// output stay as they were too.
template <class T>
void CDmeTypedLog<T>::FilterLayerOverTimeSelection(RandomNumberSource*, float, const LogTimeSelectionParams&, int,
                                                   bool, bool, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::CopyLayerWithShiftedHold(const LogTimeSelectionParams&, DmeTime_t, CDmeLogLayer*,
                                               CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelectionParams&, int) {}
// The `[4]` on the times is not checked: an array parameter is a pointer, so a body written here
// must rely on the caller for four entries.
template <class T>
void CDmeTypedLog<T>::RemapLayerIntoTimeSelection(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*, const DmeTime_t[4],
                                                  const LogTimeSelectionParams&, bool, bool) {}
template <class T>
void CDmeTypedLog<T>::RemapLayerIntoTopLayer(CDmeLogLayer*, const DmeTime_t[4], const LogTimeSelectionParams&, bool,
                                             bool) {}
template <class T>
void CDmeTypedLog<T>::BuildNormalizedLayer(int, CDmeTypedLogLayer<float>*[], int) {}
template <class T>
void CDmeTypedLog<T>::WarpKeyTimesInFalloff(const LogTimeSelectionParams&, bool, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::RetimeKeysByValueChange(void*, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::CollapseToKeyAtTime(DmeTime_t) {}
