// Handlers of the script commands whose settings the bone, LOD and
// post-processing passes read. Syntax (angles in degrees, pitch yaw roll):
//   $definebone <name> <parent or ""> <x y z> <pitch yaw roll> [<x y z> <pitch yaw roll>]
//       the second transform is the realignment; an entry read after a
//       source was loaded is placed after the sources' bones
//   $hierarchy <child> <parent or "">        $insertbone <child> <parent>
//   $renamebone <from> <to>                  $renamebonesubstr <pattern> <replacement>
//   $stripboneprefix <prefix>                $bonemerge / $bonealwayssetup / $alwayscollapse <bone>
//   $collapsebones   $collapsebonesaggressive   $centerbonesonverts   $forcerealign <bone>
//   $lod <switch point> { replacebone <from> <to> | bonetreecollapse <bone> |
//        replacematerial <from> <to> | removemesh <material> |
//        replacemodel <model> <file> [reverse] | nofacial | facial }
//   $attachment <name> <bone> <x y z> [absolute] [rigid] [rotate <pitch yaw roll>]
//   $ikchain <name> <foot bone> [knee <x y z>] [height <h>] [radius <r>] [floor <f>] [center <x y z>] [pad <r>]
//   $ikautoplaylock <chain> <position weight> <local rotation weight>
//   $hboxset <name>      $hbox <group> <bone> <min x y z> <max x y z> [<name>]
//   $origin <x y z> [<yaw>]
//   $calctransitions     $skiptransition <from node> <to node>
//
// The tokenizer and the command table live in a library above this one; they
// come in as hooks, so this library never links against the script front end.
#include "compiler/process/postprocess.h"

#include "compiler/state/compilestate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Turns bone, LOD, attachment, IK, hitbox and transition commands of the model script into entries
// in the shared compile state. Registration stores the caller's hooks and hands out the handlers;
// each handler then pulls its arguments through the small readers below and appends a record or
// sets a flag. Bone names are stored as written, and matching them to real bones is left to later
// passes, so a misspelt bone is not noticed here. Malformed input ends in MdlError. Script order
// matters in places: $hbox adds to the latest $hboxset, and $lod looks materials up at the moment
// it is read.
constexpr float DEG_TO_RAD = 3.14159265358979323846f / 180.0f;

// Handlers take no parameters, so this is their only way to the tokenizer. It is filled before any
// handler is registered; the tokenizer hooks are then called without a check, while resolvePath
// and addDependency may be unset.
AnimScriptHooks g_hooks;

bool ScriptTokenOnLine() { return g_hooks.tokenOnLine(); }

// The next token on the line, fatal when the line has none. Returned by
// value: the hook's buffer changes with the next read.
std::string ReadScriptArgument(const char* command) {
    if (!g_hooks.tokenOnLine() || !g_hooks.readToken(false)) MdlError("%s: expected an argument\n", command);
    return g_hooks.token();
}

// The whole token has to be a number: strtof stops at the first character it cannot use, so "1.5x"
// leaves end on the 'x' and is fatal.
float ReadScriptFloat(const char* command) {
    const std::string text = ReadScriptArgument(command);
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end || errno == ERANGE) MdlError("%s: expected a number, got '%s'\n", command, text.c_str());
    return value;
}

// Base 10 only: "010" reads as 10, while "0x10" stops at the 'x' and is fatal.
int ReadScriptInt(const char* command) {
    const std::string text = ReadScriptArgument(command);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // long can be wider than 32 bits, so a value such as 3000000000 may parse without ERANGE and
    // has to be caught by the explicit limits before the cast.
    if (text.empty() || *end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        MdlError("%s: expected a number, got '%s'\n", command, text.c_str());
    return (int)value;
}

// The tokens of a "{ ... }" block (inner braces included); false, reading
// nothing, when no block follows.
bool ReadScriptBlock(std::vector<std::string>* tokens, const char* command) {
    if (!g_hooks.readToken(true)) return false;
    if (std::strcmp(g_hooks.token(), "{") != 0) {
        // The token belongs to whatever comes next in the script, so it is put back for the next
        // read.
        g_hooks.unGetToken();
        return false;
    }
    // Depth starts at 1 for the brace already read. "{ a { b } }" yields a, {, b, }: the inner "}"
    // takes depth from 2 to 1 and is kept, the outer one reaches 0 and ends the block unstored.
    for (int depth = 1;;) {
        if (!g_hooks.readToken(true)) MdlError("%s: the script ends inside its { } block\n", command);
        const std::string token = g_hooks.token();
        if (token == "{") ++depth;
        if (token == "}" && --depth == 0) return true;
        tokens->push_back(token);
    }
}

// An empty result means no path was found or no hook is set; the caller then uses the name as
// written.
std::string ResolveScriptPath(const char* name) { return g_hooks.resolvePath ? g_hooks.resolvePath(name) : std::string(); }

void Script_AddDependency(const std::string& path) {
    if (g_hooks.addDependency) g_hooks.addDependency(path);
}

// Copies into a fixed char array, terminator included. Too long a name is fatal, not cut, since
// two cut names could become equal; a 128-byte field takes up to 127 characters.
void CopyName(char* field, size_t size, const std::string& text, const char* command) {
    const char* value = text.c_str();
    const size_t length = std::strlen(value);
    if (length >= size) MdlError("%s: '%s' is longer than %d characters\n", command, value, (int)size - 1);
    std::memcpy(field, value, length + 1);
}

// One statement per component: the order in which function arguments are evaluated is not fixed,
// so reading all three inside a constructor call could swap x, y and z.
Vector ReadVector(const char* command) {
    Vector v;
    v.x = ReadScriptFloat(command);
    v.y = ReadScriptFloat(command);
    v.z = ReadScriptFloat(command);
    return v;
}

// Reads six numbers, position before angles. The angles go on in degrees, as written.
matrix3x4_t ReadTransform(const char* command) {
    const Vector origin = ReadVector(command);
    const Vector angles = ReadVector(command);
    matrix3x4_t m;
    Mat34_FromAngles(QAngle(angles.x, angles.y, angles.z), origin, m);
    return m;
}

void Cmd_DefineBone() {
    s_importbone_t entry;
    CopyName(entry.name, sizeof(entry.name), ReadScriptArgument("$definebone"), "$definebone");
    CopyName(entry.parent, sizeof(entry.parent), ReadScriptArgument("$definebone"), "$definebone");
    entry.localMatrix = ReadTransform("$definebone");
    Mat34_SetIdentity(entry.realignMatrix);
    // One more token on the line commits the command to a full second transform, so a partial one
    // is fatal. hasRealign tells a given realignment from the identity set above.
    if (ScriptTokenOnLine()) {
        entry.realignMatrix = ReadTransform("$definebone");
        entry.hasRealign = true;
    }
    // Depends on the script position: the same line gives false before the first source is loaded
    // and true after it.
    entry.afterSources = !g_source.IsEmpty();
    g_compileState.importBones.Append(entry);
}

// Shared by $hierarchy and $insertbone, which fill the same list with nothing to tell them apart.
// A missing parent is stored as "", the same as an explicit empty one.
void ReadHierarchyPair(const char* command) {
    s_forcedhierarchy_t pair;
    CopyName(pair.childName, sizeof(pair.childName), ReadScriptArgument(command), command);
    CopyName(pair.parentName, sizeof(pair.parentName), ScriptTokenOnLine() ? ReadScriptArgument(command) : "", command);
    g_compileState.forcedHierarchy.Append(pair);
}
void Cmd_Hierarchy() { ReadHierarchyPair("$hierarchy"); }
void Cmd_InsertBone() { ReadHierarchyPair("$insertbone"); }

// Rows keep script order, which matters because the first row matching a name wins in
// ApplyBoneRenames.
void Cmd_RenameBone() {
    s_renamebone_t row;
    CopyName(row.from, sizeof(row.from), ReadScriptArgument("$renamebone"), "$renamebone");
    CopyName(row.to, sizeof(row.to), ReadScriptArgument("$renamebone"), "$renamebone");
    g_compileState.renameBones.Append(row);
}

void Cmd_RenameBoneSubstr() {
    s_renamebonesubstr_t row;
    CopyName(row.pattern, sizeof(row.pattern), ReadScriptArgument("$renamebonesubstr"), "$renamebonesubstr");
    CopyName(row.replacement, sizeof(row.replacement), ReadScriptArgument("$renamebonesubstr"), "$renamebonesubstr");
    g_compileState.renameBoneSubstrings.Append(row);
}

void Cmd_StripBonePrefix() {
    const std::string prefix = ReadScriptArgument("$stripboneprefix");
    if (prefix.empty()) return;  // an empty prefix would strip nothing
    if (prefix.size() >= MAX_NAME) MdlError("$stripboneprefix: '%s' is longer than %d characters\n", prefix.c_str(), MAX_NAME - 1);
    g_compileState.stripBonePrefixes.Append(prefix);
}

// These lists hold std::string, so the length limit that CopyName enforces for fixed fields is
// checked by hand. Repeated names are kept.
void ReadBoneName(std::vector<std::string>& list, const char* command) {
    const std::string name = ReadScriptArgument(command);
    if (name.size() >= MAX_NAME) MdlError("%s: '%s' is longer than %d characters\n", command, name.c_str(), MAX_NAME - 1);
    list.push_back(name);
}
void Cmd_BoneMerge() { ReadBoneName(g_compileState.boneMerges, "$bonemerge"); }
void Cmd_BoneAlwaysSetup() { ReadBoneName(g_compileState.boneAlwaysSetup, "$bonealwayssetup"); }
void Cmd_AlwaysCollapse() { ReadBoneName(g_compileState.alwaysCollapse, "$alwayscollapse"); }
void Cmd_ForceRealign() { ReadBoneName(g_compileState.forceRealign, "$forcerealign"); }
void Cmd_CollapseBones() { g_compileState.collapseBones = true; }
// A flag of its own: this command does not also set collapseBones.
void Cmd_CollapseBonesAggressive() { g_compileState.collapseBonesAggressive = true; }
void Cmd_CenterBonesOnVerts() { g_compileState.centerBonesOnVerts = true; }

// Case-insensitive; the lowest index wins, -1 when the material is not in the table yet.
int FindMaterial(const char* name) {
    for (int i = 0; i < g_materials.Count(); ++i)
        if (strcasecmp(g_materials[i].name, name) == 0) return i;
    return -1;
}

void Cmd_Lod() {
    // LOD 0 is the model itself, so the commands fill LODs 1 and up.
    if (g_lodcommand.Count() >= MAX_NUM_LODS - 1) MdlError("too many $lod commands (max %d)\n", MAX_NUM_LODS - 1);
    // Filled in place, so the entry is already in the list while its options are read.
    s_lodcommand_t& lod = g_lodcommand.Append();
    lod.switchPoint = ReadScriptFloat("$lod");
    std::vector<std::string> tokens;
    // The block is optional: without one the LOD has just its switch point and the defaults of the
    // other fields.
    if (!ReadScriptBlock(&tokens, "$lod")) return;
    size_t i = 0;
    // Hands out the next token as an argument of the option `word`. The reference stays valid
    // because tokens is not changed once the block is read.
    auto next = [&](const char* word) -> const std::string& {
        if (i >= tokens.size()) MdlError("$lod: '%s' needs more arguments\n", word);
        return tokens[i++];
    };
    // Line breaks are gone by now, so options are separated only by how many arguments each takes:
    // in "replacebone a b nofacial" the first option moves i from 0 to 3, where nofacial is read
    // as the next option.
    while (i < tokens.size()) {
        const std::string word = tokens[i++];
        if (strcasecmp(word.c_str(), "replacebone") == 0) {
            s_lodreplacement_t entry;
            CopyName(entry.sourceName, sizeof(entry.sourceName), next("replacebone"), "replacebone");
            CopyName(entry.replacementName, sizeof(entry.replacementName), next("replacebone"), "replacebone");
            lod.boneReplacements.push_back(entry);
        } else if (strcasecmp(word.c_str(), "bonetreecollapse") == 0) {
            lod.boneTreeCollapses.push_back(next("bonetreecollapse"));
        } else if (strcasecmp(word.c_str(), "replacematerial") == 0) {
            const std::string from = next("replacematerial");
            s_lodmaterialreplacement_t entry;
            CopyName(entry.replacementName, sizeof(entry.replacementName), next("replacematerial"), "replacematerial");
            // Both arguments are consumed before the lookup, so an unknown material drops this
            // entry alone and parsing goes on at the right token. The material must already be in
            // g_materials when the $lod is read.
            entry.materialIndex = FindMaterial(from.c_str());
            if (entry.materialIndex < 0)
                MdlWarning("$lod: replacematerial names unknown material \"%s\"\n", from.c_str());
            else
                lod.materialReplacements.push_back(entry);
        } else if (strcasecmp(word.c_str(), "removemesh") == 0) {
            // Kept by name, unlike replacematerial, so the material need not be known yet.
            lod.removedMaterials.push_back(next("removemesh"));
        } else if (strcasecmp(word.c_str(), "replacemodel") == 0) {
            s_lodmodelreplacement_t entry;
            CopyName(entry.modelName, sizeof(entry.modelName), next("replacemodel"), "replacemodel");
            const std::string file = next("replacemodel");
            // "reverse" is optional, so the token is looked at first and consumed only on a match;
            // otherwise it stays as the next option.
            if (i < tokens.size() && strcasecmp(tokens[i].c_str(), "reverse") == 0) {
                entry.reverse = true;
                ++i;
            }
            const std::string path = ResolveScriptPath(file.c_str());
            // Points into path or file, both of which live to the end of this branch.
            const char* name = path.empty() ? file.c_str() : path.c_str();
            CopyName(entry.sourceName, sizeof(entry.sourceName), name, "replacemodel");
            // The reverse setting is an argument of the load, which is why the option has to be
            // parsed first.
            entry.source = Load_Source(name, nullptr, entry.reverse, false);
            if (!entry.source) MdlError("could not load source file '%s'\n", file.c_str());
            std::string full;
            // Reached only after a successful load. The full path is recorded where it resolves,
            // otherwise the name used for loading.
            Script_AddDependency(ResolveSourcePath(name, full) ? full : std::string(name));
            lod.modelReplacements.push_back(entry);
        } else if (strcasecmp(word.c_str(), "nofacial") == 0) {
            lod.flexSwitch = false;
        } else if (strcasecmp(word.c_str(), "facial") == 0) {
            lod.flexSwitch = true;
        } else {
            MdlError("$lod: unknown option '%s'\n", word.c_str());
        }
    }
}

void Cmd_Attachment() {
    s_attachment_t& attachment = g_compileState.attachments.Append();
    CopyName(attachment.name, sizeof(attachment.name), ReadScriptArgument("$attachment"), "$attachment");
    CopyName(attachment.boneName, sizeof(attachment.boneName), ReadScriptArgument("$attachment"), "$attachment");
    const Vector origin = ReadVector("$attachment");
    QAngle angles;
    // Options may come in any order; a repeated rotate replaces the earlier angles.
    while (ScriptTokenOnLine()) {
        const std::string word = ReadScriptArgument("$attachment");
        if (strcasecmp(word.c_str(), "absolute") == 0) {
            attachment.absolute = true;
        } else if (strcasecmp(word.c_str(), "rigid") == 0) {
            attachment.rigid = true;
        } else if (strcasecmp(word.c_str(), "rotate") == 0) {
            const Vector a = ReadVector("$attachment");
            angles = QAngle(a.x, a.y, a.z);
        } else {
            MdlError("$attachment: unknown option '%s'\n", word.c_str());
        }
    }
    // Built after the loop because rotate can stand anywhere among the options. The matrix is the
    // same with or without absolute, which is only recorded as a flag here.
    Mat34_FromAngles(angles, origin, attachment.local);
}

void Cmd_IkChain() {
    s_ikchain_t& chain = g_compileState.ikChains.Append();
    CopyName(chain.name, sizeof(chain.name), ReadScriptArgument("$ikchain"), "$ikchain");
    CopyName(chain.boneName, sizeof(chain.boneName), ReadScriptArgument("$ikchain"), "$ikchain");
    // Options come in any order and unnamed ones keep their defaults. radius and pad write the
    // same field, so in "pad 2 radius 3" the later 3 stays.
    while (ScriptTokenOnLine()) {
        const std::string word = ReadScriptArgument("$ikchain");
        if (strcasecmp(word.c_str(), "knee") == 0)
            chain.kneeDir = ReadVector("$ikchain");
        else if (strcasecmp(word.c_str(), "center") == 0)
            chain.center = ReadVector("$ikchain");
        else if (strcasecmp(word.c_str(), "height") == 0)
            chain.height = ReadScriptFloat("$ikchain");
        else if (strcasecmp(word.c_str(), "radius") == 0 || strcasecmp(word.c_str(), "pad") == 0)
            chain.radius = ReadScriptFloat("$ikchain");
        else if (strcasecmp(word.c_str(), "floor") == 0)
            chain.floor = ReadScriptFloat("$ikchain");
        else
            MdlError("$ikchain: unknown option '%s'\n", word.c_str());
    }
}

// The chain name is not looked up here, so the lock may come before its $ikchain in the script.
void Cmd_IkAutoplayLock() {
    s_iklock_t& lock = g_compileState.ikAutoplayLocks.Append();
    CopyName(lock.name, sizeof(lock.name), ReadScriptArgument("$ikautoplaylock"), "$ikautoplaylock");
    lock.posWeight = ReadScriptFloat("$ikautoplaylock");
    lock.localQWeight = ReadScriptFloat("$ikautoplaylock");
}

// Opens a new set, even for a name already used; the $hbox commands that follow go into it until
// the next $hboxset.
void Cmd_HboxSet() {
    s_hitboxset_t& set = g_compileState.hitboxSets.Append();
    CopyName(set.hitboxSetName, sizeof(set.hitboxSetName), ReadScriptArgument("$hboxset"), "$hboxset");
}

void Cmd_Hbox() {
    // An $hbox before any $hboxset gets an implicit set called "default", so Back() below has an
    // element to return.
    if (g_compileState.hitboxSets.IsEmpty()) {
        s_hitboxset_t& set = g_compileState.hitboxSets.Append();
        CopyName(set.hitboxSetName, sizeof(set.hitboxSetName), "default", "$hbox");
    }
    s_hitboxset_t& set = g_compileState.hitboxSets.Back();
    // The limit counts per set, not over the whole model.
    if ((int)set.hitboxes.size() >= MAXSTUDIOHITBOXES) MdlError("too many hitboxes in set \"%s\" (max %d)\n", set.hitboxSetName, MAXSTUDIOHITBOXES);
    s_hitbox_t box;
    box.group = ReadScriptInt("$hbox");
    // box.name holds the bone; the optional name of the hitbox itself goes into hitboxName below.
    CopyName(box.name, sizeof(box.name), ReadScriptArgument("$hbox"), "$hbox");
    box.bmin = ReadVector("$hbox");
    box.bmax = ReadVector("$hbox");
    if (ScriptTokenOnLine()) CopyName(box.hitboxName, sizeof(box.hitboxName), ReadScriptArgument("$hbox"), "$hbox");
    set.hitboxes.push_back(box);
}

void Cmd_CalcTransitions() { g_compileState.calcTransitions = true; }

// Read into locals first so that the from node is surely taken before the to node; the pair keeps
// that order.
void Cmd_SkipTransition() {
    const int a = ReadScriptInt("$skiptransition");
    const int b = ReadScriptInt("$skiptransition");
    g_compileState.skipTransitions.emplace_back(a, b);
}

void Cmd_Origin() {
    g_compileState.defaultAdjust = ReadVector("$origin");
    // Only the yaw is set, converted to radians: 90 becomes about 1.5708. A later $origin without
    // a yaw replaces the position but leaves the earlier yaw in place.
    if (ScriptTokenOnLine()) g_compileState.defaultRotation.z = ReadScriptFloat("$origin") * DEG_TO_RAD;
}

}  // namespace

void RegisterPostProcessCommands(const AnimScriptHooks& hooks) {
    // Without these five hooks no handler could read its arguments, so nothing is registered and
    // the stored hooks stay as they were. The two path hooks are not required.
    if (!hooks.registerCommand || !hooks.readToken || !hooks.tokenOnLine || !hooks.unGetToken || !hooks.token) return;
    // Stored before the loop below, so a handler finds the hooks ready as soon as it can be
    // called.
    g_hooks = hooks;
    struct {
        const char* name;
        void (*handler)();
    } const handlers[] = {
        {"$definebone", Cmd_DefineBone},
        {"$hierarchy", Cmd_Hierarchy},
        {"$insertbone", Cmd_InsertBone},
        {"$renamebone", Cmd_RenameBone},
        {"$renamebonesubstr", Cmd_RenameBoneSubstr},
        {"$stripboneprefix", Cmd_StripBonePrefix},
        {"$bonemerge", Cmd_BoneMerge},
        {"$bonealwayssetup", Cmd_BoneAlwaysSetup},
        {"$alwayscollapse", Cmd_AlwaysCollapse},
        {"$collapsebones", Cmd_CollapseBones},
        {"$collapsebonesaggressive", Cmd_CollapseBonesAggressive},
        {"$forcerealign", Cmd_ForceRealign},
        {"$centerbonesonverts", Cmd_CenterBonesOnVerts},
        {"$lod", Cmd_Lod},
        {"$attachment", Cmd_Attachment},
        {"$ikchain", Cmd_IkChain},
        {"$ikautoplaylock", Cmd_IkAutoplayLock},
        {"$hboxset", Cmd_HboxSet},
        {"$hbox", Cmd_Hbox},
        {"$origin", Cmd_Origin},
        {"$calctransitions", Cmd_CalcTransitions},
        {"$skiptransition", Cmd_SkipTransition},
    };
    // The table is local, but its names are string literals and its handlers plain functions, so
    // both stay valid after this returns.
    for (const auto& h : handlers) hooks.registerCommand(h.name, h.handler);
}
