// Animation sets, presets, control groups and time selections: defaults,
// the owned root group, and the control-name index through adds, removals
// and file reads.
#include "elements/scene/dmeanimationset.h"

#include "scenetestutil.h"

class AnimationSetTest : public SceneElementTest {
protected:
    // The index needs nothing from a control but its name, so a plain DmElement will do.
    CDmElement* Control(const char* name) { return Create("DmElement", name); }
};

TEST_F(AnimationSetTest, DefaultsOfTheHolderClasses) {
    struct IntCase {
        const char* type;
        const char* attribute;
        int value;
    };
    const IntCase ints[] = {
        {"DmeProceduralPresetSettings", "jitteriterations", 5},
        {"DmeProceduralPresetSettings", "smoothiterations", 5},
        {"DmeProceduralPresetSettings", "sharpeniterations", 1},
        {"DmeProceduralPresetSettings", "softeniterations", 1},
        {"DmeTimeSelection", "interpolator_left", 6},
        {"DmeTimeSelection", "interpolator_right", 6},
        {"DmeTimeSelection", "recordingstate", 3},
    };
    for (const IntCase& c : ints) {
        CDmElement* e = Create(c.type);
        // Stops before the next line uses a null element. The IsA check also catches a creation
        // that yields some other class than the one asked for.
        ASSERT_TRUE(e && e->IsA(c.type)) << c.type;
        EXPECT_EQ(e->GetValueInt(c.attribute), c.value) << c.type << " " << c.attribute;
    }
    struct TimeCase {
        const char* type;
        const char* attribute;
        int ticks;
    };
    // Ticks are tenths of a millisecond: 10000 is one second and 833 is 83.3 ms. The left falloff
    // is negative while the right one is positive.
    const TimeCase times[] = {
        {"DmeProceduralPresetSettings", "staggerinterval", 833}, {"DmeTimeSelection", "falloff_left", -10000},
        {"DmeTimeSelection", "falloff_right", 10000},            {"DmeTimeSelection", "hold_left", 0},
        {"DmeTimeSelection", "resampleinterval", 100},
    };
    for (const TimeCase& c : times)
        EXPECT_EQ(Create(c.type)->GetValueTime(c.attribute).GetTenthsOfMS(), c.ticks) << c.attribute;

    CDmElement* settings = Create("DmeProceduralPresetSettings");
    EXPECT_EQ(settings->GetValueFloat("jitterscale"), 1.0f);
    EXPECT_EQ(settings->GetValueFloat("softenscale_vector"), 2.5f);
    EXPECT_EQ(Create("DmeTimeSelection")->GetValueFloat("threshold"), 0.0005f);
    EXPECT_FALSE(Create("DmeTimeSelection")->GetValueBool("enabled"));
    EXPECT_EQ(Create("DmePhonemeMapping")->GetValueFloat("weight"), 1.0f);
    EXPECT_TRUE(Create("DmePresetGroup")->GetValueBool("visible"));
    EXPECT_FALSE(Create("DmePresetGroup")->GetValueBool("readonly"));

    CDmElement* group = Create("DmeControlGroup");
    // The fallback passed to GetValueColorOr is a default Color, not this grey, so a missing
    // attribute fails the comparison instead of passing for the default.
    const Color grey(200, 200, 200, 255);
    EXPECT_EQ(group->GetValueColorOr("groupColor", Color()).GetRawColor(), grey.GetRawColor());
    EXPECT_EQ(group->GetValueColorOr("controlColor", Color()).GetRawColor(), grey.GetRawColor());
    EXPECT_TRUE(group->GetValueBool("snappable"));
}

TEST_F(AnimationSetTest, ANewSetOwnsAFreshRootGroupAReadOneTakesTheFiles) {
    // Two sets are needed here: a root group shared between instances would show up as equal
    // pointers.
    CDmeAnimationSet* a = CreateTypedElement<CDmeAnimationSet>("a");
    CDmeAnimationSet* b = CreateTypedElement<CDmeAnimationSet>("b");
    ASSERT_NE(a->GetRootControlGroup(), nullptr);
    ASSERT_NE(b->GetRootControlGroup(), nullptr);
    EXPECT_NE(a->GetRootControlGroup(), b->GetRootControlGroup());
    EXPECT_STREQ(a->GetRootControlGroup()->GetName(), "unnamed");
    EXPECT_TRUE(a->FindAttribute("rootControlGroup")->IsFlagSet(FATTRIB_MUSTCOPY));

    // A name other than the "unnamed" default tells the group that was written out from one
    // freshly made while reading.
    a->GetRootControlGroup()->SetName("fromFile");
    const std::string text = Write("keyvalues2", a);
    // Counts all allocated elements, not just groups. It is taken after the write and right before
    // the read, so the final comparison covers the read alone; set b and its group are in both
    // counts and cancel out.
    const int groupsBefore = g_pDataModel->GetAllocatedElementCount();
    CDmeAnimationSet* read = CastElement<CDmeAnimationSet>(Read(text, "keyvalues2", "/tmp/animsettest/a.dmx"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetRootControlGroup(), nullptr);
    EXPECT_STREQ(read->GetRootControlGroup()->GetName(), "fromFile");
    // The read set and group replace the originals (same ids); reading made
    // no group of its own on the side.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), groupsBefore);
}

// Follows one index through a run of edits, so each step depends on the array left by the step
// before. Names match without regard to case, and a second control of the same name adds no entry.
TEST_F(AnimationSetTest, TheFirstControlOfANameHoldsTheIndexUntilItLeaves) {
    CDmeAnimationSet* set = CreateTypedElement<CDmeAnimationSet>("set");
    CDmElement* foo = Control("Foo");
    CDmElement* fooUpper = Control("FOO");
    CDmElement* bar = Control("bar");
    set->Controls().AddToTail(foo);
    set->Controls().AddToTail(fooUpper);
    set->Controls().AddToTail(bar);
    // Three controls but two entries: "Foo" and "FOO" share one, "bar" has its own.
    EXPECT_EQ(set->ControlNameCount(), 2);
    EXPECT_EQ(set->FindControlByName("foo"), foo);
    EXPECT_EQ(set->FindControlByName("BAR"), bar);
    EXPECT_EQ(set->FindControlByName("baz"), nullptr);
    EXPECT_EQ(set->FindControlByName(nullptr), nullptr);

    // The unindexed control leaves: the entry stays with the first one.
    set->Controls().Remove(1);
    EXPECT_EQ(set->FindControlByName("foo"), foo);

    // The indexed one leaves: the next of that name takes the entry.
    set->Controls().InsertBefore(1, fooUpper);
    // The array is now Foo, FOO, bar. Taking out slot 0 removes the control that holds the entry,
    // so the index must look for another of that name. FOO then slides into slot 0, which is why
    // the second Remove(0) hits it and leaves only bar.
    set->Controls().Remove(0);
    EXPECT_EQ(set->FindControlByName("foo"), fooUpper);
    set->Controls().Remove(0);
    EXPECT_EQ(set->FindControlByName("foo"), nullptr);
    EXPECT_EQ(set->FindControlByName("bar"), bar);

    set->Controls().AddToTail(foo);
    set->Controls().AddToTail(fooUpper);
    // The array holds bar, Foo and FOO at this point, so clearing has to work with a duplicate
    // name present as well.
    set->Controls().RemoveAll();
    EXPECT_EQ(set->ControlNameCount(), 0);
}

TEST_F(AnimationSetTest, AReadSetIndexesItsControlsPastAMissingOne) {
    // The second array entry refers by id to an element that the text never defines, so it cannot
    // be resolved. It sits between named controls to show that indexing carries on after it.
    const char* text =
        "<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n"
        "\"DmeAnimationSet\"\n{\n"
        " \"id\" \"elementid\" \"6baf56fc-b3ba-4c15-89ea-c60698c6909b\"\n"
        " \"name\" \"string\" \"set\"\n"
        " \"controls\" \"element_array\"\n [\n"
        "  \"DmElement\" { \"id\" \"elementid\" \"7b40f2f4-2971-4e0c-b11d-dd5d8205d7a1\" \"name\" \"string\" \"Foo\" },\n"
        "  \"element\" \"00000000-1111-2222-3333-444444444444\",\n"
        "  \"DmElement\" { \"id\" \"elementid\" \"12f7c1b4-e2c3-425e-8675-2a95d079a65e\" \"name\" \"string\" \"bar\" },\n"
        "  \"DmElement\" { \"id\" \"elementid\" \"22f7c1b4-e2c3-425e-8675-2a95d079a65e\" \"name\" \"string\" \"FOO\" }\n"
        " ]\n"
        "}\n";
    CDmeAnimationSet* set = CastElement<CDmeAnimationSet>(Read(text, "keyvalues2", "/tmp/animsettest/missing.dmx"));
    ASSERT_NE(set, nullptr);
    // The unresolved entry keeps its slot, so Foo, the gap, bar and FOO make 4, while the index
    // holds just the names foo and bar.
    ASSERT_EQ(set->Controls().Count(), 4);
    EXPECT_EQ(set->ControlNameCount(), 2);
    ASSERT_NE(set->FindControlByName("bar"), nullptr);
    // The first control in array order wins on a read too, and it keeps its own spelling: asking
    // for "FOO" returns the one named "Foo".
    EXPECT_STREQ(set->FindControlByName("FOO")->GetName(), "Foo");
}
