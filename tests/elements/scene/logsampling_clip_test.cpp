// A log's arrays sampled through a real clip's time frame: the log library
// reads the clip as an element, which must find the clip's own time frame
// for every clip class.
#include <gtest/gtest.h>

#include "datamodel/dmarray.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/typedlog.h"
#include "elements/scene/dmeclip.h"
#include "scenetestutil.h"

namespace {

using LogSamplingClipTest = SceneElementTest;

template <class C>
std::vector<float> SampledThrough(float scale) {
    CDmeFloatLog* log = CreateTypedLog<float>(DMFILEID_INVALID);
    log->AddNewLayer();
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    for (int t : {0, 1000, 4000, 6000}) source->InsertKey(DmeTime_t(t), 0.0f);
    CDmElement* arrays = CreateTypedElement<CDmElement>("arrays");
    CDmArrayAttributeOp<DmeTime_t> times(arrays->AddAttribute("times", AT_TIME_ARRAY));
    CDmArrayAttributeOp<float> values(arrays->AddAttribute("values", AT_FLOAT_ARRAY));
    for (int i = 1; i <= 5; ++i) times.AddToTail(DmeTime_t(i * 1000)), values.AddToTail(float(i * 10));
    C* clip = CreateTypedElement<C>("clip");
    clip->SetTimeScale(scale);
    log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), arrays->FindAttribute("values"),
                                arrays->FindAttribute("times"), DMETIME_ZERO, clip, source, log->GetTopLayer());
    std::vector<float> out;
    for (int i = 0; i < log->GetTypedTopLayer()->GetKeyCount(); ++i)
        out.push_back(log->GetTypedTopLayer()->GetKeyValue(i));
    return out;
}

TEST_F(LogSamplingClipTest, KeyTimesAreDividedByTheClipsScale) {
    // Keys 0, 1000, 4000, 6000 at scale 2 sample at 0, 500, 2000, 3000.
    const std::vector<float> expected = {10, 10, 20, 30};
    EXPECT_EQ(SampledThrough<CDmeClip>(2.0f), expected);
    EXPECT_EQ(SampledThrough<CDmeChannelsClip>(2.0f), expected);
    EXPECT_EQ(SampledThrough<CDmeFilmClip>(2.0f), expected);
}

}  // namespace
