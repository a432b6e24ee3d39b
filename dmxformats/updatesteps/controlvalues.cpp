// Update steps on control values: a value with a balance becomes left and
// right values (3), a multilevel value moves into a "multi_" element of its
// own (9), and the attributes those left behind go (10).
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/updatewalk.h"

namespace {

// Rewrites control values in three passes, each entered with one element at a time and choosing
// its work by element type. The first pass splits value and balance into sides, merges the keys of
// the two channels into the side channels' layers, and destroys the old channels. The second gives
// multilevel values elements of their own and regroups the controls; the third reads the side
// defaults written by the first, then drops them. Within an animation set, edits can destroy
// elements or move list entries, so loops run over handle copies or look lists up again. A false
// result, usually from StepFails, stops the update.
constexpr const char* kBalanceStep = "ConvertBalanceToStereo";
constexpr const char* kMultilevelStep = "ConvertMultilevelControls";

bool IsLogLayerType(const CDmElement* element) {
    static const char* const kLayerTypes[] = {
        "DmeLogLayer",        "DmeIntLogLayer",     "DmeFloatLogLayer",   "DmeBoolLogLayer",   "DmeColorLogLayer",
        "DmeVector2LogLayer", "DmeVector3LogLayer", "DmeVector4LogLayer", "DmeQAngleLogLayer", "DmeQuaternionLogLayer",
        "DmeKMatrixLogLayer", "DmeStringLogLayer",  "DmeTimeLogLayer"};
    for (const char* type : kLayerTypes)
        if (IsElementType(element, type)) return true;
    return false;
}

template <class T>
std::vector<T> ArrayValues(const CDmElement* element, const char* name) {
    // T selects the array type asked for, so a list of another type reads as empty instead of
    // being reinterpreted.
    const CDmAttribute* a = element ? element->FindTypedAttribute(name, ArrayTypeOf<T>()) : nullptr;
    if (!a) return {};
    const CUtlVector<T>& values = a->GetValue<CUtlVector<T>>();
    return std::vector<T>(values.Base(), values.Base() + values.Count());
}

template <class T>
void AppendArray(CDmAttribute* attribute, const std::vector<T>& values) {
    if (!attribute || values.empty()) return;
    CDmArrayAttributeOp<T> op(attribute);
    // The old count is where the new entries start. Room is made first and then filled in one
    // call, so the existing entries keep their places.
    const int first = op.Count();
    if (op.InsertMultipleBefore(first, int(values.size())) < 0) return;
    op.SetMultiple(first, int(values.size()), values.data());
}

bool ConvertCombinationOperator(CDmElement* op) {
    CDmAttribute* controlValues = op->FindTypedAttribute("controlValues", AT_VECTOR3_ARRAY);
    CDmAttribute* laggedValues = op->FindTypedAttribute("controlValuesLagged", AT_VECTOR3_ARRAY);
    // All three lists are checked before any value is changed, so a failing operator is left as it
    // was.
    if (!FindElementArray(op, "controls")) return StepFails(kBalanceStep, op, "has no \"controls\" list");
    if (!controlValues) return StepFails(kBalanceStep, op, "has no vector3 list \"controlValues\"");
    if (!laggedValues) return StepFails(kBalanceStep, op, "has no vector3 list \"controlValuesLagged\"");
    const std::vector<DmElementHandle_t> controls = ElementListHandles(op, "controls");
    // The value lists run parallel to "controls": entry j of each belongs to control j.
    for (size_t j = 0; j < controls.size(); ++j) {
        const CDmElement* control = g_pDataModel->GetElement(controls[j]);
        if (!control || !control->GetValueBool("stereo")) continue;
        const CDmAttribute* rawNames = control->FindTypedAttribute("rawControlNames", AT_STRING_ARRAY);
        if (!rawNames) continue;
        // A control with two raw names is split around 0.5, any other around 0.
        const float d = rawNames->GetValue<CUtlVector<CUtlSymbolLarge>>().Count() == 2 ? 0.5f : 0.0f;
        for (CDmAttribute* list : {controlValues, laggedValues}) {
            CDmArrayAttributeOp<Vector> values(list);
            // A list shorter than "controls" has no entry to convert.
            if (int(j) >= values.Count()) continue;
            const Vector old = values[int(j)];
            // In the old vector x is the value and y the balance; in the new one x is left and y
            // is right, while z is carried over. With d = 0, (1, 0.75, z) becomes (0.5, 1, z).
            Vector split(0, 0, old.z);
            SplitStereoValue(old.x, old.y, d, split.x, split.y);
            values.Set(int(j), split);
        }
    }
    return true;
}

// The first channels clip listing the channel that the owner reaches.
CDmElement* FindChannelsClipForChannel(const CDmElement* owner, const CDmElement* channel) {
    if (!owner) return nullptr;
    std::vector<ElementPathItem_t> path;
    for (CDmElement* clip : ReferrersThrough(channel, "channels")) {
        if (!IsElementType(clip, "DmeChannelsClip")) continue;
        // A clip qualifies if it is the owner itself or can be reached from it, which keeps a clip
        // of an unrelated owner from being picked.
        if (clip == owner || clip->FindReferringPath(owner->GetHandle(), path, TD_ALL)) return clip;
    }
    return nullptr;
}

// The keys of one layer: "times" and "values" paired up to the shorter.
struct LayerKeys {
    std::vector<DmeTime_t> times;
    std::vector<float> values;
    // Index keys only below this count: with 3 times and 2 values the third time is ignored.
    size_t Count() const { return std::min(times.size(), values.size()); }
};

// Linear interpolation between keys next - 1 and next, so next must be at least 1 and below
// Count().
float InterpolateAt(DmeTime_t t, const LayerKeys& keys, size_t next) {
    // The subtraction is done in 64 bits, since two far-apart 32-bit times could overflow an int.
    const int64_t t0 = keys.times[next - 1].GetTenthsOfMS();
    const int64_t span = int64_t(keys.times[next].GetTenthsOfMS()) - t0;
    // Two keys at one time: the later one holds from there on.
    if (span == 0) return keys.values[next];
    // With keys at 0 and 1000 and t = 250, f is 0.25, and values 2 and 6 give 3.
    const float f = float(double(int64_t(t.GetTenthsOfMS()) - t0) / double(span));
    return keys.values[next - 1] + (keys.values[next] - keys.values[next - 1]) * f;
}

// Merges value and balance keys into left and right keys, appended after
// the layers' own keys.
void MergeStereoKeys(const LayerKeys& value, const LayerKeys& balance, float defaultValue, float defaultBalance,
                     CDmElement* leftLayer, CDmElement* rightLayer) {
    // The counts guard every index below. One side may be empty: its default then stands in for
    // it, and when both are empty nothing is appended.
    const size_t nv = value.Count(), nb = balance.Count();
    std::vector<DmeTime_t> times;
    std::vector<float> left, right;
    times.reserve(std::max(nv, nb));
    left.reserve(std::max(nv, nb));
    right.reserve(std::max(nv, nb));
    size_t i = 0, j = 0;
    // A merge of two time-ordered lists, with i and j as the next unused keys. Value keys at 0 and
    // 10 (0 and 1) with one balance key at 5 (0.5) give keys at 0, 5 and 10 with 0, 0.5 and 1 on
    // both sides.
    for (;;) {
        DmeTime_t t;
        float v, b;
        if (i >= nv) {
            if (j >= nb) break;
            t = balance.times[j];
            // The value keys have run out, so the last one is held for the remaining balance keys.
            v = nv > 0 ? value.values[nv - 1] : defaultValue;
            b = balance.values[j];
            ++j;
        } else if (j >= nb) {
            t = value.times[i];
            v = value.values[i];
            // Likewise the last balance is held for the remaining value keys.
            b = nb > 0 ? balance.values[nb - 1] : defaultBalance;
            ++i;
        } else {
            const DmeTime_t tv = value.times[i], tb = balance.times[j];
            v = value.values[i];
            b = balance.values[j];
            if (tb > tv) {
                t = tv;
                // The balance has no key at this time, so it is interpolated between its
                // neighbours. Before its first key there is no earlier neighbour, and the first
                // key's balance set above is used.
                if (j > 0) b = InterpolateAt(tv, balance, j);
                ++i;
            } else if (tb < tv) {
                t = tb;
                if (i > 0) v = InterpolateAt(tb, value, i);
                ++j;
            } else {
                // Keys at the same time are used up together and give one output key, not two.
                t = tv;
                ++i;
                ++j;
            }
        }
        float l, r;
        // The control's default value is the neutral point, so the weaker side fades toward that
        // default and not toward zero.
        SplitStereoValue(v, b, defaultValue, l, r);
        times.push_back(t);
        left.push_back(l);
        right.push_back(r);
    }
    // Both sides get the same times, so their keys stay aligned one to one.
    AppendArray(leftLayer->FindTypedAttribute("times", AT_TIME_ARRAY), times);
    AppendArray(rightLayer->FindTypedAttribute("times", AT_TIME_ARRAY), times);
    AppendArray(leftLayer->FindTypedAttribute("values", AT_FLOAT_ARRAY), left);
    AppendArray(rightLayer->FindTypedAttribute("values", AT_FLOAT_ARRAY), right);
}

// Points a stereo side's channel at the control's new value.
void BindSideChannel(CDmElement* side, CDmElement* control, const char* attribute, const CDmElement* valueChannel) {
    // The channel now reads from the control's side attribute, and it takes over the mode of the
    // value channel it replaces.
    side->SetValueElement("fromElement", control);
    side->SetValueString("fromAttribute", attribute);
    side->SetValueInt("mode", valueChannel->GetValueInt("mode"));
}

// Channels to take out of channels clips' lists. A session's channels clip
// holds every channel of the shot, so each removal on its own would cost a
// pass over that list per control; the set's step removes them all in one
// pass per clip at its end instead (also when it fails).
class PendingChannelRemovals {
public:
    // Keyed by handles, so an entry stays usable after the channel or even the clip has been
    // destroyed.
    void Add(const CDmElement* clip, DmElementHandle_t channel) { m_Channels[clip->GetHandle()].insert(channel); }
    ~PendingChannelRemovals() {
        for (const auto& [clipHandle, channels] : m_Channels) {
            CDmElement* clip = g_pDataModel->GetElement(clipHandle);
            // A clip destroyed in the meantime resolves to null and gives no list, so it is passed
            // over.
            CDmAttribute* list = FindElementArray(clip, "channels");
            if (!list) continue;
            std::vector<DmElementHandle_t> kept;
            // Copying the kept handles in list order leaves the remaining channels in their old
            // sequence.
            for (DmElementHandle_t h : ElementListHandles(clip, "channels"))
                if (!channels.count(h)) kept.push_back(h);
            CDmArrayAttributeOp<DmElementHandle_t>(list).CopyArray(kept.data(), int(kept.size()));
        }
    }

private:
    std::map<DmElementHandle_t, std::set<DmElementHandle_t>> m_Channels;
};

bool ConvertComboControl(CDmElement* control, CDmElement* owner, PendingChannelRemovals& removals) {
    // Everything needed from the old attributes is read first, because the loop below removes
    // them.
    const float v = control->GetValueFloat("value");
    const float b = control->GetValueFloat("balance");
    const float dv = control->GetValueFloat("defaultValue");
    const float db = control->GetValueFloat("defaultBalance");
    const DmElementHandle_t valueHandle = control->GetValueElementHandle("valuechannel");
    const DmElementHandle_t balanceHandle = control->GetValueElementHandle("balancechannel");
    for (const char* name : {"value", "balance", "defaultValue", "defaultBalance", "valuechannel", "balancechannel"})
        control->RemoveAttribute(name);
    float left, right;
    SplitStereoValue(v, b, dv, left, right);
    control->SetValueFloat("leftValue", left);
    control->SetValueFloat("rightValue", right);
    // The default is scaled toward zero here. SplitStereoValue with dv as both value and neutral
    // point would return dv for both sides whatever the balance. With dv = 1 and db = 0.75, left
    // becomes 0.5 and right 1.
    control->SetValueFloat("defaultLeftValue", db <= 0.5f ? dv : (1.0f - db) * 2.0f * dv);
    control->SetValueFloat("defaultRightValue", db >= 0.5f ? dv : 2.0f * db * dv);

    CDmElement* valueChannel = g_pDataModel->GetElement(valueHandle);
    CDmElement* balanceChannel = g_pDataModel->GetElement(balanceHandle);
    // A control without both channels is finished: its side values are set and there is no log to
    // merge.
    if (!valueChannel || !balanceChannel) return true;
    CDmElement* clip = FindChannelsClipForChannel(owner, valueChannel);
    if (!clip) return true;
    // Noted before the checks that can fail, so both old channels leave the clip's list in those
    // cases too.
    removals.Add(clip, valueHandle);
    removals.Add(clip, balanceHandle);
    // The side channels are found through the element the value channel drives: they are the ones
    // reading its "result_left" and "result_right".
    CDmElement* target = valueChannel->GetValueElement("toElement");
    CDmElement* leftChannel = FindChannelByTarget(target, "result_left", CHANNEL_FROM);
    CDmElement* rightChannel = FindChannelByTarget(target, "result_right", CHANNEL_FROM);
    if (!leftChannel || !rightChannel)
        return StepFails(kBalanceStep, control,
                         "has a value channel that leads to no \"result_left\" or \"result_right\" channel");
    control->SetValueElement("leftvaluechannel", leftChannel);
    control->SetValueElement("rightvaluechannel", rightChannel);
    BindSideChannel(leftChannel, control, "leftValue", valueChannel);
    BindSideChannel(rightChannel, control, "rightValue", valueChannel);

    // All four layers are needed for a merge. If one is missing the control keeps its new channel
    // links, and the old channels and layers are not destroyed.
    CDmElement* valueLayer = GetSingleLogLayer(valueChannel);
    CDmElement* balanceLayer = GetSingleLogLayer(balanceChannel);
    CDmElement* leftLayer = GetSingleLogLayer(leftChannel);
    CDmElement* rightLayer = GetSingleLogLayer(rightChannel);
    if (!valueLayer || !balanceLayer || !leftLayer || !rightLayer) return true;
    // The time lists may still be int lists, since this set can be reached before its layers are.
    // They are changed here so that the reads and appends below find time lists.
    if (!EnsureTimeArray(valueLayer->FindAttribute("times")) || !EnsureTimeArray(balanceLayer->FindAttribute("times")))
        return StepFails(kBalanceStep, control, "has a value or balance layer without usable \"times\"");
    if (!EnsureTimeArray(leftLayer->FindAttribute("times")) || !EnsureTimeArray(rightLayer->FindAttribute("times")) ||
        !leftLayer->HasAttribute("values", AT_FLOAT_ARRAY) || !rightLayer->HasAttribute("values", AT_FLOAT_ARRAY))
        return StepFails(kBalanceStep, control,
                         "has a left or right layer without usable \"times\" or float \"values\"");

    // Copies: a hostile file may share one layer between the sides.
    const LayerKeys valueKeys{ArrayValues<DmeTime_t>(valueLayer, "times"), ArrayValues<float>(valueLayer, "values")};
    const LayerKeys balanceKeys{ArrayValues<DmeTime_t>(balanceLayer, "times"),
                                ArrayValues<float>(balanceLayer, "values")};
    MergeStereoKeys(valueKeys, balanceKeys, dv, db, leftLayer, rightLayer);

    // The layer handles are taken now, because destroying a channel may leave the layer pointers
    // stale. Looking them up again gives null for a layer that is already gone.
    const DmElementHandle_t valueLayerHandle = valueLayer->GetHandle();
    const DmElementHandle_t balanceLayerHandle = balanceLayer->GetHandle();
    g_pDataModel->DestroyElement(valueHandle);
    DestroyElementRecursive(g_pDataModel->GetElement(valueLayerHandle), TD_ALL);
    g_pDataModel->DestroyElement(balanceHandle);
    DestroyElementRecursive(g_pDataModel->GetElement(balanceLayerHandle), TD_ALL);
    return true;
}

// A file may make a destroyed channel's layer reach anything, the set and
// its owner included: both are looked up again by handle after each control.
bool ConvertAnimationSetBalance(CDmElement* animationSet) {
    const CDmElement* firstOwner = FindReferencingElementByName<CDmElement>(animationSet, "animationSets");
    // A set that no element lists under "animationSets" is left unchanged.
    if (!firstOwner) return true;
    const DmElementHandle_t setHandle = animationSet->GetHandle();
    const DmElementHandle_t ownerHandle = firstOwner->GetHandle();
    // Lives until the function returns, so its destructor edits the clips after the controls,
    // operators and presets are done, or on any earlier return.
    PendingChannelRemovals removals;
    // Walks a copy of the list, since converting a control can destroy elements that the list
    // names.
    for (DmElementHandle_t handle : ElementListHandles(animationSet, "controls")) {
        CDmElement* owner = g_pDataModel->GetElement(ownerHandle);
        CDmElement* control = g_pDataModel->GetElement(handle);
        if (!owner || !g_pDataModel->GetElement(setHandle)) return true;
        if (!control) continue;
        // A control without the flag has no use for the multilevel attributes. Those of a flagged
        // control are kept for ConvertMultilevelControls to read.
        if (!control->GetValueBool("multi"))
            for (const char* name : {"multilevel", "defaultMultilevel", "multilevelchannel"})
                control->RemoveAttribute(name);
        // A control without a combined balance keeps its "value" as it is and loses just the
        // balance attributes.
        if (!control->GetValueBool("combo")) {
            for (const char* name : {"balance", "defaultBalance", "balancechannel"}) control->RemoveAttribute(name);
            continue;
        }
        if (!ConvertComboControl(control, owner, removals)) return false;
    }
    const CDmAttribute* operators = FindElementArray(g_pDataModel->GetElement(setHandle), "operators");
    // Counts down so that removing entry i leaves the lower ones in place.
    for (int i = operators ? operators->GetValue<CUtlVector<DmElementHandle_t>>().Count() : 0; --i >= 0;) {
        // An operator entry may be the set itself.
        CDmAttribute* list = FindElementArray(g_pDataModel->GetElement(setHandle), "operators");
        if (!list) break;
        CDmArrayAttributeOp<DmElementHandle_t> op(list);
        // Destroying an entry may have shortened the list by more than one, so the index is
        // checked against the present count.
        if (i >= op.Count()) continue;
        const DmElementHandle_t h = op[i];
        CDmElement* entry = g_pDataModel->GetElement(h);
        // Operators of other types stay. Entries that resolve to nothing fall through and are
        // removed along with the balance operators.
        if (entry && !IsElementType(entry, "DmeBalanceToStereoCalculatorOperator")) continue;
        // Out of the list first, then destroyed, so the list does not keep a handle to a dead
        // operator.
        op.Remove(i);
        if (entry) g_pDataModel->DestroyElement(h);
    }
    // Presets are converted from here and also when the step meets them as elements. The second
    // visit finds no "balance" and changes nothing.
    for (DmElementHandle_t groupHandle : ElementListHandles(g_pDataModel->GetElement(setHandle), "presetGroups"))
        for (DmElementHandle_t presetHandle : ElementListHandles(g_pDataModel->GetElement(groupHandle), "presets"))
            ConvertPresetBalance(g_pDataModel->GetElement(presetHandle));
    return true;
}

}  // namespace

bool EnsureTimeArray(CDmAttribute* attribute) {
    if (!attribute) return false;
    if (attribute->GetType() == AT_INT_ARRAY) attribute->ChangeType(AT_TIME_ARRAY);
    // The type is read again after the change, so a conversion that did not take place is reported
    // as false.
    return attribute->GetType() == AT_TIME_ARRAY;
}

bool ConvertPresetBalance(CDmElement* preset) {
    if (!preset) return true;
    const std::vector<DmElementHandle_t> values = ElementListHandles(preset, "controlValues");
    if (values.empty()) return true;
    // These two presets skip the split: both sides get the plain value, whatever balance is
    // stored.
    const bool zeroOrOne = NamesEqualNoCase(preset->GetName(), "zero") || NamesEqualNoCase(preset->GetName(), "one");
    for (DmElementHandle_t handle : values) {
        CDmElement* entry = g_pDataModel->GetElement(handle);
        if (!entry) break;
        // The presence of "balance" marks an entry still to be converted, which makes a repeated
        // entry or a second call harmless to the values already split.
        if (!entry->HasAttribute("balance")) continue;
        // The neutral point comes from the control's name. For "JawH" with v = 1 and b = 0.75 it
        // is 0.5, so left is 0.5 * 0.5 + 0.5 = 0.75 and right is 1.
        const float d = GetFaceControlBalanceDefault(entry->GetName());
        const float v = entry->GetValueFloat("value");
        const float b = entry->GetValueFloat("balance");
        entry->RemoveAttribute("value");
        entry->RemoveAttribute("balance");
        float left = v, right = v;
        if (!zeroOrOne) SplitStereoValue(v, b, d, left, right);
        entry->SetValueFloat("leftValue", left);
        entry->SetValueFloat("rightValue", right);
    }
    return true;
}

bool ConvertBalanceToStereo(CDmElement* element) {
    // A log layer needs no more than its times in the right type; its values are untouched here.
    if (IsLogLayerType(element)) {
        if (!EnsureTimeArray(element->FindAttribute("times")))
            return StepFails(kBalanceStep, element, "has no int or time list \"times\"");
        return true;
    }
    if (IsElementType(element, "DmeCombinationOperator")) return ConvertCombinationOperator(element);
    if (IsElementType(element, "DmePreset")) return ConvertPresetBalance(element);
    if (IsElementType(element, "DmeAnimationSet")) return ConvertAnimationSetBalance(element);
    return true;
}

namespace {

// Converts the multilevel controls of one group; false stops at a fault.
bool ConvertGroupMultiControls(CDmElement* set, CDmElement* group, bool report) {
    CDmAttribute* setControls = FindElementArray(set, "controls");
    CDmAttribute* groupControlsAttribute = FindElementArray(group, "controls");
    if (!groupControlsAttribute) return true;
    int i = 0;
    for (;;) {
        // Looked up again each time: the edits below may add attributes.
        groupControlsAttribute = FindElementArray(group, "controls");
        if (!groupControlsAttribute) return true;
        CDmArrayAttributeOp<DmElementHandle_t> groupControls(groupControlsAttribute);
        if (i >= groupControls.Count()) return true;
        CDmElement* control = g_pDataModel->GetElement(groupControls[i]);
        if (!control) {
            ++i;
            continue;
        }
        // The flag alone is not enough: without a resolving channel the control stays in the group
        // and just loses its multilevel attributes.
        CDmElement* channel = control->GetValueBool("multi") ? control->GetValueElement("multilevelchannel") : nullptr;
        bool converted = false;
        if (channel) {
            const std::string name = std::string("multi_") + control->GetName();
            CDmElement* multi =
                g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name.c_str(), control->GetFileId()));
            if (!multi) return true;
            // The new element takes the group's visit mark, as new control groups do in
            // FindOrCreateChildControlGroup.
            InheritVisitMark(multi, group);
            multi->SetValueFloat("value", control->GetValueFloat("multilevel"));
            multi->SetValueFloat("defaultValue", control->GetValueFloat("defaultMultilevel"));
            multi->SetValueElement("channel", channel);

            CDmArrayAttributeOp<DmElementHandle_t> controls(setControls);
            int at = -1;
            for (int k = 0; k < controls.Count() && at < 0; ++k)
                if (controls[k] == control->GetHandle()) at = k;
            // A control that its own set does not list cannot be moved to the front, so the group
            // stops here.
            if (at < 0)
                return report ? StepFails(kMultilevelStep, control, "is not in its animation set's \"controls\"")
                              : false;
            // Removed before it is inserted again, so it is not listed twice. Converting C in [A,
            // B, C] gives [C, multi_C, A, B], and a control converted later goes in front of
            // those.
            controls.Remove(at);
            controls.InsertBefore(0, control->GetHandle());
            controls.InsertBefore(1, multi->GetHandle());
            // The channel now reads the new element's "value", where the control's "multilevel"
            // went.
            channel->SetValueElement("fromElement", multi);
            channel->SetValueString("fromAttribute", "value");

            CDmElement* ownGroup = CreateControlGroup(control->GetName(), group);
            CDmAttribute* ownControls = FindElementArray(ownGroup, "controls");
            if (!ownControls)
                return report ? StepFails(kMultilevelStep, control, "got a control group without \"controls\"") : false;
            // The control comes first and its multilevel element second, the same order as in the
            // set's list.
            CDmArrayAttributeOp<DmElementHandle_t>(ownControls).AddToTail(control->GetHandle());
            CDmArrayAttributeOp<DmElementHandle_t>(ownControls).AddToTail(multi->GetHandle());
            // The list is looked up afresh, as creating the group may have changed this group's
            // attributes. Entry i is still the control, because nothing before it was removed.
            CDmArrayAttributeOp<DmElementHandle_t>(FindElementArray(group, "controls")).Remove(i);
            converted = true;
        }
        // Runs for unconverted controls as well, so no resolving control of the group keeps these
        // attributes.
        for (const char* attribute : {"multi", "multilevel", "defaultMultilevel", "multilevelchannel"})
            control->RemoveAttribute(attribute);
        // A converted control left index i: the next entry moved into it.
        if (!converted) ++i;
    }
}

// The groups below the root first, each once, then the root: the order in
// which a recursion into "children" before a group's own controls meets
// them.
bool ConvertMultiControls(CDmElement* set, CDmElement* rootGroup) {
    if (!rootGroup) return true;
    std::vector<DmElementHandle_t> order;
    std::set<DmElementHandle_t> visited{rootGroup->GetHandle()};
    struct Frame {
        DmElementHandle_t group;
        std::vector<DmElementHandle_t> children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({rootGroup->GetHandle(), ElementListHandles(rootGroup, "children")});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // A group is recorded once its children are used up, which puts it behind all groups
        // entered below it. Root R with children A and B, and A with child C, gives C, A, B, R.
        if (frame.next >= frame.children.size()) {
            order.push_back(frame.group);
            stack.pop_back();
            continue;
        }
        // The index is advanced before the push below, which may move the frames and leave `frame`
        // dangling.
        const DmElementHandle_t child = frame.children[frame.next++];
        CDmElement* childGroup = g_pDataModel->GetElement(child);
        // A group met before, by a cycle or a second parent, is not entered again.
        if (!childGroup || !visited.insert(child).second) continue;
        stack.push_back({child, ElementListHandles(childGroup, "children")});
    }
    for (DmElementHandle_t handle : order) {
        // Resolved by handle again, since earlier conversions ran after the order was made.
        CDmElement* group = g_pDataModel->GetElement(handle);
        if (!group) continue;
        const bool isRoot = handle == rootGroup->GetHandle();
        // Faults below the root are passed over; the root's stops the update.
        if (!ConvertGroupMultiControls(set, group, isRoot) && isRoot) return false;
    }
    return true;
}

void ConvertPresetMultilevel(CDmElement* preset) {
    CDmAttribute* list = FindElementArray(preset, "controlValues");
    if (!list) return;
    // The count is read afresh on each turn because the body inserts entries.
    for (int i = 0; i < CDmArrayAttributeOp<DmElementHandle_t>(list).Count(); ++i) {
        CDmArrayAttributeOp<DmElementHandle_t> values(list);
        CDmElement* entry = g_pDataModel->GetElement(values[i]);
        const CDmAttribute* multilevel = entry ? entry->FindTypedAttribute("multilevel", AT_FLOAT) : nullptr;
        if (!multilevel) continue;
        const std::string name = std::string("multi_") + entry->GetName();
        CDmElement* multi =
            g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name.c_str(), entry->GetFileId()));
        if (!multi) continue;
        InheritVisitMark(multi, preset);
        // The value is read while the attribute still exists; it is removed from the entry further
        // down.
        multi->SetValueFloat("value", multilevel->GetValueFloat());
        // The new entry goes right behind its source: [a, b] with a multilevel on a becomes [a,
        // multi_a, b], and the walk goes on at b.
        values.InsertBefore(i + 1, multi->GetHandle());
        entry->RemoveAttribute("multilevel");
        ++i;  // the new entry is not walked
    }
}

}  // namespace

bool ConvertMultilevelControls(CDmElement* element) {
    if (IsElementType(element, "DmeAnimationSet")) {
        if (!FindElementArray(element, "controls"))
            return StepFails(kMultilevelStep, element, "has no \"controls\" list");
        // A set without a root control group passes unchanged, since ConvertMultiControls accepts
        // null.
        return ConvertMultiControls(element, element->GetValueElement("rootControlGroup"));
    }
    if (IsElementType(element, "DmePreset")) ConvertPresetMultilevel(element);
    return true;
}

bool RemoveStaleControlAttributes(CDmElement* element) {
    if (!IsElementType(element, "DmeAnimationSet")) return true;
    if (!FindElementArray(element, "controls"))
        return StepFails("RemoveStaleControlAttributes", element, "has no \"controls\" list");
    for (DmElementHandle_t handle : ElementListHandles(element, "controls")) {
        CDmElement* control = g_pDataModel->GetElement(handle);
        if (!control) continue;
        // The mere presence of "combo", whatever its value, sends a control down the value branch;
        // controls without it are treated as transform controls.
        if (control->HasAttribute("combo")) {
            if (control->GetValueBool("combo")) {
                // One default is rebuilt as the mean of the two sides, 0.5 and 1 giving 0.75. It
                // must be computed before the side defaults are removed below.
                control->SetValueFloat(
                    "defaultValue",
                    (control->GetValueFloat("defaultLeftValue") + control->GetValueFloat("defaultRightValue")) * 0.5f);
                control->RemoveAttribute("value");
                control->RemoveAttribute("channel");
            } else {
                // A control without sides keeps its single "value" and "channel" and loses the
                // side attributes instead.
                for (const char* name : {"rightValue", "leftValue", "rightvaluechannel", "leftvaluechannel"})
                    control->RemoveAttribute(name);
            }
            for (const char* name : {"combo", "defaultLeftValue", "defaultRightValue"}) control->RemoveAttribute(name);
        } else {
            // A missing flag is treated like a false one here, so the position attributes go in
            // both cases.
            if (!control->GetValueBool("isPosition")) {
                control->RemoveAttribute("position");
                control->RemoveAttribute("valuePosition");
            }
            if (!control->GetValueBool("isOrientation")) {
                control->RemoveAttribute("orientation");
                control->RemoveAttribute("valueOrientation");
            }
            // The flags go last, after the two tests above have read them.
            for (const char* name : {"transform", "isPosition", "isOrientation"}) control->RemoveAttribute(name);
        }
    }
    return true;
}
