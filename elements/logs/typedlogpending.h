// Time-selection and layer-blending operations of the typed log that are
// not built yet: each leaves the log unchanged. Included once, by
// typedlog.cpp.
#pragma once

template <class T>
void CDmeTypedLog<T>::CopyValuesAtKeyTimes(CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*) {}
template <class T>
void CDmeTypedLog<T>::SampleArraysAtKeyTimes(const LogTimeSelectionParams&, CDmAttribute*, CDmAttribute*, DmeTime_t,
                                             CDmeClip*, CDmeLogLayer*, CDmeLogLayer*) {}
