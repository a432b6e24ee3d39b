// Update steps on scene elements outside animation sets: times in seconds
// become time values (1), lights move their placement into transforms (5),
// a model's joint transforms become its joint list (7), embedded constraint
// attributes go (14).
#include <cstring>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/updatesteps.h"

namespace {

// Each step here receives one element, tests its type name and edits its attributes in place.
// Elements of other types are left alone, and every path returns true, so none of these steps
// stops the update. The time and constraint steps touch only the element itself, while the light
// and joint steps follow references backwards to find the channels that drive a light and the
// owners of a transform. The light step depends on its order: read the old placement, write the
// transform, rebase the logged values, then delete the old attributes.
void ConvertToTime(CDmElement* element, std::initializer_list<const char*> names) {
    for (const char* name : names) element->ConvertAttributeToTime(name);
}

bool TypeIsOneOf(const CDmElement* element, std::initializer_list<const char*> types) {
    for (const char* type : types)
        if (IsElementType(element, type)) return true;
    return false;
}

}  // namespace

// An element takes at most one branch, chosen by its exact type name. A derived type does not
// match its base, so each curve info type has to be listed by name.
bool ConvertTimeAttributes(CDmElement* element) {
    if (IsElementType(element, "DmeProjectedLight")) {
        element->RemoveAttribute("textureFrame");
        ConvertToTime(element, {"animationTime"});
    } else if (IsElementType(element, "DmeFilmClip")) {
        element->RemoveAttribute("lights");
        ConvertToTime(element, {"fadeIn", "fadeOut"});
    } else if (IsElementType(element, "DmeBookmark")) {
        ConvertToTime(element, {"time", "duration"});
    } else if (IsElementType(element, "DmeTimeFrame")) {
        // A rename onto an existing name is refused (with the data model's
        // warning); the existing attribute is then converted as it stands.
        if (element->HasAttribute("startTime")) element->RenameAttribute("startTime", "start");
        if (element->HasAttribute("durationTime")) element->RenameAttribute("durationTime", "duration");
        if (element->HasAttribute("offsetTime")) element->RenameAttribute("offsetTime", "offset");
        // These are the names after the renames, so the order matters: a value stored as
        // "startTime" first becomes "start", and only then is "start" converted.
        ConvertToTime(element, {"start", "duration", "offset"});
    } else if (IsElementType(element, "DmeTimeSelection")) {
        ConvertToTime(element, {"falloff_left", "falloff_right", "hold_left", "hold_right", "resampleinterval"});
    } else if (IsElementType(element, "DmeProceduralPresetSettings")) {
        ConvertToTime(element, {"staggerinterval"});
    } else if (IsElementType(element, "DmeGameParticleSystem")) {
        ConvertToTime(element, {"simulationTime", "startTime", "emissionStopTime", "endTime"});
    } else if (IsElementType(element, "DmeCamera")) {
        ConvertToTime(element, {"shutterSpeed"});
    } else if (TypeIsOneOf(element, {"DmeIntCurveInfo", "DmeFloatCurveInfo", "DmeBoolCurveInfo", "DmeColorCurveInfo",
                                     "DmeVector2CurveInfo", "DmeVector3CurveInfo", "DmeVector4CurveInfo",
                                     "DmeQAngleCurveInfo", "DmeQuaternionCurveInfo", "DmeKMatrixCurveInfo",
                                     "DmeStringCurveInfo", "DmeTimeCurveInfo"})) {
        ConvertToTime(element, {"rightEdgeTime"});
    }
    return true;
}

namespace {

// Rewrites each value of the layer's list of T in place.
template <class T, class F>
void RewriteLayerValues(CDmElement* layer, F rewrite) {
    // A "values" attribute of another type counts as absent, so the rewrite cannot read entries as
    // the wrong T.
    CDmAttribute* values = layer->FindTypedAttribute("values", ArrayTypeOf<T>());
    if (!values) return;
    CDmArrayAttributeOp<T> op(values);
    for (int i = 0; i < op.Count(); ++i) op.Set(i, rewrite(op[i]));
}

}  // namespace

// The light's own position and orientation are treated as a placement inside its existing
// transform. The two are composed into that transform, and channels that drove the light are
// rebased and pointed at it. A transform at (10, 0, 0) without rotation and a light position of
// (1, 2, 3) give a transform at (11, 2, 3).
bool MoveLightsIntoTransforms(CDmElement* element) {
    if (IsElementType(element, "DmeHSLGrainFXClip")) {
        for (const char* name : {"scale", "left", "top", "width", "height"}) element->RemoveAttribute(name);
        return true;
    }
    if (!TypeIsOneOf(element, {"DmeDirectionalLight", "DmePointLight", "DmeSpotLight", "DmeProjectedLight"}))
        return true;
    CDmElement* light = element;
    const CDmAttribute* positionAttribute = light->FindTypedAttribute("position", AT_VECTOR3);
    const CDmAttribute* directionAttribute = light->FindTypedAttribute("direction", AT_VECTOR3);
    const CDmAttribute* orientationAttribute = light->FindTypedAttribute("orientation", AT_QUATERNION);
    const Vector position = positionAttribute ? positionAttribute->GetValueVector() : Vector(0, 0, 0);
    const Vector direction = directionAttribute ? directionAttribute->GetValueVector() : Vector(0, 0, 0);
    Quaternion orientation = orientationAttribute ? orientationAttribute->GetValueQuaternion() : Quaternion();
    // A nonzero direction replaces the stored orientation when a light has both. The zero vector,
    // also used for a missing attribute, gives no direction to turn into angles and leaves the
    // orientation as read.
    if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
        orientation = Angles_ToQuat(Vec3_ToAngles(direction));

    CDmElement* transform = light->GetValueElement("transform");
    if (!transform) {
        // The new transform belongs to the light's file and is linked only by the assignment
        // below. If creation fails, the step ends with the light's old attributes untouched.
        transform = CreateStepElement("DmeTransform", "transform", light);
        if (!transform) return true;
        light->SetValueElement("transform", transform);
    }
    const CDmAttribute* t0Position = transform->FindTypedAttribute("position", AT_VECTOR3);
    const CDmAttribute* t0Orientation = transform->FindTypedAttribute("orientation", AT_QUATERNION);
    // Copies of the transform's placement before the update. The log rewrites further down need
    // these old values after the transform itself has been overwritten.
    const Vector p0 = t0Position ? t0Position->GetValueVector() : Vector(0, 0, 0);
    const Quaternion q0 = t0Orientation ? t0Orientation->GetValueQuaternion() : Quaternion();

    Vector composedPosition;
    Quaternion composedOrientation;
    // The old transform is A and the light's placement is B, so the light's placement applies
    // first. With a 90 degree turn about z in q0, p0 at (10, 0, 0) and a light at (1, 0, 0), the
    // result is (10, 1, 0).
    ComposeTransforms(p0, position, q0, orientation, composedPosition, composedOrientation);
    transform->SetValueVector("position", composedPosition);
    transform->SetValueQuaternion("orientation", composedOrientation);

    matrix3x4_t t0;
    Quat_ToMat34WithOrigin(q0, p0, t0);
    if (CDmElement* channel = FindChannelByTarget(light, "position", CHANNEL_TO)) {
        if (CDmElement* layer = GetSingleLogLayer(channel)) {
            // Logged positions are relative to the old transform, like the static one. Without
            // this change the channel would write values to the transform that lack p0 and q0.
            RewriteLayerValues<Vector>(layer, [&](const Vector& v) { return Mat34_VectorTransform(t0, v); });
            // Only the target element changes: "toAttribute" still says "position", which is also
            // the name used on the transform.
            channel->SetValueElement("toElement", transform);
        }
    }
    if (CDmElement* channel = FindChannelByTarget(light, "orientation", CHANNEL_TO)) {
        if (CDmElement* layer = GetSingleLogLayer(channel)) {
            // An orientation takes no offset from p0. Multiplying by q0 on the left keeps it as
            // the outer rotation, the same order as in the composed transform.
            RewriteLayerValues<Quaternion>(layer, [&](const Quaternion& q) { return Quat_Multiply(q0, q); });
            channel->SetValueElement("toElement", transform);
        }
    }
    // The values have been copied out by now. The attribute pointers taken from the light at the
    // top must not be used after this point.
    for (const char* name : {"position", "direction", "orientation"}) light->RemoveAttribute(name);
    return true;
}

// Each transform is traced back to the joint or dag that refers to it as "transform", and that
// owner is listed in the same order. A transform without such an owner adds nothing, so indexes
// can shift: for A, B, C with no owner for B, the owner of C lands at index 1.
bool ConvertJointTransformsToJointList(CDmElement* element) {
    if (!IsElementType(element, "DmeModel")) return true;
    const CDmAttribute* jointTransforms = element->FindTypedAttribute("jointTransforms", AT_ELEMENT_ARRAY);
    if (!jointTransforms) return true;
    CDmAttribute* jointList = FindOrAddElementArray(element, "jointList");
    if (!jointList) return true;
    CDmArrayAttributeOp<DmElementHandle_t> joints(jointList);
    // The list may have existed already; emptying it keeps old entries from mixing with the ones
    // found below.
    joints.RemoveAll();
    // A copy: appending to "jointList" cannot move these entries, but a
    // referrer walk may see the lists change.
    const std::vector<DmElementHandle_t> transforms(
        jointTransforms->GetValue<CUtlVector<DmElementHandle_t>>().Base(),
        jointTransforms->GetValue<CUtlVector<DmElementHandle_t>>().Base() +
            jointTransforms->GetValue<CUtlVector<DmElementHandle_t>>().Count());
    const CUtlSymbolLarge transformName = g_pDataModel->GetSymbol("transform");
    for (DmElementHandle_t handle : transforms) {
        const CDmElement* transform = g_pDataModel->GetElement(handle);
        if (!transform) continue;
        std::vector<CDmElement*> referrers;
        CollectReferencingElements<CDmElement>(referrers, transform, transformName, true);
        for (CDmElement* referrer : referrers) {
            if (IsElementType(referrer, "DmeJoint") || IsElementType(referrer, "DmeDag")) {
                joints.AddToTail(referrer->GetHandle());
                // One owner is enough: a transform shared by several joints or dags adds only the
                // first one found.
                break;
            }
        }
    }
    // The old list goes only after the new one is filled. When "jointList" exists with another
    // type, the step has already returned and the old list stays.
    element->RemoveAttribute("jointTransforms");
    return true;
}

bool RemoveEmbeddedConstraintAttributes(CDmElement* element) {
    if (IsElementType(element, "DmeDag")) {
        element->RemoveAttribute("parentConstraint");
    } else if (TypeIsOneOf(element, {"DmeRigPointConstraintOperator", "DmeRigOrientConstraintOperator",
                                     "DmeRigAimConstraintOperator", "DmeRigRotationConstraintOperator",
                                     "DmeRigParentConstraintOperator", "DmeRigIKConstraintOperator"})) {
        element->RemoveAttribute("embeddedTarget");
    }
    return true;
}
