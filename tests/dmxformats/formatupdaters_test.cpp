// Format updaters: which steps a file's version runs, through the data
// model's load of files written in the older layouts.
#include "dmxformats/formatupdaters.h"

#include "dmxformats/formattestutil.h"

namespace {

using FormatUpdatersTest = FormatTest;


// Both rounds load the same tree at the same version 15 and differ only in the format name. Any
// difference in the result therefore comes from the steps chosen for that format.
TEST_F(FormatUpdatersTest, SessionSettingsStepRunsOnlyInTheSessionList) {
    for (const char* format : {"qmv_session", "qmv"}) {
        SCOPED_TRACE(format);
        // Removes the elements of the previous round, so that the second format starts from an
        // empty model.
        ResetDataModel();
        g_pDataModel->SetAllowUnknownElementTypes(true);
        CDmElement* root = Create("DmElement", "root");
        CDmElement* session = Create("DmElement", "sessionSettings");
        CDmElement* render = Create("DmElement", "render");
        CDmElement* movie = Create("DmElement", "movie");
        root->SetValueElement("settings", session);
        session->SetValueElement("renderSettings", render);
        session->SetValueInt("manipulatorSettings", 1);
        // The old layout keeps the movie settings below the render settings, spelled with a
        // capital M. The step is expected to move them up to the session as "movieSettings".
        render->SetValueElement("MovieSettings", movie);
        render->SetValueBool("showFocalPlane", true);
        movie->SetValueInt("width", 640);  // kept: only absent values get defaults
        movie->SetValueFloat("framerate", 24.0f);

        CDmElement* loaded = LoadInPlace(WriteKeyValues2(root, format, 15));
        ASSERT_NE(loaded, nullptr);
        CDmElement* s = loaded->GetValueElement("settings");
        ASSERT_NE(s, nullptr);
        CDmElement* r = s->GetValueElement("renderSettings");
        ASSERT_NE(r, nullptr);
        if (std::strcmp(format, "qmv_session") == 0) {
            // The name "movie" shows that the existing element was moved, not replaced by a new
            // one filled with defaults.
            CDmElement* m = s->GetValueElement("movieSettings");
            ASSERT_NE(m, nullptr);
            EXPECT_STREQ(m->GetName(), "movie");
            EXPECT_EQ(m->GetValueInt("width"), 640);
            // The source has no height, so 720 is the default filled in, while the width of 640 it
            // does have is left alone. The framerate is dropped in the move.
            EXPECT_EQ(m->GetValueInt("height"), 720);
            EXPECT_EQ(m->GetValueInt("videoTarget"), 2);
            EXPECT_FALSE(m->HasAttribute("framerate"));
            EXPECT_EQ(r->GetValueInt("drawGameRenderablesMask"), 216);
            EXPECT_EQ(r->GetValueInt("drawToolRenderablesMask"), 15);
            // What was moved or retired must be gone from its old place, or the loaded tree would
            // hold both layouts at once.
            EXPECT_FALSE(r->HasAttribute("MovieSettings"));
            EXPECT_FALSE(r->HasAttribute("showFocalPlane"));
            EXPECT_FALSE(s->HasAttribute("manipulatorSettings"));
            EXPECT_TRUE(s->HasAttribute("posterSettings", AT_ELEMENT));
        } else {
            // Under "qmv" the old layout has to come through untouched, including the capital M
            // and the manipulator settings.
            EXPECT_FALSE(s->HasAttribute("movieSettings"));
            EXPECT_TRUE(r->HasAttribute("MovieSettings"));
            EXPECT_FALSE(r->HasAttribute("drawGameRenderablesMask"));
            EXPECT_TRUE(s->HasAttribute("manipulatorSettings"));
        }
    }
}

// Here the session settings are the root itself instead of the value of an attribute, and the step
// must still find them. Without render settings there is nothing to move, so no movieSettings may
// appear, while the manipulator settings go and unrelated attributes stay.
TEST_F(FormatUpdatersTest, SessionWithoutRenderSettingsOnlyLosesManipulators) {
    CDmElement* session = Create("DmElement", "sessionSettings");
    session->SetValueInt("manipulatorSettings", 1);
    session->SetValueInt("other", 2);
    CDmElement* loaded = LoadInPlace(WriteKeyValues2(session, "qmv_session", 15));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->HasAttribute("manipulatorSettings"));
    EXPECT_FALSE(loaded->HasAttribute("movieSettings"));
    EXPECT_EQ(loaded->GetValueInt("other"), 2);
}

// Old operator names are matched in any case: "NOISE" and "noise" both become "Noise Scalar". A
// name that is already new, or that is unknown, stays as it is. Version 0 runs the step as well,
// while version 2 leaves even "noise" alone.
TEST_F(FormatUpdatersTest, ParticleOperatorsAreRenamedOnceFromVersionOne) {
    struct Case {
        const char* function;
        int version;
        const char* expected;
    };
    const Case kCases[] = {
        {"NOISE", 1, "Noise Scalar"},
        {"noise", 1, "Noise Scalar"},
        {"Noise Scalar", 1, "Noise Scalar"},
        {"lifespan_decay", 1, "Lifespan Decay"},
        {"velocity_random", 0, "Velocity Random"},
        {"noise", 2, "noise"},  // current: no step
        {"unknown op", 1, "unknown op"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.function);
        ResetDataModel();
        g_pDataModel->SetAllowUnknownElementTypes(true);
        CDmElement* root = Create("DmElement", "system");
        CDmElement* op = Create("DmeParticleOperator", c.function);
        // The old name is put in two places, the element's name and its functionName, because the
        // step has to change both.
        op->SetValueString("functionName", c.function);
        Append(root, "operators", op);
        CDmElement* loaded = LoadInPlace(WriteKeyValues2(root, "pcf", c.version));
        ASSERT_NE(loaded, nullptr);
        // The operator is reached through the loaded root, not through op, which belongs to the
        // tree that was built for writing.
        const CDmElement* o = g_pDataModel->GetElement(loaded->GetValue<CUtlVector<DmElementHandle_t>>("operators")[0]);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->GetValueString("functionName"), c.expected);
        EXPECT_STREQ(o->GetName(), c.expected);
    }
}

// Version 2 of "pcf" still loads in the rename test above, while version 3 is refused.
TEST_F(FormatUpdatersTest, NewerVersionsAreRefused) {
    CDmElement* root = Create("DmElement", "system");
    EXPECT_EQ(LoadInPlace(WriteKeyValues2(root, "pcf", 3)), nullptr);
    // LoadInPlace returns null for several reasons; the message shows that the version was the one
    // that counted here.
    EXPECT_NE(log.text.find("Unserialize: file format newer than executable's!\n"), std::string::npos);
    CDmElement* direct = root;
    // Calls the updater without a load around it, so the refusal is seen to come from Update
    // itself. The tree is passed as the address of a pointer.
    EXPECT_FALSE(GetDmFormatUpdater(6)->Update(&direct, 3));
    // A null root must make Update return false rather than be followed.
    CDmElement* none = nullptr;
    EXPECT_FALSE(GetDmFormatUpdater(0)->Update(&none, 1));
}

TEST_F(FormatUpdatersTest, VersionsSelectTheFirstStep) {
    // Step 1 turns a time frame's seconds into time; it runs for every
    // version below 2, including the -1 of a header written without a
    // registry, and not from version 2 on.
    struct Case {
        // The converted flag is the expected outcome for a format and version pair. "dmx" at 1 and
        // at 2 sit on both sides of the limit, and "gui" at 1 shows that a low version is not
        // enough when the format's own steps do not include this one.
        const char* format;
        int version;
        bool converted;
    };
    const Case kCases[] = {
        {"dmx", -1, true}, {"dmx", 0, true}, {"dmx", 1, true},       {"dmx", 2, false},
        {"dmx", 18, false}, {"model", 1, true}, {"qmv_session", 1, true}, {"gui", 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.version));
        ResetDataModel();
        g_pDataModel->SetAllowUnknownElementTypes(true);
        CDmElement* frame = Create("DmeTimeFrame", "frame");
        // With "dmx" version 1 the float startTime of 1.5 becomes a time attribute named start;
        // with version 2 it stays a float named startTime.
        frame->SetValueFloat("startTime", 1.5f);
        CDmElement* loaded = LoadInPlace(WriteKeyValues2(frame, c.format, c.version));
        ASSERT_NE(loaded, nullptr);
        // The two checks are opposites, so the new attribute must replace the old one and not
        // stand beside it. The types are part of the check.
        EXPECT_EQ(loaded->HasAttribute("start", AT_TIME), c.converted);
        EXPECT_EQ(loaded->HasAttribute("startTime", AT_FLOAT), !c.converted);
    }
}

}  // namespace
