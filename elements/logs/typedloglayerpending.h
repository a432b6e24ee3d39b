// Key-editing operations of the typed layer that are not built yet: each
// leaves the layer unchanged. Included once, by typedloglayer.cpp.
#pragma once

template <class T>
void CDmeTypedLogLayer<T>::CopyPartialLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t, bool) {}
template <class T>
void CDmeTypedLogLayer<T>::CopyResampledLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t, bool, DmeTime_t) {}
template <class T>
void CDmeTypedLogLayer<T>::InsertKeyFromLayer(DmeTime_t, const CDmeLogLayer*, DmeTime_t) {}
template <class T>
void CDmeTypedLogLayer<T>::ClipToTimeRange(DmeTime_t, DmeTime_t) {}
template <class T>
void CDmeTypedLogLayer<T>::Resample(FrameRate_t) {}
template <class T>
void CDmeTypedLogLayer<T>::FilterByKeyWindow(int) {}
template <class T>
void CDmeTypedLogLayer<T>::FilterByTimeWindow(DmeTime_t) {}
template <class T>
bool CDmeTypedLogLayer<T>::RampBetweenTimes(DmeTime_t, DmeTime_t, int, bool, bool) {
    return false;
}
template <class T>
void CDmeTypedLogLayer<T>::CopyWithShiftedRange(const CDmeLogLayer*, DmeTime_t, DmeTime_t, DmeTime_t, DmeTime_t,
                                                int) {}
