// What every assembly command shares: one top layer per changed log, and
// one undo takes them all away with the lower layers untouched.
#include "elements/model/assemblycommands.h"

#include <functional>

#include "assemblytestutil.h"
#include "datamodel/undomanager.h"
#include "elements/model/bonemaskcmd.h"
#include "elements/model/fixuploop.h"
#include "elements/model/mdllists.h"
#include "elements/model/rotateto.h"
#include "elements/model/subtract.h"
#include "elements/scene/axissystem.h"
#include "elements/scene/model.h"

namespace {

// Builds a fresh scene on which each listed command has something to change in both logs, and
// keeps pointers to the two logs so that their layers can be counted before and after the undo.
class AssemblyUndoTest : public AssemblyCommandTest {
protected:
    // A Z-up model whose joint walks from (0,0,0) to (0,100,0) while it
    // turns, half-weighted in the bone mask, and a one-key reference pose
    // of channels of the same names.
    void MakeScene() {
        sequence = MakeSequence("walk");
        CDmeModel* model = Make<CDmeModel>("model", file);
        model->GetAxisSystem()->SetAxes(3, 1, 0);
        CDmeDag* hip = Make<CDmeDag>("hip", file);
        model->AddChild(hip);
        sequence->m_Skeleton.Set(model);
        translate = AddChannel<Vector>(sequence, "pos", hip->GetTransform(), FrameTimes(2),
                                       {Vector(0, 0, 0), Vector(0, 100, 0)});
        rotate = AddChannel<Quaternion>(sequence, "rot", hip->GetTransform(), FrameTimes(2),
                                        {YawQuat(10.0f), YawQuat(50.0f)});
        CDmeBoneMask* mask = Make<CDmeBoneMask>("mask", file);
        CDmeBoneWeight* weight = Make<CDmeBoneWeight>("hip", file);
        // The weight belongs to the joint through the shared name "hip". It must differ from 1,
        // since the mask command adds no layer for a joint of weight 1.
        weight->m_flWeight.Set(0.5f);
        mask->m_BoneWeightList.AddToTail(weight);
        sequence->m_BoneMask.Set(mask);
        reference = MakeSequence("idle");
        // The reference pose has no target dag; its channels correspond to those of the walk by
        // the names "pos" and "rot".
        AddChannel<Vector>(reference, "pos", nullptr, FrameTimes(1), {Vector(1, 2, 3)});
        AddChannel<Quaternion>(reference, "rot", nullptr, FrameTimes(1), {YawQuat(30.0f)});
    }
    CDmeSequence* sequence = nullptr;
    CDmeSequence* reference = nullptr;
    CDmeVector3Log* translate = nullptr;
    CDmeQuaternionLog* rotate = nullptr;
};

TEST_F(AssemblyUndoTest, OneUndoTakesAwayTheLayersOfEveryCommand) {
    struct Case {
        const char* name;
        std::function<CDmeAssemblyCommand*()> make;
    };
    // The commands are made by functions, not up front, because MakeScene replaces the reference
    // for every case: the lambdas capture this and read the member when they run, after the new
    // scene exists.
    const Case cases[] = {
        {"rotate-to", [this]() { return Make<CDmeRotateTo>("rotate", file); }},
        {"bone mask", [this]() { return Make<CDmeBoneMaskCmd>("mask", file); }},
        {"subtract",
         [this]() {
             CDmeSubtract* command = Make<CDmeSubtract>("subtract", file);
             command->m_Sequence.Set(reference);
             return command;
         }},
        {"pre-subtract",
         [this]() {
             CDmePreSubtract* command = Make<CDmePreSubtract>("presubtract", file);
             command->m_Sequence.Set(reference);
             return command;
         }},
        {"fixup loop",
         [this]() {
             CDmeFixupLoop* command = Make<CDmeFixupLoop>("fixup", file);
             command->m_nStartFrame.Set(-1);
             command->m_nEndFrame.Set(1);
             return command;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene is built while undo is off, so the undo step below holds the work of the
        // command and not the creation of the logs it is checked on.
        MakeScene();
        CDmeAssemblyCommand* command = c.make();
        g_pDataModel->SetUndoEnabled(true);
        g_pDataModel->PushUndo(c.name, c.name);
        ASSERT_TRUE(command->Apply(sequence));
        g_pDataModel->PopUndo();
        // One layer from AddChannel plus one from the command makes 2. A command that added a
        // layer per pass, or wrote into the existing one, would fail here or at the key check
        // below.
        EXPECT_EQ(translate->GetNumLayers(), 2);
        EXPECT_EQ(rotate->GetNumLayers(), 2);
        // The layer below is the one the command started from.
        EXPECT_EQ(translate->GetTypedLayer(0)->GetKeyValue(1), Vector(0, 100, 0));
        g_pUndoManager->Undo();
        // Undo is switched off again before the next case builds its scene.
        g_pDataModel->SetUndoEnabled(false);
        ASSERT_EQ(translate->GetNumLayers(), 1);
        ASSERT_EQ(rotate->GetNumLayers(), 1);
        // With the top layer gone, the log reads its original keys again.
        EXPECT_EQ(translate->GetKeyValue(1), Vector(0, 100, 0));
        ExpectSameRotation(rotate->GetKeyValue(1), YawQuat(50.0f), 1e-6f, c.name);
    }
}

}  // namespace
