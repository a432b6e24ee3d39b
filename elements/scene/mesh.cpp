/*
 * Keeps a mesh's vertex states, delta states and face sets, with two weight arrays that run
 * parallel to the delta states by index. Changes to the delta states and the end of a file load
 * both lead to GrowWeightArrays, which keeps the weights long enough. Lookups go by name without
 * regard to case, and the bounds are worked out from the current state's positions on each call.
 */
#include "elements/scene/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/deltastatename.h"
#include "elements/scene/ownedarray.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeMesh, CDmeMesh)

void CDmeMesh::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_BindState.Init(this, "bindState");
    m_CurrentState.Init(this, "currentState");
    m_BaseStates.Init(this, "baseStates", FATTRIB_MUSTCOPY);
    // The callback flag belongs with NotifyAttributeChanged, which extends the weights when this
    // array changes.
    m_DeltaStates.Init(this, "deltaStates", FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK);
    m_FaceSets.Init(this, "faceSets", FATTRIB_MUSTCOPY);
    m_DeltaStateWeights.Init(this, "deltaStateWeights");
    m_DeltaStateWeightsLagged.Init(this, "deltaStateWeightsLagged");
}

void CDmeMesh::NotifyAttributeChanged(CDmAttribute* attribute) {
    BaseClass::NotifyAttributeChanged(attribute);
    if (attribute && attribute == m_DeltaStates.GetAttribute()) GrowWeightArrays();
}

// A file may hold fewer pairs than delta states.
void CDmeMesh::Unserialized() {
    BaseClass::Unserialized();
    GrowWeightArrays();
}

// Only ever grows: 3 delta states with 1 stored pair give 3 pairs, while removing a delta state
// leaves the surplus pairs at the end. Editing the weights does not come back here, as the
// callback reacts to "deltaStates" alone.
void CDmeMesh::GrowWeightArrays() {
    const int deltas = m_DeltaStates.Count();
    if (m_DeltaStateWeights.Count() < deltas) m_DeltaStateWeights.Edit().EnsureCount(deltas);
    if (m_DeltaStateWeightsLagged.Count() < deltas) m_DeltaStateWeightsLagged.Edit().EnsureCount(deltas);
}

// The owned arrays are dealt with before the base class releases the attributes that hold them.
void CDmeMesh::ReleaseAttributes() {
    ReleaseFaceSetMeshes();
    // A file read over its own elements replaces them one by one, and the
    // file's states and face sets may already hold these handles.
    if (!g_pDataModel->IsUnserializing()) {
        DestroyOwnedArrayIfUnshared(m_BaseStates);
        DestroyOwnedArrayIfUnshared(m_DeltaStates);
        DestroyOwnedArrayIfUnshared(m_FaceSets);
    }
    BaseClass::ReleaseAttributes();
}

CDmeVertexData* CDmeMesh::FindBaseState(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < m_BaseStates.Count(); ++i) {
        CDmeVertexData* state = m_BaseStates[i];
        if (state && K_StrCompareNoCase(state->GetName(), name) == 0) return state;
    }
    return nullptr;
}

// An explicit "bindState" reference wins; otherwise the first base state named "bind" serves, and
// the result is null if there is neither.
CDmeVertexData* CDmeMesh::GetBindBaseState() const {
    if (CDmeVertexData* bind = m_BindState.GetElement()) return bind;
    return FindBaseState("bind");
}

// Tries the name as given, then its canonical form, then a case-folded key, so a state stored
// under a non-canonical name is still found. A name without '_' has no parts to reorder and stops
// after the first try.
int CDmeMesh::FindDeltaStateIndex(const char* name, bool canonicalise) const {
    if (!name) return -1;
    auto findByName = [&](const char* wanted) {
        for (int i = 0; i < m_DeltaStates.Count(); ++i) {
            const CDmeVertexDeltaData* delta = m_DeltaStates[i];
            if (delta && K_StrCompareNoCase(delta->GetName(), wanted) == 0) return i;
        }
        return -1;
    };
    int found = findByName(name);
    if (found >= 0 || !canonicalise || !std::strchr(name, '_')) return found;
    found = findByName(ComputeCanonicalDeltaStateName(name).c_str());
    if (found >= 0) return found;
    // The canonical order is byte-wise, so parts differing in case can sort
    // differently on either side; compare the parts without case.
    const std::string key = ComputeCaseFoldedDeltaStateKey(name);
    for (int i = 0; i < m_DeltaStates.Count(); ++i) {
        const CDmeVertexDeltaData* delta = m_DeltaStates[i];
        if (delta && ComputeCaseFoldedDeltaStateKey(delta->GetName()) == key) return i;
    }
    return -1;
}

CDmeVertexDeltaData* CDmeMesh::FindOrCreateDeltaState(const char* name, bool canonicalise) {
    if (!name) return nullptr;
    const int found = FindDeltaStateIndex(name, canonicalise);
    if (found >= 0) return m_DeltaStates[found];
    // Storing the canonical name lets later requests with the parts in another order reach the
    // same state instead of adding a second one.
    const std::string stateName = canonicalise ? ComputeCanonicalDeltaStateName(name) : std::string(name);
    CDmeVertexDeltaData* delta = CreateTypedElement<CDmeVertexDeltaData>(stateName.c_str(), GetFileId());
    if (!delta) return nullptr;
    // A refused append would leave the new element in the file with no mesh referring to it, so it
    // is destroyed.
    if (m_DeltaStates.AddToTail(delta) < 0) {
        g_pDataModel->DestroyElement(delta->GetHandle());
        return nullptr;
    }
    return delta;
}

// An index outside the array reads as zero weight, so callers need no range check.
Vector2D CDmeMesh::GetDeltaStateWeight(int i, bool lagged) const {
    const CDmMemberArray<Vector2D>& weights = lagged ? m_DeltaStateWeightsLagged : m_DeltaStateWeights;
    return i >= 0 && i < weights.Count() ? weights[i] : Vector2D(0.0f, 0.0f);
}

// Either component of either array counts, and the test is exact, so negative and tiny weights are
// active too.
bool CDmeMesh::HasActiveDeltaStates() const {
    for (const CDmMemberArray<Vector2D>* weights : {&m_DeltaStateWeights, &m_DeltaStateWeightsLagged})
        for (int i = 0; i < weights->Count(); ++i)
            if ((*weights)[i].x != 0.0f || (*weights)[i].y != 0.0f) return true;
    return false;
}

// Null means no current state or no position field in it; both bounds functions then return zeros.
const CUtlVector<Vector>* CDmeMesh::CurrentPositions() const {
    const CDmeVertexData* state = GetCurrentState();
    if (!state || state->FindFieldIndex(FIELD_POSITION) < 0) return nullptr;
    return state->GetPositionValues();
}

void CDmeMesh::GetBoundingSphere(Vector& center, float& radius) const {
    center = Vector(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    const CUtlVector<Vector>* positions = CurrentPositions();
    if (!positions || positions->Count() == 0) return;
    Vector sum(0.0f, 0.0f, 0.0f);
    for (const Vector& p : *positions) sum += p;
    // The centre is the average of the positions, not the middle of their extent, so the sphere
    // encloses them but may not be the smallest. For x values 0, 0 and 3 the centre is 1 and the
    // radius 2, where 1.5 would do.
    center = sum * (1.0f / float(positions->Count()));
    for (const Vector& p : *positions) {
        const Vector d = p - center;
        radius = std::max(radius, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
}

void CDmeMesh::GetBoundingBox(Vector& minimum, Vector& maximum) const {
    minimum = maximum = Vector(0.0f, 0.0f, 0.0f);
    const CUtlVector<Vector>* positions = CurrentPositions();
    if (!positions || positions->Count() == 0) return;
    // Starting from the first position keeps the origin out of the box: x values 2 to 5 would
    // otherwise give a minimum of 0.
    minimum = maximum = (*positions)[0];
    for (const Vector& p : *positions) {
        minimum = VectorMin(minimum, p);
        maximum = VectorMax(maximum, p);
    }
}

// The name is the one GetBindBaseState falls back to. The state is not attached to a mesh here;
// the caller must add it to one.
CDmeVertexData* CreateBindVertexData(DmFileId_t fileId) { return CreateTypedElement<CDmeVertexData>("bind", fileId); }
