// Facial data of a DMX model: the meshes' delta states become one-frame
// vertex animations, the combination operator's raw controls flex
// controllers, and the model's "qcModelElements" eyeballs, eyelid flex keys
// and mouths of the `$model` being defined.
#include "compiler/elementsources/dmxsource.h"

#include "compiler/sources/sourcemesh.h"
#include "compiler/state/sourcehelpers.h"
#include "datamodel/datamodel.h"
#include "elements/model/eyes.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/vertexdata.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// One delta name of the source: the deltas of every mesh that has a delta
// state of that name, keyed by the source-wide value index they move.
struct DmxDeltaState {
    // Spelled as first met; later lookups ignore case.
    std::string name;
    std::vector<std::pair<int, Vector>> positions;  // position value -> delta
    std::vector<std::pair<int, Vector>> normals;    // normal value -> delta
    std::vector<std::pair<int, float>> wrinkles;    // texture-coordinate value -> wrinkle
};

// Working data of the source being loaded, shared by the functions below. It is filled mesh by
// mesh by RecordDmxBalanceAndSpeed and LoadDmxDeltaState, then read by BuildDmxVertexAnimations
// and AddDmxDeltaRules. Its indices count values across all meshes of one source, so
// ClearDmxDeltaStates has to run before another source is recorded.
struct DmxFlexScratch {
    std::vector<DmxDeltaState> deltaStates;
    // Per source-wide position value: the balance and speed of the first
    // vertex that uses it (1 when the mesh has none).
    std::vector<float> balance;
    // Kept the same length as `balance`: BuildDmxVertexAnimations tests an index against `balance`
    // alone and then reads both.
    std::vector<float> speed;
};

// One instance lives for the whole process, so its contents outlast the load of a source.
DmxFlexScratch& Scratch() {
    static DmxFlexScratch scratch;
    return scratch;
}

const char* SymbolText(const CUtlSymbolLarge& symbol) {
    const char* text = g_pDataModel->GetString(symbol);
    return text ? text : "";
}

void CopyText(char* out, size_t size, const char* text) {
    std::strncpy(out, text ? text : "", size - 1);
    // strncpy leaves the buffer unterminated when the text fills it; longer text is cut to size -
    // 1 characters.
    out[size - 1] = 0;
}

// A name met again, in another mesh or the same one, warns but still returns the first state, so
// the deltas of both end up merged. The reference holds only until the next state is added, since
// that may move the vector's storage.
DmxDeltaState& FindOrAddDmxDeltaState(const char* name) {
    for (DmxDeltaState& state : Scratch().deltaStates) {
        if (strcasecmp(state.name.c_str(), name) == 0) {
            MdlWarning("Unsupported duplicate delta state named \"%s\" in DMX file\n", name);
            return state;
        }
    }
    DmxDeltaState& state = Scratch().deltaStates.emplace_back();
    state.name = name;
    return state;
}

// The values and indices of one delta field, checked: equal lengths, and
// every index naming a value of the bind state's field (`bindCount`).
template <class T>
bool DeltaField(const CDmeMesh* mesh, const CDmeVertexDeltaData* delta, StandardFieldId_t id, int bindCount,
                const char* lengthMessage, const CUtlVector<T>*& values, const CUtlVector<int>*& indices) {
    const int field = delta->FindFieldIndex(id);
    values = DmxFieldValues<T>(delta, field);
    indices = field >= 0 ? delta->GetFieldIndices(field) : nullptr;
    // A field the delta state doesn't have is no error; the caller just skips that kind of delta.
    if (!values || !indices) return false;
    if (values->Count() != indices->Count()) MdlError(lengthMessage, delta->GetName());
    // Callers add the mesh's base to these indices. An index past the mesh's own values would land
    // on those of another mesh: with 4 values and base 100, index 5 would become 105.
    for (int k = 0; k < indices->Count(); ++k) {
        const int index = (*indices)[k];
        if (index < 0 || index >= bindCount)
            MdlError("DmeMesh[%s] delta state \"%s\" field \"%s\": index %d of delta %d is outside its %d values\n",
                     mesh->GetName(), delta->GetName(), delta->GetFieldName(field), index, k, bindCount);
    }
    return true;
}

int BindValueCount(const CDmeVertexData* bind, StandardFieldId_t id) {
    const int field = bind->FindFieldIndex(id);
    // A field missing from the bind state counts as 0 values, so any index into it is rejected by
    // DeltaField.
    return field >= 0 ? bind->GetFieldValueCount(field) : 0;
}

// The raw control's own control: the first that lists its name.
bool IsRawControlOfStereoControl(const CDmeCombinationOperator* combination, int raw) {
    // Names are compared without case, and a raw control that no control lists is treated as mono.
    const char* name = combination->GetRawControlName(raw);
    for (int c = 0; c < combination->GetControlCount(); ++c)
        for (int i = 0; i < combination->GetControlRawControlCount(c); ++i)
            if (strcasecmp(combination->GetControlRawControlName(c, i), name) == 0)
                return combination->IsStereoControl(c);
    return false;
}

// The global material of that name (case and separators aside), -1 when
// none: an eye's material must be one its meshes use, so none is added.
int FindMaterialIndex(const char* name) {
    // Walks both names in step, so "Eyes\L" equals "eyes/l". The cast to unsigned char is needed
    // because tolower is undefined for negative char values.
    auto same = [](const char* a, const char* b) {
        for (; *a && *b; ++a, ++b) {
            const char ca = *a == '\\' ? '/' : (char)std::tolower((unsigned char)*a);
            const char cb = *b == '\\' ? '/' : (char)std::tolower((unsigned char)*b);
            if (ca != cb) return false;
        }
        // The loop ends when either name does; they are equal only if both ended together, so a
        // mere prefix doesn't match.
        return *a == *b;
    };
    for (int i = 0; i < g_materials.Count(); ++i)
        if (same(g_materials[i].name, name)) return i;
    return -1;
}

int FindSourceFlexController(const s_loadedsource_t* source, const char* name) {
    for (size_t i = 0; i < source->flexControllers.size(); ++i)
        if (strcasecmp(source->flexControllers[i].name, name) == 0) return (int)i;
    return -1;
}

void AddNamedSourceFlexController(s_loadedsource_t* source, const std::string& name, bool stereo) {
    // The first entry of a name wins and keeps its stereo flag, so several delta states can share
    // a raw control without adding it twice.
    if (FindSourceFlexController(source, name.c_str()) >= 0) return;
    if ((int)source->flexControllers.size() >= MAXSTUDIOFLEXCTRL) {
        MdlWarning("Too many flex controllers in %s (max %d), ignoring %s\n", source->filename, MAXSTUDIOFLEXCTRL,
                   name.c_str());
        return;
    }
    s_sourceflexcontroller_t& controller = source->flexControllers.emplace_back();
    CopyText(controller.name, sizeof(controller.name), name.c_str());
    controller.isStereo = stereo;
    controller.minValue = 0.0f;
    controller.maxValue = 1.0f;
}

// The model's flex controller of that name, appended (type "default",
// range 0..1) when absent; -1 when the table is full.
int FindOrAddModelFlexController(const char* name) {
    for (int i = 0; i < g_flexcontroller.Count(); ++i)
        if (strcasecmp(g_flexcontroller[i].name, name) == 0) return i;
    // Callers must test for -1: a rule that needs this controller can't be built and is dropped.
    if (g_flexcontroller.IsFull()) {
        MdlWarning("Too many flex controllers (max %d), ignoring %s\n", MAXSTUDIOFLEXCTRL, name);
        return -1;
    }
    s_flexcontroller_t& controller = g_flexcontroller.Append();
    CopyText(controller.name, sizeof(controller.name), name);
    CopyText(controller.type, sizeof(controller.type), "default");
    controller.min = 0.0f;
    controller.max = 1.0f;
    // This index is what the FLEXOP_FETCH1 operations store.
    return g_flexcontroller.Count() - 1;
}

// The names of the controllers that drive a delta name's raw controls on
// one side ("" for a mono model side): left_/right_ for stereo raw controls.
std::string SideControllerName(const CDmeCombinationOperator* combination, int raw, const char* side) {
    const std::string name = combination->GetRawControlName(raw);
    // With side "left_", a stereo raw control "smile" gives "left_smile". A mono one stays "smile"
    // on both sides, so both rules read the same controller.
    return IsRawControlOfStereoControl(combination, raw) && side[0] ? std::string(side) + name : name;
}

// Compares addresses, not names: `entry` has to point into g_model itself, or the result is -1
// with a warning.
int FindModelIndex(const s_model_t* entry) {
    for (int i = 0; i < g_model.Count(); ++i)
        if (&g_model[i] == entry) return i;
    MdlWarning("Cannot Find s_model_t: \"%s\" in g_model\n", entry ? entry->name : "");
    return -1;
}

bool AddFlexKey(s_loadedsource_t* source, const s_model_t* entry, const char* animationName, int desc, int pair,
                const float (&targets)[4]) {
    if (g_flexkey.IsFull()) MdlError("Too Many Flex Keys, Cannot Add %s\n", animationName);
    s_flexkey_t key;
    key.flexdesc = desc;
    key.flexpair = pair;
    key.source = source;
    CopyText(key.animationName, sizeof(key.animationName), animationName);
    key.imodel = FindModelIndex(entry);
    key.split = 0.0f;
    key.decay = 1.0f;
    for (int k = 0; k < 4; ++k) key.target[k] = targets[k];
    // A key with the same animation, descs, model and targets is not added twice. This counts as
    // success, so the caller carries on as if it had been appended.
    for (const s_flexkey_t& existing : g_flexkey) {
        if (strcasecmp(existing.animationName, key.animationName) == 0 && existing.flexdesc == key.flexdesc &&
            existing.flexpair == key.flexpair && existing.imodel == key.imodel &&
            std::equal(existing.target, existing.target + 4, key.target))
            return true;
    }
    g_flexkey.Append(key);
    return true;
}

// Rules are written in postfix order: operands are appended first, then the operation that
// combines them.
void AppendOp(s_flexrule_t& rule, int op, int index = 0, float value = 0.0f) {
    s_flexop_t& out = rule.ops.emplace_back();
    out.op = op;
    out.index = index;
    out.value = value;
}

// The rule of one side of a delta state: the product of its raw
// controllers, times (1 - the dominators' product) for every domination row
// whose suppressed raw controls the delta state all contains.
bool BuildDeltaRule(const CDmeCombinationOperator* combination, const std::vector<int>& raws, const char* side,
                    s_flexrule_t& rule) {
    // Each controller after the first is multiplied in at once, so two raws A and B become fetch
    // A, fetch B, MUL and leave one value. On false the rule is only partly written and must not
    // be used.
    for (size_t i = 0; i < raws.size(); ++i) {
        const int controller = FindOrAddModelFlexController(SideControllerName(combination, raws[i], side).c_str());
        if (controller < 0) return false;
        AppendOp(rule, FLEXOP_FETCH1, controller);
        if (i > 0) AppendOp(rule, FLEXOP_MUL);
    }
    for (int r = 0; r < combination->GetDominationRuleCount(); ++r) {
        const CDmeCombinationDominationRule* domination = combination->GetDominationRule(r);
        if (!domination || domination->GetDominatorCount() == 0 || domination->GetSuppressedCount() == 0) continue;
        std::vector<int> dominators;
        // A row is usable only if every name in it is a known raw control. It applies only if the
        // delta state contains all of its suppressed controls, not just some of them.
        bool usable = true, applies = true;
        for (int i = 0; usable && i < domination->GetDominatorCount(); ++i) {
            const int raw = combination->FindRawControl(domination->GetDominator(i));
            usable = raw >= 0;
            // An unknown control is stored as -1, but it also clears `usable`, so the row is
            // skipped before the value is read.
            dominators.push_back(raw);
        }
        for (int i = 0; usable && i < domination->GetSuppressedCount(); ++i) {
            const int raw = combination->FindRawControl(domination->GetSuppressed(i));
            usable = raw >= 0;
            applies = applies && std::find(raws.begin(), raws.end(), raw) != raws.end();
        }
        if (!usable || !applies) continue;
        // Builds 1 - (product of the dominators) on top of the value so far. With that value at
        // 0.8 and one dominator at 0.25, SUB leaves 0.75 and MUL gives 0.6. The constant has to be
        // pushed before the dominators so that SUB takes them from 1.
        AppendOp(rule, FLEXOP_CONST, 0, 1.0f);
        for (size_t i = 0; i < dominators.size(); ++i) {
            const int controller =
                FindOrAddModelFlexController(SideControllerName(combination, dominators[i], side).c_str());
            if (controller < 0) return false;
            AppendOp(rule, FLEXOP_FETCH1, controller);
            if (i > 0) AppendOp(rule, FLEXOP_MUL);
        }
        AppendOp(rule, FLEXOP_SUB);
        // Folds the factor into the running product, leaving a single value for the next
        // domination row.
        AppendOp(rule, FLEXOP_MUL);
    }
    return true;
}

void LoadDmxEyeballs(s_model_t* entry, s_loadedsource_t* source, const CUtlVector<DmElementHandle_t>& list) {
    if (list.Count() == 0) return;
    matrix3x4_t axes;
    const RadianEuler& r = g_compileState.sourceRotation;
    // The Euler angles are in radians with their components in another order than QAngle takes: y,
    // z and x go in as its first, second and third angle, in degrees.
    Mat34_FromAngles(QAngle(r.y * RAD_TO_DEG, r.z * RAD_TO_DEG, r.x * RAD_TO_DEG), axes);
    // Rows 0 and 2 of the source rotation serve as the eye's forward and up directions. Reading
    // rows rather than columns amounts to applying the inverse rotation to the X and Z axes.
    const Vector axisRow0(axes[0][0], axes[0][1], axes[0][2]);
    const Vector axisRow2(axes[2][0], axes[2][1], axes[2][2]);
    for (int i = 0; i < list.Count(); ++i) {
        const CDmeEyeball* eyeball = CastElement<CDmeEyeball>(g_pDataModel->GetElement(list[i]));
        if (!eyeball) continue;
        // Tested for each eyeball, so every one beyond the limit gets its own warning while the
        // rest of the list is still walked.
        if (entry->numeyeballs >= MAXEYEBALLS) {
            MdlWarning("1100: Max number of eyeballs reached for model %s, ignoring eyeball %s\n", entry->name,
                       eyeball->GetName());
            continue;
        }
        const char* boneName = SymbolText(eyeball->m_sParentBoneName.Get());
        int bone = -1;
        for (int n = 0; n < source->nodeCount; ++n) {
            if (strcasecmp(source->nodes[(size_t)n].name, boneName) == 0) {
                bone = n;
                break;
            }
        }
        if (bone < 0) {
            MdlWarning("1101: Couldn't find bone %s on model %s, ignoring eyeball %s\n", boneName, entry->name,
                       eyeball->GetName());
            continue;
        }
        const char* materialName = SymbolText(eyeball->m_sMaterialName.Get());
        const int material = FindMaterialIndex(materialName);
        // -1 stands for both an unknown material and one without a slot; the check below also
        // rejects a slot whose mesh has no faces.
        const int slot = material >= 0 ? g_materials[material].slot : -1;
        // The eye's mesh is the one drawn with its material: the material
        // slot is the mesh's ordinal in the source.
        if (slot < 0 || slot >= MAXSOURCEMESHES || source->mesh[slot].faceCount == 0) {
            MdlWarning("1102: Couldn't find eyeball material %s on model %s, ignoring eyeball %s\n", materialName,
                       entry->name, eyeball->GetName());
            continue;
        }
        s_eyeball_t record;
        CopyText(record.name, sizeof(record.name), eyeball->GetName());
        record.bone = bone;
        record.texture = slot;
        record.radius = eyeball->m_flRadius.Get();
        // The constant turns degrees into radians, so a yaw angle of 45 gives a zOffset of about
        // 1.
        record.zOffset = std::tan(eyeball->m_flYawAngle.Get() * 0.017453292f);
        float irisScale = eyeball->m_flIrisScale.Get();
        // Written as a negated test so that NaN is caught as well as zero and negative values; the
        // scale is a divisor below.
        if (!(irisScale > 0.0f)) {
            MdlWarning("Eyeball %s: irisScale %g is not positive, using 1\n", eyeball->GetName(), irisScale);
            irisScale = 1.0f;
        }
        // Stored as the reciprocal: an element scale of 2 becomes 0.5.
        record.irisScale = 1.0f / irisScale;
        const matrix3x4_t& boneToWorld = source->boneToWorld[(size_t)bone];
        const Vector boneOrigin(boneToWorld[0][3], boneToWorld[1][3], boneToWorld[2][3]);
        // Takes the position relative to the bone's origin and rotates it back into the bone's own
        // axes. The up and forward directions below get the rotation only, as a direction has no
        // origin.
        record.org = Mat34_VectorIRotate(boneToWorld, eyeball->m_vPosition.Get() - boneOrigin);
        record.up = Mat34_VectorIRotate(boneToWorld, axisRow2);
        record.forward = Mat34_VectorIRotate(boneToWorld, axisRow0);
        bool exists = false;
        // The comparison is case-sensitive, as is the lookup of eyes by LoadDmxEyelid. The first
        // eyeball of a name stays and a later one is dropped without a warning.
        for (int e = 0; e < entry->numeyeballs; ++e) exists |= std::strcmp(entry->eyeball[e].name, record.name) == 0;
        if (exists) continue;
        entry->eyeball[entry->numeyeballs++] = record;
    }
    // Both controllers are needed only once per model, so one that already exists, whatever its
    // range, is left as it is. A full table costs only the controller, not the eyeballs.
    for (const char* name : {"eyes_updown", "eyes_rightleft"}) {
        bool present = false;
        for (const s_flexcontroller_t& controller : g_flexcontroller)
            present |= strcasecmp(controller.name, name) == 0;
        if (present) continue;
        if (g_flexcontroller.IsFull()) {
            MdlWarning("1103: Couldn't make eyes flexcontroller %s, too many flex controllers defined\n", name);
            continue;
        }
        s_flexcontroller_t& controller = g_flexcontroller.Append();
        CopyText(controller.name, sizeof(controller.name), name);
        CopyText(controller.type, sizeof(controller.type), "eyes");
        controller.min = -45.0f;
        controller.max = 45.0f;
    }
}

// `source` is the model entry's source being loaded (the entry names it
// only once the load is done).
void LoadDmxEyelid(s_model_t* entry, s_loadedsource_t* source, const CDmeEyelid* eyelid) {
    if (!source) return;
    const bool upper = eyelid->m_bUpper.Get();
    // Index 0, 1 and 2 mean lowerer, neutral and raiser in every three-element array of this
    // function, so their order must stay the same.
    static const char* const kPoseNames[3] = {"lowerer", "neutral", "raiser"};
    const CUtlSymbolLarge flexes[3] = {eyelid->m_sLowererFlex.Get(), eyelid->m_sNeutralFlex.Get(),
                                       eyelid->m_sRaiserFlex.Get()};
    const float values[3] = {eyelid->m_flLowererHeight.Get(), eyelid->m_flNeutralHeight.Get(),
                             eyelid->m_flRaiserHeight.Get()};
    s_sourceanim_t* animations[3];
    // All three animations are looked up before any flex desc or key is made, so an ignored eyelid
    // leaves nothing half defined. The animations come from the delta states, which means
    // BuildDmxVertexAnimations has to run first.
    for (int k = 0; k < 3; ++k) {
        animations[k] = FindEnabledSourceAnimation(source, SymbolText(flexes[k]));
        // A key needs a vertex animation to point at.
        if (!animations[k]) {
            MdlWarning("Eyelid %s: no animation \"%s\" for its %s pose, ignoring the eyelid\n", eyelid->GetName(),
                       SymbolText(flexes[k]), kPoseNames[k]);
            return;
        }
    }
    // The descs are named by lid, side and pose, for example "upper_right" for the lid and
    // "upper_right_lowerer" for one of its poses.
    const std::string right = upper ? "upper_right" : "lower_right";
    const std::string left = upper ? "upper_left" : "lower_left";
    const int rightDesc = FindOrAddFlexDesc(right.c_str());
    const int leftDesc = FindOrAddFlexDesc(left.c_str());
    int rightPose[3], leftPose[3];
    for (int k = 0; k < 3; ++k) {
        rightPose[k] = FindOrAddFlexDesc((right + "_" + kPoseNames[k]).c_str());
        leftPose[k] = FindOrAddFlexDesc((left + "_" + kPoseNames[k]).c_str());
    }
    // Neighbouring keys share their heights, so one takes over where the other leaves off. With
    // heights -0.3, 0 and 0.2 the keys get {-11, -10, -0.3, 0}, {-0.3, 0, 0, 0.2} and {0, 0.2, 10,
    // 11}.
    const float lo = values[0], mid = values[1], hi = values[2];
    const float targets[3][4] = {{-11.0f, -10.0f, lo, mid}, {lo, mid, mid, hi}, {mid, hi, 10.0f, 11.0f}};
    // The left desc is the key's main one and the right its pair, the same order as in
    // AddDmxDeltaRules.
    for (int k = 0; k < 3; ++k)
        if (!AddFlexKey(source, entry, animations[k]->name, leftDesc, rightDesc, targets[k])) return;

    const char* rightName = SymbolText(eyelid->m_sRightEyeballName.Get());
    const char* leftName = SymbolText(eyelid->m_sLeftEyeballName.Get());
    bool foundRight = false, foundLeft = false;
    // Goes over all eyeballs the model has so far, so they must have been loaded before the
    // eyelid. An eye that is neither of the two named ones draws a warning and stays unchanged.
    for (int e = 0; e < entry->numeyeballs; ++e) {
        s_eyeball_t& eyeball = entry->eyeball[e];
        const bool isRight = std::strcmp(eyeball.name, rightName) == 0;
        // If both names are the same, the eye counts as the right one only, and the left one is
        // then reported as missing.
        const bool isLeft = !isRight && std::strcmp(eyeball.name, leftName) == 0;
        if (!isRight && !isLeft) {
            MdlWarning("Unknown Eyeball: %s\n", eyeball.name);
            continue;
        }
        foundRight |= isRight;
        foundLeft |= isLeft;
        // Lid heights are measured against the eye's radius: with a radius of 0.5, a height of 0.6
        // is an error.
        for (int k = 0; k < 3; ++k)
            if (values[k] < -eyeball.radius || values[k] > eyeball.radius)
                MdlError("Eyelid \"%s\" %s %.1f out of range (+-%.1f)\n", upper ? "upper" : "lower", kPoseNames[k],
                         values[k], eyeball.radius);
        const int* poses = isRight ? rightPose : leftPose;
        // The upper and the lower lid have separate fields in the eyeball, so one eyelid element
        // of each kind can fill the same eye.
        if (upper) {
            eyeball.upperlidflexdesc = isRight ? rightDesc : leftDesc;
            for (int k = 0; k < 3; ++k) {
                eyeball.upperflexdesc[k] = poses[k];
                eyeball.uppertarget[k] = values[k];
            }
        } else {
            eyeball.lowerlidflexdesc = isRight ? rightDesc : leftDesc;
            for (int k = 0; k < 3; ++k) {
                eyeball.lowerflexdesc[k] = poses[k];
                eyeball.lowertarget[k] = values[k];
            }
        }
    }
    // An eyelid always serves a pair of eyes, so both names must have matched an eyeball above.
    if (!foundRight) MdlError("Could not find right eye \"%s\"\n", rightName);
    if (!foundLeft) MdlError("Could not find left eye \"%s\"\n", leftName);
}

void LoadDmxMouth(const CDmeMouth* mouth) {
    const int number = mouth->m_nMouthNumber.Get();
    // The number becomes an index into the mouth table, so it is checked before the table is grown
    // to reach it.
    if (number < 0 || number >= MAXSTUDIOMOUTHS) {
        MdlWarning("Mouth %s: mouthNumber %d is outside 0..%d, ignoring it\n", mouth->GetName(), number,
                   MAXSTUDIOMOUTHS - 1);
        return;
    }
    auto& mouths = g_compileState.mouths;
    // A number below the count is taken only when it fills a hole left by a
    // higher one: the mouth table may have no empty entries.
    if (number < mouths.Count() && mouths[number].flexdesc >= 0) return;
    while (mouths.Count() <= number) mouths.Append();
    // Mouth 2 in an empty table appends entries 0, 1 and 2 but fills only the last. A later mouth
    // 0 can still take its entry as long as the flexdesc there is negative; once it is set, the
    // first mouth of a number stays.
    s_mouth_t& out = mouths[number];
    out.flexdesc = FindOrAddFlexDesc(SymbolText(mouth->m_sFlexControllerName.Get()));
    CopyText(out.boneName, sizeof(out.boneName), SymbolText(mouth->m_sBoneName.Get()));
    out.forward = mouth->m_vForward.Get();
}

}  // namespace

// The static scratch would otherwise carry one source's delta names and value indices into the
// next, where they would refer to other vertices.
void ClearDmxDeltaStates() {
    DmxFlexScratch& scratch = Scratch();
    scratch.deltaStates.clear();
    scratch.balance.clear();
    scratch.speed.clear();
}

// Called once per mesh, with positionBase as the index of its first position in the whole source.
// The bases must rise from call to call: resize would cut off values already recorded for a higher
// range.
void RecordDmxBalanceAndSpeed(const CDmeVertexData* bind, const CUtlVector<int>& positionIndices, int positionBase,
                              int positionCount) {
    DmxFlexScratch& scratch = Scratch();
    // Only entries new to the vector get the 1, which stands for positions whose mesh has no such
    // field or no valid value.
    scratch.balance.resize((size_t)(positionBase + positionCount), 1.0f);
    scratch.speed.resize((size_t)(positionBase + positionCount), 1.0f);
    // Tells a value already taken from the default 1, since the number alone can't show which it
    // is.
    std::vector<bool> set((size_t)positionCount, false);
    auto take = [&](StandardFieldId_t id, std::vector<float>& out) {
        const int field = bind->FindFieldIndex(id);
        const CUtlVector<float>* values = DmxFieldValues<float>(bind, field);
        const CUtlVector<int>* indices = field >= 0 ? bind->GetFieldIndices(field) : nullptr;
        if (!values || !indices || values->Count() == 0) return;
        // The flags are shared by both calls of `take`, so those from the balance pass must not
        // block the speed pass.
        std::fill(set.begin(), set.end(), false);
        // Both index lists run per vertex, so they are walked in step and only as far as the
        // shorter one goes.
        for (int v = 0; v < positionIndices.Count() && v < indices->Count(); ++v) {
            const int p = positionIndices[v];
            const int value = (*indices)[v];
            // The first vertex with a valid value decides. If two vertices use position 3 with
            // balance indices 0 and 1, position 3 gets value 0. A vertex skipped for a bad index
            // doesn't mark the position, so a later one can still set it.
            if (p < 0 || p >= positionCount || set[(size_t)p] || value < 0 || value >= values->Count()) continue;
            set[(size_t)p] = true;
            out[(size_t)(positionBase + p)] = (*values)[value];
        }
    };
    take(FIELD_BALANCE, scratch.balance);
    take(FIELD_MORPH_SPEED, scratch.speed);
}

void LoadDmxDeltaState(const CDmeMesh* mesh, const CDmeVertexDeltaData* delta, const CDmeVertexData* bind,
                       const matrix3x4_t& world, const matrix3x4_t& normalMatrix, float scale, int positionBase,
                       int normalBase, int texBase, bool bindHasNormals) {
    // The state is created even if none of its fields are present, so the name still gets an
    // animation, a flex desc and a rule.
    DmxDeltaState& state = FindOrAddDmxDeltaState(delta->GetName());
    const CUtlVector<Vector>* values = nullptr;
    const CUtlVector<int>* indices = nullptr;
    if (DeltaField(mesh, delta, FIELD_POSITION, BindValueCount(bind, FIELD_POSITION),
                   "DeltaState %s contains a different number of positions + position indices!\n", values, indices)) {
        // A delta is a difference between two points, so it is rotated and scaled but not
        // translated. The base turns the mesh's own index into a source-wide one.
        for (int k = 0; k < values->Count(); ++k)
            state.positions.emplace_back(positionBase + (*indices)[k], Mat34_VectorRotate(world, (*values)[k]) * scale);
    }
    // Computed normals have no values a delta could name.
    if (bindHasNormals &&
        DeltaField(mesh, delta, FIELD_NORMAL, BindValueCount(bind, FIELD_NORMAL),
                   "DeltaState %s contains a different number of normals + normal indices!\n", values, indices)) {
        // Normals go through their own matrix and take no scale, since they are directions.
        for (int k = 0; k < values->Count(); ++k)
            state.normals.emplace_back(normalBase + (*indices)[k], Mat34_VectorRotate(normalMatrix, (*values)[k]));
    }
    // Wrinkles are attached to texture-coordinate values, hence the bound from FIELD_TEXCOORD and
    // the use of texBase. A negative texBase skips them.
    const CUtlVector<float>* wrinkles = nullptr;
    if (texBase >= 0 &&
        DeltaField(mesh, delta, FIELD_WRINKLE, BindValueCount(bind, FIELD_TEXCOORD),
                   "DeltaState %s contains a different number of wrinkles + wrinkle indices!\n", wrinkles, indices)) {
        for (int k = 0; k < wrinkles->Count(); ++k) state.wrinkles.emplace_back(texBase + (*indices)[k], (*wrinkles)[k]);
    }
}

void BuildDmxVertexAnimations(s_loadedsource_t* source) {
    DmxFlexScratch& scratch = Scratch();
    if (scratch.deltaStates.empty()) return;
    // The unified vertices of all meshes have to be complete here, because the recorded deltas are
    // resolved to vertex numbers now.
    const SourceMeshScratch& mesh = g_sourceMesh();
    const int vertexCount = (int)mesh.unified.size();

    // The unified vertices of each position, normal and texture-coordinate
    // value, in vertex order (compressed rows).
    auto usersOf = [&](auto valueOf, size_t valueCount, std::vector<int>& start, std::vector<int>& users) {
        // Counts first, then sums, then fills. For vertices using values 1, 0, 1, `start` becomes
        // {0, 1, 3} and `users` {1, 0, 2}: value 1 owns the range from 1 up to 3, which is
        // vertices 0 and 2. The range test must be the same in both passes, or `users` would be
        // sized wrongly.
        start.assign(valueCount + 1, 0);
        for (int u = 0; u < vertexCount; ++u) {
            const int value = valueOf(mesh.unified[(size_t)u]);
            if (value >= 0 && (size_t)value < valueCount) ++start[(size_t)value + 1];
        }
        for (size_t i = 0; i < valueCount; ++i) start[i + 1] += start[i];
        users.assign((size_t)start[valueCount], 0);
        // The write positions are a copy, because `start` has to keep the row bounds for the
        // caller. The last element is only an end mark and is left out.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int u = 0; u < vertexCount; ++u) {
            const int value = valueOf(mesh.unified[(size_t)u]);
            if (value >= 0 && (size_t)value < valueCount) users[(size_t)fill[(size_t)value]++] = u;
        }
    };
    std::vector<int> positionStart, positionUsers, normalStart, normalUsers, texStart, texUsers;
    // One delta value can move many vertices, as vertices that differ only in normal or texture
    // coordinate share a position. These tables lead from a value to all of them.
    usersOf([](const UnifiedVertex& u) { return u.position; }, mesh.positions.size(), positionStart, positionUsers);
    usersOf([](const UnifiedVertex& u) { return u.normal; }, mesh.normals.size(), normalStart, normalUsers);
    usersOf([](const UnifiedVertex& u) { return u.texCoord[0]; }, mesh.texCoords[0].size(), texStart, texUsers);

    // Maps a vertex to its entry in the current state, -1 for none. It is allocated once for all
    // states.
    std::vector<int> entryOf((size_t)vertexCount, -1);
    for (const DmxDeltaState& state : scratch.deltaStates) {
        std::vector<s_vertanim_t> entries;
        // Gathers position, normal and wrinkle of a vertex in one entry, whichever comes first.
        // The returned reference is good only until the next call, because adding an entry may
        // move the others.
        auto entryFor = [&](int u) -> s_vertanim_t& {
            int& slot = entryOf[(size_t)u];
            if (slot < 0) {
                slot = (int)entries.size();
                s_vertanim_t& entry = entries.emplace_back();
                entry.vertex = u;
                const int p = mesh.unified[(size_t)u].position;
                // A position outside the recorded range gets side and speed 1, the same as one
                // without balance data.
                const bool known = p >= 0 && (size_t)p < scratch.balance.size();
                entry.side = known ? scratch.balance[(size_t)p] : 1.0f;
                entry.speed = known ? scratch.speed[(size_t)p] : 1.0f;
            }
            return entries[(size_t)slot];
        };
        for (const auto& [value, delta] : state.positions)
            if (value >= 0 && (size_t)value < mesh.positions.size())
                for (int i = positionStart[(size_t)value]; i < positionStart[(size_t)value + 1]; ++i)
                    entryFor(positionUsers[(size_t)i]).pos = delta;
        for (const auto& [value, delta] : state.normals)
            if (value >= 0 && (size_t)value < mesh.normals.size())
                for (int i = normalStart[(size_t)value]; i < normalStart[(size_t)value + 1]; ++i)
                    entryFor(normalUsers[(size_t)i]).normal = delta;
        for (const auto& [value, wrinkle] : state.wrinkles)
            if (value >= 0 && (size_t)value < mesh.texCoords[0].size())
                for (int i = texStart[(size_t)value]; i < texStart[(size_t)value + 1]; ++i)
                    entryFor(texUsers[(size_t)i]).wrinkle = wrinkle;
        // Only the vertices this state touched are reset, which saves refilling the whole array
        // for every state. It has to happen before the entries are moved into the animation.
        for (const s_vertanim_t& entry : entries) entryOf[(size_t)entry.vertex] = -1;
        // Entries arise in the order of the deltas, so they are sorted to run by vertex number.
        std::sort(entries.begin(), entries.end(),
                  [](const s_vertanim_t& a, const s_vertanim_t& b) { return a.vertex < b.vertex; });

        // The animation carries the delta state's name, which is how flex keys and eyelids refer
        // to it later.
        s_sourceanim_t* anim = FindOrAddSourceAnimation(source, state.name.c_str());
        anim->firstFrame = 0;
        anim->lastFrame = 0;
        anim->frameCount = 1;
        anim->isVertexAnimation = true;
        anim->vertexAnimations.assign(1, std::move(entries));
    }
}

// A combined delta name is split into its raw controls, and these get the controllers, not the
// delta itself. A stereo raw control "smile" yields "left_smile" and "right_smile", a mono one
// just "smile".
void AddSourceFlexController(s_loadedsource_t* source, CDmeCombinationOperator* combination, const char* deltaName) {
    std::vector<int> raws;
    if (combination->ParseDeltaStateName(deltaName, raws) == 0) {
        // Not a combination of raw controls: a controller of its own name
        // still drives it.
        AddNamedSourceFlexController(source, deltaName, false);
        return;
    }
    for (int raw : raws) {
        const std::string name = combination->GetRawControlName(raw);
        if (IsRawControlOfStereoControl(combination, raw)) {
            AddNamedSourceFlexController(source, "left_" + name, true);
            AddNamedSourceFlexController(source, "right_" + name, true);
        } else {
            AddNamedSourceFlexController(source, name, false);
        }
    }
}

void AddDmxFlexControllers(CDmeModel* model, CDmeCombinationOperator* combination, s_loadedsource_t* source) {
    std::vector<CDmeDag*> stack;
    // Pushed last to first, so that the stack hands the children out in their own order. That
    // order decides the order of the flex controllers.
    for (int i = model->GetChildCount() - 1; i >= 0; --i)
        if (CDmeDag* child = model->GetChild(i)) stack.push_back(child);
    // A dag reachable by several paths is handled once, and a cycle ends. The model itself is
    // listed from the start, so it is not visited as a child.
    std::vector<const CDmeDag*> seen{model};
    while (!stack.empty()) {
        CDmeDag* dag = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), dag) != seen.end()) continue;
        seen.push_back(dag);
        if (const CDmeMesh* mesh = CastElement<CDmeMesh>(dag->GetShape()))
            for (int d = 0; d < mesh->GetDeltaStateCount(); ++d)
                if (const CDmeVertexDeltaData* delta = mesh->GetDeltaState(d))
                    AddSourceFlexController(source, combination, delta->GetName());
        for (int i = dag->GetChildCount() - 1; i >= 0; --i)
            if (CDmeDag* child = dag->GetChild(i)) stack.push_back(child);
    }
}

// Gives each recorded delta state a flex key, and each side of it a rule that drives it. It reads
// the delta states and the source's flex controllers, so both have to be filled beforehand.
void AddDmxDeltaRules(s_loadedsource_t* source, CDmeCombinationOperator* combination) {
    // An animation source's delta states drive no model.
    if (!g_compileState.currentModel) return;
    // The model's controllers follow the source's, so that a controller
    // with no delta state of its own still reaches the model.
    for (const s_sourceflexcontroller_t& controller : source->flexControllers)
        FindOrAddModelFlexController(controller.name);
    static const float kTargets[4] = {0.0f, 1.0f, 10.0f, 11.0f};
    for (const DmxDeltaState& state : Scratch().deltaStates) {
        std::vector<int> raws;
        const bool combined = combination->ParseDeltaStateName(state.name.c_str(), raws) > 0;
        bool stereo = false;
        // One stereo raw control is enough to make the whole delta state stereo.
        for (int raw : raws) stereo |= IsRawControlOfStereoControl(combination, raw);
        // A stereo "smile" gets the descs "left_smile" and "right_smile" in a single key and one
        // rule for each. A mono one uses its plain name, no pair (-1) and one rule.
        const std::string leftName = stereo ? "left_" + state.name : state.name;
        const int desc = FindOrAddFlexDesc(leftName.c_str());
        const int pair = stereo ? FindOrAddFlexDesc(("right_" + state.name).c_str()) : -1;
        AddFlexKey(source, g_compileState.currentModel, state.name.c_str(), desc, pair, kTargets);
        for (int side = 0; side < (stereo ? 2 : 1); ++side) {
            s_flexrule_t rule;
            rule.flex = side == 0 ? desc : pair;
            bool built = true;
            if (combined) {
                built = BuildDeltaRule(combination, raws, stereo ? (side == 0 ? "left_" : "right_") : "", rule);
            } else {
                // A name that isn't made of raw controls is driven directly by the controller of
                // the same name.
                const int controller = FindOrAddModelFlexController(state.name.c_str());
                built = controller >= 0;
                if (built) AppendOp(rule, FLEXOP_FETCH1, controller);
            }
            // A rule that ran out of controllers is incomplete and is dropped here; the other side
            // is still tried.
            if (!built) continue;
            bool exists = false;
            // A flex desc has at most one rule from here, so an earlier source's rule for the same
            // name stays in force.
            for (const s_flexrule_t& existing : g_compileState.flexRules) exists |= existing.flex == rule.flex;
            if (!exists) g_compileState.flexRules.Append(std::move(rule));
        }
    }
}

void LoadDmxQcModelElements(s_loadedsource_t* source, CDmeModel* model) {
    s_model_t* entry = g_compileState.currentModel;
    if (!entry || !model) return;
    const CDmAttribute* attribute = model->FindTypedAttribute("qcModelElements", AT_ELEMENT_ARRAY);
    if (!attribute) return;
    const CUtlVector<DmElementHandle_t>& list = attribute->GetValue<CUtlVector<DmElementHandle_t>>();
    // Eyeballs go first whatever their place in the list, because an eyelid looks up its two eyes
    // by name in the entry and reports an error if one isn't there yet.
    LoadDmxEyeballs(entry, source, list);
    for (int i = 0; i < list.Count(); ++i)
        if (const CDmeEyelid* eyelid = CastElement<CDmeEyelid>(g_pDataModel->GetElement(list[i])))
            LoadDmxEyelid(entry, source, eyelid);
    for (int i = 0; i < list.Count(); ++i)
        if (const CDmeMouth* mouth = CastElement<CDmeMouth>(g_pDataModel->GetElement(list[i]))) LoadDmxMouth(mouth);
}
