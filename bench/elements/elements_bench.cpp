// Element creation and destruction through one class's factory and pool:
// 10^5, then 10^6 elements of one class made and destroyed; prints the cost
// per element of each run and their ratio, which should stay near 1 (the
// target is at most 1.3). Process CPU time: the machine is shared. Measures;
// asserts nothing.
#include <cstdio>
#include <ctime>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "datamodel/framework.h"
#include "elements/scene/elementsscene.h"
#include "elements/scene/shape.h"

namespace {

double CpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Nanoseconds per element to create and then destroy `count` elements.
double CreateAndDestroy(int count) {
    std::vector<DmElementHandle_t> handles;
    handles.reserve(size_t(count));
    const double start = CpuNanoseconds();
    for (int i = 0; i < count; ++i) handles.push_back(g_pDataModel->CreateElement("DmeShape", "shape"));
    for (DmElementHandle_t h : handles) g_pDataModel->DestroyElement(h);
    const double end = CpuNanoseconds();
    if (g_pDataModel->GetAllocatedElementCount() != 0) std::printf("elements left over!\n");
    return (end - start) / count;
}

}  // namespace

void RunChannelBench();

int main() {
    ElementsScene_Init();
    InstallElementFactories();
    ResetDataModel();
    CreateAndDestroy(10000);  // warm the pool and the tables

    // One run per size: the tables keep the room they grew to, so a repeat
    // would hide what growing them costs.
    const double small = CreateAndDestroy(100000);
    ResetDataModel();
    const double large = CreateAndDestroy(1000000);
    ResetDataModel();
    std::printf("create+destroy DmeShape: 10^5: %.1f ns/element, 10^6: %.1f ns/element, ratio %.2f (target <= 1.30)\n",
                small, large, large / small);
    RunChannelBench();
    return 0;
}
