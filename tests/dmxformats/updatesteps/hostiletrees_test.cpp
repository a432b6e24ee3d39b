// The animation-set steps on trees that no tool writes: every element in
// every list and reference the steps follow, cycles everywhere. The update
// must end (converted or refused with a reason) without touching freed
// elements; the ASan build runs this too.
#include <utility>

#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/animsettestutil.h"

namespace {

class HostileTreesTest : public AnimSetStepsTest {
protected:
    // One element of each type the steps look at, each listing all of them
    // (and a null entry) in every list, each referring to the one `stride`
    // places on (itself for 0).
    CDmElement* BuildTangle(bool withLayerTimes, size_t stride) {
        const char* types[] = {"DmeFilmClip",
                               "DmeAnimationSet",
                               "DmeControlGroup",
                               "DmeAnimationSetGroup",
                               "DmeRig",
                               "DmeRigAnimSetElements",
                               "DmeTransformControl",
                               "DmeChannel",
                               "DmeChannelsClip",
                               "DmePreset",
                               "DmePresetGroup",
                               "DmeControlDisplaySet",
                               "DmeCombinationOperator",
                               "DmeFloatLogLayer",
                               "DmElement"};
        std::vector<CDmElement*> all;
        for (const char* type : types) all.push_back(Create(type, "Body"));
        const char* lists[] = {"controls",        "children",           "animationSets", "animationSetGroups",
                               "selectionGroups", "displaySets",        "bookmarks",     "elementList",
                               "animSetList",     "displaySetElements", "channels",      "presetGroups",
                               "presets",         "controlValues",      "operators",     "layers"};
        const char* references[] = {
            "rootControlGroup",   "animationSet", "valuechannel", "balancechannel", "multilevelchannel",
            "toElement",          "fromElement",  "position",     "orientation",    "positionChannel",
            "orientationChannel", "displaySet",   "log",          "presetRemap"};
        std::vector<CDmElement*> withNull = all;
        withNull.push_back(nullptr);
        for (size_t i = 0; i < all.size(); ++i) {
            CDmElement* e = all[i];
            for (const char* list : lists) SetList(e, list, withNull);
            for (const char* reference : references) e->SetValueElement(reference, all[(i + stride) % all.size()]);
            for (const char* flag : {"combo", "multi", "transform", "isGroup", "stereo", "isPosition"})
                e->SetValueBool(flag, true);
            e->SetValueFloat("multilevel", 0.5f);
            e->SetValueFloat("balance", 0.25f);
            e->SetValueString("fromAttribute", "result_left");
            e->SetValueString("baseName", "Body");
            SetStrings(e, "selectedControls", {"Body", "Arms"});
            SetStrings(e, "rawControlNames", {"a", "b"});
            if (withLayerTimes) SetInts(e, "times", {0, 0, 10});
            SetFloats(e, "values", {1, 0});
        }
        return all[0];
    }
};

TEST_F(HostileTreesTest, TangledTreesEndEitherWay) {
    for (int version = 1; version < 19; ++version) {
        for (const auto& [withTimes, stride] :
             {std::pair{false, size_t(1)}, {true, size_t(1)}, {true, size_t(0)}, {true, size_t(5)}}) {
            ResetDataModel();
            g_pDataModel->SetAllowUnknownElementTypes(true);
            log.text.clear();
            // Ends either way: converted, refused by a step, or refused
            // because a step destroyed the root (halves and groups of this
            // tree include the clip itself).
            // What is written reads back.
            if (CDmElement* root = ConvertWhole(BuildTangle(withTimes, stride), "qmv_session", version)) {
                EXPECT_STREQ(root->GetName(), "Body") << version;
            }
        }
    }
}

// The root control group is the set itself: its "controls" are the group's.
TEST_F(HostileTreesTest, MultilevelSetThatIsItsOwnRootGroup) {
    CDmElement* set = Create("DmeAnimationSet", "set");
    std::vector<CDmElement*> controls;
    for (const char* name : {"a", "b", "c"}) {
        CDmElement* control = Create("DmElement", name);
        control->SetValueBool("multi", true);
        control->SetValueElement("multilevelchannel", Create("DmeChannel", name));
        controls.push_back(control);
    }
    SetList(set, "controls", controls);
    set->SetValueElement("rootControlGroup", set);
    Run(ConvertMultilevelControls, set);
    for (const CDmElement* control : controls) EXPECT_FALSE(control->HasAttribute("multi"));
}

}  // namespace
