// Every model-description class against its attribute table: names in
// registration order, types, accepted element types, flags and the values
// of a new element; then the same classes read from a file that stores
// none of their attributes.
#include <algorithm>
#include <cstring>
#include <set>

#include "datamodel/datamodel.h"
#include "foundation/utlbuffer.h"
#include "modeltestutil.h"

namespace {

// Short names for the table below. The enum is unscoped with an int base, so its values go
// straight into the int flags of a row.
enum : int { NC = FATTRIB_NEVERCOPY, MC = FATTRIB_MUSTCOPY, CB = FATTRIB_HAS_CALLBACK };
// Flags outside this mask are not compared. Within it the comparison is exact, so a row that lists
// no flags also states that its attribute has none of these five.
constexpr int kCheckedFlags =
    FATTRIB_READONLY | FATTRIB_DONTSAVE | FATTRIB_HAS_CALLBACK | FATTRIB_MUSTCOPY | FATTRIB_NEVERCOPY;

// One expected attribute. The last two members have defaults, so a plain row needs just name, type
// and value. A row that sets flags must still write the accepted type before them, as the "type"
// attribute of DmeJointConstrain does with an empty string.
struct AttributeRow {
    const char* name;
    // Used in two directions: it is compared with the attribute's own type name, and ExpectedText
    // turns it back into a type to create a scratch attribute.
    const char* type;  // the data model's type name
    // The value in text form; for elements "null" or "owned" (a new element
    // of the accepted type), for arrays "" (empty).
    const char* value;
    // Compared for elements and element arrays only; for other types the content is ignored. An
    // empty string there is a real expectation, as for "postAssembleCmds", whose array names no
    // particular type.
    const char* accepts = "";  // element types: the accepted type ("" any)
    int flags = 0;
};

// One class and the attributes it adds. The base named here need not be the direct one: DmeHitbox
// is a DmeBBox, yet its row starts from DmElement and spells out "visible" and both bounds again,
// because its bounds default to zero and not to the inverted box of DmeBBox.
struct ClassRow {
    const char* type;
    // The type whose attributes come first ("DmElement": only "name").
    const char* inheritsFrom;
    // Only the attributes after the inherited ones, in registration order. The inherited ones are
    // merely counted here; their content is checked by the row of the base class if it has one.
    std::vector<AttributeRow> attributes;
};

// The table is built on the first call and then shared by the tests, which only read it. The
// position of an attribute within its row matters, since CheckRow compares by index: a new
// attribute must be added at the place where its class registers it, otherwise each later one in
// the row is reported as wrong too.
const std::vector<ClassRow>& ClassTable() {
    // Values are written in the shortest readable form, such as "90" for a float, since
    // ExpectedText brings them into the data model's own format before the comparison. "owned" is
    // reserved for references that a new element fills by itself; in this table those rows also
    // carry MC, whereas NC marks references and arrays that start out null or empty.
    static const std::vector<ClassRow> s_rows = {
        {"DmeEyeball",
         "DmElement",
         {{"radius", "float", "0.5"},
          {"angle", "float", "2"},
          {"irisScale", "float", "1"},
          {"materialName", "string", ""},
          {"parentBoneName", "string", ""},
          {"position", "vector3", "0 0 0"}}},
        {"DmeEyelid",
         "DmElement",
         {{"upper", "bool", "0"},
          {"lowererFlex", "string", ""},
          {"lowererHeight", "float", "0"},
          {"neutralFlex", "string", ""},
          {"neutralHeight", "float", "0"},
          {"raiserFlex", "string", ""},
          {"raiserHeight", "float", "0"},
          {"rightEyeballName", "string", ""},
          {"leftEyeballName", "string", ""}}},
        {"DmeMouth",
         "DmElement",
         {{"mouthNumber", "int", "0"},
          {"flexControllerName", "string", ""},
          {"boneName", "string", ""},
          {"forward", "vector3", "0 0 0"}}},
        {"DmeEyeballGlobals",
         "DmElement",
         {{"eyePosition", "vector3", "0 0 0"}, {"maximumEyeDeflection", "float", "90"}}},
        {"DmeProceduralBone", "DmeJoint", {}},
        {"DmeJiggleBone",
         "DmeJoint",
         {{"rigid", "bool", "0"},
          {"flexible", "bool", "0"},
          {"baseSpring", "bool", "0"},
          {"yawConstrained", "bool", "0"},
          {"pitchConstrained", "bool", "0"},
          {"lengthConstrained", "bool", "0"},
          {"angleConstrained", "bool", "0"},
          {"length", "float", "10"},
          {"tipMass", "float", "0"},
          {"angleLimit", "float", "0"},
          {"yawMin", "float", "0"},
          {"yawMax", "float", "0"},
          {"yawFriction", "float", "0"},
          {"yawBounce", "float", "0"},
          {"yawStiffness", "float", "100"},
          {"yawDamping", "float", "0"},
          {"pitchStiffness", "float", "100"},
          {"pitchDamping", "float", "0"},
          {"alongStiffness", "float", "100"},
          {"alongDamping", "float", "0"},
          {"pitchMin", "float", "0"},
          {"pitchMax", "float", "0"},
          {"pitchFriction", "float", "0"},
          {"pitchBounce", "float", "0"},
          {"baseMass", "float", "0"},
          {"baseStiffness", "float", "0"},
          {"baseDamping", "float", "0"},
          {"baseYawMin", "float", "0"},
          {"baseYawMax", "float", "0"},
          {"baseYawFriction", "float", "0"},
          {"basePitchMin", "float", "0"},
          {"basePitchMax", "float", "0"},
          {"basePitchFriction", "float", "0"},
          {"baseAlongMin", "float", "0"},
          {"baseAlongMax", "float", "0"},
          {"baseAlongFriction", "float", "0"}}},
        {"DmeBoneFlexDriverControl",
         "DmElement",
         {{"flexControllerName", "string", ""},
          {"boneComponent", "int", "0"},
          {"min", "float", "0"},
          {"max", "float", "1"}}},
        {"DmeBoneFlexDriver",
         "DmElement",
         {{"boneName", "string", ""}, {"controlList", "element_array", "", "DmeBoneFlexDriverControl"}}},
        {"DmeBoneFlexDriverList", "DmElement", {{"boneFlexDriverList", "element_array", "", "DmeBoneFlexDriver"}}},
        {"DmeMdlList", "DmElement", {}},
        {"DmeMaterialGroup", "DmElement", {{"materialList", "string_array", ""}}},
        {"DmeHitboxSet", "DmElement", {{"hitboxList", "element_array", "", "DmeHitbox"}}},
        {"DmeDefineBoneList", "DmElement", {{"defineBones", "element_array", "", "DmeDefineBone"}}},
        {"DmeBoneMask", "DmElement", {{"boneWeightList", "element_array", "", "DmeBoneWeight"}}},
        {"DmeSequenceList",
         "DmElement",
         {{"sequences", "element_array", "", "DmeSequenceBase"}, {"ikChainList", "element_array", "", "DmeIkChain"}}},
        {"DmeMaterialGroupList", "DmElement", {{"materialGroups", "element_array", "", "DmeMaterialGroup"}}},
        {"DmeHitboxSetList", "DmElement", {{"hitboxSetList", "element_array", "", "DmeHitboxSet"}}},
        {"DmeBoneMaskList",
         "DmElement",
         {{"defaultBoneMask", "element", "null", "DmeBoneMask"}, {"boneMaskList", "element_array", "", "DmeBoneMask"}}},
        {"DmePoseParameterList", "DmElement", {{"poseParameterList", "element_array", "", "DmePoseParameter"}}},
        {"DmeBodyGroupList", "DmElement", {{"bodyGroupList", "element_array", "", "DmeBodyGroup"}}},
        {"DmeIncludeModelList", "DmElement", {{"includeModels", "string_array", ""}}},
        {"DmeElementGroup", "DmElement", {{"elementList", "element_array", "", "DmeElementGroup"}}},
        {"DmeBoneWeight", "DmElement", {{"weight", "float", "0"}}},
        {"DmeDefineBone",
         "DmElement",
         {{"parent", "string", ""},
          {"translation", "vector3", "0 0 0"},
          {"rotation", "qangle", "0 0 0"},
          {"realignTranslation", "vector3", "0 0 0"},
          {"realignRotation", "qangle", "0 0 0"},
          {"contentsDescription", "string", ""}}},
        {"DmePoseParameter",
         "DmElement",
         {{"min", "float", "0"},
          {"max", "float", "0"},
          {"loop", "bool", "0"},
          {"loopRange", "float", "0"},
          {"wrap", "bool", "0"}}},
        {"DmeAssetRoot",
         "DmElement",
         {{"mdlPath", "string", ""},
          {"surfaceProperty", "string", ""},
          {"postAssembleCmds", "element_array", ""},
          {"relatedAssets", "element_array", ""},
          {"nameAtCreationTime", "string", ""},
          {"notes", "string", ""},
          {"ambientBoost", "bool", "0"},
          {"castTextureShadows", "bool", "0"},
          {"doNotCastShadows", "bool", "0"},
          {"dynamicLightingOrigin", "string", ""},
          {"opacity", "int", "0"},
          {"noForcedFace", "bool", "0"},
          {"subdivisionSurface", "bool", "0"},
          {"contentsDescription", "string", ""}}},
        {"DmeRelatedAsset",
         "DmElement",
         {{"path", "string", ""},
          {"includeModel", "bool", "0"},
          {"notes", "string", ""},
          {"useSkeleton", "bool", "0"},
          {"alwaysIncludeAttachments", "bool", "0"},
          {"assembleCmds", "element_array", ""}}},
        {"DmeAnimBlockSize", "DmElement", {{"size", "int", "0"}, {"stall", "bool", "1"}, {"storageType", "int", "0"}}},
        {"DmeMotionControl",
         "DmElement",
         {{"X", "bool", "0"},
          {"Y", "bool", "0"},
          {"Z", "bool", "0"},
          {"XR", "bool", "0"},
          {"YR", "bool", "0"},
          {"ZR", "bool", "0"},
          {"LX", "bool", "0"},
          {"LY", "bool", "0"},
          {"LZ", "bool", "0"},
          {"LXR", "bool", "0"},
          {"LYR", "bool", "0"},
          {"LZR", "bool", "0"},
          {"LM", "bool", "0"}}},
        {"DmeBodyGroup", "DmElement", {{"bodyPartList", "element_array", "", "DmeBodyPart"}}},
        {"DmeBodyPart", "DmElement", {}},
        {"DmeBlankBodyPart", "DmElement", {}},
        {"DmeLODList",
         "DmElement",
         {{"lodList", "element_array", "", "DmeLOD"}, {"eyeballList", "element_array", "", "DmeEyeball"}}},
        {"DmeLOD",
         "DmElement",
         {{"path", "string", ""},
          {"model", "element", "null", "DmeModel"},
          {"skeleton", "element", "null", "DmeDag"},
          {"combinationOperator", "element", "null", "DmeCombinationOperator"},
          {"switchMetric", "float", "0"},
          {"noFlex", "bool", "0"},
          {"isShadowLOD", "bool", "0"}}},
        {"DmeBBox",
         "DmElement",
         {{"visible", "bool", "1"},
          {"minBounds", "vector3", "3.4028235e38 3.4028235e38 3.4028235e38"},
          {"maxBounds", "vector3", "-3.4028235e38 -3.4028235e38 -3.4028235e38"}}},
        {"DmeHitbox",
         "DmElement",
         {{"visible", "bool", "1"},
          {"minBounds", "vector3", "0 0 0"},
          {"maxBounds", "vector3", "0 0 0"},
          {"surfaceProperty", "string", ""},
          {"groupId", "int", "0"},
          {"boneName", "string", ""},
          {"renderColor", "color", "255 255 255 64"}}},
        {"DmeCollisionModel",
         "DmElement",
         {{"mass", "float", "0"},
          {"automaticMassComputation", "bool", "1"},
          {"inertia", "float", "1"},
          {"damping", "float", "0"},
          {"rotationalDamping", "float", "0"},
          {"drag", "float", "-1"},
          {"maxConvexPieces", "int", "40"},
          {"remove2d", "bool", "0"},
          {"weldPositionTolerance", "float", "0"},
          {"weldNormalTolerance", "float", "0.999"},
          {"concave", "bool", "0"},
          {"forceMassCenter", "bool", "0"},
          {"massCenter", "vector3", "0 0 0"},
          {"assumeWorldSpace", "bool", "0"},
          {"surfaceProperty", "string", "default"}}},
        {"DmeCollisionJoints",
         "DmeCollisionModel",
         {{"concavePerJoint", "bool", "0"},
          {"selfCollisions", "bool", "1"},
          {"boneFollower", "bool", "0"},
          {"rootBone", "string", ""},
          {"animatedFriction", "element", "null", "DmeJointAnimatedFriction"},
          {"jointSkipList", "string_array", ""},
          {"jointList", "element_array", "", "DmeCollisionJoint"}}},
        {"DmeCollisionJoint",
         "DmElement",
         {{"massBias", "float", "1"},
          {"damping", "float", "0"},
          {"rotationalDamping", "float", "0"},
          {"inertia", "float", "1"},
          {"constrainX", "element", "null", "DmeJointConstrain"},
          {"constrainY", "element", "null", "DmeJointConstrain"},
          {"constrainZ", "element", "null", "DmeJointConstrain"},
          {"jointMergeList", "string_array", ""},
          {"jointCollideList", "string_array", ""}}},
        {"DmeJointConstrain",
         "DmElement",
         {{"type", "int", "1", "", CB},
          {"minAngle", "float", "0"},
          {"maxAngle", "float", "0"},
          {"friction", "float", "0"}}},
        {"DmeJointAnimatedFriction",
         "DmElement",
         {{"minFriction", "int", "1"},
          {"maxFriction", "int", "1"},
          {"timeIn", "time", "0"},
          {"timeHold", "time", "0"},
          {"timeOut", "time", "0"}}},
        {"DmeIkChain",
         "DmElement",
         {{"endJoint", "string", ""},
          {"height", "float", "18"},
          {"pad", "float", "0"},
          {"floor", "float", "0"},
          {"knee", "vector3", "0 0 0"},
          {"center", "vector3", "0 0 0"}}},
        {"DmeIkRange",
         "DmElement",
         {{"startFrame", "int", "0"},
          {"endFrame", "int", "0"},
          {"maxStartFrame", "int", "0"},
          {"maxEndFrame", "int", "0"}}},
        {"DmeIkLock",
         "DmElement",
         {{"ikChain", "element", "null", "DmeIkChain", NC},
          {"lockPosition", "float", "0"},
          {"lockRotation", "float", "0"}}},
        {"DmeIkRule",
         "DmElement",
         {{"ikChain", "element", "null", "DmeIkChain", NC},
          {"range", "element", "owned", "DmeIkRange", MC},
          {"useType", "int", "1"}}},
        {"DmeIkTouchRule", "DmeIkRule", {{"boneName", "string", ""}}},
        {"DmeIkFootstepRule", "DmeIkRule", {}},
        {"DmeIkAttachmentRule", "DmeIkRule", {{"attachmentName", "string", ""}, {"radius", "float", "0"}}},
        {"DmeIkReleaseRule", "DmeIkRule", {}},
        {"DmeSkinner", "DmeDag", {}},
        {"DmeSkinnerJoint",
         "DmeJoint",
         {{"bindWorldMatrix", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
          {"volumeList", "element_array", "", "DmeSkinnerVolume"}}},
        {"DmeSkinnerVolume",
         "DmElement",
         {{"matrix", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
          {"strength", "float", "0"},
          {"falloff", "float", "0"},
          {"falloffType", "int", "0"},
          {"powerY", "float", "1"},
          {"powerXZ", "float", "1"}}},
        {"DmeAnimCmd", "DmElement", {}},
        {"DmeAnimCmdFixupLoop", "DmElement", {{"startFrame", "int", "0"}, {"endFrame", "int", "0"}}},
        {"DmeAnimCmdWeightList", "DmElement", {{"weightListName", "string", ""}}},
        {"DmeAnimCmdSubtract",
         "DmElement",
         {{"animation", "element", "null", "DmeSequenceBase", NC}, {"frame", "int", "0"}}},
        {"DmeAnimCmdPreSubtract",
         "DmElement",
         {{"animation", "element", "null", "DmeSequenceBase", NC}, {"frame", "int", "0"}}},
        {"DmeAnimCmdAlign",
         "DmElement",
         {{"animation", "element", "null", "DmeSequenceBase", NC},
          {"boneName", "string", ""},
          {"sourceFrame", "int", "0"},
          {"destinationFrame", "int", "0"},
          {"motionControl", "element", "owned", "DmeMotionControl", MC}}},
        {"DmeAnimCmdRotateTo", "DmElement", {{"angle", "float", "0"}}},
        {"DmeAnimCmdWalkFrame",
         "DmElement",
         {{"motionControl", "element", "owned", "DmeMotionControl", MC}, {"endFrame", "int", "0"}}},
        {"DmeAnimCmdDerivative", "DmElement", {{"scale", "float", "1"}}},
        {"DmeAnimCmdLinearDelta", "DmElement", {}},
        {"DmeAnimCmdSplineDelta", "DmElement", {}},
        {"DmeAnimCmdCompress", "DmElement", {{"skipFrames", "int", "0"}}},
        {"DmeAnimCmdNumFrames", "DmElement", {{"frames", "int", "0"}}},
        {"DmeAnimCmdLocalHierarchy",
         "DmElement",
         {{"boneName", "string", ""},
          {"parentBoneName", "string", ""},
          {"startFrame", "float", "0"},
          {"peakFrame", "float", "0"},
          {"tailFrame", "float", "0"},
          {"endFrame", "float", "0"}}},
        {"DmeAnimCmdNoAnimation", "DmElement", {{"nullAttr", "bool", "0"}}},
        {"DmeAnimationEvent", "DmElement", {{"frame", "int", "0"}, {"dataString", "string", ""}}},
        {"DmeSequenceActivity", "DmElement", {{"weight", "int", "1"}, {"modifierList", "string_array", ""}}},
        {"DmeSequenceLayerBase", "DmElement", {{"animation", "element", "null", "DmeSequenceBase"}}},
        {"DmeSequenceAddLayer", "DmeSequenceLayerBase", {}},
        {"DmeSequenceBlendLayer",
         "DmeSequenceLayerBase",
         {{"startFrame", "float", "0"},
          {"peakFrame", "float", "0"},
          {"tailFrame", "float", "0"},
          {"endFrame", "float", "0"},
          {"spline", "bool", "0"},
          {"crossfade", "bool", "0"},
          {"noBlend", "bool", "0"},
          {"local", "bool", "0"},
          {"poseParameterName", "string", ""}}},
        {"DmeSequenceBlendBase", "DmElement", {{"poseParameterName", "string", ""}}},
        {"DmeSequenceBlend", "DmeSequenceBlendBase", {{"paramStart", "float", "0"}, {"paramEnd", "float", "0"}}},
        {"DmeSequenceCalcBlend",
         "DmeSequenceBlendBase",
         {{"attachmentName", "string", ""}, {"motionControl", "element", "owned", "DmeMotionControl", MC}}},
        {"DmeSequenceBase",
         "DmElement",
         {{"activity", "element", "owned", "DmeSequenceActivity", MC},
          {"hidden", "bool", "0"},
          {"delta", "bool", "0"},
          {"worldSpace", "bool", "0"},
          {"preDelta", "bool", "0"},
          {"autoPlay", "bool", "0"},
          {"realtime", "bool", "0"},
          {"fadein", "float", "0.2"},
          {"fadeout", "float", "0.2"},
          {"entryNode", "string", ""},
          {"exitNode", "string", ""},
          {"reverseNodeTransition", "bool", "0"},
          {"snap", "bool", "0"},
          {"post", "bool", "0"},
          {"loop", "bool", "0"},
          {"ikLockList", "element_array", "", "DmeIkLock", NC},
          {"animationEventList", "element_array", "", "DmeAnimationEvent"},
          {"layerList", "element_array", "", "DmeSequenceLayerBase"},
          {"keyValues", "string", ""}}},
        {"DmeSequence",
         "DmeSequenceBase",
         {{"skeleton", "element", "null", "DmeDag"},
          {"animationList", "element", "null", "DmeAnimationList"},
          {"fps", "float", "30"},
          {"origin", "vector3", "0 0 0"},
          {"scale", "float", "1"},
          {"startLoop", "int", "0"},
          {"forceLoop", "bool", "0"},
          {"autoIk", "bool", "0"},
          {"motionRollback", "float", "0.3"},
          {"animBlocks", "bool", "1"},
          {"animBlockStall", "bool", "1"},
          {"motionControl", "element", "owned", "DmeMotionControl", MC},
          {"animationCommandList", "element_array", "", "DmeAnimCmd"},
          {"ikRuleList", "element_array", "", "DmeIkRule", NC},
          {"boneMask", "element", "null", "DmeBoneMask"}}},
        {"DmeMultiSequence",
         "DmeSequenceBase",
         {{"blendWidth", "int", "0"},
          {"blendRef", "element", "null", "DmeSequence", NC},
          {"blendComp", "element", "null", "DmeSequence", NC},
          {"blendCenter", "element", "null", "DmeSequence", NC},
          {"sequenceList", "element_array", "", "DmeSequence", NC},
          {"blendList", "element_array", "", "DmeSequenceBlendBase"}}},
    };
    return s_rows;
}

// The text form of an attribute's value.
std::string ValueText(const CDmAttribute* a) {
    // The text flag makes Serialize write readable text, the form in which actual and expected
    // values are compared.
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    a->Serialize(buf);
    // The length is taken from the put position, so the string does not depend on a terminating
    // zero in the buffer.
    return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
}

class ElementDefaultsTest : public ModelElementTest {
protected:
    // The text form the expected value has in an attribute of that type.
    std::string ExpectedText(const char* type, const char* value) {
        // The expected value goes through the same parser and writer as a real attribute. Number
        // formatting therefore cannot cause a difference: "0.5" is read into a float and written
        // back exactly as the attribute under test writes its 0.5.
        CDmElement* scratch = Create("DmElement", "scratch");
        CDmAttribute* a = scratch->AddAttribute("v", CDmAttribute::GetTypeFromName(type));
        // A fatal ASSERT needs a function that returns void, so an unknown type name is recorded
        // as a failure here and the function then leaves by hand, before the null pointer is used.
        EXPECT_NE(a, nullptr) << type;
        if (!a) return "";
        a->SetValueFromString(value);
        std::string text = ValueText(a);
        // The helper runs for nearly every attribute of the table, so the scratch element is
        // removed each time and does not pile up in the data model.
        g_pDataModel->DestroyElement(scratch->GetHandle());
        return text;
    }
    // Counts on a live element and not from the table, so bases without a row of their own, such
    // as DmeJoint or DmeDag, work as well. The result includes "name", which makes it 1 for
    // DmElement. A type that cannot be created gives -1, a count no element can have.
    int AttributeCountOf(const char* type) {
        CDmElement* e = Create(type, "base");
        const int count = e ? e->AttributeCount() : -1;
        // A new element may own others, as DmeIkRule owns its range and DmeSequenceBase its
        // activity. The recursive call takes them along.
        if (e) DestroyElementRecursive(e);
        return count;
    }
    // Checks one element against its row; `fromFile` expects null owned
    // elements.
    void CheckRow(const ClassRow& row, CDmElement* e, bool fromFile) {
        SCOPED_TRACE(row.type);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetTypeString(), row.type);
        const std::vector<CDmAttribute*> order = AttributesInOrder(e);
        // For DmeIkTouchRule the base DmeIkRule has "name" and 3 attributes of its own, which
        // makes 4. The element must then have 5, and its "boneName" is found at index 4.
        const int inherited = AttributeCountOf(row.inheritsFrom);
        // This has to be fatal: the loop below indexes up to inherited plus the row's size, and
        // with a shorter list it would read past the end. It also catches an attribute that was
        // added to a class but not to its row.
        ASSERT_EQ(int(order.size()), inherited + int(row.attributes.size()));
        for (size_t i = 0; i < row.attributes.size(); ++i) {
            const AttributeRow& expected = row.attributes[i];
            const CDmAttribute* a = order[size_t(inherited) + i];
            SCOPED_TRACE(expected.name);
            EXPECT_STREQ(a->GetName(), expected.name);
            EXPECT_STREQ(a->GetTypeString(), expected.type);
            // Both sides are limited to the checked flags, so other bits the data model may set do
            // not disturb the comparison.
            EXPECT_EQ(a->GetFlags() & kCheckedFlags, expected.flags);
            const DmAttributeType_t type = a->GetType();
            if (type == AT_ELEMENT || type == AT_ELEMENT_ARRAY) {
                // The accepted type is a property of the attribute, not of its current value, so
                // it can be checked on a null reference or an empty array too.
                EXPECT_STREQ(g_pDataModel->GetString(a->GetElementTypeSymbol()), expected.accepts);
            }
            if (type == AT_ELEMENT) {
                const CDmElement* referenced = a->GetValueElement();
                // A new element creates its owned elements itself, but one read from a file that
                // does not mention them keeps null. So the same "owned" row expects an element in
                // one test and none in the other.
                if (std::strcmp(expected.value, "owned") == 0 && !fromFile) {
                    ASSERT_NE(referenced, nullptr);
                    EXPECT_STREQ(referenced->GetTypeString(), expected.accepts);
                    // An owned element must belong to the same file as its owner.
                    EXPECT_EQ(referenced->GetFileId(), e->GetFileId());
                } else {
                    EXPECT_EQ(referenced, nullptr);
                }
            } else if (IsArrayType(type)) {
                // Arrays are always expected to be empty, so the row's value is not read.
                // Comparing with the text of a fresh scratch array avoids writing down how an
                // empty array looks.
                EXPECT_EQ(ValueText(a), ExpectedText(expected.type, "")) << "not empty";
            } else {
                EXPECT_EQ(ValueText(a), ExpectedText(expected.type, expected.value));
            }
        }
    }
};

TEST_F(ElementDefaultsTest, EveryClassMatchesItsTableWhenNew) {
    // A type without an installed factory would surface here as a null element, which CheckRow
    // turns into a failure for that row.
    for (const ClassRow& row : ClassTable()) CheckRow(row, Create(row.type), false);
}

TEST_F(ElementDefaultsTest, AFileThatStoresNoAttributeKeepsTheDefaultsAndNoOwnedElements) {
    for (const ClassRow& row : ClassTable()) {
        // The smallest text file for a class: the header line, the type name and an empty body.
        // Whatever value is found after reading comes from the class itself, so this shows that
        // defaults also hold for elements made by the reader and not by Create.
        const std::string text =
            std::string("<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n\"") + row.type + "\"\n{\n}\n";
        CheckRow(row, Read(text, "keyvalues2", "/tmp/elementdefaultstest/empty.dmx"), true);
        // Each row is read under the same file name, so the data model is emptied before the next
        // one. CheckRow must be finished by then, as the element does not outlive the reset.
        ResetDataModel();
    }
}

// A value equal to its default must still be written. The test compares only the names that come
// back, not the values, and does so for the binary and the text encoding.
TEST_F(ElementDefaultsTest, ANewElementWritesEveryAttribute) {
    for (const ClassRow& row : ClassTable()) {
        SCOPED_TRACE(row.type);
        CDmElement* e = Create(row.type);
        std::vector<std::string> names;
        // The names are copied into strings, so the list stays usable for both encodings without
        // touching the element again.
        for (CDmAttribute* a : AttributesInOrder(e)) names.push_back(a->GetName());
        for (const char* encoding : {"binary", "keyvalues2"}) {
            CDmElement* back = Read(Write(encoding, e), encoding, "/tmp/elementdefaultstest/written.dmx");
            ASSERT_NE(back, nullptr) << encoding;
            std::vector<std::string> read;
            for (CDmAttribute* a : AttributesInOrder(back)) read.push_back(a->GetName());
            // Both lists are sorted because the order after reading is not what is tested here.
            // They are vectors and not sets, so a name that came back twice would still be
            // noticed.
            std::sort(read.begin(), read.end());
            std::vector<std::string> expected = names;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(read, expected) << encoding;
        }
        ResetDataModel();
    }
}

TEST_F(ElementDefaultsTest, TheTableCoversEveryClassOfTheLibrary) {
    // Every built subsystem type of this library has a row (preview and
    // assembly classes live elsewhere).
    std::set<std::string> rows;
    // The set merges equal names, so the count below is one of distinct types, not of rows.
    for (const ClassRow& row : ClassTable()) rows.insert(row.type);
    // The number is written by hand: whoever adds or removes a class in the table has to change it
    // as well.
    EXPECT_EQ(rows.size(), 78u);
    // A row whose type is misspelled, or whose class is no longer registered, fails here with its
    // name.
    for (const std::string& type : rows) EXPECT_TRUE(g_pDataModel->IsFactoryInstalled(type.c_str())) << type;
}

TEST_F(ElementDefaultsTest, OwnedElementsAreOwnUnnamedAndTheActivityIsNamedEmpty) {
    CDmElement* sequence = Create("DmeSequence", "walk");
    CDmElement* activity = sequence->GetValueElement<CDmElement>("activity");
    ASSERT_NE(activity, nullptr);
    // The two owned elements differ in their names: the activity has an empty one, the motion
    // control is called "unnamed". Code that looks at the names has to expect both.
    EXPECT_STREQ(activity->GetName(), "");
    CDmElement* motion = sequence->GetValueElement<CDmElement>("motionControl");
    ASSERT_NE(motion, nullptr);
    EXPECT_STREQ(motion->GetName(), "unnamed");
    // Two sequences never share an owned element, and destroying the owner
    // takes its owned elements along.
    CDmElement* other = Create("DmeSequence", "run");
    // Ownership is per instance. If two sequences shared an activity, destroying one of them would
    // take it away from the other.
    EXPECT_NE(other->GetValueElementHandle("activity"), activity->GetHandle());
    // The handles are saved first, because the pointers to the owned elements must not be used
    // after the sequence is gone. A handle can still be looked up then and gives null for a
    // destroyed element.
    const DmElementHandle_t activityHandle = activity->GetHandle(), motionHandle = motion->GetHandle();
    // The plain DestroyElement is used, not the recursive helper, so it is the sequence itself
    // that has to remove what it owns.
    g_pDataModel->DestroyElement(sequence->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(activityHandle), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(motionHandle), nullptr);
}

}  // namespace
