// Fixture of the assembly command tests: sequences with a channels clip
// whose channels play Vector and Quaternion logs into dags' transforms, and
// the text the commands log.
#pragma once

#include <cmath>
#include <vector>

#include "elements/logs/typedlog.h"
#include "elements/model/assemblycommands.h"
#include "elements/model/elementdescription.h"
#include "elements/model/sequences.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/dmetimeframe.h"
#include "modeltestutil.h"

class AssemblyCommandTest : public ModelElementTest {
protected:
    // The elements live in a file, so that their edits can be undone.
    void SetUp() override {
        ModelElementTest::SetUp();
        file = g_pDataModel->FindOrCreateFileId("assembly.dmx");
    }
    // A sequence whose animation list holds one channels clip of that time
    // frame (ticks); no "frameRate", so the commands use 30 fps.
    CDmeSequence* MakeSequence(const char* name, int duration = 10000, int start = 0) {
        CDmeSequence* sequence = Make<CDmeSequence>(name, file);
        CDmeAnimationList* animationList = CreateTypedElement<CDmeAnimationList>("animations", file);
        CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>(name, file);
        clip->GetTimeFrame()->SetStartTime(DmeTime_t(start));
        clip->GetTimeFrame()->SetDuration(DmeTime_t(duration));
        animationList->AddAnimation(clip);
        sequence->m_AnimationList.Set(animationList);
        return sequence;
    }
    static CDmeChannelsClip* ClipOf(CDmeSequence* sequence) { return sequence->GetChannelsClip(); }

    // A channel of the clip named `name` playing a new log of T with the
    // keys into `target`."position"/"orientation".
    template <class T>
    CDmeTypedLog<T>* AddChannel(CDmeSequence* sequence, const char* name, CDmElement* target,
                                const std::vector<DmeTime_t>& times, const std::vector<T>& values) {
        CDmeTypedLog<T>* log = CreateTypedLog<T>(file);
        EXPECT_NE(log, nullptr);
        CUtlVector<DmeTime_t> t;
        CUtlVector<T> v;
        for (DmeTime_t time : times) t.AddToTail(time);
        for (const T& value : values) v.AddToTail(value);
        log->GetTypedTopLayer()->SetAllKeys(t, v);
        CDmeChannel* channel = CreateTypedElement<CDmeChannel>(name, file);
        if (target) channel->SetOutput(target, std::is_same_v<T, Quaternion> ? "orientation" : "position");
        channel->SetLog(log);
        ClipOf(sequence)->AddChannel(channel);
        return log;
    }
    // Keys at the frames 0..count-1 at 30 fps.
    static std::vector<DmeTime_t> FrameTimes(int count) {
        std::vector<DmeTime_t> times;
        for (int f = 0; f < count; ++f) times.push_back(DmeTime_t(int32_t(std::floor(f * 10000.0 / 30.0))));
        return times;
    }
    template <class T>
    static T TopKey(const CDmeTypedLog<T>* log, int i) {
        return log->GetKeyValue(i);
    }
    static Quaternion YawQuat(float degrees) {
        const float half = degrees * 0.5f * 3.14159265f / 180.0f;
        return Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
    }
    static void ExpectNear(const Vector& a, const Vector& b, float tolerance, const char* what = "") {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }
    // q and -q are one rotation.
    static void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance, const char* what = "") {
        const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << what << " (" << a.x << "," << a.y << "," << a.z << ","
                                                     << a.w << ") vs (" << b.x << "," << b.y << "," << b.z << ","
                                                     << b.w << ")";
    }

    DmFileId_t file = DMFILEID_INVALID;
};
