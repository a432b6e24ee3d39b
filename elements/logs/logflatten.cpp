// Flattening merges the layers above a base layer into it by a sweep over
// time: each layer's range is a span whose start and end are events in a
// tree ordered by time; walking the events, a second tree holds the open
// spans, and between two events the keys of the topmost open span go into a
// merged layer. Helper keys at a border pin the values on both sides of it,
// but only where the span of the border is the top of the stack: a border
// buried under a higher layer shows nothing in the result.
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/undo.h"
#include "elements/logs/logundo.h"
#include "elements/logs/typedlog.h"
#include "foundation/utlrbtree.h"
#include "platform/base/logging.h"

namespace {

// A span is referred to by its position in m_Spans, not by layerIndex: if layer 1 of three is
// skipped, layer 2 becomes span 1. The order of the layers is kept, so a greater position still
// means a higher layer.
template <class T>
struct LayerSpan {
    int layerIndex;
    DmeTime_t start;
    DmeTime_t end;
    CDmeTypedLogLayer<T>* layer;
};

struct LayerEvent {
    int kind;  // 0 start of a span, 1 end
    int span;
    DmeTime_t time;
    int number;  // order of creation, for the debug listing
};

// Only the time is compared: at equal times neither the kind nor the span decides which event
// comes first.
bool EventLess(const LayerEvent& a, const LayerEvent& b) { return a.time < b.time; }

// Puts the value type's key-reduction threshold back on every path.
template <class T>
class ThresholdGuard {
public:
    explicit ThresholdGuard(float value) : m_flSaved(CDmeTypedLogLayer<T>::GetKeyReductionThreshold()) {
        CDmeTypedLogLayer<T>::SetKeyReductionThreshold(value);
    }
    ~ThresholdGuard() { Restore(); }
    void Restore() { CDmeTypedLogLayer<T>::SetKeyReductionThreshold(m_flSaved); }

private:
    float m_flSaved;
};

// BuildLayerEvents must run before Sweep, which walks the events once and appends to the merged
// layer. The spans hold plain pointers to the log's layers, so the layers must stay in existence
// until the sweep is done.
template <class T>
class CLayerFlattener {
public:
    CLayerFlattener(CDmeTypedLog<T>* log, CDmeTypedLogLayer<T>* merged, bool helperKeys, bool verbose)
        : m_pLog(log), m_pMerged(merged), m_bHelperKeys(helperKeys), m_bVerbose(verbose),
          m_Events(0, 0, &EventLess) {}

    void BuildLayerEvents(int baseLayer) {
        const int n = m_pLog->GetNumLayers();
        m_Spans.reserve(size_t(n - baseLayer));
        for (int i = baseLayer; i < n; ++i) {
            CDmeTypedLogLayer<T>* layer = m_pLog->GetTypedLayer(i);
            if (!layer) continue;
            DmeTime_t start = layer->IsInfiniteLeft() ? DmeTime_t::MinTime() : layer->GetBeginTime();
            DmeTime_t end = layer->IsInfiniteRight() ? DmeTime_t::MaxTime() : layer->GetEndTime();
            // The base is stretched over all time, whatever its keys, so some span is open between
            // any two events and there is a layer to copy from.
            if (i == baseLayer) {
                start = DmeTime_t::MinTime();
                end = DmeTime_t::MaxTime();
            } else if (!start.IsValid() || !end.IsValid()) {
                // A layer without a valid begin or end time adds no span, so it never hides a
                // layer below it.
                continue;
            }
            const int position = int(m_Spans.size());
            m_Spans.push_back({i, start, end, layer});
            m_Events.Insert({0, position, start, m_nEventCount++});
            m_Events.Insert({1, position, end, m_nEventCount++});
        }
    }

    void PrintLayerEvents() const {
        for (int e = m_Events.FirstInorder(); e != m_Events.InvalidIndex(); e = m_Events.NextInorder(e)) {
            const LayerEvent& ev = m_Events[e];
            Msg("Event %u layer %i at time %i type %s\n", unsigned(ev.number), ev.span, int(ev.time.GetTenthsOfMS()),
                ev.kind == 0 ? "start" : "end");
        }
    }

    // With the base and one layer spanning 100 to 200, the base fills the time from MinTime to
    // 100, the layer takes over until 200, and the base then goes on up to MaxTime. Two events at
    // the same time leave an empty interval between them, which copies no key.
    void Sweep() {
        int e = m_Events.FirstInorder();
        while (e != m_Events.InvalidIndex()) {
            const LayerEvent ev = m_Events[e];
            m_CurrentTime = ev.time;
            const DmeTime_t lower = ev.kind == 0 ? AddLayerToStack(ev) : RemoveLayerFromStack(ev);
            const int next = m_Events.NextInorder(e);
            if (next == m_Events.InvalidIndex() || m_Stack.Count() == 0) break;
            CopyTopKeys(m_Spans[size_t(m_Stack[m_Stack.LastInorder()])], lower, m_Events[next].time);
            e = next;
        }
    }

private:
    int TopSpan() const { return m_Stack.Count() ? m_Stack[m_Stack.LastInorder()] : -1; }

    DmeTime_t AddLayerToStack(const LayerEvent& ev) {
        if (m_Stack.Find(ev.span) != m_Stack.InvalidIndex()) return ev.time;
        const LayerSpan<T>& s = m_Spans[size_t(ev.span)];
        if (m_bVerbose) Msg("adding layer %d to stack\n", s.layerIndex);
        m_Stack.Insert(ev.span);
        // The span is already in the stack here, so it is the top only if no higher span is open.
        // A start at MinTime has nothing before it to pin.
        if (m_bHelperKeys && ev.time != DmeTime_t::MinTime() && TopSpan() == ev.span) {
            if (m_Stack.Count() >= 2) {
                // For a start at 100 the helper keys are the value shown so far at 99 and the new
                // layer's value at 100, so the merged curve changes within one tick instead of
                // sliding over from an earlier key.
                const DmeTime_t before = ev.time - DmeTime_t(1);
                AppendHelperKey(before, StackValueAtTime(before), "start");
            }
            AppendHelperKey(ev.time, s.layer->GetValueAtTime(ev.time), "start");
        }
        return ev.time;
    }

    DmeTime_t RemoveLayerFromStack(const LayerEvent& ev) {
        const LayerSpan<T>& s = m_Spans[size_t(ev.span)];
        if (m_bVerbose) Msg("removing layer %d from stack\n", s.layerIndex);
        // Must be read before the span is taken out of the stack below.
        const bool wasTop = TopSpan() == ev.span;
        if (wasTop && ev.time != DmeTime_t::MaxTime()) {
            if (m_bHelperKeys) {
                AppendHelperKey(ev.time, s.layer->GetValueAtTime(ev.time), "end");
                if (m_Stack.Count() >= 2) {
                    // The ending span is still in the stack at this point, but its end lies before
                    // `after`, so StackValueAtTime passes over it and finds what comes into view.
                    const DmeTime_t after = ev.time + DmeTime_t(1);
                    AppendHelperKey(after, StackValueAtTime(after), "end");
                }
            } else {
                // The copy of each interval stops before the next event, so
                // the ending span's own last key goes in here.
                const int last = s.layer->GetKeyCount() - 1;
                if (last >= 0 && s.layer->GetKeyTime(last) == ev.time) CopyKey(s, last);
            }
        }
        const int node = m_Stack.Find(ev.span);
        if (node != m_Stack.InvalidIndex()) m_Stack.RemoveAt(node);
        m_Closed.push_back(ev.span);
        return wasTop && m_Stack.Count() >= 2 ? ev.time + DmeTime_t(1) : ev.time;
    }

    // The value the whole stack shows at a time one tick from the current
    // event: the topmost span covering it, among the open spans and those
    // that closed at the last tick or two.
    T StackValueAtTime(DmeTime_t t) const {
        int best = -1;
        for (int node = m_Stack.LastInorder(); node != m_Stack.InvalidIndex(); node = m_Stack.PrevInorder(node)) {
            const LayerSpan<T>& s = m_Spans[size_t(m_Stack[node])];
            if (s.start <= t && t <= s.end) {
                best = m_Stack[node];
                break;
            }
        }
        // Spans close in order of time, so the walk back can stop at the first one that ended more
        // than one tick before the current event. Closed spans count when one span ends where
        // another starts: with both at 500, the value at 499 may belong to the span already
        // closed. It wins only if it lies above the best open one.
        for (size_t i = m_Closed.size(); i-- > 0;) {
            const LayerSpan<T>& s = m_Spans[size_t(m_Closed[i])];
            if (s.end < t) {
                if (s.end.GetTenthsOfMS() < m_CurrentTime.GetTenthsOfMS() - 1) break;
                continue;
            }
            if (s.start <= t && m_Closed[i] > best) best = m_Closed[i];
        }
        if (best >= 0) return m_Spans[size_t(best)].layer->GetValueAtTime(t);
        if (m_pLog->GetUseDefaultValue()) return m_pLog->GetDefaultValue();
        return logvalue::EmptyValue<T>();
    }

    void AppendHelperKey(DmeTime_t time, const T& value, const char* label) {
        const bool curves = m_pLog->HasCurveInfo();
        const int curveType = curves ? m_pLog->GetDefaultCurveType() : 0;
        if (m_bVerbose && label) {
            Msg("Adding %s helper key at %d value %s", label, int(time.GetTenthsOfMS()), logvalue::Text(value).c_str());
            if (curves) {
                char text[256];
                std::snprintf(text, sizeof(text), "curve_%s_to_curve_%s", GetCurveTypeName((curveType >> 8) & 0xff),
                              GetCurveTypeName(curveType & 0xff));
                Msg(" [curvetype %s]\n", text);
            } else {
                Msg("\n");
            }
        }
        bool step = false;
        if (m_pMerged->HasStepFlags()) {
            // The helper key becomes a step key if the merged layer has a step segment from the
            // key found here to the last flag; a negative index counts as key 0.
            const int k = m_pMerged->FindKey(time);
            step = m_pMerged->HasStepSegmentInKeyRange(k < 0 ? 0 : k, m_pMerged->NonInterpolatedSegments().Count() - 1);
        }
        m_pMerged->AppendKey(time, value, step ? 1 : 0, curveType, false);
    }

    void CopyKey(const LayerSpan<T>& s, int i) {
        const DmeTime_t t = s.layer->GetKeyTime(i);
        const T value = s.layer->GetKeyValue(i);
        if (m_bVerbose)
            Msg("Layer %d:  adding key at time %d [%d -> %d], value %s\n", s.layerIndex, int(t.GetTenthsOfMS()),
                int(s.start.GetTenthsOfMS()), int(s.end.GetTenthsOfMS()), logvalue::Text(value).c_str());
        int curveType = 0;
        if (m_pLog->HasCurveInfo()) {
            const CUtlVector<int>& entries = s.layer->CurveTypes();
            // The layer may have fewer curve entries than keys; the log's default stands in for
            // the rest.
            curveType = i < entries.Count() ? entries[i] : m_pLog->GetDefaultCurveType();
        }
        m_pMerged->AppendKey(t, value, s.layer->IsSegmentNonInterpolated(i) ? 1 : 0, curveType, true);
    }

    // Copies the keys of the half-open interval [lower, upper): with 100 and 200, a layer with
    // keys at 50, 100, 150 and 200 yields those at 100 and 150.
    void CopyTopKeys(const LayerSpan<T>& top, DmeTime_t lower, DmeTime_t upper) {
        CDmeTypedLogLayer<T>* layer = top.layer;
        const int n = layer->GetKeyCount();
        int i = layer->FindKey(lower);
        if (i < 0) i = 0;
        for (; i < n; ++i) {
            const DmeTime_t t = layer->GetKeyTime(i);
            if (t < lower) continue;
            if (t >= upper) break;
            CopyKey(top, i);
        }
        // The flags only accumulate: once a layer that was on top is infinite on a side, the
        // merged layer stays so, even if none of that layer's keys was copied.
        m_pMerged->SetInfinite(m_pMerged->IsInfiniteLeft() || layer->IsInfiniteLeft(),
                               m_pMerged->IsInfiniteRight() || layer->IsInfiniteRight());
    }

    CDmeTypedLog<T>* m_pLog;
    CDmeTypedLogLayer<T>* m_pMerged;
    bool m_bHelperKeys;
    bool m_bVerbose;
    std::vector<LayerSpan<T>> m_Spans;
    // int links: a log may have more layers than 16-bit links can hold.
    CUtlRBTree<LayerEvent, int> m_Events;
    // Positions of the open spans in ascending order, so the last node is the topmost span.
    CUtlRBTree<int, int> m_Stack;
    std::vector<int> m_Closed;
    int m_nEventCount = 0;
    // Set by Sweep before each event is handled, because StackValueAtTime measures from it.
    DmeTime_t m_CurrentTime;
};

}  // namespace

template <class T>
void CDmeTypedLog<T>::FlattenLayers(float threshold, int flags, int baseLayer) {
    const int n = GetNumLayers();
    if (baseLayer < 0 || n - baseLayer - 1 <= 0) return;
    CDmeTypedLogLayer<T>* base = GetTypedLayer(baseLayer);
    if (!base) return;
    // Has to be asked before the guard below suspends undo.
    const bool record = g_pDataModel->IsUndoEnabledForElement(this);

    CUndoSuspendGuard suspend;
    CDmeTypedLogLayer<T>* merged = CreateTypedLogLayer<T>(GetFileId());
    if (!merged) return;
    merged->SetOwnerLog(this);
    merged->SetInfinite(base->IsInfiniteLeft(), base->IsInfiniteRight());
    // Added while the log still has all its layers, and after the last early return, so a call
    // that changes nothing records nothing.
    if (record) g_pDataModel->AddUndoElement(new CUndoFlattenLayers<T>(this, threshold, flags, baseLayer));

    {
        CLayerFlattener<T> flattener(this, merged, (flags & FLATTEN_NO_HELPER_KEYS) == 0, (flags & FLATTEN_VERBOSE) != 0);
        flattener.BuildLayerEvents(baseLayer);
        if (flags & FLATTEN_VERBOSE) flattener.PrintLayerEvents();
        // Declared in this block so that the old threshold is back before the reduction below runs
        // with the caller's value. The flattener ends here too, before the layers its spans point
        // to are destroyed.
        ThresholdGuard<T> zeroThreshold(0.0f);
        flattener.Sweep();
    }

    while (GetNumLayers() > baseLayer + 1) {
        if (CDmeLogLayer* removed = RemoveTopLayer()) g_pDataModel->DestroyElement(removed->GetHandle());
    }
    merged->RemoveRedundantKeysWithThreshold(threshold, true);
    // The result is copied into the existing base layer, so the base element itself stays in place
    // in the log; the merged layer was only scratch.
    base->CopyLayer(merged);
    g_pDataModel->DestroyElement(merged->GetHandle());
}

#define TQ_INSTANTIATE_FLATTEN(T, word, name) template void CDmeTypedLog<T>::FlattenLayers(float, int, int);
TQ_LOG_VALUE_TYPES(TQ_INSTANTIATE_FLATTEN)
#undef TQ_INSTANTIATE_FLATTEN
