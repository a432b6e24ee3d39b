// Combination operator binding and evaluation: 300 raw controls (one per
// control), targets of 2,000 and 4,000 delta states (singles, pairs and
// triples of raw names, mixed case); times BindTarget and Operate on each and
// prints the growth per doubling (target: at most 2.3). Measures; asserts
// nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/elementsscene.h"

namespace {

constexpr int kRawControls = 300;

std::string RawName(int i) { return "Raw" + std::to_string(i); }

// The n-th delta name: a single, a pair or a triple of raw controls.
std::string DeltaName(int n) {
    const int a = n % kRawControls, b = (n / 7 + 1) % kRawControls, c = (n / 13 + 2) % kRawControls;
    auto raw = [](int i) { return "raw" + std::to_string(i); };
    switch (n % 3) {
        case 0: return raw(a);
        case 1: return raw(a) + "_" + raw(b);
        default: return raw(a) + "_" + raw(b) + "_" + raw(c);
    }
}

struct Timing {
    double bindMs;
    double operateMs;
};

Timing Measure(CDmeCombinationOperator* op, int deltaCount) {
    CDmElement* target = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "target"));
    CDmArrayAttributeOp<DmElementHandle_t> states(target->AddAttribute("deltaStates", AT_ELEMENT_ARRAY));
    CDmArrayAttributeOp<Vector2D> weights(target->AddAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
    for (int i = 0; i < deltaCount; ++i) {
        states.AddToTail(g_pDataModel->CreateElement("DmElement", DeltaName(i).c_str()));
        weights.AddToTail(Vector2D(0.0f, 0.0f));
    }
    const int index = op->AddTarget(target);
    // The best of several runs: the machine is shared.
    Timing best{1e30, 1e30};
    for (int r = 0; r < 20; ++r) {
        const auto bindStart = std::chrono::steady_clock::now();
        op->BindTarget(index);
        const auto bindEnd = std::chrono::steady_clock::now();
        op->Operate();
        const auto operateEnd = std::chrono::steady_clock::now();
        best.bindMs = std::min(best.bindMs, std::chrono::duration<double, std::milli>(bindEnd - bindStart).count());
        best.operateMs =
            std::min(best.operateMs, std::chrono::duration<double, std::milli>(operateEnd - bindEnd).count());
    }
    op->ClearTargetBinding(index);
    return best;
}

}  // namespace

int main() {
    ElementsScene_Init();
    InstallElementFactories();
    ResetDataModel();
    auto* op = CreateTypedElement<CDmeCombinationOperator>("combo");
    for (int i = 0; i < kRawControls; ++i) op->FindOrCreateControl(RawName(i).c_str());
    for (int i = 0; i < kRawControls; ++i) op->SetControlValue(i, Vector(0.5f, 0.5f, 0.5f));

    Measure(op, 500);  // warm up
    const Timing small = Measure(op, 2000);
    const Timing large = Measure(op, 4000);
    std::printf("BindTarget: 2000 deltas %.3f ms, 4000 deltas %.3f ms, growth %.2f (target <= 2.30)\n", small.bindMs,
                large.bindMs, large.bindMs / small.bindMs);
    std::printf("Operate:    2000 deltas %.3f ms, 4000 deltas %.3f ms, growth %.2f (target <= 2.30)\n",
                small.operateMs, large.operateMs, large.operateMs / small.operateMs);
    ResetDataModel();
    return 0;
}
