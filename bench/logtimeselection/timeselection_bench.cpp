// The top-layer blend and blend-into over a long base layer, at one size and
// at twice the keys: the time per key should stay about the same (the
// writes are batched, so keys inserted between the base keys cost no
// shifting of the layer). Measures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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

// The curves of the layers, key by key, in double so that a longer layer
// gets the same curve and not rounding noise that grows with the index.
enum class Curve {
    // Recorded motion: a smoothed random walk (fixed seed).
    Recorded,
    // Two sines. Their peaks stand equally far from any long chord, so the
    // largest-error refinement of the key reduction splits its ranges
    // unevenly: the reduction's worst case, not the edit's.
    Periodic,
};

void FillLayer(CDmeFloatLogLayer* layer, int keys, int first, int step, Curve curve) {
    CUtlVector<DmeTime_t> t;
    CUtlVector<float> v;
    t.EnsureCapacity(keys);
    v.EnsureCapacity(keys);
    uint64_t state = 12345;
    double position = 0, velocity = 0;
    for (int i = 0; i < keys; ++i) {
        t.AddToTail(DmeTime_t(first + i * step));
        if (curve == Curve::Periodic) {
            v.AddToTail(float(std::sin(double(i) * 0.0007) + 0.25 * std::sin(double(i) * 0.013)));
        } else {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double r = double(state >> 11) / 9007199254740992.0 - 0.5;
            velocity = 0.999 * velocity + 0.0005 * r;
            position = 0.9999 * position + velocity;
            v.AddToTail(float(position));
        }
    }
    layer->SetAllKeys(t, v);
}

// Base keys every 10 ticks; the given layer interleaved with them (every
// 20 ticks, offset 5) over the middle half, the selection over the middle.
struct Times {
    double blend = 1e30, blendInto = 1e30;
};

Times Run(DmFileId_t file, int keys, float reductionThreshold, Curve curve) {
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
        FillLayer(log->GetTypedLayer(0), keys, 0, 10, curve);
        CDmeFloatLogLayer* given = static_cast<CDmeFloatLogLayer*>(log->AddNewLayer());
        FillLayer(given, keys / 4, span / 8 + 5, 20, curve);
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
    struct Setting {
        const char* name;
        float threshold;
        Curve curve;
    };
    const Setting settings[] = {
        {"recorded motion, with key reduction", 0.0001f, Curve::Recorded},
        {"recorded motion, without key reduction", -1.0f, Curve::Recorded},
        {"periodic curve, with key reduction", 0.0001f, Curve::Periodic},
        {"periodic curve, without key reduction", -1.0f, Curve::Periodic},
    };
    for (const Setting& setting : settings) {
        const Times one = Run(file, 1000000, setting.threshold, setting.curve),
                    two = Run(file, 2000000, setting.threshold, setting.curve);
        std::printf("%s:\n", setting.name);
        std::printf("  top-layer blend: 1M base keys %.3f s, 2M %.3f s (x%.2f)\n", one.blend, two.blend,
                    two.blend / one.blend);
        std::printf("  blend-into:      1M base keys %.3f s, 2M %.3f s (x%.2f)\n", one.blendInto, two.blendInto,
                    two.blendInto / one.blendInto);
    }
    ResetDataModel();
    return 0;
}
