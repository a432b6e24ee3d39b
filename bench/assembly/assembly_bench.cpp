// The four assembly commands (rotate-to, bone mask, subtract, fixup loop)
// on 32 channels (16 joints, a translate and a rotate log each) of 10k to
// 1M keys in all, against the lower bound of copying each log's top layer
// into a new layer. Prints the time per key; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "elements/model/bonemaskcmd.h"
#include "elements/model/elementsmodel.h"
#include "elements/model/fixuploop.h"
#include "elements/model/mdllists.h"
#include "elements/model/rotateto.h"
#include "elements/model/sequences.h"
#include "elements/model/subtract.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmetimeframe.h"
#include "elements/scene/axissystem.h"
#include "elements/scene/elementsscene.h"
#include "elements/scene/model.h"
#include "platform/base/logging.h"

namespace {

constexpr int kJoints = 16;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class T>
T* Make(const char* name) {
    return CreateTypedElement<T>(name, DMFILEID_INVALID);
}

struct Scene {
    CDmeSequence* sequence = nullptr;
    CDmeSequence* reference = nullptr;
    std::vector<CDmeLog*> logs;
};

CDmeSequence* MakeSequence(const char* name, int keysPerLog) {
    CDmeSequence* sequence = Make<CDmeSequence>(name);
    CDmeAnimationList* list = Make<CDmeAnimationList>("animations");
    CDmeChannelsClip* clip = Make<CDmeChannelsClip>(name);
    clip->GetTimeFrame()->SetDuration(DmeTime_t(int32_t(std::floor((keysPerLog - 1) * 10000.0 / 30.0))));
    list->AddAnimation(clip);
    sequence->m_AnimationList.Set(list);
    return sequence;
}

// Keys at 30 fps with moving values, so that redundant-key removal keeps
// most of them.
Scene MakeScene(int keysPerLog) {
    Scene scene;
    scene.sequence = MakeSequence("walk", keysPerLog);
    scene.reference = MakeSequence("idle", 2);
    // A Z-up model with the joints as its children: rotate-to turns every
    // joint, the bone mask walks them all.
    CDmeModel* model = Make<CDmeModel>("model");
    model->GetAxisSystem()->SetAxes(3, 1, 0);
    CDmeBoneMask* mask = Make<CDmeBoneMask>("mask");
    CDmeBoneWeight* modelWeight = Make<CDmeBoneWeight>("model");
    modelWeight->m_flWeight.Set(1.0f);
    mask->m_BoneWeightList.AddToTail(modelWeight);
    CUtlVector<DmeTime_t> times;
    CUtlVector<Vector> positions;
    CUtlVector<Quaternion> rotations;
    for (int k = 0; k < keysPerLog; ++k) {
        times.AddToTail(DmeTime_t(int32_t(std::floor(k * 10000.0 / 30.0))));
        const float a = float(k) * 0.01f;
        positions.AddToTail(Vector(std::sin(a) * 10.0f, float(k) * 0.5f, std::cos(a)));
        rotations.AddToTail(Quaternion(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f)));
    }
    for (int j = 0; j < kJoints; ++j) {
        char name[32];
        std::snprintf(name, sizeof(name), "joint%d", j);
        CDmeDag* dag = Make<CDmeDag>(name);
        model->AddChild(dag);
        CDmeBoneWeight* weight = Make<CDmeBoneWeight>(dag->GetName());
        weight->m_flWeight.Set(0.5f);
        mask->m_BoneWeightList.AddToTail(weight);
        for (int kind = 0; kind < 2; ++kind) {
            // Names unique per joint: subtract pairs channels by name, and
            // shared names would subtract every reference channel from each.
            char channelName[48];
            std::snprintf(channelName, sizeof(channelName), "%s_%s", name, kind ? "rot" : "pos");
            CDmeChannel* channel = Make<CDmeChannel>(channelName);
            CDmeLog* log = nullptr;
            if (kind == 0) {
                CDmeVector3Log* vectorLog = CreateTypedLog<Vector>(DMFILEID_INVALID);
                vectorLog->GetTypedTopLayer()->SetAllKeys(times, positions);
                channel->SetOutput(dag->GetTransform(), "position");
                log = vectorLog;
            } else {
                CDmeQuaternionLog* quaternionLog = CreateTypedLog<Quaternion>(DMFILEID_INVALID);
                quaternionLog->GetTypedTopLayer()->SetAllKeys(times, rotations);
                channel->SetOutput(dag->GetTransform(), "orientation");
                log = quaternionLog;
            }
            channel->SetLog(log);
            scene.sequence->GetChannelsClip()->AddChannel(channel);
            scene.logs.push_back(log);
            // The reference pose: one key per channel of the same name.
            CDmeChannel* referenceChannel = Make<CDmeChannel>(channel->GetName());
            if (kind == 0) {
                CDmeVector3Log* r = CreateTypedLog<Vector>(DMFILEID_INVALID);
                r->GetTypedTopLayer()->InsertKey(DmeTime_t(0), Vector(1, 2, 3));
                referenceChannel->SetLog(r);
            } else {
                CDmeQuaternionLog* r = CreateTypedLog<Quaternion>(DMFILEID_INVALID);
                r->GetTypedTopLayer()->InsertKey(DmeTime_t(0), Quaternion(0, 0, 0.3826834f, 0.9238795f));
                referenceChannel->SetLog(r);
            }
            scene.reference->GetChannelsClip()->AddChannel(referenceChannel);
        }
    }
    scene.sequence->m_Skeleton.Set(model);
    scene.sequence->m_BoneMask.Set(mask);
    return scene;
}

// The lower bound: every log's top layer copied into a new layer.
void CopyTopLayers(const Scene& scene) {
    for (CDmeLog* log : scene.logs) {
        if (CDmeVector3Log* v = CastElement<CDmeVector3Log>(log)) {
            CUtlVector<Vector> values;
            CUtlVector<DmeTime_t> times;
            CopyTopLayerKeys(values, times, v);
            AddLayerWithKeys(v, times, values, false);
        } else if (CDmeQuaternionLog* q = CastElement<CDmeQuaternionLog>(log)) {
            CUtlVector<Quaternion> values;
            CUtlVector<DmeTime_t> times;
            CopyTopLayerKeys(values, times, q);
            AddLayerWithKeys(q, times, values, false);
        }
    }
}

// Best of several runs, a fresh scene for each, timing only the command:
// at least three, and more for small scenes, whose runs are short enough
// for the shared machine's noise to swamp one.
double TimeRun(int keysPerLog, const std::function<void(const Scene&)>& run) {
    double best = 1e30;
    const int runs = std::max(3, 300000 / std::max(1, keysPerLog * 2 * kJoints));
    for (int r = 0; r < runs; ++r) {
        ResetDataModel();
        Scene scene = MakeScene(keysPerLog);
        const auto start = std::chrono::steady_clock::now();
        run(scene);
        best = std::min(best, Seconds(start));
    }
    return best;
}

}  // namespace

int main() {
    ElementsScene_Init();
    ElementsModel_Init();
    InstallElementFactories();
    // The commands' channel stays quiet: no element here lacks its logs.
    LoggingSystem_SetChannelSeverity(AssemblyCommandLogChannel(), LS_ERROR);

    std::printf("%-10s %10s %12s %12s %12s %12s %12s\n", "keys", "per log", "copy ns/key", "rotate", "mask",
                "subtract", "fixup");
    // Per command (rotate, mask, subtract, fixup): ns per key at each size,
    // and the copy's at the same size.
    std::vector<std::vector<double>> perKey(4);
    std::vector<double> copyPerKey;
    for (int total : {10000, 100000, 1000000}) {
        const int perLog = total / (2 * kJoints);
        const double keys = double(perLog) * 2 * kJoints;
        const double copy = TimeRun(perLog, CopyTopLayers);
        const double rotate = TimeRun(perLog, [](const Scene& s) {
            CDmeRotateTo* command = Make<CDmeRotateTo>("rotate");
            command->m_flAngle.Set(30.0f);
            command->Apply(s.sequence);
        });
        const double mask = TimeRun(perLog, [](const Scene& s) { Make<CDmeBoneMaskCmd>("mask")->Apply(s.sequence); });
        const double subtract = TimeRun(perLog, [](const Scene& s) {
            CDmeSubtract* command = Make<CDmeSubtract>("subtract");
            command->m_Sequence.Set(s.reference);
            command->Apply(s.sequence);
        });
        const double fixup = TimeRun(perLog, [](const Scene& s) {
            CDmeFixupLoop* command = Make<CDmeFixupLoop>("fixup");
            command->m_nStartFrame.Set(-10);
            command->m_nEndFrame.Set(10);
            command->Apply(s.sequence);
        });
        const double ns = 1e9 / keys;
        std::printf("%-10d %10d %12.1f %12.1f %12.1f %12.1f %12.1f\n", int(keys), perLog, copy * ns, rotate * ns,
                    mask * ns, subtract * ns, fixup * ns);
        copyPerKey.push_back(copy * ns);
        const double commands[4] = {rotate, mask, subtract, fixup};
        for (int c = 0; c < 4; ++c) perKey[size_t(c)].push_back(commands[c] * ns);
    }
    const char* names[4] = {"rotate", "mask", "subtract", "fixup"};
    for (int c = 0; c < 4; ++c) {
        const std::vector<double>& t = perKey[size_t(c)];
        double toCopy = 0.0;
        for (size_t i = 0; i < t.size(); ++i) toCopy = std::max(toCopy, t[i] / copyPerKey[i]);
        std::printf("%-9s across sizes %.2f (want <= 1.5), to the copy %.2f (want <= 8)\n", names[c],
                    *std::max_element(t.begin(), t.end()) / *std::min_element(t.begin(), t.end()), toCopy);
    }
    return 0;
}
