// Play channels through the element framework: 256, then 512 channels of a
// float log each, 1000 frames. Prints the cost per channel-frame, the ratio
// per doubling (target at most 2.3 for the doubled count, i.e. near-linear)
// and the ratio to calling each log's GetValue directly (target within 4x).
// Measures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/framework.h"
#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dmechannel.h"

namespace {

constexpr int kFrames = 1000;

struct ChannelScene {
    std::vector<CDmeChannel*> channels;
    std::vector<CDmeTypedLog<float>*> logs;
    CUtlVector<IDmeOperator*> operators;
};

ChannelScene BuildScene(int count) {
    ChannelScene scene;
    for (int i = 0; i < count; ++i) {
        CDmElement* target = CreateElementByTypeName<CDmElement>("DmElement", "target");
        target->SetValueFloat("value", 0.0f);
        CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel");
        channel->SetOutput(target, "value");
        channel->SetMode(CM_PLAY);
        auto* log = static_cast<CDmeTypedLog<float>*>(CreateLogForAttributeType(AT_FLOAT, DMFILEID_INVALID));
        for (int k = 0; k <= 10; ++k) log->GetTypedTopLayer()->InsertKey(DmeTime_t(k * 3000), float(k % 3));
        channel->SetLog(log);
        scene.channels.push_back(channel);
        scene.logs.push_back(log);
        scene.operators.AddToTail(channel);
    }
    return scene;
}

// Nanoseconds per channel and frame through the framework.
double RunFramework(ChannelScene& scene) {
    g_pDmElementFramework->SetOperators(scene.operators);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        for (CDmeChannel* channel : scene.channels) channel->SetCurrentTime(DmeTime_t(f * 30));
        g_pDmElementFramework->Operate(true);
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / (double(kFrames) * scene.channels.size());
}

double RunDirect(ChannelScene& scene) {
    volatile float sink = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f)
        for (CDmeTypedLog<float>* log : scene.logs) sink = sink + log->GetValue(DmeTime_t(f * 30));
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / (double(kFrames) * scene.logs.size());
}

}  // namespace

void RunChannelBench() {
    ResetDataModel();
    ChannelScene small = BuildScene(256);
    const double smallNs = RunFramework(small);
    const double directNs = RunDirect(small);
    g_pDmElementFramework->Reset();
    ResetDataModel();
    ChannelScene large = BuildScene(512);
    const double largeNs = RunFramework(large);
    g_pDmElementFramework->Reset();
    ResetDataModel();
    // Total time doubles with the count; per channel-frame it should stay flat.
    std::printf("play channels, %d frames: 256: %.1f ns/channel-frame, 512: %.1f, total ratio %.2f (target <= 2.30)\n",
                kFrames, smallNs, largeNs, 2.0 * largeNs / smallNs);
    std::printf("play channels vs direct GetValue: %.1f vs %.1f ns, ratio %.2f (target <= 4.00)\n", smallNs, directNs,
                smallNs / directNs);
}
