// CDmeAttachment: a marker shape (drawn as an axis cross) that a dag holds;
// whether it follows its dag rigidly and whether it stays world-aligned.
#pragma once

#include "elements/scene/shape.h"

class CDmeAttachment : public CDmeShape {
    DECLARE_ELEMENT(CDmeAttachment, CDmeShape)
public:
    void RegisterAttributes() override;

    bool IsRigid() const { return m_IsRigid.Get(); }
    void SetRigid(bool rigid) { m_IsRigid.Set(rigid); }
    bool IsWorldAligned() const { return m_IsWorldAligned.Get(); }
    void SetWorldAligned(bool aligned) { m_IsWorldAligned.Set(aligned); }

private:
    CDmMemberVar<bool> m_IsRigid;
    CDmMemberVar<bool> m_IsWorldAligned;
};
