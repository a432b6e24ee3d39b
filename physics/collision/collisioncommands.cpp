// The collision commands of the script: $collisionmodel / $collisionjoints
// with their block of settings, $collisiontext, and the extra sources of
// $addconvexsrc.
#include "physics/collision/collisionmodel.h"

#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/base/modules.h"
#include "platform/filesystem/filesystem.h"
#include "platform/physics/physics_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the script's collision commands into the state of one global model, which other code reads
// once the script has been parsed. CollisionModel_Register stores the caller's hooks, through
// which tokens are read, and binds the command names to handlers. Cmd_CollisionModel makes sure
// the physics module is loaded, loads the source, builds an identity joint map and then passes a
// braced block to ParseCollisionCommands, which hands each key to ParseCollisionKey. Keys act at
// once and in script order, so one that removes or remaps something affects only what is already
// there. ResetCollisionModel returns the shared state to its defaults between compiles.
s_collisionmodel_t g_JointedModel;
// The weld tolerances last until ResetCollisionModel, while allowCostly is cleared at the start of
// each settings block.
CollisionSettings g_collisionSettings;
// Filled by LoadPhysicsModule and used as its cache: once both pointers are set, later commands
// skip the module lookup.
CollisionModules g_collisionModules;

namespace {

// A copy of the table given to CollisionModel_Register. ResetCollisionModel leaves it alone, so
// the registered commands keep working in the next compile.
CollisionScriptHooks s_hooks;
PlatModule* s_fileSystemPhysicsModule = nullptr;  // kept for the run, as a loaded module would be

// An unset hook reads as end of input, so the loops built on ReadToken end instead of spinning.
bool ReadToken(bool crossline) { return s_hooks.readToken && s_hooks.readToken(crossline); }
bool TokenOnLine() { return s_hooks.tokenOnLine && s_hooks.tokenOnLine(); }
// The empty string for an unset hook lets callers compare the result or build a std::string
// without a null check.
const char* Token() { return s_hooks.token ? s_hooks.token() : ""; }
void UngetToken() {
    if (s_hooks.ungetToken) s_hooks.ungetToken();
}

// The next argument on the line, kept to 255 characters; false when the
// line has none.
bool ReadArgument(std::string& out) {
    // Asking TokenOnLine first keeps a short line from taking the next line's key as its argument.
    if (!TokenOnLine() || !ReadToken(false)) return false;
    out.assign(Token());
    if (out.size() > COLLISION_MAX_ARGUMENT) out.resize(COLLISION_MAX_ARGUMENT);
    return true;
}

// Reads `count` arguments of a key; a missing one skips the key with a
// warning rather than acting on stale text.
bool ReadArguments(const std::string& key, std::string* args, int count) {
    for (int i = 0; i < count; ++i) {
        if (!ReadArgument(args[i])) {
            MdlWarning("Missing argument to %s in collision series\n", key.c_str());
            return false;
        }
    }
    return true;
}

// Fills both interface pointers and returns true only when both are present. The engine file
// system is tried first, and the platform loader is used when there is no file system or it yields
// no module.
bool LoadPhysicsModule() {
    if (g_collisionModules.collision && g_collisionModules.surfaceProps) return true;
    PlatModule* module = nullptr;
    if (g_pFullFileSystem) {
        // The handle is kept so that a later call, made because an interface was missing, does not
        // load the module through the file system again.
        if (!s_fileSystemPhysicsModule) s_fileSystemPhysicsModule = g_pFullFileSystem->LoadModule(PHYSICS_MODULE_NAME);
        module = s_fileSystemPhysicsModule;
    }
    if (!module) module = Plat_LoadModule(PHYSICS_MODULE_NAME);
    CreateInterfaceFn factory = module ? Plat_GetModuleFactory(module) : nullptr;
    if (!factory) return false;
    g_collisionModules.collision =
        static_cast<IPhysicsCollision*>(factory(PHYSICS_COLLISION_INTERFACE_VERSION, nullptr));
    g_collisionModules.surfaceProps =
        static_cast<IPhysicsSurfaceProps*>(factory(PHYSICS_SURFACEPROPS_INTERFACE_VERSION, nullptr));
    return g_collisionModules.collision && g_collisionModules.surfaceProps;
}

// Loads a collision source so that it adds no materials to a model that
// already has them.
s_loadedsource_t* LoadCollisionSource(const char* name, const char* type) {
    const int materialCount = g_materials.Count();
    const int textureCount = g_texture.Count();
    s_loadedsource_t* source = Load_Source(name, type);
    if (!source) return nullptr;
    // Both counts must be nonzero before the load for the trim to happen; otherwise the tables
    // stay as the load left them. With 3 materials and 3 textures before and 5 of each after, both
    // are cut back to 3 and the source is left with a materialCount of 0.
    if (materialCount && textureCount && (g_materials.Count() != materialCount || g_texture.Count() != textureCount)) {
        g_materials.Truncate(materialCount);
        g_texture.Truncate(textureCount);
        // The order list is cut to the same length, so it holds no more entries than there are
        // materials left.
        if (g_compileState.materialOrder.size() > static_cast<size_t>(materialCount))
            g_compileState.materialOrder.resize(static_cast<size_t>(materialCount));
        source->materialCount = 0;
    }
    return source;
}

bool SourceExists(const char* name) {
    if (g_pFullFileSystem) return g_pFullFileSystem->FileExists(name, "CONTENT");
    FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// Builds the placement of an extra source from a single token that holds the whole offset text.
// Position and angles are required; scale may be left out and then stays 1.
matrix3x4_t ParseConvexSourceOffset(const char* text) {
    float pos[3] = {}, angle[3] = {}, scale = 1.0f;
    const int got = std::sscanf(text, "offset pos[ %f %f %f ] angle[ %f %f %f ] scale[ %f ]", &pos[0], &pos[1],
                                &pos[2], &angle[0], &angle[1], &angle[2], &scale);
    // sscanf returns the number of values it converted: 6 covers position and angles, 7 includes
    // the scale.
    if (got < 6) MdlError("Malformed offset parameters to $addconvexsrc.");
    matrix3x4_t u;
    Mat34_FromAngles(QAngle(angle[0], angle[1], angle[2]), Vector(pos[0], pos[1], pos[2]), u);
    // A current scale of 0 counts as 1, which avoids a division by zero. With scale 2 and a
    // current scale of 4, the factor is 0.5.
    const float loadScale = g_compileState.currentScale != 0.0f ? g_compileState.currentScale : 1.0f;
    const float factor = scale / loadScale;
    // Only the 3x3 part is scaled; the translation column keeps the position as written.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) u[row][column] *= factor;
    // The offset is given in the axes of the modelling tool: x forward there
    // is y here, hence B and the quarter turn A.
    const matrix3x4_t bInverse{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}};
    matrix3x4_t a;
    Mat34_FromAngles(QAngle(0, 90, 0), a);
    matrix3x4_t ub, out;
    Mat34_Concat(u, bInverse, ub);
    // The product is A * U * B. With no offset the two turns cancel: (1, 2, 3) becomes (2, -1, 3)
    // through B and (1, 2, 3) again through A. A position of (10, 0, 0) passes through A alone and
    // ends up as (0, 10, 0).
    Mat34_Concat(a, ub, out);
    return out;
}

// Reads a name and then, on the same line, an optional offset followed by an optional "concave".
// The slot is written only after the source has loaded, so a failed lookup or load leaves it free
// for the next command.
void AddConvexSource() {
    std::string name;
    if (!ReadArgument(name)) {
        MdlWarning("Missing argument to $addconvexsrc in collision series\n");
        return;
    }
    // A slot is free while its source pointer is null; the lowest free one is taken.
    int slot = -1;
    for (int i = 0; i < COLLISION_MAX_EXTRA_SOURCES; ++i)
        if (!g_JointedModel.sources[i].source) {
            slot = i;
            break;
        }
    if (slot < 0) {
        MdlWarning("Cannot add more than %i extra collision models. Ignoring $addconvexsrc \"%s\".\n",
                   COLLISION_MAX_EXTRA_SOURCES, name.c_str());
        return;
    }
    static const char* const extensions[] = {".tqd", ".dmx", ".fbx"};
    std::string found;
    // The order of the list is the precedence: when several files share the base name, the first
    // extension found wins. A name that cannot take the extension within the buffer is passed
    // over.
    for (const char* extension : extensions) {
        char candidate[MAX_PATHNAME];
        K_StrCopyBounded(candidate, name.c_str(), sizeof(candidate));
        if (!K_ReplaceExtension(candidate, extension, sizeof(candidate))) continue;
        if (SourceExists(candidate)) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) return;
    // The extension that was found picks the reader, so a .dmx source is
    // read as one.
    s_loadedsource_t* source = LoadCollisionSource(found.c_str(), nullptr);
    if (!source) return;
    s_collisionsource_t& entry = g_JointedModel.sources[slot];
    entry = s_collisionsource_t{};
    entry.source = source;
    std::string option;
    if (ReadArgument(option)) {
        if (K_StrNCompareNoCase(option.c_str(), "offset", 6) == 0) {
            // Parses the full token rather than option, which ReadArgument may have cut short.
            entry.transform = ParseConvexSourceOffset(Token());
            if (!ReadArgument(option)) return;
        }
        // Any other word is put back, so the block parser reads it as the next key.
        if (K_StrCompareNoCase(option.c_str(), "concave") == 0)
            entry.concave = true;
        else
            UngetToken();
    }
}

// Reads a braced list of bone names, which may span lines, and adds a collision pair for every two
// different names.
void JointCollideAllToAll() {
    if (!ReadToken(true)) return;
    if (std::strcmp(Token(), "{") != 0) {
        MdlWarning("Expected { after $jointcollidealltoall\n");
        UngetToken();
        return;
    }
    std::vector<std::string> names;
    bool dropped = false;
    while (ReadToken(true)) {
        if (std::strcmp(Token(), "}") == 0) break;
        // Names past the limit are still read up to the closing brace; stopping early would leave
        // them to be parsed as keys of the block.
        if (static_cast<int>(names.size()) >= COLLISION_MAX_ALLTOALL) {
            dropped = true;
            continue;
        }
        std::string name(Token());
        if (name.size() > COLLISION_MAX_ARGUMENT) name.resize(COLLISION_MAX_ARGUMENT);
        names.push_back(name);
    }
    if (dropped)
        MdlWarning("$jointcollidealltoall takes at most %d bones; the rest are ignored\n", COLLISION_MAX_ALLTOALL);
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j) {
            // Both orders of a pair are stored, so three distinct names give six entries. A name
            // listed twice is never paired with itself.
            if (i == j || names[i] == names[j]) continue;
            s_collisionpair_t pair;
            pair.pName0 = names[i];
            pair.pName1 = names[j];
            g_JointedModel.collisionPairs.insert(g_JointedModel.collisionPairs.begin(), pair);
        }
}

// Takes bone, axis, type, lower limit and upper limit, then an optional friction. All of them are
// read before any check, so a rejected constraint leaves nothing on the line from these six.
void JointConstrain(const std::string& key) {
    std::string args[5];
    if (!ReadArguments(key, args, 5)) return;
    // This default survives when the line has no sixth argument.
    std::string friction = "1.0";
    ReadArgument(friction);
    if (FindCollisionSourceBone(args[0].c_str()) < 0) {
        if (!g_options.makefileMode) MdlWarning("Can't find joint %s\n", args[0].c_str());
        return;
    }
    // Setting bit 0x20 lowers an ASCII letter, so "X" (0x58) becomes "x" (0x78). Only the first
    // character of the argument counts.
    const char axisLetter = static_cast<char>(args[1].empty() ? 0 : (args[1][0] | 0x20));
    const int axis = axisLetter == 'x' ? 0 : axisLetter == 'y' ? 1 : axisLetter == 'z' ? 2 : -1;
    const float limitMin = static_cast<float>(std::atof(args[3].c_str()));
    const float limitMax = static_cast<float>(std::atof(args[4].c_str()));
    // The limits must be in order for every type, including free and fixed. Equal limits are
    // accepted.
    if (axis < 0 || limitMin > limitMax) MdlError("Invalid joint constraint for %s\nCan't build ragdoll!\n", args[0].c_str());
    int type;
    if (K_StrCompareNoCase(args[2].c_str(), "free") == 0)
        type = JOINT_FREE;
    else if (K_StrCompareNoCase(args[2].c_str(), "fixed") == 0)
        type = JOINT_FIXED;
    else if (K_StrCompareNoCase(args[2].c_str(), "limit") == 0)
        type = JOINT_LIMIT;
    else {
        MdlWarning("Unknown joint type %s (must be free, fixed, or limit)\n", args[2].c_str());
        return;
    }
    s_jointconstraint_t constraint;
    constraint.jointName = args[0];
    constraint.axis = axis;
    constraint.type = type;
    constraint.limitMin = limitMin;
    constraint.limitMax = limitMax;
    // Script friction is stored at a fifth of its value: the default 1.0 becomes 0.2, and 5
    // becomes 1.0.
    constraint.friction = static_cast<float>(std::atof(friction.c_str())) * 0.2f;
    g_JointedModel.constraints.insert(g_JointedModel.constraints.begin(), constraint);
}

// Text that does not start with a number gives 0, as atof does.
float ToFloat(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

// One key of the block; the key token has been read.
void ParseCollisionKey(const std::string& key) {
    s_collisionmodel_t& model = g_JointedModel;
    auto is = [&key](const char* name) { return K_StrCompareNoCase(key.c_str(), name) == 0; };
    std::string args[5];
    if (is("$mass")) {
        if (ReadArguments(key, args, 1)) model.totalMass = ToFloat(args[0]);
    } else if (is("$automass")) {
        // A negative total mass stands for "automatic" in place of a given value.
        model.totalMass = -1.0f;
    } else if (is("$inertia")) {
        if (ReadArguments(key, args, 1)) model.inertia = ToFloat(args[0]);
    } else if (is("$damping")) {
        if (ReadArguments(key, args, 1)) model.damping = ToFloat(args[0]);
    } else if (is("$rotdamping")) {
        if (ReadArguments(key, args, 1)) model.rotDamping = ToFloat(args[0]);
    } else if (is("$drag")) {
        if (ReadArguments(key, args, 1)) model.drag = ToFloat(args[0]);
    } else if (is("$rollingDrag")) {
        // The argument is consumed but not stored; left on the line, it would be read as the next
        // key.
        ReadArguments(key, args, 1);
    } else if (is("$maxconvexpieces")) {
        if (ReadArguments(key, args, 1)) model.maxConvexPieces = std::atoi(args[0].c_str());
    } else if (is("$remove2d")) {
        model.remove2D = true;
    } else if (is("$concaveperjoint")) {
        model.concavePerJoint = true;
    } else if (is("$weldposition")) {
        if (ReadArguments(key, args, 1)) g_collisionSettings.weldPositionTolerance = ToFloat(args[0]);
    } else if (is("$weldnormal")) {
        if (ReadArguments(key, args, 1)) g_collisionSettings.weldNormalTolerance = ToFloat(args[0]);
    } else if (is("$concave")) {
        model.concave = true;
    } else if (is("$convexhullcountoverride")) {
        // The argument has to be present, but its value plays no part: the key itself turns the
        // setting on.
        if (ReadArguments(key, args, 1)) g_collisionSettings.allowCostly = true;
    } else if (is("$masscenter")) {
        if (ReadArguments(key, args, 3)) {
            model.hasMassCenter = true;
            model.massCenter = Vector(ToFloat(args[0]), ToFloat(args[1]), ToFloat(args[2]));
        }
    } else if (is("$jointskip")) {
        if (!ReadArguments(key, args, 1)) return;
        // The index refers to the joint map that Cmd_CollisionModel sized from the source, so the
        // source has to be loaded before the block is parsed. An entry of -1 marks the bone as
        // skipped.
        const int bone = FindCollisionSourceBone(args[0].c_str());
        if (bone < 0)
            MdlWarning("Can't skip joint %s, not found\n", args[0].c_str());
        else
            model.jointRemap[static_cast<size_t>(bone)] = -1;
    } else if (is("$jointmerge")) {
        if (!ReadArguments(key, args, 2)) return;
        // The merge is recorded by name and also applied at once by bone index.
        model.jointMerges.push_back(s_jointmerge_t{args[0], args[1]});
        MergeCollisionJoints(FindCollisionSourceBone(args[0].c_str()), FindCollisionSourceBone(args[1].c_str()));
    } else if (is("$rootbone")) {
        if (!ReadArguments(key, args, 1)) return;
        // Cut to MAX_NAME - 1 characters, which leaves room for a terminator in a buffer of
        // MAX_NAME.
        model.rootName = args[0].substr(0, MAX_NAME - 1);
    } else if (is("$jointconstrain")) {
        JointConstrain(key);
    } else if (is("$jointinertia") || is("$jointdamping") || is("$jointrotdamping") || is("$jointmassbias")) {
        // The four per-joint keys share one path: both arguments are read first, then the bone's
        // entry is found or created, and the key name picks the field. No entry means the value is
        // dropped.
        if (!ReadArguments(key, args, 2)) return;
        s_collisionsolid_t* solid = FindOrAddCollisionSolid(args[0].c_str());
        if (!solid) return;
        const float value = ToFloat(args[1]);
        if (is("$jointinertia"))
            solid->inertia = value;
        else if (is("$jointdamping"))
            solid->damping = value;
        else if (is("$jointrotdamping"))
            solid->rotDamping = value;
        else
            solid->massBias = value;
    } else if (is("$noselfcollisions")) {
        model.noSelfCollisions = true;
    } else if (is("$jointcollide")) {
        if (!ReadArguments(key, args, 2)) return;
        s_collisionpair_t pair;
        pair.pName0 = args[0];
        pair.pName1 = args[1];
        // New pairs go to the front, so the list runs from the latest to the earliest.
        model.collisionPairs.insert(model.collisionPairs.begin(), pair);
    } else if (is("$animatedfriction")) {
        if (!ReadArguments(key, args, 5)) return;
        model.animFrictionMin = std::atoi(args[0].c_str());
        model.animFrictionMax = std::atoi(args[1].c_str());
        model.animFrictionTimeIn = ToFloat(args[2]);
        model.animFrictionTimeHold = ToFloat(args[3]);
        model.animFrictionTimeOut = ToFloat(args[4]);
        model.animFrictionEnabled = true;
    } else if (is("$assumeworldspace")) {
        model.assumeWorldSpace = true;
    } else if (is("$addconvexsrc")) {
        AddConvexSource();
    } else if (is("$jointcollidealltoall")) {
        JointCollideAllToAll();
    } else if (is("$jointnocollide")) {
        if (!ReadArguments(key, args, 2)) return;
        // Not colliding is symmetric: drop the pair in either order.
        auto& pairs = model.collisionPairs;
        // The index moves on only when nothing was erased, because erasing shifts the next pair
        // into position i. With a-b, b-a, c-d and the arguments b a, two erasures at index 0 leave
        // c-d. Names must match in case, and a $jointcollide later in the block can add the pair
        // again.
        for (size_t i = 0; i < pairs.size();) {
            const bool same = (pairs[i].pName0 == args[0] && pairs[i].pName1 == args[1]) ||
                              (pairs[i].pName0 == args[1] && pairs[i].pName1 == args[0]);
            if (same)
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    } else {
        MdlWarning("Unknown command %s in collision series\n", key.c_str());
    }
}

// These two wrappers fix the jointed flag, since a registered handler takes no arguments.
void HandleCollisionModel() { Cmd_CollisionModel(false); }
void HandleCollisionJoints() { Cmd_CollisionModel(true); }

}  // namespace

const CollisionScriptHooks& CollisionHooks() { return s_hooks; }

// A null name gives an empty string. Without a rename hook, or when the hook returns null, the
// name comes back unchanged.
std::string CollisionRenamedBone(const char* name) {
    if (!name) return std::string();
    const char* renamed = s_hooks.applyBoneRenames ? s_hooks.applyBoneRenames(name) : name;
    return std::string(renamed ? renamed : name);
}

// Expects the opening brace to have been read already, and stops at the matching "}" or at the end
// of input. A nested brace list is consumed by its own key and never reaches this loop.
void ParseCollisionCommands() {
    g_collisionSettings.allowCostly = false;
    while (ReadToken(true)) {
        std::string key(Token());
        if (key == "}") return;
        ParseCollisionKey(key);
    }
}

void Cmd_CollisionModel(bool jointed) {
    if (!ReadToken(false)) MdlError("%s: expected a source name\n", jointed ? "$collisionjoints" : "$collisionmodel");
    std::string name(Token());
    if (name.size() > 511) name.resize(511);
    // A compile that asks for a collision model and silently gets none would
    // ship a model without physics.
    if (!LoadPhysicsModule()) MdlError("Can't load the physics module %s\n", PHYSICS_MODULE_NAME);
    LoadSurfaceProperties();

    s_collisionmodel_t& model = g_JointedModel;
    // The name "blank" loads no source and leaves the joint map as it is, but a settings block may
    // still follow.
    if (name != "blank") {
        s_loadedsource_t* source = LoadCollisionSource(name.c_str(), nullptr);
        if (!source) return;
        model.pSrc = source;
        model.jointRemap.resize(static_cast<size_t>(source->nodeCount));
        // Each bone starts mapped to itself, and keys in the block then edit the map. Three bones
        // start as 0, 1, 2; skipping bone 1 gives 0, -1, 2.
        for (int i = 0; i < source->nodeCount; ++i) model.jointRemap[static_cast<size_t>(i)] = i;
        model.primaryVertexCount = static_cast<int32_t>(source->vertices.size());
    } else {
        model.blank = true;
    }
    // The block is optional and its brace may stand on a later line. Any other token belongs to
    // the next command and is put back.
    if (ReadToken(true)) {
        if (std::strcmp(Token(), "{") == 0)
            ParseCollisionCommands();
        else
            UngetToken();
    }
    model.jointed = jointed;
}

// Appends the contents of a braced block to the model's text, so several blocks add up. The
// outermost braces are not copied.
void Cmd_CollisionText() {
    if (!ReadToken(true)) return;
    if (std::strcmp(Token(), "{") != 0) {
        UngetToken();
        return;
    }
    std::string& text = g_JointedModel.textBlock;
    // Depth 1 is the outer block, where section names are written bare; deeper tokens are quoted.
    // The input { a { b c } } yields a {"b" "c"  } and a newline.
    int depth = 1;
    while (ReadToken(true)) {
        const char* token = Token();
        if (std::strcmp(token, "{") == 0) {
            text += "{";
            ++depth;
        } else if (std::strcmp(token, "}") == 0) {
            // The brace that brings the depth to 0 closes the command itself and is not written.
            if (--depth == 0) return;
            text += " }\n";
        } else if (depth == 1) {
            text += token;
            text += ' ';
        } else {
            text += '"';
            text += token;
            text += "\" ";
        }
    }
}

// Copies the hooks before registering, since the handlers read their tokens through that copy. The
// reset hook is registered even when no command hook is given.
void CollisionModel_Register(const CollisionScriptHooks& hooks) {
    s_hooks = hooks;
    if (hooks.registerCommand) {
        hooks.registerCommand("$collisionmodel", HandleCollisionModel);
        hooks.registerCommand("$collisionjoints", HandleCollisionJoints);
        hooks.registerCommand("$collisiontext", Cmd_CollisionText);
    }
    RegisterProcessResetHook(ResetCollisionModel);
}

// The order matters: the solids are destroyed while the model still holds their pointers and the
// module table still holds the interface that frees them. Only then are both replaced by defaults.
void ResetCollisionModel() {
    if (g_collisionModules.collision)
        for (s_collisionsolid_t& solid : g_JointedModel.solids)
            if (solid.solid) g_collisionModules.collision->DestroySolid(solid.solid);
    g_JointedModel = s_collisionmodel_t{};
    g_collisionSettings = CollisionSettings{};
    // The module table is reset with the process state; look the module up
    // again in the next compile.
    g_collisionModules = CollisionModules{};
    s_fileSystemPhysicsModule = nullptr;
    ResetSurfacePropertiesLoaded();
}
