// CDmeTimeFrame places a clip in its parent's time line ([start, start +
// duration)) and maps that span onto the clip's own time through an offset
// and a scale: child = floor((offset + (parent - start)) x scale + 0.5).
#pragma once

#include <cstdint>

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeTimeFrame : public CDmElement {
    DECLARE_ELEMENT(CDmeTimeFrame, CDmElement)
public:
    void RegisterAttributes() override;
    // Start and duration changes are forwarded to the referrers (the
    // owning clips).
    void NotifyAttributeChanged(CDmAttribute* attribute) override;

    DmeTime_t GetStartTime() const { return m_Start.Get(); }
    DmeTime_t GetDuration() const { return m_Duration.Get(); }
    DmeTime_t GetTimeOffset() const { return m_Offset.Get(); }
    float GetTimeScale() const { return m_Scale.Get(); }
    // Start + duration, saturated to the time range.
    DmeTime_t GetEndTime() const;
    void SetStartTime(DmeTime_t t) { m_Start.Set(t); }
    void SetDuration(DmeTime_t t) { m_Duration.Set(t); }
    void SetTimeOffset(DmeTime_t t) { m_Offset.Set(t); }
    void SetTimeScale(float s) { m_Scale.Set(s); }

private:
    CDmMemberVar<DmeTime_t> m_Start;
    CDmMemberVar<DmeTime_t> m_Duration;
    CDmMemberVar<DmeTime_t> m_Offset;
    CDmMemberVar<float> m_Scale;
};

// A tick count computed in floating point, saturated to the 32-bit range
// (NaN gives 0): float products of file values can leave it.
int32_t SaturateTicks(double ticks);
// floor(x + 0.5), saturated.
int32_t RoundTicks(double x);
