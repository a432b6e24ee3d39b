// CDmeJoint: a skeleton node, a dag with nothing of its own but the
// class-wide draw material it would draw with.
#pragma once

#include "elements/scene/dag.h"
#include "platform/materialsystem/rendercontext.h"

class CDmeJoint : public CDmeDag {
    DECLARE_ELEMENT(CDmeJoint, CDmeDag)
public:
    void RegisterAttributes() override;
    // Takes a reference to the class-wide joint material, making it through
    // the render context on first use; nothing without a context.
    void EnsureDrawMaterial();
    IMaterial* GetDrawMaterial() const { return m_DrawMaterial.Get(); }

private:
    CTextureRef m_DrawMaterial;
};
