/*
 * Implements the rig constraints: operators that compute a slave dag's transform from weighted
 * target dags. The shared functions at the top reduce the targets to one position or rotation plus
 * a strength from the weight sum; where that strength is below 1, operators blend towards the
 * slave's stored base pose. Connecting a constraint redirects the animation channels from the
 * dag's transform to the slave element, so channels write the base pose and the constraint writes
 * the transform. Disconnecting reverses this. The attribute and gather methods tell the framework
 * what must run first, with a guard against constraints that depend on each other.
 */
#include "elements/scene/dmerigconstraints.h"

#include <cmath>
#include <set>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/ownedarray.h"
#include "elements/scene/referencelookups.h"
#include "elements/scene/transformcontrol.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"

IMPLEMENT_ELEMENT_FACTORY(DmeConstraintTarget, CDmeConstraintTarget)
IMPLEMENT_ELEMENT_FACTORY(DmeConstraintSlave, CDmeConstraintSlave)
IMPLEMENT_ELEMENT_FACTORY(DmeRigBaseConstraintOperator, CDmeRigBaseConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigPointConstraintOperator, CDmeRigPointConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigOrientConstraintOperator, CDmeRigOrientConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigAimConstraintOperator, CDmeRigAimConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigRotationConstraintOperator, CDmeRigRotationConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigParentConstraintOperator, CDmeRigParentConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigIKConstraintOperator, CDmeRigIKConstraintOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeRigTwistSlave, CDmeRigTwistSlave)
IMPLEMENT_ELEMENT_FACTORY(DmeRigTwistConstraintOperator, CDmeRigTwistConstraintOperator)

namespace {

// Added to lengths before dividing, so a zero vector stays zero instead of causing a division by
// zero.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kRadiansToDegrees = 57.29578f;

// The rotation of q rebuilt through Euler angles, with a translation: the
// path the parent constraint takes for its offset and result matrices.
void MatrixThroughAngles(const Quaternion& q, const Vector& origin, matrix3x4_t& out) {
    RadianEuler radians;
    Quat_ToRadianEuler(q, radians);
    // RadianEuler holds roll, pitch and yaw in x, y and z, while QAngle takes pitch, yaw and roll;
    // hence the order y, z, x.
    const QAngle degrees(radians.y * kRadiansToDegrees, radians.z * kRadiansToDegrees, radians.x * kRadiansToDegrees);
    Mat34_FromAngles(degrees, origin, out);
}

Quaternion RotationByAngles(const matrix3x4_t& m) {
    Quaternion q;
    Mat34_ToQuaternion(m, q);
    return q;
}

void RotationAndOrigin(const matrix3x4_t& m, Quaternion& q, Vector& origin) {
    Mat34_ToQuaternionAndOrigin(m, q, origin);
}

// The dag of a target entry when the entry is a target whose dag resolves.
CDmeDag* TargetDag(const CDmeConstraintTarget* target) { return target ? target->GetDag() : nullptr; }

// Ignores null, so callers can pass on the result of a lookup without testing it.
void AppendAttribute(CUtlVector<CDmAttribute*>& attrs, CDmAttribute* attribute) {
    if (attribute) attrs.AddToTail(attribute);
}
// Appends nothing when the dag, its transform or the named attribute is missing.
void AppendTransformAttribute(CUtlVector<CDmAttribute*>& attrs, const CDmeDag* dag, const char* name) {
    if (const CDmeTransform* transform = dag ? dag->GetTransform() : nullptr)
        AppendAttribute(attrs, transform->FindAttribute(name));
}

void DeriveMustImplement(const char* operation) {
    Warning("Derived must implement %s\n", operation);
}

// Per-target scratch of the weighted rotation averages: four entries in
// place, a heap array only beyond that.
struct RotationScratch {
    // With 5 targets both heap arrays get 5 entries and the pointers move to them; with 4 or fewer
    // the pointers stay on the fixed arrays.
    explicit RotationScratch(int capacity) {
        if (capacity > 4) {
            heapRotations.resize(size_t(capacity));
            heapWeights.resize(size_t(capacity));
            rotations = heapRotations.data();
            weights = heapWeights.data();
        }
    }
    // There is no bounds test: a caller may add at most as many entries as the capacity it gave,
    // or four if that was smaller.
    void Add(const Quaternion& q, float w) {
        rotations[count] = q;
        weights[count] = w;
        ++count;
    }
    Quaternion fixedRotations[4];
    float fixedWeights[4] = {};
    std::vector<Quaternion> heapRotations;
    std::vector<float> heapWeights;
    // These pointers may point into the object itself, so a copied scratch would still refer to
    // the arrays of the original.
    Quaternion* rotations = fixedRotations;
    float* weights = fixedWeights;
    int count = 0;
};

}  // namespace

// --- target and slave ---

void CDmeConstraintTarget::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Target.Init(this, "target");
    // A new target starts at weight 0 and has no pull until a weight is set.
    m_Weight.Init(this, "targetWeight", 0.0f);
    m_VecOffset.Init(this, "vecOffset", Vector(0, 0, 0));
    m_OOffset.Init(this, "oOffset", Quaternion(0, 0, 0, 1));
}

void CDmeConstraintSlave::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Target.Init(this, "target");
    // Position and orientation form the base pose, relative to the dag's parent. Redirected
    // channels write here.
    m_Position.Init(this, "position", Vector(0, 0, 0));
    m_Orientation.Init(this, "orientation", Quaternion(0, 0, 0, 1));
}

// Places the stored base pose under the dag's parent. The dag's own current transform is not read,
// as a constraint may already have overwritten it; blending from that would feed the result back
// into itself.
void CDmeConstraintSlave::GetBaseWorldMatrix(matrix3x4_t& out) const {
    const CDmeDag* dag = GetDag();
    if (!dag) {
        Mat34_SetIdentity(out);
        return;
    }
    matrix3x4_t parent, local;
    dag->GetParentWorldMatrix(parent);
    TransformMatrixOf(GetOrientation(), GetPosition(), local);
    Mat34_Concat(parent, local, out);
}

void CDmeRigTwistSlave::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Weight.Init(this, "weight", 0.0f);
}

// --- shared computations ---

float ComputeWeightedTargetPosition(const CDmeRigBaseConstraintOperator* op, Vector& position) {
    // Returns the strength and the weighted mean separately. Weights 0.5 at x = 10 and 0.25 at x =
    // 40 add up to 15; divided by the sum 0.75 this gives x = 20 with strength 0.75.
    position = Vector(0, 0, 0);
    float sum = 0.0f;
    const CDmMemberElementArray<CDmeConstraintTarget>& targets = op->Targets();
    for (int i = 0; i < targets.Count(); ++i) {
        const CDmeConstraintTarget* target = targets[i];
        const CDmeDag* dag = TargetDag(target);
        if (!dag) continue;
        matrix3x4_t world;
        dag->ComputeWorldMatrix(world);
        const float w = target->GetWeight();
        // The offset is in world axes: it does not turn with the target.
        position += (Mat34_GetOrigin(world) + target->GetPositionOffset()) * w;
        sum += w;
    }
    // With a zero sum the position stays as accumulated and the strength is 0, so callers that
    // blend end up at the base pose.
    if (sum > 0.0f) position = position * (1.0f / sum);
    // The strength is capped at 1: weights of 2 and 1 still give the mean, at full strength.
    return sum < 1.0f ? sum : 1.0f;
}

// Gives the targets' mean world rotation and the capped weight sum. Targets without a dag are
// skipped; when there are none left, the returned strength is 0.
float ComputeWeightedTargetOrientation(const CDmeRigBaseConstraintOperator* op, Quaternion& orientation) {
    orientation = Quaternion(0, 0, 0, 1);
    const CDmMemberElementArray<CDmeConstraintTarget>& targets = op->Targets();
    // A lone target needs no averaging. Its rotation is returned whole even at a small weight,
    // since the weight comes back as the strength.
    if (targets.Count() == 1) {
        const CDmeConstraintTarget* target = targets[0];
        const CDmeDag* dag = TargetDag(target);
        if (!dag) return 0.0f;
        matrix3x4_t world;
        dag->ComputeWorldMatrix(world);
        // The offset stands on the right, so it acts in the target's own axes and turns with the
        // target.
        orientation = Quat_Multiply(RotationByAngles(world), target->GetOrientationOffset());
        return target->GetWeight() < 1.0f ? target->GetWeight() : 1.0f;
    }
    RotationScratch scratch(targets.Count());
    float sum = 0.0f;
    for (int i = 0; i < targets.Count(); ++i) {
        const CDmeConstraintTarget* target = targets[i];
        const CDmeDag* dag = TargetDag(target);
        if (!dag) continue;
        matrix3x4_t world;
        dag->ComputeWorldMatrix(world);
        scratch.Add(Quat_Multiply(RotationByAngles(world), target->GetOrientationOffset()), target->GetWeight());
        sum += target->GetWeight();
    }
    // The scratch count is passed, not the target count, because entries without a dag were not
    // added.
    Quat_WeightedAverage(scratch.count, scratch.rotations, scratch.weights, orientation);
    return sum < 1.0f ? sum : 1.0f;
}

// Unlike the position function above, this treats both offsets as one matrix in the target's
// space. A position offset of (1, 0, 0) therefore swings around when the target turns.
float ComputeWeightedTargetTransform(const CDmeRigBaseConstraintOperator* op, Vector& position,
                                     Quaternion& orientation) {
    position = Vector(0, 0, 0);
    orientation = Quaternion(0, 0, 0, 1);
    const CDmMemberElementArray<CDmeConstraintTarget>& targets = op->Targets();
    RotationScratch scratch(targets.Count());
    float sum = 0.0f;
    for (int i = 0; i < targets.Count(); ++i) {
        const CDmeConstraintTarget* target = targets[i];
        const CDmeDag* dag = TargetDag(target);
        if (!dag) continue;
        matrix3x4_t world, offset, m;
        dag->ComputeWorldMatrix(world);
        MatrixThroughAngles(target->GetOrientationOffset(), target->GetPositionOffset(), offset);
        // World times offset yields the place where this target wants the slave to be.
        Mat34_Concat(world, offset, m);
        Quaternion q;
        Vector p;
        RotationAndOrigin(m, q, p);
        const float w = target->GetWeight();
        scratch.Add(q, w);
        position += p * w;
        sum += w;
    }
    if (sum > 0.0f) position = position * (1.0f / sum);
    Quat_WeightedAverage(scratch.count, scratch.rotations, scratch.weights, orientation);
    return sum < 1.0f ? sum : 1.0f;
}

namespace {
// The orthonormal frame of a direction and an up vector: F along the
// direction, U the up vector with its F part removed.
void DirectionFrame(const Vector& direction, const Vector& up, Vector& f, Vector& u) {
    // The direction is kept exactly and the up vector gives way. An up vector parallel to the
    // direction leaves almost nothing in u, and the resulting axes are then degenerate.
    f = direction * (1.0f / (direction.Length() + kEpsilon));
    u = up - f * up.Dot(f);
    u = u * (1.0f / (u.Length() + kEpsilon));
}
// Parallel inputs give a zero vector, not a division by zero.
Vector UnitCross(const Vector& a, const Vector& b) {
    const Vector c = a.Cross(b);
    return c * (1.0f / (c.Length() + kEpsilon));
}
// The quaternion of the rotation whose columns are x, y and z.
void QuaternionFromAxes(const Vector& x, const Vector& y, const Vector& z, Quaternion& out) {
    matrix3x4_t m;
    Mat34_SetIdentity(m);
    Mat34_SetColumn(m, 0, x);
    Mat34_SetColumn(m, 1, y);
    Mat34_SetColumn(m, 2, z);
    // For a rotation matrix these four terms are the unit quaternion times 4w. A quarter turn
    // about z gives (0, 0, 2, 2), which normalises to (0, 0, 0.707, 0.707).
    Quaternion q(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1], 1.0f + m[0][0] + m[1][1] + m[2][2]);
    // This equals 16w² for a rotation, so it vanishes at a half turn. The negated comparison below
    // also sends a NaN to the fallback.
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Near a half turn (or with degenerate axes) the short formula has no
    // length left; the angle path still gives a rotation.
    if (!(lengthSquared > kEpsilon)) {
        Mat34_ToQuaternion(m, out);
        return;
    }
    Quat_Normalize(q);
    out = q;
}
}  // namespace

// Puts the direction on the Y axis and the up vector on Z, with X as their cross product.
// Direction (0, 1, 0) with up (0, 0, 1) gives the identity. The aim constraint uses this layout.
void OrientationFromAimAndUp(const Vector& direction, const Vector& up, Quaternion& out) {
    Vector f, u;
    DirectionFrame(direction, up, f, u);
    QuaternionFromAxes(UnitCross(f, u), f, u, out);
}

// Puts the direction on the X axis and the up vector on Z. Direction (1, 0, 0) with up (0, 0, 1)
// gives the identity. The IK solver uses this layout for bones that run along X.
void OrientationFromDirectionAndUp(const Vector& direction, const Vector& up, Quaternion& out) {
    Vector f, u;
    DirectionFrame(direction, up, f, u);
    QuaternionFromAxes(f, UnitCross(u, f), u, out);
}

// Starts at the parent, so the dag's own transform is not included; callers add the parts of it
// that they read.
void AppendAncestorTransformAttributes(CUtlVector<CDmAttribute*>& attrs, const CDmeDag* dag) {
    if (!dag) return;
    // A file can make "children" loop; each dag is passed once.
    std::set<const CDmeDag*> visited{dag};
    for (const CDmeDag* parent = dag->GetParent(); parent && visited.insert(parent).second;
         parent = parent->GetParent()) {
        AppendTransformAttribute(attrs, parent, "position");
        AppendTransformAttribute(attrs, parent, "orientation");
    }
}

// Returns the first channel whose output is the element. A null attribute name accepts any output
// attribute, and names compare without regard to case.
CDmeChannel* FindChannelWritingAttribute(const CDmElement* element, const char* attributeName) {
    if (!element) return nullptr;
    std::vector<CDmElement*> referring;
    FindReferringChannels(referring, element);
    for (CDmElement* referrer : referring) {
        CDmeChannel* channel = CastElement<CDmeChannel>(referrer);
        // A channel may refer to the element merely as its source, so the output side is tested.
        if (!channel || channel->GetToElement() != element) continue;
        if (attributeName && K_StrCompareNoCase(channel->GetValueString("toAttribute"), attributeName) != 0) continue;
        return channel;
    }
    return nullptr;
}

// Moves the channels that drive the dag's transform over to the slave. From then on they animate
// the base pose, and the constraint alone decides the transform.
void ConnectChannelsToSlave(CDmeConstraintSlave* slave, int flags) {
    CDmeDag* dag = slave ? slave->GetDag() : nullptr;
    CDmeTransform* transform = dag ? dag->GetTransform() : nullptr;
    if (!transform) return;
    // The current pose is copied first, for both parts whatever the flags, so that a part without
    // a channel also has a sensible base value.
    slave->SetPosition(transform->GetPosition());
    slave->SetOrientation(transform->GetOrientation());
    if (flags & CONSTRAINT_TRANSFORM_POSITION)
        if (CDmeChannel* channel = FindChannelWritingAttribute(transform, "position"))
            channel->SetOutput(slave, "position");
    if (flags & CONSTRAINT_TRANSFORM_ORIENTATION)
        if (CDmeChannel* channel = FindChannelWritingAttribute(transform, "orientation"))
            channel->SetOutput(slave, "orientation");
}

// Undoes the connection: channels are looked up by their output to the slave and pointed back at
// the transform.
void DisconnectChannelsFromSlave(CDmeConstraintSlave* slave, int flags) {
    CDmeDag* dag = slave ? slave->GetDag() : nullptr;
    CDmeTransform* transform = dag ? dag->GetTransform() : nullptr;
    if (!transform) return;
    if (flags & CONSTRAINT_TRANSFORM_POSITION) {
        if (CDmeChannel* channel = FindChannelWritingAttribute(slave, "position")) {
            channel->SetOutput(transform, "position");
            // For a channel in mode 1 that is fed by a transform control, the control takes over
            // the transform's present value. Otherwise the channel would bring back the control's
            // old value.
            CDmeTransformControl* control = CastToDmeTransformControl(channel->GetFromElement());
            if (control && channel->GetMode() == 1) control->SetValuePosition(transform->GetPosition());
        }
    }
    if (flags & CONSTRAINT_TRANSFORM_ORIENTATION) {
        if (CDmeChannel* channel = FindChannelWritingAttribute(slave, "orientation")) {
            channel->SetOutput(transform, "orientation");
            CDmeTransformControl* control = CastToDmeTransformControl(channel->GetFromElement());
            if (control && channel->GetMode() == 1)
                control->SetValueOrientation(transform->GetOrientation());
        }
    }
}

// Returns the first constraint operator with an attribute that refers to the element, and null for
// a null element. An invalid symbol accepts any attribute, so an operator is found through its
// slave, joint or target attributes alike.
CDmeRigBaseConstraintOperator* FindReferencingConstraintOperator(const CDmElement* element,
                                                                 CUtlSymbolLarge attributeName) {
    if (!element) return nullptr;
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        const CDmAttribute* attribute = g_pDataModel->GetAttribute(it);
        if (!attribute) continue;
        if (attributeName.IsValid() && attribute->GetNameSymbol() != attributeName) continue;
        if (CDmeRigBaseConstraintOperator* op = CastElement<CDmeRigBaseConstraintOperator>(attribute->GetOwner()))
            return op;
    }
    return nullptr;
}

// --- base operator ---

void CDmeRigBaseConstraintOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Targets.Init(this, "targets");
    // The operator owns its slave element; the release below destroys it unless it is shared.
    m_Slave.InitOwned(this, "slave");
    m_Mode.Init(this, "mode", 0);
}

// Owned elements have to be dealt with before the base class releases the attributes through which
// they are reached.
void CDmeRigBaseConstraintOperator::ReleaseAttributes() {
    // A file read over its own elements replaces them one by one; the
    // file's new elements may already hold these handles.
    if (!g_pDataModel->IsUnserializing()) {
        m_Slave.DestroyOwnedIfUnshared();
        // A shallow copy shares the targets: they go with the last owner.
        DestroyOwnedArrayIfUnshared(m_Targets);
    }
    BaseClass::ReleaseAttributes();
}

// The base type has a factory and can be created, so these methods warn and do nothing. The zero
// flags returned below mean that no transform part is read or written.
void CDmeRigBaseConstraintOperator::Operate() { DeriveMustImplement("Operate"); }
int CDmeRigBaseConstraintOperator::GetConstraintType() const {
    DeriveMustImplement("GetConstraintType");
    return 0;
}
int CDmeRigBaseConstraintOperator::GetInputTransformFlags() const {
    DeriveMustImplement("GetInputTransformFlags");
    return 0;
}
int CDmeRigBaseConstraintOperator::GetOutputTransformFlags() const {
    DeriveMustImplement("GetOutputTransformFlags");
    return 0;
}

CDmeDag* CDmeRigBaseConstraintOperator::GetSlaveDag() const {
    const CDmeConstraintSlave* slave = GetSlave();
    return slave ? slave->GetDag() : nullptr;
}

CDmeTransform* CDmeRigBaseConstraintOperator::GetSlaveTransform() const {
    // The qualified call takes the dag of the "slave" attribute even in IK and twist operators,
    // which define a GetSlaveDag of their own.
    const CDmeDag* dag = CDmeRigBaseConstraintOperator::GetSlaveDag();
    return dag ? dag->GetTransform() : nullptr;
}

// Lists what the result depends on, so that the framework can run the writers of those attributes
// first. A dag's world matrix depends on all its ancestors, so both transform parts of every
// ancestor are added whatever the flags.
void CDmeRigBaseConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    const int flags = GetInputTransformFlags();
    for (int i = 0; i < m_Targets.Count(); ++i) {
        const CDmeConstraintTarget* target = m_Targets[i];
        const CDmeDag* dag = TargetDag(target);
        if (!dag) continue;
        if (flags & CONSTRAINT_TRANSFORM_POSITION) AppendTransformAttribute(attrs, dag, "position");
        if (flags & CONSTRAINT_TRANSFORM_ORIENTATION) AppendTransformAttribute(attrs, dag, "orientation");
        AppendAncestorTransformAttributes(attrs, dag);
        AppendAttribute(attrs, target->GetWeightAttribute());
    }
    // The slave's ancestors matter because results are computed in world space and then made
    // relative to its parent. The slave's own transform is left out, since the operator writes it.
    AppendAncestorTransformAttributes(attrs, CDmeRigBaseConstraintOperator::GetSlaveDag());
    if (const CDmeConstraintSlave* slave = GetSlave()) {
        // The base pose is an input because weights below 1 blend towards it.
        AppendAttribute(attrs, slave->GetPositionAttribute());
        AppendAttribute(attrs, slave->GetOrientationAttribute());
    }
}

void CDmeRigBaseConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    const int flags = GetOutputTransformFlags();
    const CDmeDag* dag = CDmeRigBaseConstraintOperator::GetSlaveDag();
    if (flags & CONSTRAINT_TRANSFORM_POSITION) AppendTransformAttribute(attrs, dag, "position");
    if (flags & CONSTRAINT_TRANSFORM_ORIENTATION) AppendTransformAttribute(attrs, dag, "orientation");
}

namespace {
// The constraint operators whose feeders are being gathered: constraints
// whose targets are each other's slaves would otherwise recurse forever.
std::vector<const CDmeRigBaseConstraintOperator*>& GatheringConstraints() {
    // One list serves all gathers and is used as a stack. It has no lock, so gathers must not run
    // on several threads at once.
    static std::vector<const CDmeRigBaseConstraintOperator*> s_active;
    return s_active;
}
// Marks an operator as being gathered for the lifetime of the scope. The destructor pops the last
// entry, so scopes must nest; copying is deleted because a copy would pop a second time.
struct GatheringScope {
    explicit GatheringScope(const CDmeRigBaseConstraintOperator* op) { GatheringConstraints().push_back(op); }
    ~GatheringScope() { GatheringConstraints().pop_back(); }
    GatheringScope(const GatheringScope&) = delete;
    GatheringScope& operator=(const GatheringScope&) = delete;
};
bool IsGathering(const CDmeRigBaseConstraintOperator* op) {
    for (const CDmeRigBaseConstraintOperator* active : GatheringConstraints())
        if (active == op) return true;
    return false;
}

}  // namespace

// Finds the constraints that write a dag: first the slave elements that refer to the dag, then the
// operator that refers to each slave. Each operator is appended after its own inputs.
void AppendSlaveConstraintOperators(const CDmeDag* dag, CUtlVector<CDmeOperator*>& out) {
    if (!dag) return;
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(dag->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        const CDmAttribute* attribute = g_pDataModel->GetAttribute(it);
        const CDmeConstraintSlave* slave =
            attribute ? CastElement<CDmeConstraintSlave>(attribute->GetOwner()) : nullptr;
        CDmeRigBaseConstraintOperator* op = FindReferencingConstraintOperator(slave);
        // An operator already on the gathering stack is waiting for this very walk, so entering it
        // again would not end.
        if (!op || out.Find(op) >= 0 || IsGathering(op)) continue;
        op->GatherInputOperators(out);
        // Gathering the inputs can itself have appended the operator, so the list is searched
        // again.
        if (out.Find(op) < 0) out.AddToTail(op);
    }
}

// Collects the operators behind the target dags first, then lets the base class follow the input
// attributes. The scope is opened before the targets are asked, so a walk that leads back here
// returns at once.
void CDmeRigBaseConstraintOperator::GatherInputOperators(CUtlVector<CDmeOperator*>& operators) {
    if (IsGathering(this)) return;
    GatheringScope scope(this);
    for (int i = 0; i < m_Targets.Count(); ++i)
        if (const CDmeDag* dag = TargetDag(m_Targets[i])) dag->FindRelevantOperators(operators);
    BaseClass::GatherInputOperators(operators);
}

// The base keeps the offsets as they are; the aim constraint overrides this to clear them.
void CDmeRigBaseConstraintOperator::ResetTargetOffsets(int) {}

// Compares the name of the slave's dag without regard to case. A null name or a missing dag gives
// false.
bool CDmeRigBaseConstraintOperator::IsSlaveNamed(const char* name) const {
    const CDmeDag* dag = GetSlaveDag();
    return dag && name && K_StrCompareNoCase(dag->GetName(), name) == 0;
}

void CDmeRigBaseConstraintOperator::ConnectSlaveChannels() {
    // The output flags limit the redirection to the parts this operator writes. A channel for
    // another part has to keep driving the transform directly.
    ConnectChannelsToSlave(GetSlave(), GetOutputTransformFlags());
}

void CDmeRigBaseConstraintOperator::DisconnectSlaveChannels() {
    DisconnectChannelsFromSlave(GetSlave(), GetOutputTransformFlags());
}

// Computes the offsets that keep the slave where it is now when the target takes over. They stay
// neutral when compute is false or either dag is missing.
void CDmeRigBaseConstraintOperator::ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset,
                                                        const CDmeConstraintTarget* target, bool compute) const {
    positionOffset = Vector(0, 0, 0);
    rotationOffset = Quaternion(0, 0, 0, 1);
    const CDmeDag* slaveDag = GetSlaveDag();
    const CDmeDag* targetDag = TargetDag(target);
    if (!compute || !slaveDag || !targetDag) return;
    matrix3x4_t slaveWorld, targetWorld;
    slaveDag->ComputeWorldMatrix(slaveWorld);
    targetDag->ComputeWorldMatrix(targetWorld);
    Quaternion qs, qt;
    Vector ps, pt;
    RotationAndOrigin(slaveWorld, qs, ps);
    RotationAndOrigin(targetWorld, qt, pt);
    // The difference is in world axes, as the weighted position expects. A slave at x = 10 and a
    // target at x = 4 give 6, and 4 + 6 leads back to 10.
    positionOffset = ps - pt;
    // Chosen so that the target rotation times this offset equals the slave rotation.
    rotationOffset = Quat_Multiply(Quat_Invert(qt), qs);
}

// --- point, orient, parent, rotation ---

void CDmeRigPointConstraintOperator::Operate() {
    // Moves the slave to the weighted target position and leaves its rotation alone.
    CDmeDag* dag = GetSlaveDag();
    if (!dag || !GetSlaveTransform()) return;
    Vector p;
    const float w = ComputeWeightedTargetPosition(this, p);
    if (w < 1.0f) {
        matrix3x4_t base;
        GetSlave()->GetBaseWorldMatrix(base);
        // A linear blend with the base position: strength 0.25 with the targets at x = 20 and the
        // base at x = 0 gives x = 5.
        p = p * w + Mat34_GetOrigin(base) * (1.0f - w);
    }
    matrix3x4_t world;
    // The current world matrix is read and only its origin replaced, which keeps the rotation.
    dag->ComputeWorldMatrix(world);
    Mat34_SetOrigin(world, p);
    dag->SetWorldMatrix(world);
}

// Turns the slave to the weighted target rotation. The position is not touched, since only the
// orientation is set.
void CDmeRigOrientConstraintOperator::Operate() {
    CDmeDag* dag = GetSlaveDag();
    CDmeTransform* transform = GetSlaveTransform();
    if (!dag || !transform) return;
    Quaternion q;
    const float w = ComputeWeightedTargetOrientation(this, q);
    if (w < 1.0f) {
        matrix3x4_t base;
        GetSlave()->GetBaseWorldMatrix(base);
        Quaternion qb;
        Vector pb;
        RotationAndOrigin(base, qb, pb);
        // Strength 0 gives the base rotation and 1 the target rotation.
        q = Quat_Slerp(qb, q, w);
    }
    matrix3x4_t parent;
    dag->GetParentWorldMatrix(parent);
    // The computed rotation is in world space; the inverse of the parent's rotation makes it
    // relative to the parent, as the transform stores it.
    transform->SetOrientation(Quat_Multiply(Quat_Invert(RotationByAngles(parent)), q));
}

// Makes the slave follow its targets as if it were their child, in position and rotation together.
void CDmeRigParentConstraintOperator::Operate() {
    CDmeDag* dag = GetSlaveDag();
    if (!dag || !GetSlaveTransform()) return;
    Vector p;
    Quaternion q;
    const float w = ComputeWeightedTargetTransform(this, p, q);
    if (w < 1.0f) {
        matrix3x4_t base;
        GetSlave()->GetBaseWorldMatrix(base);
        Quaternion qb;
        Vector pb;
        RotationAndOrigin(base, qb, pb);
        // Both parts blend by the same strength, so the slave moves and turns in step between its
        // base pose and the target pose.
        p = pb + (p - pb) * w;
        q = Quat_Slerp(qb, q, w);
    }
    matrix3x4_t world;
    MatrixThroughAngles(q, p, world);
    dag->SetWorldMatrix(world);
}

// Expresses the slave's base pose in the target's space, so that target matrix times offset gives
// the base pose again. It starts from the stored base pose, whereas the general version above uses
// the slave's current world matrix.
void CDmeRigParentConstraintOperator::ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset,
                                                          const CDmeConstraintTarget* target, bool compute) const {
    positionOffset = Vector(0, 0, 0);
    rotationOffset = Quaternion(0, 0, 0, 1);
    const CDmeDag* targetDag = TargetDag(target);
    if (!compute || !GetSlaveDag() || !targetDag) return;
    matrix3x4_t targetWorld, targetInverse, base, m;
    targetDag->ComputeWorldMatrix(targetWorld);
    Mat34_InvertOrthonormal(targetWorld, targetInverse);
    GetSlave()->GetBaseWorldMatrix(base);
    Mat34_Concat(targetInverse, base, m);
    RotationAndOrigin(m, rotationOffset, positionOffset);
}

void CDmeRigRotationConstraintOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Entry i of this array is the angle in degrees that belongs to entry i of the axis array
    // below.
    m_Rotations.Init(this, "rotations");
    m_Axes.Init(this, "axies");
}

// Builds the slave's local orientation from a list of axis and angle pairs. Targets, weights and
// the base pose play no part; with no pairs the result is the identity.
void CDmeRigRotationConstraintOperator::Operate() {
    CDmeTransform* transform = GetSlaveTransform();
    if (!transform) return;
    Quaternion q(0, 0, 0, 1);
    // Entries without a partner in the shorter array are ignored.
    const int n = m_Rotations.Count() < m_Axes.Count() ? m_Rotations.Count() : m_Axes.Count();
    for (int i = 0; i < n; ++i) {
        // The factor is pi / 360, which turns degrees into half the angle in radians: 90 becomes
        // 0.785.
        const float half = m_Rotations[i] * 0.008726646f;
        const Vector& axis = m_Axes[i];
        // The stated angle needs an axis of length 1. With axis (0, 0, 2) and 90 degrees,
        // normalising below gives (0, 0, 0.894, 0.447), a turn of about 127 degrees.
        const float s = std::sin(half);
        // The axis is used as stored; the four components are normalised
        // together.
        Quaternion r(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
        Quat_Normalize(r);
        // Each new rotation goes on the left, so it acts after the earlier ones and about the
        // parent's axes. Changing the order of the entries changes the result.
        q = Quat_Multiply(r, q);
        Quat_Normalize(q);
    }
    transform->SetOrientation(q);
}

void CDmeRigRotationConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    // The base class list is not added, because Operate reads nothing but these two arrays.
    AppendAttribute(attrs, m_Axes.GetAttribute());
    AppendAttribute(attrs, m_Rotations.GetAttribute());
}

// --- aim ---

void CDmeRigAimConstraintOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_AimOffset.Init(this, "aimOffset", Quaternion(0, 0, 0, 1));
    m_UpVector.Init(this, "upVector", Vector(0, 0, 1));
    m_UpSpaceTarget.Init(this, "upSpaceTarget");
    m_UpType.Init(this, "upType", 0);
}

// Computes, in the space of the slave's parent, the rotation that points the slave's Y axis at the
// weighted target position, and returns the strength. Without a slave dag or transform it returns
// 0 and leaves the output as the caller set it.
float CDmeRigAimConstraintOperator::ComputeAim(Quaternion& out) const {
    const CDmeDag* dag = GetSlaveDag();
    const CDmeTransform* transform = GetSlaveTransform();
    if (!dag || !transform) return 0.0f;
    Vector t;
    const float w = ComputeWeightedTargetPosition(this, t);
    matrix3x4_t parent, parentInverse;
    dag->GetParentWorldMatrix(parent);
    Mat34_InvertOrthonormal(parent, parentInverse);
    const Vector s = transform->GetPosition();

    const Vector u = m_UpVector.Get();
    const CDmeDag* upDag = m_UpSpaceTarget.GetElement();
    matrix3x4_t upWorld;
    // The matrix is filled only when there is an up dag, so each use below is guarded by the same
    // test.
    if (upDag) upDag->ComputeWorldMatrix(upWorld);
    // Type 1 keeps the vector as a world direction, 2 points from the slave to the up dag, 3 reads
    // the vector in the parent's space, and other values read it in the up dag's space. Types that
    // need the up dag fall back to the world direction without one.
    Vector worldUp = u;
    switch (m_UpType.Get()) {
    case 1: break;
    case 2:
        if (upDag) {
            // The slave's local position goes through the parent matrix first, so both points are
            // in world space.
            Vector toUp = Mat34_GetOrigin(upWorld) - Mat34_VectorTransform(parent, s);
            worldUp = toUp * (1.0f / (toUp.Length() + kEpsilon));
        }
        break;
    case 3: worldUp = Mat34_VectorRotate(parent, u); break;
    default:
        if (upDag) worldUp = Mat34_VectorRotate(upWorld, u);
        break;
    }
    // Directions are only rotated, while the target point in the next step also needs the
    // translation.
    const Vector localUp = Mat34_VectorRotate(parentInverse, worldUp);
    Vector localAim = Mat34_VectorTransform(parentInverse, t) - s;
    localAim = localAim * (1.0f / (localAim.Length() + kEpsilon));
    OrientationFromAimAndUp(localAim, localUp, out);
    return w;
}

// Aims the slave and blends from its base orientation by the strength. At strength 0 the base
// orientation is written back.
void CDmeRigAimConstraintOperator::Operate() {
    CDmeTransform* transform = GetSlaveTransform();
    if (!transform) return;
    Quaternion q(0, 0, 0, 1);
    const float w = ComputeAim(q);
    // On the right, the aim offset turns the slave about its own axes after aiming.
    q = Quat_Multiply(q, m_AimOffset.Get());
    transform->SetOrientation(Quat_Slerp(GetSlave()->GetOrientation(), q, w));
}

void CDmeRigAimConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    BaseClass::GetInputAttributes(attrs);
    // The aim starts at the slave's current position. This operator does not write that position,
    // so it can be an input.
    AppendTransformAttribute(attrs, GetSlaveDag(), "position");
}

// Clears the offsets of all targets whatever the argument, so the aim goes to the targets' own
// origins. The rotation offset of an aim lives in the operator's "aimOffset" instead.
void CDmeRigAimConstraintOperator::ResetTargetOffsets(int) {
    for (int i = 0; i < m_Targets.Count(); ++i) {
        if (CDmeConstraintTarget* target = m_Targets[i]) {
            target->SetPositionOffset(Vector(0, 0, 0));
            target->SetOrientationOffset(Quaternion(0, 0, 0, 1));
        }
    }
}

// --- IK ---

void CDmeRigIKConstraintOperator::RegisterAttributes() {
    // The three joints are owned elements like the base slave, each holding its own base pose.
    BaseClass::RegisterAttributes();
    m_StartOffset.Init(this, "startOffset", Quaternion(0, 0, 0, 1));
    m_MidOffset.Init(this, "midOffset", Quaternion(0, 0, 0, 1));
    m_PoleVector.Init(this, "poleVector", Vector(0, 0, 1));
    m_PvTarget.Init(this, "pvTarget");
    m_StartJoint.InitOwned(this, "startJoint");
    m_MidJoint.InitOwned(this, "midJoint");
    m_EndJoint.InitOwned(this, "endJoint");
}

// As in the base class, owned joints are left alone while a file is being read, since new elements
// may already hold their handles.
void CDmeRigIKConstraintOperator::ReleaseAttributes() {
    if (!g_pDataModel->IsUnserializing()) {
        m_StartJoint.DestroyOwnedIfUnshared();
        m_MidJoint.DestroyOwnedIfUnshared();
        m_EndJoint.DestroyOwnedIfUnshared();
    }
    BaseClass::ReleaseAttributes();
}

namespace {
CDmeDag* JointDag(const CDmeConstraintSlave* joint) { return joint ? joint->GetDag() : nullptr; }
CDmeTransform* JointTransform(const CDmeConstraintSlave* joint) {
    const CDmeDag* dag = JointDag(joint);
    return dag ? dag->GetTransform() : nullptr;
}
}  // namespace

// Solves a two-bone chain in the space of the start joint's parent: it finds the point where the
// middle joint must lie, then aims each bone along its side of the triangle. The result goes to
// the two rotations and nothing is written to the joints. The solved flag tells a real solution
// from an early return.
float CDmeRigIKConstraintOperator::SolveTwoBone(Quaternion& startRotation, Quaternion& midRotation,
                                                const Quaternion& startOffset, const Quaternion& midOffset,
                                                bool& solved) const {
    solved = false;
    const CDmeDag* startDag = JointDag(GetStartJoint());
    const CDmeTransform* startTransform = JointTransform(GetStartJoint());
    const CDmeTransform* midTransform = JointTransform(GetMidJoint());
    const CDmeTransform* endTransform = JointTransform(GetEndJoint());
    if (!startDag || !startTransform || !midTransform || !endTransform) return 0.0f;

    matrix3x4_t parent, parentInverse;
    startDag->GetParentWorldMatrix(parent);
    Mat34_InvertOrthonormal(parent, parentInverse);
    Vector t;
    const float w = ComputeWeightedTargetPosition(this, t);

    const Vector s = startTransform->GetPosition();
    // The vector from the start joint to the weighted target, in the parent's space.
    const Vector d = Mat34_VectorTransform(parentInverse, t) - s;
    float c = d.Length();
    // A target on the start joint gives the chain no direction, and the
    // law of cosines below would divide by zero.
    if (c <= kEpsilon) return w;
    const Vector n = d * (1.0f / (c + kEpsilon));

    // Bone lengths are the lengths of local positions, which requires the middle joint to be a
    // child of the start joint and the end joint a child of the middle one.
    const float l1 = midTransform->GetPosition().Length();
    const float l2 = endTransform->GetPosition().Length();
    // A target out of reach is pulled in to the full chain length. Bones of 3 and 4 with a target
    // at 10 use 7, which gives x = 3 and h = 0 below, a straight chain.
    if (c >= l1 + l2) c = l1 + l2;
    const Vector g = s + n * c;

    Vector pv;
    // A pole dag gives a point to bend towards, measured from the start joint; without one the
    // pole vector is a world direction.
    if (const CDmeDag* pole = m_PvTarget.GetElement()) {
        matrix3x4_t poleWorld;
        pole->ComputeWorldMatrix(poleWorld);
        pv = Mat34_VectorTransform(parentInverse, Mat34_GetOrigin(poleWorld)) - s;
    } else {
        pv = Mat34_VectorRotate(parentInverse, m_PoleVector.Get());
    }
    // Removing the part along the target line leaves the direction, at right angles to it, in
    // which the middle joint bends out.
    pv = pv - n * pv.Dot(n);
    pv = pv * (1.0f / (pv.Length() + kEpsilon));

    // By the law of cosines, x is how far along the target line the middle joint lies and h its
    // height above it. Bones of 3 and 4 with c = 5 give x = 1.8 and h = 2.4.
    const float x = (l1 * l1 - l2 * l2 + c * c) / (2.0f * c);
    // Negative when the target is nearer than the difference of the bone lengths; it is then taken
    // as 0 and the bones lie along the target line.
    const float hh = l1 * l1 - x * x;
    const float h = std::sqrt(hh > 0.0f ? hh : 0.0f);
    const Vector k = s + n * x + pv * h;

    Quaternion startAim, midAim;
    // Each bone's X axis runs along the bone, and the pole direction serves as up for both, which
    // keeps their twist consistent.
    OrientationFromDirectionAndUp(k - s, pv, startAim);
    startRotation = Quat_Multiply(startAim, startOffset);
    OrientationFromDirectionAndUp(g - k, pv, midAim);
    // The middle joint's rotation is made relative to the start joint's final rotation, offset
    // included, so the start rotation has to be computed first.
    midRotation = Quat_Multiply(Quat_Multiply(Quat_Invert(startRotation), midAim), midOffset);
    solved = true;
    return w;
}

// Solves the chain and turns the start and middle joints, each blended from its own base
// orientation by the common strength. The end joint is not written.
void CDmeRigIKConstraintOperator::Operate() {
    CDmeConstraintSlave* start = GetStartJoint();
    CDmeConstraintSlave* mid = GetMidJoint();
    if (!JointDag(start) || !JointDag(mid) || !JointDag(GetEndJoint())) return;
    Quaternion qs(0, 0, 0, 1), qm(0, 0, 0, 1);
    bool solved = false;
    const float w = SolveTwoBone(qs, qm, m_StartOffset.Get(), m_MidOffset.Get(), solved);
    if (!solved) {
        // At weight 0 the solve does not matter (the targets weigh nothing
        // and the weighted position falls on the origin): the joints take
        // their base orientations. Otherwise there is nothing to write.
        if (w != 0.0f) return;
        qs = start->GetOrientation();
        qm = mid->GetOrientation();
    }
    JointTransform(start)->SetOrientation(Quat_Slerp(start->GetOrientation(), qs, w));
    JointTransform(mid)->SetOrientation(Quat_Slerp(mid->GetOrientation(), qm, w));
}

void CDmeRigIKConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    BaseClass::GetInputAttributes(attrs);
    AppendAncestorTransformAttributes(attrs, JointDag(GetStartJoint()));
    // The joint positions set the bone lengths and the origin of the chain. The orientations of
    // the start and middle joints are outputs, so they are not listed.
    for (const CDmeConstraintSlave* joint : {GetStartJoint(), GetMidJoint(), GetEndJoint()})
        AppendTransformAttribute(attrs, JointDag(joint), "position");
}

// Replaces the base list, since the solver writes these two orientations and not the base slave's
// transform.
void CDmeRigIKConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    AppendTransformAttribute(attrs, JointDag(GetStartJoint()), "orientation");
    AppendTransformAttribute(attrs, JointDag(GetMidJoint()), "orientation");
}

// Adds the operators that move the pole dag, which the base class does not know about.
void CDmeRigIKConstraintOperator::GatherInputOperators(CUtlVector<CDmeOperator*>& operators) {
    if (IsGathering(this)) return;
    {
        GatheringScope scope(this);
        if (const CDmeDag* pole = m_PvTarget.GetElement()) pole->FindRelevantOperators(operators);
    }
    // The scope above must be closed by now: the base version returns at once when this operator
    // is still on the gathering stack, and the targets would then be missed.
    BaseClass::GatherInputOperators(operators);
}

void CDmeRigIKConstraintOperator::ConnectSlaveChannels() {
    // The end joint is left out because the solver does not write it, so its channels can go on
    // driving it directly.
    ConnectChannelsToSlave(GetStartJoint(), CONSTRAINT_TRANSFORM_ORIENTATION);
    ConnectChannelsToSlave(GetMidJoint(), CONSTRAINT_TRANSFORM_ORIENTATION);
}

void CDmeRigIKConstraintOperator::DisconnectSlaveChannels() {
    DisconnectChannelsFromSlave(GetStartJoint(), CONSTRAINT_TRANSFORM_ORIENTATION);
    DisconnectChannelsFromSlave(GetMidJoint(), CONSTRAINT_TRANSFORM_ORIENTATION);
}

// The start joint stands for the chain wherever a single slave dag is asked for, as in the name
// test of the base class.
CDmeDag* CDmeRigIKConstraintOperator::GetSlaveDag() const { return JointDag(GetStartJoint()); }

// An IK target gets no offset of its own, so the neutral values are given whatever the arguments;
// the joint offsets are kept on the operator.
void CDmeRigIKConstraintOperator::ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset,
                                                      const CDmeConstraintTarget*, bool) const {
    positionOffset = Vector(0, 0, 0);
    rotationOffset = Quaternion(0, 0, 0, 1);
}

// --- twist ---

void CDmeRigTwistConstraintOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Inverse.Init(this, "inverse", false);
    m_UpVector.Init(this, "upVector", Vector(0, 1, 0));
    m_Weights.Init(this, "weights");
    m_TwistJoints.Init(this, "twistJoints");
    m_ParentBindRotation.Init(this, "parentBindRotation", Quaternion(0, 0, 0, 1));
    m_ChildBindRotation.Init(this, "childBindRotation", Quaternion(0, 0, 0, 1));
}

void CDmeRigTwistConstraintOperator::ReleaseAttributes() {
    // The twist joints are owned as well, and the rule for files being read applies to them too.
    if (!g_pDataModel->IsUnserializing()) DestroyOwnedArrayIfUnshared(m_TwistJoints);
    BaseClass::ReleaseAttributes();
}

// One orientation for each twist joint; joints without a dag or transform add nothing.
void CDmeRigTwistConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    for (int i = 0; i < m_TwistJoints.Count(); ++i)
        AppendTransformAttribute(attrs, JointDag(m_TwistJoints[i]), "orientation");
}

// Matches the names of the joint elements themselves, not of their dags as the base class does.
// Any of the joints may match, and empty entries are passed over.
bool CDmeRigTwistConstraintOperator::IsSlaveNamed(const char* name) const {
    if (!name) return false;
    for (int i = 0; i < m_TwistJoints.Count(); ++i) {
        const CDmElement* joint = g_pDataModel->GetElement(m_TwistJoints.GetHandle(i));
        if (joint && K_StrCompareNoCase(joint->GetName(), name) == 0) return true;
    }
    return false;
}

void CDmeRigTwistConstraintOperator::ConnectSlaveChannels() {
    for (int i = 0; i < m_TwistJoints.Count(); ++i) {
        CDmeRigTwistSlave* joint = m_TwistJoints[i];
        CDmeTransform* transform = JointTransform(joint);
        if (!transform) continue;
        // The current pose is stored before the channel is redirected, so each joint's base pose
        // starts from what the dag showed.
        joint->SetPosition(transform->GetPosition());
        joint->SetOrientation(transform->GetOrientation());
        // Position channels stay on the transform, since this operator outputs orientations only.
        if (CDmeChannel* channel = FindChannelWritingAttribute(transform, "orientation"))
            channel->SetOutput(joint, "orientation");
    }
}

// The shared function suffices here: it skips joints without a transform and moves the orientation
// channels back.
void CDmeRigTwistConstraintOperator::DisconnectSlaveChannels() {
    for (int i = 0; i < m_TwistJoints.Count(); ++i)
        DisconnectChannelsFromSlave(m_TwistJoints[i], CONSTRAINT_TRANSFORM_ORIENTATION);
}

// The first twist joint stands for the whole set; an empty list gives null.
CDmeDag* CDmeRigTwistConstraintOperator::GetSlaveDag() const {
    return m_TwistJoints.Count() > 0 ? JointDag(m_TwistJoints[0]) : nullptr;
}

// Twist targets carry no offsets, so neutral values are returned whatever the arguments.
void CDmeRigTwistConstraintOperator::ComputeTargetOffset(Vector& positionOffset, Quaternion& rotationOffset,
                                                         const CDmeConstraintTarget*, bool) const {
    positionOffset = Vector(0, 0, 0);
    rotationOffset = Quaternion(0, 0, 0, 1);
}
