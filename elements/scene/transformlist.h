// CDmeTransformList: a list of transforms; a model's base state holds one
// per joint, in the order of the model's "jointList".
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "elements/scene/transform.h"

class CDmeTransformList : public CDmElement {
    DECLARE_ELEMENT(CDmeTransformList, CDmElement)
public:
    void RegisterAttributes() override;

    int GetTransformCount() const { return m_Transforms.Count(); }
    // Null out of range and for an entry that is not a transform.
    CDmeTransform* TransformAt(int index) const {
        return index >= 0 && index < m_Transforms.Count() ? m_Transforms[index] : nullptr;
    }
    int AddTransform(CDmeTransform* transform) { return m_Transforms.AddToTail(transform); }
    CDmMemberElementArray<CDmeTransform>& Transforms() { return m_Transforms; }

private:
    CDmMemberElementArray<CDmeTransform> m_Transforms;
};
