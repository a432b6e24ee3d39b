// The conversions of the legacy versions 1 to 9.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/legacy/legacyupdaters.h"
#include "foundation/mathlib.h"
#include "platform/base/logging.h"

namespace {

// Upgrades a tree in place, one version per converter; each touches just the element types its
// version changed. The log table drives versions 2 and 3, giving the layer, value and curve info
// types that belong to each log type. Some steps build on earlier ones: version 2 links layers to
// their logs and version 3 cuts the links, while version 5 makes projected lights out of spot
// lights so that version 6 can convert their directions. Bad data is reported by warnings, and
// every conversion goes on to the next element.
bool SameType(const CDmElement* element, const char* typeName) {
    return strcasecmp(element->GetTypeString(), typeName) == 0;
}

// The log table of versions 2 and 3.
struct LogKind {
    const char* logType;
    // Type of the layer that version 2 creates, and also that layer's name.
    const char* layerType;
    // Type the "values" list must have for its keys to be moved.
    DmAttributeType_t valuesType;
    // Used by version 3 alone.
    const char* curveInfoType;
};
// Each array type used here needs a case in CopyKeysOfType. Without one, version 2 would copy
// nothing and still remove the log's lists.
constexpr LogKind kLogKinds[] = {
    {"DmeIntLog", "DmeIntLogLayer", AT_INT_ARRAY, "DmeIntCurveInfo"},
    {"DmeFloatLog", "DmeFloatLogLayer", AT_FLOAT_ARRAY, "DmeFloatCurveInfo"},
    {"DmeBoolLog", "DmeBoolLogLayer", AT_BOOL_ARRAY, "DmeBoolCurveInfo"},
    {"DmeColorLog", "DmeColorLogLayer", AT_COLOR_ARRAY, "DmeColorCurveInfo"},
    {"DmeVector2Log", "DmeVector2LogLayer", AT_VECTOR2_ARRAY, "DmeVector2CurveInfo"},
    {"DmeVector3Log", "DmeVector3LogLayer", AT_VECTOR3_ARRAY, "DmeVector3CurveInfo"},
    {"DmeVector4Log", "DmeVector4LogLayer", AT_VECTOR4_ARRAY, "DmeVector4CurveInfo"},
    {"DmeQAngleLog", "DmeQAngleLogLayer", AT_QANGLE_ARRAY, "DmeQAngleCurveInfo"},
    {"DmeQuaternionLog", "DmeQuaternionLogLayer", AT_QUATERNION_ARRAY, "DmeQuaternionCurveInfo"},
    {"DmeKMatrixLog", "DmeKMatrixLogLayer", AT_MATRIX_ARRAY, "DmeKMatrixCurveInfo"},
};

// Null means the element is not a log, which is how versions 2 and 3 pick their elements. The
// plain "DmeLog" type has no row and so passes through both unchanged.
const LogKind* FindLogKind(const CDmElement* element) {
    for (const LogKind& kind : kLogKinds)
        if (SameType(element, kind.logType)) return &kind;
    return nullptr;
}
bool IsLayerType(const CDmElement* element) {
    for (const LogKind& kind : kLogKinds)
        if (SameType(element, kind.layerType)) return true;
    return false;
}

// A type change that the data model may refuse (it warns then).
void ChangeType(CDmElement* element, const char* typeName) { element->SetType(typeName); }

// Version 1 -------------------------------------------------------------------------

// Seconds to ticks; a value outside the tick range is clamped and reported.
int SecondsToTicks(const CDmElement* element, const char* name, float seconds) {
    // A tick is a tenth of a millisecond, so 1.5 seconds become 15000. A value such as 300000
    // seconds would need 3000000000 ticks, more than an int holds.
    const int ticks = DmeTime_t::FromSeconds(seconds).GetTenthsOfMS();
    // The same single-precision rounding as the conversion; NaN never equals.
    const bool inRange = std::floor(double(seconds * 10000.0f + 0.5f)) == double(ticks);
    // Recomputing the rounding without a clamp shows whether the conversion changed the value: for
    // 1.5 both sides are 15000, while a clamped result differs.
    if (!inRange) {
        WarnProblemInFile();
        Warning("*** TimeFrame \"%s\" has attribute \"%s\" out of range; clamped to %d\n", element->GetName(), name,
                ticks);
    }
    return ticks;
}

// Replaces three float attributes in seconds with int attributes in ticks under new names. A
// "start" of 1.5 becomes a "startTime" of 15000.
void ConvertTimeFrameV1(CDmElement* frame) {
    static const char* const kPairs[][2] = {{"start", "startTime"}, {"duration", "durationTime"},
                                            {"offset", "offsetTime"}};
    for (const auto& pair : kPairs) {
        const char* oldName = pair[0];
        const char* newName = pair[1];
        // Stays 0 when the old attribute is missing or not a float, so the new attribute is still
        // written.
        float seconds = 0.0f;
        if (CDmAttribute* old = frame->FindAttribute(oldName)) {
            if (old->GetType() == AT_FLOAT) {
                // Read the value before the removal, which ends the life of the attribute that old
                // points to.
                seconds = old->GetValueFloat();
                frame->RemoveAttribute(oldName);
            } else {
                // An attribute of the wrong type is left on the element beside the new one.
                WarnProblemInFile();
                Warning("*** TimeFrame \"%s\" has attribute \"%s\" with an unexpected type (expected float)!\n",
                        frame->GetName(), oldName);
            }
        } else {
            WarnProblemInFile();
            Warning("*** TimeFrame \"%s\" is missing attribute \"%s\"!\n", frame->GetName(), oldName);
            Warning("*** Setting new attribute \"%s\" to 0\n", newName);
        }
        CDmAttribute* target = frame->AddAttribute(newName, AT_INT);
        // Null means the new name is already taken by an attribute of another type, which is kept
        // as it is.
        if (!target) {
            Warning("*** Converter error - element \"%s\" already has a non-int attribute \"%s\"!\n",
                    frame->GetName(), newName);
            continue;
        }
        target->SetValueInt(SecondsToTicks(frame, oldName, seconds));
    }
}

// Multiplies each key time by ten, in place. Without an int array called "times" the log is
// reported and left alone.
void ConvertLogTimesV1(CDmElement* log) {
    CDmAttribute* times = log->FindAttribute("times");
    if (!times) {
        WarnProblemInFile();
        Warning("*** Log \"%s\" is missing attribute \"%s\"!\n", log->GetName(), "times");
        return;
    }
    if (times->GetType() != AT_INT_ARRAY) {
        WarnProblemInFile();
        Warning("*** Log \"%s\" has attribute \"%s\" with an unexpected type (expected int array)!\n",
                log->GetName(), "times");
        return;
    }
    CDmArrayAttributeOp<int> op(times);
    bool clamped = false;
    for (int i = 0; i < op.Count(); ++i) {
        // The product is formed in 64 bits so that overflow can be seen. 214748364 becomes
        // 2147483640 and fits; 214748365 would give 2147483650 and is clamped to 2147483647.
        const long long scaled = (long long)op[i] * 10;
        int value = int(scaled);
        if (scaled > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max(), clamped = true;
        if (scaled < std::numeric_limits<int>::min()) value = std::numeric_limits<int>::min(), clamped = true;
        op.Set(i, value);
    }
    // One warning per log, however many of its times were clamped.
    if (clamped) {
        WarnProblemInFile();
        Warning("*** Log \"%s\" has times out of range; clamped\n", log->GetName());
    }
}

class CImportQMVV1 final : public CQMVBaseImporter {
public:
    CImportQMVV1() : CQMVBaseImporter("qmv_v1", "qmv_v2") {}

private:
    // Version 1 compares type names exactly.
    void ConvertElement(CDmElement* e) override {
        const char* type = e->GetTypeString();
        if (std::strcmp(type, "DmeTimeFrame") == 0) {
            ConvertTimeFrameV1(e);
            return;
        }
        // Includes the plain "DmeLog", which kLogKinds does not have.
        static const char* const kLogTypes[] = {"DmeLog",        "DmeIntLog",        "DmeFloatLog",
                                                "DmeBoolLog",    "DmeColorLog",      "DmeVector2Log",
                                                "DmeVector3Log", "DmeVector4Log",    "DmeQAngleLog",
                                                "DmeQuaternionLog", "DmeKMatrixLog"};
        for (const char* logType : kLogTypes)
            if (std::strcmp(type, logType) == 0) {
                ConvertLogTimesV1(e);
                return;
            }
    }
};

// Version 2 -------------------------------------------------------------------------

// Appends min(count) keys of the log to the layer's lists of T.
template <class T>
void CopyKeys(CDmElement* log, CDmElement* layer, bool useCurveTypes) {
    // The caller has already checked that these lists exist with the right types; a layer that has
    // lists of its own keeps their keys in front.
    const CDmArrayRef<T> values(log->FindAttribute("values"));
    const CDmArrayRef<int> times(log->FindAttribute("times"));
    const CDmArrayRef<int> curveTypes(useCurveTypes ? log->FindAttribute("curvetypes") : nullptr);
    CDmArrayAttributeOp<T> layerValues(layer->AddAttribute("values", ArrayTypeOf<T>()));
    CDmArrayAttributeOp<int> layerTimes(layer->AddAttribute("times", AT_INT_ARRAY));
    CDmArrayAttributeOp<int> layerCurveTypes(useCurveTypes ? layer->AddAttribute("curvetypes", AT_INT_ARRAY)
                                                           : nullptr);
    // A key needs an entry in every list. With 5 values and 4 times, 4 keys are copied, and the
    // fifth value goes when the caller removes the log's lists.
    int count = std::min(values.Count(), times.Count());
    if (useCurveTypes) count = std::min(count, curveTypes.Count());
    for (int i = 0; i < count; ++i) {
        layerTimes.AddToTail(times[i]);
        layerValues.AddToTail(values[i]);
        if (useCurveTypes) layerCurveTypes.AddToTail(curveTypes[i]);
    }
}

// Turns the run-time array type into the template argument. The type comes from kLogKinds, and
// each type in that table has a case here.
void CopyKeysOfType(DmAttributeType_t type, CDmElement* log, CDmElement* layer, bool useCurveTypes) {
    switch (type) {
        case AT_INT_ARRAY: CopyKeys<int>(log, layer, useCurveTypes); break;
        case AT_FLOAT_ARRAY: CopyKeys<float>(log, layer, useCurveTypes); break;
        case AT_BOOL_ARRAY: CopyKeys<bool>(log, layer, useCurveTypes); break;
        case AT_COLOR_ARRAY: CopyKeys<Color>(log, layer, useCurveTypes); break;
        case AT_VECTOR2_ARRAY: CopyKeys<Vector2D>(log, layer, useCurveTypes); break;
        case AT_VECTOR3_ARRAY: CopyKeys<Vector>(log, layer, useCurveTypes); break;
        case AT_VECTOR4_ARRAY: CopyKeys<Vector4D>(log, layer, useCurveTypes); break;
        case AT_QANGLE_ARRAY: CopyKeys<QAngle>(log, layer, useCurveTypes); break;
        case AT_QUATERNION_ARRAY: CopyKeys<Quaternion>(log, layer, useCurveTypes); break;
        case AT_MATRIX_ARRAY: CopyKeys<KMatrix>(log, layer, useCurveTypes); break;
        default: break;
    }
}

// True when the layer can take (or already has) a list of that type.
bool CanHold(const CDmElement* layer, const char* name, DmAttributeType_t type) {
    // A null layer can hold anything, because the caller will create a fresh one.
    const CDmAttribute* a = layer ? layer->FindAttribute(name) : nullptr;
    return !a || a->GetType() == type;
}

// Moves the keys of a log into its first layer, creating the layer if the log has none. All checks
// come before the first key is copied, so keys are moved completely or left where they are.
void ConvertLogV2(CDmElement* log, const LogKind& kind) {
    log->InitValueBool("usecurvetypes", false);
    // If the attribute exists but is not a bool, curve types count as unused.
    const CDmAttribute* useCurveTypesAttribute = log->FindTypedAttribute("usecurvetypes", AT_BOOL);
    const bool useCurveTypes = useCurveTypesAttribute && useCurveTypesAttribute->GetValueBool();
    CDmAttribute* layers = log->AddAttribute("layers", AT_ELEMENT_ARRAY);
    if (!layers) return;
    CDmElement* layer = nullptr;
    const CUtlVector<DmElementHandle_t>& layerHandles = layers->GetValue<CUtlVector<DmElementHandle_t>>();
    // Only the first layer receives keys; further layers are not touched. If its handle does not
    // resolve, the log keeps its keys.
    if (layerHandles.Count() > 0) {
        layer = g_pDataModel->GetElement(layerHandles[0]);
        if (!layer) return;
    }
    // Keys the layer cannot take stay where they are: removing them would
    // lose them. A log without keys still gets its layer.
    const bool copyable = log->HasAttribute("values", kind.valuesType) && log->HasAttribute("times", AT_INT_ARRAY) &&
                          (!useCurveTypes || log->HasAttribute("curvetypes", AT_INT_ARRAY)) &&
                          CanHold(layer, "values", kind.valuesType) && CanHold(layer, "times", AT_INT_ARRAY) &&
                          (!useCurveTypes || CanHold(layer, "curvetypes", AT_INT_ARRAY));
    // Tested without regard to type, so a list of the wrong type leads to the warning instead of
    // being taken for a log without keys.
    const bool hasKeys = log->HasAttribute("values") || log->HasAttribute("times");
    if (hasKeys && !copyable) {
        WarnProblemInFile();
        Warning("*** Log \"%s\" has keys that cannot be moved into a layer; left unchanged\n", log->GetName());
        return;
    }
    // The layer gets the log's file id because CollectLegacyElements stays within the root's file;
    // with another id, version 3 would not reach the layer to remove its "ownerlog".
    if (!layer) {
        layer = g_pDataModel->GetElement(
            g_pDataModel->CreateElement(kind.layerType, kind.layerType, log->GetFileId()));
        if (!layer) return;
        CDmArrayAttributeOp<DmElementHandle_t>(layers).AddToTail(layer->GetHandle());
    }
    if (copyable) CopyKeysOfType(kind.valuesType, log, layer, useCurveTypes);
    // This link back to the log makes a cycle in the tree, which the element collection tolerates.
    // Version 3 removes it again.
    layer->SetValueElement("ownerlog", log);
    // Must follow the copy, which reads these lists from the log.
    for (const char* name : {"times", "values", "curvetypes"}) log->RemoveAttribute(name);
}

class CImportQMVV2 final : public CQMVBaseImporter {
public:
    CImportQMVV2() : CQMVBaseImporter("qmv_v2", "qmv_v3") {}

private:
    void ConvertElement(CDmElement* e) override {
        if (const LogKind* kind = FindLogKind(e)) ConvertLogV2(e, *kind);
    }
};

// Version 3 -------------------------------------------------------------------------

struct CurveMove {
    const char* oldName;
    const char* newName;
    DmAttributeType_t type;  // AT_UNKNOWN: the old attribute's own type
};
// The rows for edge values have no fixed type and take over that of the old attribute, so one
// table serves every kind of log.
constexpr CurveMove kCurveMoves[] = {
    {"defaultcurvetype", "defaultCurveType", AT_INT},
    {"defaultedgezerovalue", "defaultEdgeZeroValue", AT_UNKNOWN},
    {"useedgeinfo", "useEdgeInfo", AT_BOOL},
    {"rightedgetime", "rightEdgeTime", AT_INT},
    {"left_edge_active", "leftEdgeActive", AT_BOOL},
    {"right_edge_active", "rightEdgeActive", AT_BOOL},
    {"left_edge_curvetype", "leftEdgeCurveType", AT_INT},
    {"right_edge_curvetype", "rightEdgeCurveType", AT_INT},
    {"left_edge_value", "leftEdgeValue", AT_UNKNOWN},
    {"right_edge_value", "rightEdgeValue", AT_UNKNOWN},
};

// Moves the curve settings from the log to a new curve info element under new names. A log that
// does not use curve types gets no such element, and its settings are removed.
void ConvertLogV3(CDmElement* log, const LogKind& kind) {
    // While this is null, the loop below only removes attributes.
    CDmElement* curveInfo = nullptr;
    const CDmAttribute* useCurveTypes = log->FindTypedAttribute("usecurvetypes", AT_BOOL);
    if (useCurveTypes && useCurveTypes->GetValueBool()) {
        curveInfo = g_pDataModel->GetElement(
            g_pDataModel->CreateElement(kind.curveInfoType, "curve info", log->GetFileId()));
        // Linked to its log: an element nothing refers to would be dropped
        // by the next save, and the curve settings with it.
        if (curveInfo) log->SetValueElement("curveinfo", curveInfo);
    }
    // Its value has been read above; from here on, the presence of "curveinfo" tells whether curve
    // types are in use.
    log->RemoveAttribute("usecurvetypes");
    for (const CurveMove& move : kCurveMoves) {
        CDmAttribute* old = log->FindAttribute(move.oldName);
        if (!old) continue;
        if (curveInfo) {
            const DmAttributeType_t type = move.type == AT_UNKNOWN ? old->GetType() : move.type;
            CDmAttribute* target = curveInfo->AddAttribute(move.newName, type);
            if (!target) {
                Warning("*** Problem in converter encountered!\n");
                Warning("*** Unable to find or add attribute \"%s\" to element \"%s\"!\n", move.newName,
                        curveInfo->GetName());
            } else if (old->GetType() != type) {
                // The value is not converted between types: the new attribute keeps its initial
                // value and the warning names the old one.
                WarnProblemInFile();
                Warning("*** Element \"%s\" has attribute \"%s\" with an unexpected type!\n", log->GetName(),
                        move.oldName);
            } else {
                // Both types are equal here, so the untyped value has the layout the target
                // expects.
                target->SetValueFromType(old->GetType(), old->GetValueUntyped());
            }
        }
        // Runs whether or not the value was copied, so none of the old names remain on the log.
        log->RemoveAttribute(move.oldName);
    }
}

class CImportQMVV3 final : public CQMVBaseImporter {
public:
    CImportQMVV3() : CQMVBaseImporter("qmv_v3", "qmv_v4") {}

private:
    void ConvertElement(CDmElement* e) override {
        // Layer types and log types do not overlap, so an element takes at most one of the two
        // branches.
        if (IsLayerType(e)) e->RemoveAttribute("ownerlog");
        else if (const LogKind* kind = FindLogKind(e)) ConvertLogV3(e, *kind);
    }
};

// Versions 4 to 9 ---------------------------------------------------------------------

class CImportQMVV4 final : public CQMVBaseImporter {
public:
    CImportQMVV4() : CQMVBaseImporter("qmv_v4", "qmv_v5") {}

private:
    void ConvertElement(CDmElement* e) override {
        if (!SameType(e, "DmeCamera")) return;
        // Read before "toneMapScale" is overwritten below. A camera with 0.8 ends with a
        // "bloomScale" of 0.8 and a "toneMapScale" of 1; without the attribute, "bloomScale"
        // becomes 0.
        const CDmAttribute* toneMap = e->FindTypedAttribute("toneMapScale", AT_FLOAT);
        e->SetValueFloat("bloomScale", toneMap ? toneMap->GetValueFloat() : 0.0f);
        e->SetValueFloat("toneMapScale", 1.0f);
    }
};

class CImportQMVV5 final : public CQMVBaseImporter {
public:
    CImportQMVV5() : CQMVBaseImporter("qmv_v5", "qmv_v6") {}

private:
    void ConvertElement(CDmElement* e) override {
        // Has to happen before version 6, which looks for "DmeProjectedLight" only. Attributes
        // such as "direction" are left for that step.
        if (SameType(e, "DmeSpotLight")) ChangeType(e, "DmeProjectedLight");
    }
};

// Right-handed: x cross y gives z. The operand order in OrientationOfDirection depends on this.
Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float LengthSquared(const Vector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The orientation whose forward axis is the direction. The direction is
// normalised first (the basis must be orthonormal); a zero direction points
// nowhere and keeps the identity.
Quaternion OrientationOfDirection(Vector d) {
    const float length = std::sqrt(LengthSquared(d));
    // The negated test also catches NaN, and isfinite catches infinite lengths, including those
    // from squares that overflow.
    if (!(length > 0.0f) || !std::isfinite(length)) return Quaternion();
    d = Vector(d.x / length, d.y / length, d.z / length);
    // The right axis is perpendicular to the direction and to the world's z axis. For (1, 0, 0) it
    // is (0, -1, 0), and the up axis below becomes (0, 0, 1).
    Vector r = Cross(d, Vector(0, 0, 1));
    // A direction within about 0.06 degrees of vertical leaves almost nothing to normalise, so x
    // replaces z. For (0, 0, 1) this gives right (0, 1, 0) and up (1, 0, 0).
    if (LengthSquared(r) < 1.0000001e-6f) r = Cross(d, Vector(1, 0, 0));
    const float rLength = std::sqrt(LengthSquared(r)) + 1.1920929e-7f;
    r = Vector(r.x / rLength, r.y / rLength, r.z / rLength);
    // Both operands are perpendicular and of unit length, so the result needs no normalising.
    const Vector u = Cross(r, d);
    return Quat_FromBasisVectors(d, r, u);
}

class CImportQMVV6 final : public CQMVBaseImporter {
public:
    CImportQMVV6() : CQMVBaseImporter("qmv_v6", "qmv_v7") {}

private:
    void ConvertElement(CDmElement* e) override {
        if (!SameType(e, "DmeProjectedLight")) return;
        const CDmAttribute* direction = e->FindTypedAttribute("direction", AT_VECTOR3);
        // A light without a vector "direction" gets a zero direction and so the identity
        // orientation. The value is copied, which lets the attribute be removed before the result
        // is stored.
        const Vector d = direction ? direction->GetValueVector() : Vector(0, 0, 0);
        e->RemoveAttribute("direction");
        e->SetValueQuaternion("orientation", OrientationOfDirection(d));
    }
};

class CImportQMVV7 final : public CQMVBaseImporter {
public:
    CImportQMVV7() : CQMVBaseImporter("qmv_v7", "qmv_v8") {}

private:
    // Wraps the flat preset list of an animation set in one group named "custom". Presets A and B
    // become a "presetGroups" entry whose own "presets" list holds A and B in the same order.
    void ConvertElement(CDmElement* set) override {
        if (!SameType(set, "DmeAnimationSet")) return;
        if (CDmAttribute* presets = set->FindTypedAttribute("presets", AT_ELEMENT_ARRAY)) {
            CDmAttribute* groups = set->AddAttribute("presetGroups", AT_ELEMENT_ARRAY);
            CDmElement* group =
                g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "custom", set->GetFileId()));
            if (groups && group) {
                ChangeType(group, "DmePresetGroup");
                CDmArrayAttributeOp<DmElementHandle_t> groupPresets(group->AddAttribute("presets", AT_ELEMENT_ARRAY));
                CDmArrayAttributeOp<DmElementHandle_t>(groups).AddToTail(group->GetHandle());
                const CDmArrayRef<DmElementHandle_t> entries(presets);
                for (int i = 0; i < entries.Count(); ++i) {
                    CDmElement* preset = g_pDataModel->GetElement(entries[i]);
                    // Handles that no longer resolve are left out, so the group's list can be
                    // shorter than the old one.
                    if (!preset) continue;
                    ChangeType(preset, "DmePreset");
                    groupPresets.AddToTail(preset->GetHandle());
                }
                // Emptied only after the loop, since entries reads from this same attribute.
                CDmArrayAttributeOp<DmElementHandle_t>(presets).RemoveAll();
            }
        }
        set->RemoveAttribute("presets");
    }
};

class CImportQMVV8 final : public CQMVBaseImporter {
public:
    CImportQMVV8() : CQMVBaseImporter("qmv_v8", "qmv_v9") {}

private:
    // Works from the animation set rather than from the control types, so a control is changed
    // only when a set lists it.
    void ConvertElement(CDmElement* set) override {
        if (!SameType(set, "DmeAnimationSet")) return;
        const CDmArrayRef<DmElementHandle_t> controls(set->FindAttribute("controls"));
        for (int i = 0; i < controls.Count(); ++i) {
            CDmElement* control = g_pDataModel->GetElement(controls[i]);
            if (!control) continue;
            // Controls flagged as transforms are left alone. A missing or non-bool flag counts as
            // false, so such a control gets the defaults and loses its "midpoint".
            const CDmAttribute* transform = control->FindTypedAttribute("transform", AT_BOOL);
            if (transform && transform->GetValueBool()) continue;
            control->InitValueFloat("defaultBalance", 0.5f);
            control->InitValueFloat("defaultMultilevel", 0.5f);
            control->RemoveAttribute("midpoint");
        }
    }
};

// A colour channel: clamped to [0, 255] and truncated; NaN reads as 0.
int ColorChannel(float x) {
    if (!(x > 0.0f)) return 0;
    if (x > 255.0f) return 255;
    return int(x);
}

class CImportQMVV9 final : public CQMVBaseImporter {
public:
    // No updater in the table below is named "qmv_v10", so the chain ends after this version.
    CImportQMVV9() : CQMVBaseImporter("qmv_v9", "qmv_v10") {}

private:
    void ConvertElement(CDmElement* e) override {
        // "DmeSpotLight" is listed although version 5 renames it: a file that starts at version 6
        // or later never passes through that step.
        static const char* const kLightTypes[] = {"DmeLight",      "DmeDirectionalLight", "DmeProjectedLight",
                                                  "DmePointLight", "DmeSpotLight",        "DmeAmbientLight"};
        bool light = false;
        for (const char* type : kLightTypes) light = light || SameType(e, type);
        if (!light) return;
        // A colour of any other type is left as it is.
        const CDmAttribute* color = e->FindTypedAttribute("color", AT_VECTOR4);
        if (!color) return;
        const Vector4D v = color->GetValueVector4D();
        // The name stays but the type changes, so the old attribute goes first; its value is
        // already in v. A colour of (255, 127.6, -3, 300) is stored as (255, 127, 0, 255).
        e->RemoveAttribute("color");
        e->SetValueColor("color", Color(ColorChannel(v.x), ColorChannel(v.y), ColorChannel(v.z), ColorChannel(v.w)));
    }
};

// One static object per version. They hold nothing but their two names, and the table below points
// to them without owning them.
CImportQMVV1 s_ImportQMVV1;
CImportQMVV2 s_ImportQMVV2;
CImportQMVV3 s_ImportQMVV3;
CImportQMVV4 s_ImportQMVV4;
CImportQMVV5 s_ImportQMVV5;
CImportQMVV6 s_ImportQMVV6;
CImportQMVV7 s_ImportQMVV7;
CImportQMVV8 s_ImportQMVV8;
CImportQMVV9 s_ImportQMVV9;

// Index 0 is version 1. The order serves callers that go by index; the chain itself finds the next
// version by name.
IDmLegacyUpdater* const kLegacyUpdaters[] = {&s_ImportQMVV1, &s_ImportQMVV2, &s_ImportQMVV3,
                                              &s_ImportQMVV4, &s_ImportQMVV5, &s_ImportQMVV6,
                                              &s_ImportQMVV7, &s_ImportQMVV8, &s_ImportQMVV9};

}  // namespace

int GetLegacyUpdaterCount() { return int(std::size(kLegacyUpdaters)); }
IDmLegacyUpdater* GetLegacyUpdater(int index) {
    // An index outside the table, negative ones included, gives null.
    return index >= 0 && index < GetLegacyUpdaterCount() ? kLegacyUpdaters[index] : nullptr;
}
