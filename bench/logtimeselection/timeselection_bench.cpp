// The top-layer blend and blend-into over a long base layer, at one size and
// at twice the keys: the time per key should stay about the same (the
// writes are batched, so keys inserted between the base keys cost no
// shifting of the layer). Measures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/logs/logfactories.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/typedlog.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A smooth curve, as recorded animation is: the key reduction that ends
// both edits keeps its n log n there (on noise it splits unevenly).
float Value(int i) { return std::sin(float(i) * 0.0007f) + 0.25f * std::sin(float(i) * 0.013f); }

void FillLayer(CDmeFloatLogLayer* layer, int keys, int first, int step) {
    CUtlVector<DmeTime_t> t;
    CUtlVector<float> v;
    for (int i = 0; i < keys; ++i) {
        t.AddToTail(DmeTime_t(first + i * step));
        v.AddToTail(Value(i));
    }
    layer->SetAllKeys(t, v);
}

// Base keys every 10 ticks; the given layer interleaved with them (every
// 20 ticks, offset 5) over the middle half, the selection over the middle.
struct Times {
    double blend = 1e30, blendInto = 1e30;
};

Times Run(DmFileId_t file, int keys, float reductionThreshold) {
    Times best;
    const int span = keys * 10;
    LogTimeSelectionParams params;
    params.m_nFalloffStart = DmeTime_t(span / 8);
    params.m_nHoldStart = DmeTime_t(span / 4);
    params.m_nHoldEnd = DmeTime_t(span * 3 / 4);
    params.m_nFalloffEnd = DmeTime_t(span * 7 / 8);
    params.m_flReductionThreshold = reductionThreshold;
    // Best of three runs: the machine is shared.
    for (int run = 0; run < 3; ++run) {
        CDmeFloatLog* log = CreateTypedLog<float>(file);
        FillLayer(log->GetTypedLayer(0), keys, 0, 10);
        CDmeFloatLogLayer* given = static_cast<CDmeFloatLogLayer*>(log->AddNewLayer());
        FillLayer(given, keys / 4, span / 8 + 5, 20);
        CDmeFloatLogLayer* output = static_cast<CDmeFloatLogLayer*>(log->AddNewLayer());

        auto start = std::chrono::steady_clock::now();
        log->BlendIntoLayerUsingTimeSelection(log->GetLayer(0), given, output, params, true, true, true,
                                              DMETIME_ZERO);
        best.blendInto = std::min(best.blendInto, Seconds(start));

        start = std::chrono::steady_clock::now();
        log->BlendLayersUsingTimeSelection(params, given);
        best.blend = std::min(best.blend, Seconds(start));
        g_pDataModel->DestroyElement(log->GetHandle());
    }
    return best;
}

}  // namespace

int main(int, char**) {
    InitLogElementFactories();
    InstallElementFactories();
    g_pDataModel->SetUndoEnabled(false);
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("bench_timeselection.dmx");
    // With the closing key reduction (the default threshold), then without
    // it (a negative threshold keeps every key): the edit's own writes.
    for (const float threshold : {0.0001f, -1.0f}) {
        const Times one = Run(file, 1000000, threshold), two = Run(file, 2000000, threshold);
        std::printf("%s\n", threshold < 0 ? "without key reduction:" : "with key reduction:");
        std::printf("  top-layer blend: 1M base keys %.3f s, 2M %.3f s (x%.2f)\n", one.blend, two.blend,
                    two.blend / one.blend);
        std::printf("  blend-into:      1M base keys %.3f s, 2M %.3f s (x%.2f)\n", one.blendInto, two.blendInto,
                    two.blendInto / one.blendInto);
    }
    ResetDataModel();
    return 0;
}
