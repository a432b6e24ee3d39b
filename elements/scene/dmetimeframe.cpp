/*
 * Registers the time frame's attributes, forwards changes of its span to the elements that refer
 * to it, and supplies the saturating tick conversions that its end time relies on.
 */
#include "elements/scene/dmetimeframe.h"

#include <cmath>

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTimeFrame, CDmeTimeFrame)

int32_t SaturateTicks(double ticks) {
    // NaN must be caught first: both range tests below are false for it, and converting it to an
    // integer is undefined.
    if (ticks != ticks) return 0;
    if (ticks >= 2147483647.0) return 2147483647;
    if (ticks <= -2147483648.0) return int32_t(0x80000000u);
    return int32_t(ticks);
}

// Halves go upward, not away from zero: 2.5 gives 3, while -2.5 gives -2.
int32_t RoundTicks(double x) { return SaturateTicks(std::floor(x + 0.5)); }

void CDmeTimeFrame::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Start.Init(this, "start", DmeTime_t(0), FATTRIB_HAS_CALLBACK);
    m_Duration.Init(this, "duration", DmeTime_t(0), FATTRIB_HAS_CALLBACK);
    m_Offset.Init(this, "offset", DmeTime_t(0));
    m_Scale.Init(this, "scale", 1.0f);
}

void CDmeTimeFrame::NotifyAttributeChanged(CDmAttribute* attribute) {
    if (attribute == m_Start.GetAttribute() || attribute == m_Duration.GetAttribute())
        NotifyElementReferrers(GetHandle(), attribute);
}

DmeTime_t CDmeTimeFrame::GetEndTime() const {
    return DmeTime_t(SaturateTicks(double(int64_t(m_Start.Get().GetTenthsOfMS()) + m_Duration.Get().GetTenthsOfMS())));
}
