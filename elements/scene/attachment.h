// CDmeAttachment: a marker shape (drawn as an axis cross) that a dag holds;
// whether it follows its dag rigidly and whether it stays world-aligned.
#pragma once

#include "elements/scene/shape.h"
#include "platform/materialsystem/rendercontext.h"

class CDmeAttachment : public CDmeShape {
    DECLARE_ELEMENT(CDmeAttachment, CDmeShape)
public:
    void RegisterAttributes() override;
    // An axis cross: red, green and blue lines of length 6 along x, y, z.
    void Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings* drawSettings = nullptr) override;
    IMaterial* GetDrawMaterial() const { return m_DrawMaterial.Get(); }

    bool IsRigid() const { return m_IsRigid.Get(); }
    void SetRigid(bool rigid) { m_IsRigid.Set(rigid); }
    bool IsWorldAligned() const { return m_IsWorldAligned.Get(); }
    void SetWorldAligned(bool aligned) { m_IsWorldAligned.Set(aligned); }

private:
    CDmMemberVar<bool> m_IsRigid;
    CDmMemberVar<bool> m_IsWorldAligned;
    CTextureRef m_DrawMaterial;
};
