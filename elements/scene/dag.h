// CDmeDag: a node of the scene hierarchy, with a local transform, an
// optional shape, a visibility switch and ordered children. A dag keeps no
// pointer to its parent: the parent is the first dag whose "children"
// refers to it. An "overrideParent" (with "overridePos"/"overrideRot", added
// by files or tools) can take the world position and/or rotation from
// another dag instead of the real parent.
//
// Links may form cycles (a file can hold anything). Every walk keeps the
// dags it is inside of; a link back into one of them, or one more than
// kMaxDagWalkDepth dags deep, counts as absent, so every walk ends.
#pragma once

#include <map>
#include <vector>

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "elements/scene/shape.h"
#include "elements/scene/transform.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"

class CDmeDrawSettings;
class CDmeOperator;

constexpr int kMaxDagWalkDepth = 1024;

class CDmeDag : public CDmElement {
    DECLARE_ELEMENT(CDmeDag, CDmElement)
public:
    void RegisterAttributes() override;
    void ResolveElement() override;
    void ReleaseAttributes() override;
    // Draws the shape at the dag's world matrix on the draw stack, then the
    // children; nothing when hidden or without a render context. A dag
    // already on the draw stack (a loop in a file) is skipped.
    virtual void DrawHierarchy(CDmeDrawSettings* drawSettings = nullptr);

    CDmeTransform* GetTransform() const { return m_Transform.GetElement(); }
    void SetTransform(CDmeTransform* transform) { m_Transform.Set(transform); }
    CDmeShape* GetShape() const { return m_Shape.GetElement(); }
    void SetShape(CDmeShape* shape) { m_Shape.Set(shape); }
    bool IsVisible() const { return m_Visible.Get(); }
    void SetVisible(bool visible) { m_Visible.Set(visible); }
    bool IsOverrideDisabled() const { return m_DisableOverride.Get(); }
    void SetDisableOverride(bool disable) { m_DisableOverride.Set(disable); }

    int GetChildCount() const { return m_Children.Count(); }
    // Null for an empty entry or one that is not a dag.
    CDmeDag* GetChild(int i) const { return i >= 0 && i < m_Children.Count() ? m_Children[i] : nullptr; }
    int AddChild(CDmeDag* child) { return m_Children.AddToTail(child); }
    int FindChild(const CDmeDag* child) const { return m_Children.Find(child); }
    void RemoveChild(int i) {
        if (i >= 0 && i < m_Children.Count()) m_Children.Remove(i);
    }
    const CDmMemberElementArray<CDmeDag>& Children() const { return m_Children; }

    // The first dag whose "children" refers to this one; null for a root.
    CDmeDag* GetParent() const;

    // The world matrix of the parent side: the real parent's, or as the
    // override parent replaces its position and/or rotation.
    void GetParentWorldMatrix(matrix3x4_t& out) const;
    // Parent side × local (identity for an empty "transform").
    void ComputeWorldMatrix(matrix3x4_t& out) const;
    // Writes the transform so that ComputeWorldMatrix gives the matrix;
    // nothing without a transform.
    void SetWorldMatrix(const matrix3x4_t& matrix);
    // The override dag when "disableOverride" is false, "overrideParent"
    // holds a dag and at least one flag is set; the flags as read.
    CDmeDag* GetOverrideParent(bool& overridePos, bool& overrideRot) const;
    void GetPositionParentMatrix(matrix3x4_t& out) const;
    // True when this dag is met walking up from `dag` (not `dag` itself).
    bool IsAncestorOf(const CDmeDag* dag) const;

    // Appends the operators that determine the dag's world transform:
    // the override parent's and the parent's first, then the dag's own
    // drivers. Each operator comes after its feeders and only once.
    void FindRelevantOperators(CUtlVector<CDmeOperator*>& operators) const;
    // The same for the dag alone: the operators referring to its transform,
    // then the constraint operators of the slaves that name the dag.
    void FindDrivingOperators(CUtlVector<CDmeOperator*>& operators) const;

protected:
    // The dags a world-matrix walk is inside of, and the world matrices it
    // has worked out: a dag reached both as parent and as override parent
    // (each level of a file may do that) is computed once, so the walk stays
    // linear instead of doubling per level.
    struct Walk {
        std::vector<const CDmeDag*> inProgress;
        std::map<const CDmeDag*, matrix3x4_t> worlds;
        bool Blocks(const CDmeDag* dag) const;
    };
    void ComputeWorldMatrix(matrix3x4_t& out, Walk& walk) const;
    // Assumes this dag is already in the walk.
    void GetParentWorldMatrix(matrix3x4_t& out, Walk& walk) const;
    void GetPositionParentMatrix(matrix3x4_t& out, Walk& walk) const;
    // The "overrideParent" dag when overrides are enabled, else null.
    CDmeDag* GetOverrideDag() const;
    // Each dag is entered once: a looping file ends the walk, and a dag
    // reached twice would add no operator the first visit did not.
    void FindRelevantOperators(CUtlVector<CDmeOperator*>& operators, std::vector<const CDmeDag*>& entered) const;

    CDmMemberElement<CDmeTransform> m_Transform;
    CDmMemberElement<CDmeShape> m_Shape;
    CDmMemberVar<bool> m_Visible;
    CDmMemberElementArray<CDmeDag> m_Children;
    CDmMemberVar<bool> m_DisableOverride;
};

// Appends, for each attribute that refers to the element (in the data
// model's order) and whose owner is a dag, that owner, when the symbol is
// invalid or names the attribute; a dag referring twice is appended twice.
// True when the list is not empty afterwards.
bool FindReferringDags(std::vector<CDmeDag*>& out, const CDmElement* element,
                       CUtlSymbolLarge attributeName = CUtlSymbolLarge());

// The symbol of "children", interned once.
CUtlSymbolLarge DagChildrenSymbol();
