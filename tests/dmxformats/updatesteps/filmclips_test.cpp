// Film clips: animation set groups come and go, display sets move to the
// sets that use them, bookmarks become bookmark sets.
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/animsettestutil.h"

namespace {

// Checks how animation sets, their groups, display sets and bookmarks are rearranged around a film
// clip. One test takes a version 4 clip through the whole update; the others build the input of a
// single step by hand and run just that step. In the full update bookmarks pass from the clip into
// groups and from there into bookmark sets, so the bookmark sets have to be made before flattening
// destroys the groups. Nulls, repeated entries and cycles are put into the lists to pin down what
// each step keeps, skips or visits once.
class FilmClipsTest : public AnimSetStepsTest {};

TEST_F(FilmClipsTest, VersionFourClipEndsWithBookmarkSets) {
    CDmElement* clip = Create("DmeFilmClip", "shot");
    CDmElement* s1 = Create("DmeAnimationSet", "S1");
    CDmElement* s2 = Create("DmeAnimationSet", "S2");
    // A bookmark on the set itself, not on the clip. It turns up in none of the bookmark sets
    // expected below.
    SetList(s1, "bookmarks", {Create("DmeBookmark", "own")});
    for (CDmElement* set : {s1, s2}) set->AddAttribute("controls", AT_ELEMENT_ARRAY);
    SetList(clip, "animationSets", {s1, s2});
    SetList(clip, "bookmarks", {Create("DmeBookmark", "b1"), Create("DmeBookmark", "b2"), Create("DmeBookmark", "b3")});

    CDmElement* root = ConvertWhole(clip, "dmx", 4);
    ASSERT_NE(root, nullptr) << log.text;
    EXPECT_EQ(Names(root, "animationSets"), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_FALSE(root->HasAttribute("animationSetGroups"));
    EXPECT_TRUE(LiveElements("DmeAnimationSetGroup").empty());
    // The default set comes first, then one for each animation set, named after it because the
    // group wrapped round a set takes the set's name.
    EXPECT_EQ(Names(root, "bookmarkSets"), (std::vector<std::string>{"default set", "S1", "S2"}));
    for (CDmElement* set : Elements(root, "bookmarkSets")) {
        EXPECT_STREQ(set->GetTypeString(), "DmeBookmarkSet");
        EXPECT_EQ(Names(set, "bookmarks"), (std::vector<std::string>{"b1", "b2", "b3"})) << set->GetName();
    }
    // The type is checked apart from the value, so that a 0 read from a missing attribute cannot
    // pass. Index 0 is "default set".
    EXPECT_TRUE(root->HasAttribute("activeBookmarkSet", AT_INT));
    EXPECT_EQ(root->GetValueInt("activeBookmarkSet"), 0);
    EXPECT_FALSE(root->HasAttribute("bookmarks"));
    for (CDmElement* set : Elements(root, "animationSets")) EXPECT_FALSE(set->HasAttribute("bookmarks"));
}

TEST_F(FilmClipsTest, GroupsWrapSetsAndPresetRemapsGo) {
    CDmElement* clip = Create("DmeFilmClip", "shot");
    CDmElement* s1 = Create("DmeAnimationSet", "S1");
    CDmElement* s2 = Create("DmeAnimationSet", "S2");
    CDmElement* presetGroup = Create("DmePresetGroup", "presets");
    CDmElement* remap = Create("DmePresetRemap", "remap");
    presetGroup->SetValueElement("presetRemap", remap);
    SetList(s2, "presetGroups", {presetGroup});
    // The null in the middle keeps its place in the result, so the group for S2 is at index 2 and
    // not at 1.
    SetList(clip, "animationSets", {s1, nullptr, s2});
    CDmElement* mark = Create("DmeBookmark", "b1");
    SetList(clip, "bookmarks", {mark, nullptr});
    const DmElementHandle_t remapHandle = remap->GetHandle();

    // The clip's step drops "animationSets" before the walk goes below it.
    CDmElement* top = Create("DmElement", "top");
    // Listing the preset group here as well keeps it within reach of the walk; below the clip
    // alone, its remap would not be visited.
    SetList(top, "children", {clip, presetGroup});
    ASSERT_TRUE(Run(CreateAnimationSetGroups, top));
    EXPECT_EQ(Names(clip, "animationSetGroups"), (std::vector<std::string>{"S1", "<null>", "S2"}));
    CDmElement* group = Elements(clip, "animationSetGroups")[2];
    EXPECT_STREQ(group->GetTypeString(), "DmeAnimationSetGroup");
    EXPECT_EQ(Names(group, "animationSets"), std::vector<std::string>{"S2"});
    // The clip's bookmark list is taken over entry by entry, null included.
    EXPECT_EQ(Names(group, "bookmarks"), (std::vector<std::string>{"b1", "<null>"}));
    EXPECT_TRUE(group->HasAttribute("children", AT_ELEMENT_ARRAY));
    EXPECT_FALSE(clip->HasAttribute("animationSets"));
    // The clip keeps its own list at this stage, although the groups now hold the same marks.
    EXPECT_TRUE(clip->HasAttribute("bookmarks"));
    EXPECT_FALSE(Alive(remapHandle));
    EXPECT_FALSE(presetGroup->HasAttribute("presetRemap"));
}

TEST_F(FilmClipsTest, SharedDisplaySetIsCopiedForEachFurtherSet) {
    CDmElement* group = Create("DmeAnimationSetGroup", "group");
    CDmElement* display = Create("DmeControlDisplaySet", "Face");
    // Four different channel values, so a copy with a lost or swapped channel would show.
    display->SetValueColor("color", Color(9, 8, 7, 6));
    CDmElement* unused = Create("DmeControlDisplaySet", "Unused");
    SetList(group, "displaySets", {display, unused});
    std::vector<CDmElement*> sets, controls;
    for (const char* name : {"S1", "S2", "S3"}) {
        CDmElement* set = Create("DmeAnimationSet", name);
        CDmElement* control = Create("DmElement", name);
        // All three controls refer to one display set, which is what forces the copies.
        control->SetValueElement("displaySet", display);
        SetList(set, "controls", {control});
        sets.push_back(set);
        controls.push_back(control);
    }
    CDmElement* top = Create("DmElement", "top");
    SetList(top, "children", {group, sets[0], sets[1], sets[2]});

    ASSERT_TRUE(Run(MoveDisplaySetsToAnimationSets, top));
    EXPECT_FALSE(group->HasAttribute("displaySets"));
    EXPECT_EQ(Elements(sets[0], "displaySets"), std::vector<CDmElement*>{display});
    EXPECT_EQ(controls[0]->GetValueElement("displaySet"), display);
    std::vector<CDmElement*> copies;
    // Starts at 1 because S1, first in the walk, keeps the original; S2 and S3 must each own a
    // copy that their control now refers to.
    for (int k = 1; k < 3; ++k) {
        const std::vector<CDmElement*> own = Elements(sets[size_t(k)], "displaySets");
        ASSERT_EQ(own.size(), 1u);
        CDmElement* copy = own[0];
        EXPECT_NE(copy, display);
        EXPECT_STREQ(copy->GetTypeString(), "DmeControlDisplaySet");
        EXPECT_STREQ(copy->GetName(), "Face");
        ExpectColor(copy, "color", 9, 8, 7, 6);
        EXPECT_EQ(controls[size_t(k)]->GetValueElement("displaySet"), copy);
        copies.push_back(copy);
    }
    // The copies must differ from each other too, or a change to one set's display set would show
    // up in the other.
    EXPECT_NE(copies[0], copies[1]);
    // No control refers to "Unused", so no animation set takes it over and no list holds it any
    // longer.
    EXPECT_TRUE(ReferrersThrough(unused, "displaySets").empty());
}

TEST_F(FilmClipsTest, BookmarkSetsOnlyForGroupsWithBookmarks) {
    CDmElement* clip = Create("DmeFilmClip", "shot");
    CDmElement* outer = Create("DmeAnimationSetGroup", "outer");
    CDmElement* inner = Create("DmeAnimationSetGroup", "inner");
    CDmElement* empty = Create("DmeAnimationSetGroup", "empty");
    SetList(outer, "bookmarks", {Create("DmeBookmark", "m")});
    SetList(inner, "bookmarks", {Create("DmeBookmark", "n")});
    // An empty list differs from a missing one: this group gets no bookmark set but must still
    // lose the attribute.
    SetList(empty, "bookmarks", {});
    // The group lists itself as a child, yet "outer" may appear only once in the result.
    SetList(outer, "children", {inner, outer});
    SetList(clip, "animationSetGroups", {outer, empty});

    ASSERT_TRUE(Run(CreateBookmarkSets, clip));
    EXPECT_EQ(Names(clip, "bookmarkSets"), (std::vector<std::string>{"default set", "outer", "inner"}));
    // The clip has no bookmarks of its own, so the default set is still made but stays empty.
    EXPECT_TRUE(Names(Elements(clip, "bookmarkSets")[0], "bookmarks").empty());
    EXPECT_EQ(Names(Elements(clip, "bookmarkSets")[2], "bookmarks"), std::vector<std::string>{"n"});
    for (const CDmElement* g : {outer, inner, empty}) EXPECT_FALSE(g->HasAttribute("bookmarks")) << g->GetName();
}

TEST_F(FilmClipsTest, NestedGroupsFlattenOuterFirstAndAllGo) {
    CDmElement* clip = Create("DmeFilmClip", "shot");
    CDmElement* outer = Create("DmeAnimationSetGroup", "outer");
    CDmElement* inner = Create("DmeAnimationSetGroup", "inner");
    CDmElement* deepest = Create("DmeAnimationSetGroup", "deepest");
    SetList(outer, "animationSets", {Create("DmeAnimationSet", "A")});
    SetList(inner, "animationSets", {Create("DmeAnimationSet", "B"), nullptr});
    SetList(deepest, "animationSets", {Create("DmeAnimationSet", "C")});
    SetList(outer, "children", {inner});
    SetList(inner, "children", {deepest, outer});  // a cycle
    // The same group listed twice with a null between: its sets must be taken over once, and the
    // null passed over.
    SetList(clip, "animationSetGroups", {outer, nullptr, outer});

    ASSERT_TRUE(Run(FlattenAnimationSetGroups, clip));
    // outer gives A, its child inner gives B and skips its null, then deepest gives C. The link
    // back to outer and its second listing add nothing.
    EXPECT_EQ(Names(clip, "animationSets"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(clip->HasAttribute("animationSetGroups"));
    // Looks through all live elements and not just the clip's lists, so a nested group that was
    // merely unlinked would be found here.
    EXPECT_TRUE(LiveElements("DmeAnimationSetGroup").empty());
}

}  // namespace
