// The compile state: every global table of one compile, each with its
// capacity, and the values the script commands set. One object lives for the
// process; ResetProcessState() puts it back to its start state in place so
// that many compiles can run in one process. References into it (the `g_`
// names below) therefore stay valid across resets.
#pragma once

#include "compiler/state/animrecords.h"
#include "compiler/state/bonerecords.h"
#include "compiler/state/compilelimits.h"
#include "compiler/state/compileoptions.h"
#include "compiler/state/compiletable.h"
#include "compiler/state/constraintrecords.h"
#include "compiler/state/mdlerror.h"
#include "compiler/state/modelrecords.h"
#include "compiler/state/sourcerecords.h"
#include "foundation/mathlib.h"

#include <memory>
#include <string>
#include <vector>
#include <utility>

struct CompileState {
    // --- names and folders
    char modelName[MAX_PATHNAME] = {};     // $modelname
    char internalName[MAX_PATHNAME] = {};  // $internalname
    char gameDir[MAX_PATHNAME] = {};       // ends in a separator
    char scriptFolder[MAX_PATHNAME] = {};  // folder of the script being compiled
    char scriptFileName[MAX_PATHNAME] = {};// the script being compiled (messages)
    char phyName[MAX_PATHNAME] = {};       // $phyname; empty when not given

    // --- sources
    CompileTable<s_loadedsource_t> sources{"sources", MAXSTUDIOSRCS};

    // --- materials and textures
    CompileTable<s_material_t> materials{"materials", MAXSTUDIOSKINS};
    std::vector<int> materialOrder;  // slot -> material index
    CompileTable<s_texture_t> textures{"textures", MAXSTUDIOTEXTURES};
    CompileTable<s_texturereplacement_t> textureReplacements{"texture replacements", MAXTEXTUREREPLACEMENTS};

    // --- bones
    CompileTable<s_finalbone_t> finalBones{"bones", MAXSTUDIOBONES};
    CompileTable<s_renamebone_t> renameBones{"$renamebone entries", MAXSTUDIOSRCBONES};
    CompileTable<s_renamebonesubstr_t> renameBoneSubstrings{"$renamebonesubstr entries", MAXSTUDIOSRCBONES};
    CompileTable<std::string> stripBonePrefixes{"$stripboneprefix entries", MAXSTRIPBONEPREFIXES};
    CompileTable<s_importbone_t> importBones{"$definebone entries", MAXSTUDIOSRCBONES};
    CompileTable<s_forcedhierarchy_t> forcedHierarchy{"$hierarchy entries", MAXSTUDIOSRCBONES};
    std::vector<std::string> boneMerges;        // $bonemerge
    std::vector<std::string> boneAlwaysSetup;   // $bonealwayssetup
    std::vector<std::string> alwaysCollapse;    // $alwayscollapse
    CompileTable<s_jointsurfaceprop_t> jointSurfaceProps{"$jointsurfaceprop entries", MAXSTUDIOSRCBONES};
    CompileTable<s_jointcontents_t> jointContents{"$jointcontents entries", MAXSTUDIOSRCBONES};
    char defaultSurfaceProp[MAX_NAME] = "default";  // $surfaceprop
    int defaultContents = 1;                         // $contents (solid)
    CompileTable<s_bonecontroller_t> boneControllers{"bone controllers", MAXSTUDIOBONECTRLS};
    CompileTable<s_jigglebone_t> jiggleBones{"jiggle bones", MAXJIGGLEBONES};
    CompileTable<std::unique_ptr<CConstraintBoneBase>> constraintBones{"constraint bones", MAXCONSTRAINTBONES};
    CompileTable<s_twistbone_t> twistBones{"twist bones", MAXTWISTBONES};
    char rootBoneName[MAX_NAME] = {};  // $root
    int rootBoneIndex = 0;
    bool collapseBones = false;            // $collapsebones
    bool collapseBonesAggressive = false;  // $collapsebonesaggressive
    bool staticProp = false;               // $staticprop
    bool autoCenter = false;               // $autocenter
    std::vector<std::string> forceRealign;  // $forcerealign bone names
    bool centerBonesOnVerts = false;        // $centerbonesonverts
    // Procedural bones of procedural-bone files.
    CompileTable<s_axisinterpbone_t> axisInterpBones{"axis interpolation bones", MAXSTUDIOBONES};
    CompileTable<s_quatinterpbone_t> quatInterpBones{"quaternion interpolation bones", MAXSTUDIOBONES};
    CompileTable<s_aimatbone_t> aimAtBones{"aim constraint bones", MAXSTUDIOBONES};
    // Default orientation and origin of the model ($origin): the model is
    // rotated by defaultRotation (radians) and moved by -defaultAdjust.
    RadianEuler defaultRotation;
    Vector defaultAdjust;

    // --- attachments, hitboxes, IK
    CompileTable<s_attachment_t> attachments{"attachments", MAXSTUDIOATTACHMENTS};
    CompileTable<s_hitboxset_t> hitboxSets{"hitbox sets", MAXSTUDIOHITBOXSETS};
    CompileTable<s_ikchain_t> ikChains{"ik chains", MAXSTUDIOIKCHAINS};
    CompileTable<s_iklock_t> ikLocks{"ik locks", MAXSTUDIOIKLOCKS};
    CompileTable<s_iklock_t> ikAutoplayLocks{"$ikautoplaylock entries", MAXSTUDIOIKLOCKS};

    // --- flexes
    CompileTable<s_flexdesc_t> flexDescs{"flex descriptions", MAXSTUDIOFLEXDESC};
    CompileTable<s_flexkey_t> flexKeys{"flex keys", MAXSTUDIOFLEXKEYS};
    CompileTable<s_flexcontroller_t> flexControllers{"flex controllers", MAXSTUDIOFLEXCTRL};
    CompileTable<s_flexrule_t> flexRules{"flex rules", MAXSTUDIOFLEXRULES};
    CompileTable<s_mouth_t> mouths{"mouths", MAXSTUDIOMOUTHS};
    // $boneflexdriver: the data-model handle of the script's driver list
    // (0xFFFFFFFF until the first command) and the drivers the bone passes
    // bound to final bones and flex controllers, for the writer.
    uint32_t boneFlexDriverList = 0xFFFFFFFFu;
    std::vector<s_boneflexdriver_t> boneFlexDrivers;

    // --- models, body parts, LODs
    CompileTable<s_model_t> models{"models", MAXSTUDIOMODELS};
    CompileTable<s_bodypart_t> bodyParts{"body parts", MAXSTUDIOBODYPARTS};
    CompileTable<s_lodcommand_t> lodCommands{"lod commands", MAX_NUM_LODS};
    int minLod = 0;  // $minlod / $allowrootlods

    // --- animations and sequences
    CompileTable<s_compiledanim_t> animations{"animations", MAXSTUDIOANIMS};
    CompileTable<s_seqrecord_t> sequences{"sequences", MAXSTUDIOSEQUENCES};
    CompileTable<s_weightlist_t> weightLists{"weight lists", MAXWEIGHTLISTS};
    CompileTable<s_poseparameter_t> poseParameters{"pose parameters", MAXSTUDIOPOSEPARAM};
    std::vector<std::string> previousSequenceNames;  // emptied at the start of each write
    bool errorOnSequenceRemappingFailure = false;    // $erroronsequenceremappingfailure
    bool modelHasNoSequences = false;                // $modelhasnosequences
    // Sequence transition graph between the nodes (1-based) sequences name.
    bool calcTransitions = false;                         // $calctransitions
    std::vector<std::pair<int, int>> skipTransitions;     // $skiptransition pairs
    int transitionNodeCount = 0;                          // highest node used
    // transitions[(from - 1) * transitionNodeCount + (to - 1)]: the node to
    // head for next on the way from `from` to `to`, 0 when there is none.
    std::vector<int32_t> transitions;
    std::vector<std::string> transitionNodeNames;         // per node; may be empty
    int animBlockSize = 0;                           // $animblocksize (bytes); 0: no blocks
    int animBlockCount = 0;
    int totalFrames = 0;
    float totalSeconds = 0.0f;

    // --- include models and key values
    std::vector<std::string> includeModels;  // $includemodel
    std::string keyValueText;                 // $keyvalues, added to by the writer

    // --- model-wide values
    Vector eyePosition;                         // $eyeposition
    Vector illumPosition;                       // $illumposition
    bool illumPositionSet = false;
    char illumPositionAttachment[MAX_NAME] = {};
    int illumPositionAttachmentIndex = 0;
    bool bboxGiven = false;                     // $bbox
    Vector bboxMin, bboxMax;
    bool cboxGiven = false;                     // $cbox
    Vector cboxMin, cboxMax;
    int modelFlags = 0;                         // header flags; 0x80000 quad primitives
    float mass = 0.0f;
    bool constantDirectionalLightSet = false;   // $constantdirectionallight
    uint8_t constantDirectionalLightDot = 0;
    float maxEyeDeflection = 0.0f;              // $maxeyedeflection; 0 = default
    float collisionPrecision = 0.0f;            // $collisionprecision; 0 = off
    // Centre of the model: midpoint of the first sequence's box (post-processing).
    Vector modelCenter;
    bool modelCenterSet = false;

    // --- load settings of the source being read
    float currentScale = 1.0f;   // $scale
    s_model_t* currentModel = nullptr;  // the $model entry whose source is being loaded
    RadianEuler sourceRotation;  // current source rotation, radians
};

// The one compile state of the process.
extern CompileState g_compileState;

// The `g_` names of the compile state.
inline CompileTable<s_loadedsource_t>& g_source = g_compileState.sources;
inline CompileTable<s_finalbone_t>& g_bonetable = g_compileState.finalBones;
inline CompileTable<s_material_t>& g_materials = g_compileState.materials;
inline CompileTable<s_texture_t>& g_texture = g_compileState.textures;
inline CompileTable<s_model_t>& g_model = g_compileState.models;
inline CompileTable<s_bodypart_t>& g_bodypart = g_compileState.bodyParts;
inline CompileTable<s_compiledanim_t>& g_animation = g_compileState.animations;
inline CompileTable<s_seqrecord_t>& g_sequence = g_compileState.sequences;
inline CompileTable<s_lodcommand_t>& g_lodcommand = g_compileState.lodCommands;
inline CompileTable<s_weightlist_t>& g_weightlist = g_compileState.weightLists;
inline CompileTable<s_bonecontroller_t>& g_bonecontroller = g_compileState.boneControllers;
inline CompileTable<s_flexdesc_t>& g_flexdesc = g_compileState.flexDescs;
inline CompileTable<s_flexkey_t>& g_flexkey = g_compileState.flexKeys;
inline CompileTable<s_flexcontroller_t>& g_flexcontroller = g_compileState.flexControllers;

// Puts the compile state, the options, the warning count and the list of
// written outputs back to their start state, then runs every registered
// reset hook in registration order. Hooks stay registered.
void ResetProcessState();

// Registers a function that ResetProcessState() calls (other subsystems'
// globals: data model, symbol tables, console variables, module table …).
// Registering the same function twice has no further effect.
void RegisterProcessResetHook(void (*hook)());

// Source helpers and readers.
#include "compiler/state/sourcehelpers.h"
#include "compiler/state/sourcelines.h"
#include "compiler/state/sourcereader.h"
