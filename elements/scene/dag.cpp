/*
 * Computes where a dag sits in the world, writes world matrices back into local transforms, and
 * gathers the operators that drive a dag. The public matrix methods start a new Walk and pass it
 * to the protected overloads, which call each other upwards through real and override parents.
 * Matrices are cached only inside that Walk, so nothing needs invalidating when a transform
 * changes. SetWorldMatrix runs the same relation backwards and has to change together with the
 * parent matrix methods.
 */
#include "elements/scene/dag.h"

#include <algorithm>
#include <set>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/dmeoperator.h"
#include "elements/scene/dmerigconstraints.h"
#include "elements/scene/referencelookups.h"

IMPLEMENT_ELEMENT_FACTORY(DmeDag, CDmeDag)

CUtlSymbolLarge DagChildrenSymbol() {
    static const CUtlSymbolLarge s_children = g_pDataModel->GetSymbol("children");
    return s_children;
}

void CDmeDag::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Transform.InitOwned(this, "transform");
    m_Shape.Init(this, "shape");
    m_Visible.Init(this, "visible", true, FATTRIB_HAS_CALLBACK);
    m_Children.Init(this, "children");
    m_DisableOverride.Init(this, "disableOverride", false, FATTRIB_DONTSAVE | FATTRIB_CARRIED);
}

// The override link is not among the attributes registered above, so it is found by name here and
// may be absent.
void CDmeDag::ResolveElement() {
    BaseClass::ResolveElement();
    // Copies, traversals and referrer notification must not follow the
    // override link.
    if (CDmAttribute* overrideParent = FindAttribute("overrideParent")) overrideParent->AddFlag(FATTRIB_NEVERCOPY);
}

void CDmeDag::ReleaseAttributes() {
    // A file read over its own elements replaces them one by one, and the
    // file's transform may already hold this one's handle.
    if (!g_pDataModel->IsUnserializing()) m_Transform.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

// Searched for on each call, so moving a dag between child lists leaves no stored parent to
// update.
CDmeDag* CDmeDag::GetParent() const { return FindReferringDag(this, DagChildrenSymbol()); }

bool CDmeDag::Walk::Blocks(const CDmeDag* dag) const {
    // A dag listed as its own child is already in progress when its parent is looked up, so it is
    // blocked and treated as a root.
    return int(inProgress.size()) >= kMaxDagWalkDepth ||
           std::find(inProgress.begin(), inProgress.end(), dag) != inProgress.end();
}

CDmeDag* CDmeDag::GetOverrideDag() const {
    if (IsOverrideDisabled()) return nullptr;
    return GetValueElement<CDmeDag>("overrideParent");
}

CDmeDag* CDmeDag::GetOverrideParent(bool& overridePos, bool& overrideRot) const {
    // Cleared first so that the caller reads false for both when there is no override dag.
    overridePos = overrideRot = false;
    CDmeDag* dag = GetOverrideDag();
    if (!dag) return nullptr;
    overridePos = GetValueBoolOr("overridePos", false);
    overrideRot = GetValueBoolOr("overrideRot", false);
    return overridePos || overrideRot ? dag : nullptr;
}

void CDmeDag::ComputeWorldMatrix(matrix3x4_t& out) const {
    Walk walk;
    ComputeWorldMatrix(out, walk);
}

void CDmeDag::ComputeWorldMatrix(matrix3x4_t& out, Walk& walk) const {
    // Only finished matrices are entered in the map, so a hit can be returned as it is.
    if (auto done = walk.worlds.find(this); done != walk.worlds.end()) {
        out = done->second;
        return;
    }
    // The dag is on the path only while its parent side is being worked out. Popping it afterwards
    // keeps a dag reached again by another route from being taken for a loop; it is then found in
    // the cache.
    walk.inProgress.push_back(this);
    matrix3x4_t parent;
    GetParentWorldMatrix(parent, walk);
    walk.inProgress.pop_back();
    if (const CDmeTransform* transform = GetTransform()) {
        matrix3x4_t local;
        transform->GetMatrix(local);
        Mat34_Concat(parent, local, out);
    } else {
        out = parent;
    }
    walk.worlds.emplace(this, out);
}

void CDmeDag::GetParentWorldMatrix(matrix3x4_t& out) const {
    Walk walk;
    // The protected overload expects this dag on the path already. Without the push, a loop
    // leading back here would not be cut at this dag.
    walk.inProgress.push_back(this);
    GetParentWorldMatrix(out, walk);
}

void CDmeDag::GetParentWorldMatrix(matrix3x4_t& out, Walk& walk) const {
    matrix3x4_t parentWorld;
    const CDmeDag* parent = GetParent();
    if (parent && !walk.Blocks(parent)) parent->ComputeWorldMatrix(parentWorld, walk);
    else Mat34_SetIdentity(parentWorld);

    bool pos = false, rot = false;
    const CDmeDag* over = GetOverrideParent(pos, rot);
    // A blocked override falls back to the real parent, and a missing or blocked real parent has
    // already become identity.
    if (!over || walk.Blocks(over)) {
        out = parentWorld;
        return;
    }
    if (pos && rot) {
        over->ComputeWorldMatrix(out, walk);
        return;
    }
    if (pos) {
        const CDmeTransform* transform = GetTransform();
        // The position-only case below needs the local position and rotation, so without a
        // transform the override has no effect.
        if (!transform) {
            out = parentWorld;
            return;
        }
        const Quaternion& q = transform->GetOrientation();
        const Vector& t = transform->GetPosition();
        // World rotation follows the real parent, world position is the
        // override dag's plus the local position, unrotated.
        Quaternion qp;
        Mat34_ToQuaternion(parentWorld, qp);
        const Quaternion qw = Quat_Multiply(qp, q);
        matrix3x4_t overWorld;
        over->ComputeWorldMatrix(overWorld, walk);
        const Vector pw = Mat34_GetOrigin(overWorld) + t;
        matrix3x4_t a, local, localInverse;
        TransformMatrixOf(qw, pw, a);
        TransformMatrixOf(q, t, local);
        Mat34_InvertOrthonormal(local, localInverse);
        // The caller multiplies this result by the local matrix, so the local inverse is built in
        // to cancel it and leave exactly a. With the override dag at (10, 0, 0) and a local
        // position of (0, 2, 0), the world position is (10, 2, 0) however the real parent is
        // turned. The result therefore depends on the current local transform, unlike an ordinary
        // parent matrix.
        Mat34_Concat(a, localInverse, out);
        return;
    }
    // Rotation only: the override dag's rotation, the real parent's position.
    matrix3x4_t overWorld;
    over->ComputeWorldMatrix(overWorld, walk);
    Quaternion qo;
    Mat34_ToQuaternion(overWorld, qo);
    Quat_ToMat34WithOrigin(qo, Mat34_GetOrigin(parentWorld), out);
}

void CDmeDag::GetPositionParentMatrix(matrix3x4_t& out) const {
    Walk walk;
    walk.inProgress.push_back(this);
    GetPositionParentMatrix(out, walk);
}

void CDmeDag::GetPositionParentMatrix(matrix3x4_t& out, Walk& walk) const {
    bool pos = false, rot = false;
    const CDmeDag* over = GetOverrideParent(pos, rot);
    // Only the position-only override needs its own matrix; in the other cases position and
    // rotation share one parent side.
    if (over && pos && !rot && !walk.Blocks(over)) {
        matrix3x4_t overWorld;
        over->ComputeWorldMatrix(overWorld, walk);
        Mat34_SetIdentity(out);
        // The override dag's rotation is left out because the local position is added to its
        // origin unrotated.
        Mat34_SetOrigin(out, Mat34_GetOrigin(overWorld));
        return;
    }
    GetParentWorldMatrix(out, walk);
}

void CDmeDag::SetWorldMatrix(const matrix3x4_t& matrix) {
    CDmeTransform* transform = GetTransform();
    if (!transform) return;
    matrix3x4_t parent, parentInverse, local;
    // Read before the transform is written, since with a position-only override this matrix is
    // built from the current local transform.
    GetParentWorldMatrix(parent);
    Mat34_InvertOrthonormal(parent, parentInverse);
    Mat34_Concat(parentInverse, matrix, local);
    Quaternion q;
    Vector t;
    Mat34_ToQuaternionAndOrigin(local, q, t);
    // With a position-only override the origin found above is based on the old local transform, so
    // it is worked out again from a matrix free of it. For an override dag at (10, 0, 0) and a
    // wanted position of (10, 2, 0), this gives (0, 2, 0). The rotation needs no such step,
    // because the old local rotation cancels out of the parent side.
    if (GetOverrideDag()) {
        matrix3x4_t positionParent, positionInverse, positionLocal;
        GetPositionParentMatrix(positionParent);
        Mat34_InvertOrthonormal(positionParent, positionInverse);
        Mat34_Concat(positionInverse, matrix, positionLocal);
        t = Mat34_GetOrigin(positionLocal);
    }
    transform->SetPosition(t);
    transform->SetOrientation(q);
}

bool CDmeDag::IsAncestorOf(const CDmeDag* dag) const {
    if (!dag) return false;
    // Remembers the dags already met, so a parent loop that does not contain this dag ends in
    // false instead of running forever.
    std::set<const CDmeDag*> seen{dag};
    for (const CDmeDag* up = dag->GetParent(); up; up = up->GetParent()) {
        if (up == this) return true;
        if (!seen.insert(up).second) return false;
    }
    return false;
}

void CDmeDag::FindRelevantOperators(CUtlVector<CDmeOperator*>& operators) const {
    std::vector<const CDmeDag*> entered;
    FindRelevantOperators(operators, entered);
}

void CDmeDag::FindRelevantOperators(CUtlVector<CDmeOperator*>& operators,
                                    std::vector<const CDmeDag*>& entered) const {
    if (int(entered.size()) >= kMaxDagWalkDepth ||
        std::find(entered.begin(), entered.end(), this) != entered.end())
        return;
    // Never popped, unlike the path in Walk: a dag reached as both override and parent is searched
    // only the first time.
    entered.push_back(this);
    // Uses the link itself and not the flags, so the override dag's operators are gathered even
    // when neither position nor rotation is overridden. The dag's own drivers are added last
    // because they may depend on what these two calls append.
    if (const CDmeDag* over = GetOverrideDag()) over->FindRelevantOperators(operators, entered);
    if (const CDmeDag* parent = GetParent()) parent->FindRelevantOperators(operators, entered);
    FindDrivingOperators(operators);
}

void CDmeDag::FindDrivingOperators(CUtlVector<CDmeOperator*>& operators) const {
    if (CDmeTransform* transform = GetTransform()) GatherReferencingOperators(transform, operators);
    AppendSlaveConstraintOperators(this, operators);
}

bool FindReferringDags(std::vector<CDmeDag*>& out, const CDmElement* element, CUtlSymbolLarge attributeName) {
    if (element) {
        for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
             it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
            const CDmAttribute* attribute = g_pDataModel->GetAttribute(it);
            if (!attribute) continue;
            if (attributeName.IsValid() && attribute->GetNameSymbol() != attributeName) continue;
            if (CDmeDag* dag = CastElement<CDmeDag>(attribute->GetOwner())) out.push_back(dag);
        }
    }
    // Looks at the whole list, so entries left from an earlier call give true even when this call,
    // or a null element, added none.
    return !out.empty();
}
