// CDmeJoint: a skeleton node, a dag with nothing of its own but the
// class-wide draw material it would draw with.
#pragma once

#include "elements/scene/dag.h"

class CDmeJoint : public CDmeDag {
    DECLARE_ELEMENT(CDmeJoint, CDmeDag)
public:
    void RegisterAttributes() override;
    // The draw material exists only with a renderer; the material system
    // here has none, so joints hold no material.
    void EnsureDrawMaterial() {}
};
