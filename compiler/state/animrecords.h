// Records of final animations, their processing commands, weight lists,
// pose parameters and sequences.
#pragma once

#include "compiler/state/compilelimits.h"
#include "compiler/state/sourcerecords.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <string>
#include <vector>

// animFlags bits.
constexpr int STUDIO_LOOPING = 0x1;
constexpr int STUDIO_DELTA = 0x4;
constexpr int STUDIO_ALLZEROS = 0x20;
constexpr int STUDIO_NO_LOOP_CLOSURE = 0x8000;

// motionFlags bits: held components (low six) and extracted components.
constexpr int STUDIO_X = 0x1;
constexpr int STUDIO_Y = 0x2;
constexpr int STUDIO_Z = 0x4;
constexpr int STUDIO_XR = 0x8;
constexpr int STUDIO_YR = 0x10;
constexpr int STUDIO_ZR = 0x20;
constexpr int STUDIO_LX = 0x40;
constexpr int STUDIO_LY = 0x80;
constexpr int STUDIO_LZ = 0x100;
constexpr int STUDIO_LXR = 0x200;
constexpr int STUDIO_LYR = 0x400;
constexpr int STUDIO_LZR = 0x800;
constexpr int STUDIO_LINEAR = 0x1000;
constexpr int STUDIO_QUADRATIC_MOTION = 0x2000;

// One parameter of an animation command; which member holds the value
// depends on the command type.
struct s_animcmdparam_t {
    int32_t i = 0;
    float f = 0.0f;
    int32_t anim = -1;  // animation found by name when the script was read
    std::string text;   // bone names and other words
};

// One processing command of an animation (`s_animcmd_t`).
struct s_animcmd_t {
    int32_t cmd = 0;
    s_animcmdparam_t p[9];  // p1 .. p9 are p[0] .. p[8]
    uint8_t f1 = 0, f2 = 0, f3 = 0, f4 = 0;
    int32_t r1 = 0, r2 = 0;
    int32_t c1 = 0;
};

// One movement key (52 bytes of values).
struct s_linearmove_t {
    int32_t endFrame = 0;
    int32_t flags = 0;
    float startSpeed = 0.0f;
    float endSpeed = 0.0f;
    Vector direction;
    Vector position;
    RadianEuler angles;
};

// Kinds of IK rule (`s_ikrule_t::type`).
constexpr int IK_TOUCH = 1;       // the foot follows a bone of the model
constexpr int IK_FOOTSTEP = 2;    // the foot is planted in the world
constexpr int IK_ATTACHMENT = 3;  // the foot follows an attachment
constexpr int IK_RELEASE = 4;     // the chain lets go of what it held
constexpr int IK_UNLATCH = 5;     // the chain's latched target is dropped
constexpr int IK_GROUND = 6;      // the foot is kept on the ground below it

// One IK rule of an animation ("ikrule" / "ikfixup"). Frames are of the
// final animation; -1 for start..end means the whole animation and for
// contact the peak frame. The IK rule pass fills chain, bone, the fixed
// position and orientation and the per-frame errors.
struct s_ikrule_t {
    char chainName[MAX_NAME] = {};
    int32_t chain = -1;
    int32_t type = 0;
    bool fixupOnly = false;  // "ikfixup": checked and computed, not written
    int32_t slot = -1;       // "target": the run-time slot; -1 uses the chain
    float height = 0.0f;
    float radius = 0.0f;
    float floor = 0.0f;
    int32_t start = -1, peak = -1, tail = -1, end = -1;
    int32_t contact = -1;
    char boneName[MAX_NAME] = {};        // touch: the bone followed
    int32_t bone = -1;
    char attachmentName[MAX_NAME] = {};  // attachment: the attachment followed
    // The foot at the contact frame: relative to the root for footstep and
    // ground, to the followed bone for touch and attachment.
    Vector pos;
    Quaternion q;
    // Per frame start..end: the foot's offset from the fixed position in
    // the same space, and its rotation from the fixed orientation.
    std::vector<Vector> errorPos;
    std::vector<Quaternion> errorQ;
};

// One final animation.
struct s_compiledanim_t {
    char name[MAX_NAME] = {};
    char fileName[MAX_NAME] = {};
    s_loadedsource_t* source = nullptr;
    char sourceAnimationName[MAX_NAME] = {};
    int startFrame = 0;
    int endFrame = 0;
    bool hasFrameRange = false;  // startFrame..endFrame given; else the whole source animation
    float fps = 30.0f;
    int animFlags = 0;
    // frames[frame][final bone]
    std::vector<std::vector<s_bone_t>> frames;
    int frameCount = 0;
    int motionFlags = 0;
    int fudgeLoop = 0;
    int loopStartFrame = 0;
    float loopStartPercent = 0.0f;
    int movementKeyCount = 0;
    s_linearmove_t movementKeys[MAXSTUDIOMOVEKEYS];
    RadianEuler adjustAngles;
    int weightList = 0;
    float boneWeight[MAXSTUDIOSRCBONES] = {};
    float bonePosWeight[MAXSTUDIOSRCBONES] = {};
    int commandCount = 0;
    s_animcmd_t commands[MAXSTUDIOANIMCMDS];
    float motionRollback = 0.0f;
    bool isHidden = false;
    std::vector<s_ikrule_t> ikRules;
};

// Weight list (`$weightlist`); list 0 is the default.
struct s_weightlist_t {
    char name[MAX_NAME] = {};
    int numbones = 0;
    char boneName[MAXWEIGHTSPERLIST][MAX_NAME] = {};
    float boneWeight[MAXWEIGHTSPERLIST] = {};
    float bonePosWeight[MAXWEIGHTSPERLIST] = {};
    // Resolved per final bone.
    float weight[MAXSTUDIOBONES] = {};
    float posweight[MAXSTUDIOBONES] = {};
};

// Pose parameter (`$poseparameter`).
struct s_poseparameter_t {
    char name[MAX_NAME] = {};
    float min = 0.0f;
    float max = 0.0f;
    int flags = 0;
    float loop = 0.0f;
};

// One event of a sequence.
struct s_event_t {
    char eventName[MAX_NAME] = {};
    int event = 0;
    int frame = 0;
    std::string options;
};

// Auto-layer flag bits (`s_autolayer_t::flags`).
constexpr int STUDIO_AL_SPLINE = 0x40;    // ease the weight along a spline
constexpr int STUDIO_AL_XFADE = 0x80;     // cross-fade out of the tail
constexpr int STUDIO_AL_NOBLEND = 0x200;  // "addlayer": full weight throughout
constexpr int STUDIO_AL_LOCAL = 0x1000;   // the layer plays on its own cycle
constexpr int STUDIO_AL_POSE = 0x4000;    // the range is of a pose parameter

// One layer played on top of a sequence ("addlayer" / "blendlayer").
// start..end are frames of the owning sequence as written; the auto-layer
// pass turns them into cycle fractions, or keeps them as values of the pose
// parameter with STUDIO_AL_POSE.
struct s_autolayer_t {
    char sequenceName[MAX_NAME] = {};
    int32_t sequence = -1;  // resolved when the script read it, if defined by then
    char poseName[MAX_NAME] = {};
    int32_t pose = -1;
    int32_t flags = 0;
    float start = 0.0f, peak = 0.0f, tail = 0.0f, end = 0.0f;
};

// One sequence.
struct s_seqrecord_t {
    char name[MAX_NAME] = {};
    char activityName[MAX_NAME] = {};
    int activityWeight = 0;
    int flags = 0;
    float fps = 30.0f;
    Vector bmin;
    Vector bmax;
    std::vector<int> animations;  // indices of final animations, one per blend
    int groupSize[2] = {1, 1};
    int paramIndex[2] = {-1, -1};
    float paramStart[2] = {};
    float paramEnd[2] = {};
    float fadeInTime = 0.2f;
    float fadeOutTime = 0.2f;
    int entryNode = 0;
    int exitNode = 0;
    int nodeFlags = 0;  // bit 0: reverse transition
    std::vector<s_event_t> events;
    std::string keyValues;
    bool isHidden = false;
    std::vector<s_autolayer_t> autoLayers;
    // Per final bone: the largest boneWeight of its animations (animation pass).
    std::vector<float> boneWeight;
};
