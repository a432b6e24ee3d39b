/*
 * Turns the finished solid list into the bytes of a .phy file and writes them to disk.
 * WritePhysicsFile checks the name and prepares the folder, then has BuildPhysicsFile assemble the
 * header, the serialized solids and the key-value text in memory before the output is opened. The
 * text refers to solids by their position in g_JointedModel.solids, so that list must already be
 * sorted and must not change while the file is built. Masses are assigned during the build, just
 * before the text that reports them.
 */
#include "physics/collision/physicsfile.h"

#include "compiler/output/records/physicsfile.h"
#include "foundation/strtools.h"
#include "physics/collision/collisionmodel.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/physics/physics_interface.h"
#include "platform/sourcecontrol/sourcecontrol.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void KeyInt(std::string& out, const char* key, int value) {
    char line[600];
    std::snprintf(line, sizeof(line), "\"%s\" \"%d\"\n", key, value);
    out += line;
}

// %f writes six decimals, so 0.5 becomes "0.500000".
void KeyFloat(std::string& out, const char* key, float value) {
    char line[600];
    std::snprintf(line, sizeof(line), "\"%s\" \"%f\"\n", key, static_cast<double>(value));
    out += line;
}

// Builds the line in the string itself rather than in a fixed buffer, so long names and values are
// not cut.
void KeyString(std::string& out, const char* key, const std::string& value) {
    out += '"';
    out += key;
    out += "\" \"";
    out += value;
    out += "\"\n";
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// shifts work on the unsigned copy so that negative values split cleanly.
void AppendInt32(std::string& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.append(bytes, 4);
}

// Gives 1 when the weighted sum is not positive, so that AssignMasses never divides by zero.
float WeightedVolume() {
    double weighted = 0.0;
    for (const s_collisionsolid_t& solid : g_JointedModel.solids) weighted += double(solid.volume) * solid.massBias;
    return weighted <= 0.0 ? 1.0f : static_cast<float>(weighted);
}

// Splits the total mass by volume times bias. Volumes 300 and 100 with bias 1 and a total of 40
// get 30 and 10.
void AssignMasses() {
    const float weighted = WeightedVolume();
    for (s_collisionsolid_t& solid : g_JointedModel.solids) {
        float mass = solid.volume * solid.massBias / weighted * g_JointedModel.totalMass;
        // Each solid weighs at least 1, even one without volume, so the masses can add up to more
        // than totalMass.
        if (mass < 1.0f) mass = 1.0f;
        solid.mass = mass;
    }
}

// Refuses a name that would place the file outside the game's models tree.
void CheckOutputName(const char* name) {
    if (K_IsAbsolutePath(name) || name[0] == '/' || name[0] == '\\')
        MdlError("Physics file name \"%s\" must be relative to the models folder\n", name);
    const char* at = name;
    while (*at) {
        const char* end = at;
        while (*end && !K_IsPathSeparator(*end)) ++end;
        // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
        if (end - at == 2 && at[0] == '.' && at[1] == '.')
            MdlError("Physics file name \"%s\" must stay inside the models folder\n", name);
        // At the end of the string this stays on the terminator instead of stepping past it, which
        // ends the outer loop.
        at = *end ? end + 1 : end;
    }
}

void EnsureFolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos || separator == 0) return;
    const std::string folder = path.substr(0, separator);
    if (IFileSystem* fs = g_pFullFileSystem) {
        if (!fs->IsDirectory(folder.c_str(), nullptr)) fs->CreateDirHierarchy(folder.c_str(), nullptr);
        return;
    }
    // Makes each prefix in turn: "a/b/c" gives "a", "a/b" and "a/b/c". The search starts at 1 to
    // step over a leading separator. The result of mkdir is ignored since the folder often exists;
    // a folder that is truly absent shows up when the file is opened.
    for (size_t at = folder.find_first_of("/\\", 1);; at = folder.find_first_of("/\\", at + 1)) {
        ::mkdir(folder.substr(0, at).c_str(), 0777);
        if (at == std::string::npos) break;
    }
}

}  // namespace

// Needs the masses assigned and the solid order final. The index written for a solid is its list
// position, and constraints and collision pairs refer to solids by that number.
std::string BuildPhysicsText() {
    const s_collisionmodel_t& model = g_JointedModel;
    const std::vector<s_collisionsolid_t>& solids = model.solids;
    std::string text;
    for (size_t i = 0; i < solids.size(); ++i) {
        const s_collisionsolid_t& solid = solids[i];
        text += "solid {\n";
        KeyInt(text, "index", static_cast<int>(i));
        KeyString(text, "name", solid.name);
        if (solid.hasParent) KeyString(text, "parent", solid.parent);
        KeyFloat(text, "mass", solid.mass);
        KeyString(text, "surfaceprop", GetBoneSurfaceProp(solid.name.c_str()));
        KeyFloat(text, "damping", solid.damping);
        KeyFloat(text, "rotdamping", solid.rotDamping);
        // -1 marks drag as unset, so the key is left out rather than written with that value.
        if (solid.drag != -1.0f) KeyFloat(text, "drag", solid.drag);
        KeyFloat(text, "inertia", solid.inertia);
        KeyFloat(text, "volume", solid.volume);
        if (solid.massBias != 1.0f) KeyFloat(text, "massbias", solid.massBias);
        text += "}\n";
    }
    // A second loop, so that all solid blocks come before the first constraint that refers to
    // them.
    for (size_t i = 0; i < solids.size(); ++i) {
        if (!solids[i].hasParent) continue;
        int parent = -1;
        const RagdollLimits limits = ComputeRagdollLimits(static_cast<int>(i), &parent);
        // Parents are looked up by name; a solid that resolves to itself gets no constraint block.
        if (parent == static_cast<int>(i)) continue;
        text += "ragdollconstraint {\n";
        KeyInt(text, "parent", parent);
        KeyInt(text, "child", static_cast<int>(i));
        static const char* const names[3][3] = {
            {"xmin", "xmax", "xfriction"}, {"ymin", "ymax", "yfriction"}, {"zmin", "zmax", "zfriction"}};
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 3; ++k) KeyFloat(text, names[axis][k], limits.axis[axis][k]);
        text += "}\n";
    }
    // Turning self collisions off overrides the pair list, which is then not written at all.
    if (model.noSelfCollisions) {
        text += "collisionrules {\n";
        KeyInt(text, "selfcollisions", 0);
        text += "}\n";
    } else if (!model.collisionPairs.empty()) {
        text += "collisionrules {\n";
        for (const s_collisionpair_t& pair : model.collisionPairs) {
            // Pairs are kept by name until now because solid positions are settled only by the
            // sort. An unknown name, or a pair of one solid with itself, gives a warning and is
            // skipped while the others are still written.
            const int first = FindCollisionSolid(pair.pName0.c_str());
            const int second = FindCollisionSolid(pair.pName1.c_str());
            if (first < 0 || second < 0 || first == second) {
                MdlWarning("Invalid collision pair (%s, %s)\n", pair.pName0.c_str(), pair.pName1.c_str());
                continue;
            }
            char value[64];
            std::snprintf(value, sizeof(value), "%d,%d", first, second);
            KeyString(text, "collisionpair", value);
        }
        text += "}\n";
    }
    if (model.animFrictionEnabled) {
        text += "animatedfriction {\n";
        KeyFloat(text, "animfrictionmin", static_cast<float>(model.animFrictionMin));
        KeyFloat(text, "animfrictionmax", static_cast<float>(model.animFrictionMax));
        KeyFloat(text, "animfrictiontimein", model.animFrictionTimeIn);
        KeyFloat(text, "animfrictiontimeout", model.animFrictionTimeOut);
        KeyFloat(text, "animfrictiontimehold", model.animFrictionTimeHold);
        text += "}\n";
    }
    text += "editparams {\n";
    KeyString(text, "rootname", model.rootName);
    KeyFloat(text, "totalmass", model.totalMass);
    if (model.concave) KeyInt(text, "concave", 1);
    for (const s_jointmerge_t& merge : model.jointMerges) {
        std::string value = merge.parent + "," + merge.child;
        // Keeps at most 511 characters of the joined pair; a longer one loses its tail.
        if (value.size() > 511) value.resize(511);
        KeyString(text, "jointmerge", value);
    }
    text += "}\n";
    return text;
}

std::string BuildPhysicsFile(int32_t checksum) {
    const std::vector<s_collisionsolid_t>& solids = g_JointedModel.solids;
    IPhysicsCollision* physics = g_collisionModules.collision;
    std::string out;
    phyheader_t header{};
    header.size = static_cast<int32_t>(sizeof(phyheader_t));
    header.id = 0;
    header.solidCount = static_cast<int32_t>(solids.size());
    header.checkSum = checksum;
    AppendInt32(out, header.size);
    AppendInt32(out, header.id);
    AppendInt32(out, header.solidCount);
    AppendInt32(out, header.checkSum);
    // Solids are stored in list order, so the nth block of data belongs to the text entry with
    // index n.
    for (const s_collisionsolid_t& solid : solids) {
        const int size = solid.solid && physics ? physics->SerializedSolidSize(solid.solid) : 0;
        // The size is written even when it is 0, so the number of entries always matches
        // solidCount in the header.
        AppendInt32(out, size);
        if (size <= 0) continue;
        // An offset is kept rather than a pointer, because resize may move the buffer.
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(size));
        physics->SerializeSolid(out.data() + at, solid.solid, false);
    }
    // Must run before the text is built, which writes each solid's mass.
    AssignMasses();
    out += BuildPhysicsText();
    out += g_JointedModel.textBlock;
    // The zero byte ends the text, so it can be read as a C string.
    out += '\0';
    return out;
}

void WritePhysicsFile(int32_t checksum) {
    if (g_JointedModel.solids.empty()) return;
    // An empty phyName falls back to the model's own name. Either may carry another extension,
    // which is replaced by .phy below.
    const char* name = g_compileState.phyName[0] ? g_compileState.phyName : g_compileState.modelName;
    CheckOutputName(name);
    char relative[512];
    K_FormatBounded(relative, sizeof(relative), "%smodels/%s", g_compileState.gameDir, name);
    K_ReplaceExtension(relative, ".phy", sizeof(relative));
    const std::string path = relative;

    if (!g_quiet) Msg("Collision model volume %.2f in^3\n", static_cast<double>(WeightedVolume()));
    // In verify mode the name check and the volume message still happen, but no folder or file is
    // touched.
    if (g_options.verify) return;

    // BeforeWrite comes ahead of opening the file and AfterClose follows the close, so both calls
    // bracket the whole write.
    std::unique_ptr<IP4File> p4(CreateP4FileHandle(path.c_str()));
    p4->BeforeWrite();
    EnsureFolderOf(path);
    // Build first so that a fatal constraint error leaves no half file.
    const std::string bytes = BuildPhysicsFile(checksum);
    bool ok;
    if (IFileSystem* fs = g_pFullFileSystem) {
        FileHandle_t file = fs->Open(path.c_str(), "wb", nullptr);
        if (file == FILESYSTEM_INVALID_HANDLE) MdlError("Error writing %s!!!\n", path.c_str());
        // Recorded as soon as the open succeeds, so a file that then fails in the write is already
        // on record.
        RecordWrittenOutput(path.c_str());
        ok = fs->Write(bytes.data(), static_cast<int>(bytes.size()), file) == static_cast<int>(bytes.size());
        fs->Close(file);
    } else {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) MdlError("Error writing %s!!!\n", path.c_str());
        RecordWrittenOutput(path.c_str());
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so that it runs even after a failed write. It also flushes buffered
        // data, so a write error may appear only here.
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) MdlError("Error writing %s!!!\n", path.c_str());
    p4->AfterClose();
}
