/*
 * Lays out a compiled model in memory and writes it to disk with its companion files.
 * WriteCompiledModel drives the work: it claims the headers, lets the section writers append to
 * one buffer through a shared ModelWriteContext, writes the string table, takes the checksum, then
 * adds cloth and the final length. The order matters, because the checksum must see the names but
 * not the later fields, and the path-based steps at the end need the finished .mdl. Optional steps
 * are hooks in g_modelWriterSeams, skipped when empty, and OutputFile handles opening, writing and
 * source control for each file written here.
 */
#include "compiler/output/modelwriter.h"

#include "compiler/output/modelsections.h"
#include "compiler/output/records/sections.h"
#include "compiler/output/records/studiohdr.h"
#include "foundation/strtools.h"
#include "physics/cloth/authphysfx.h"
#include "physics/cloth/fecompiledcloth.h"
#include "physics/cloth/resourcestream.h"
#include "physics/collision/collisionmodel.h"
#include "physics/collision/physicsfile.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/sourcecontrol/sourcecontrol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

ModelWriterInputs g_modelWriterInputs;
// Filled by a lambda during static initialisation, so the bounds and physics hooks are in place
// before main. The writer tests each hook before calling it.
ModelWriterSeams g_modelWriterSeams = [] {
    ModelWriterSeams seams;
    seams.expandBoundsByCollisionModel = ExpandBoundsByCollisionModel;
    seams.writePhysicsFile = WritePhysicsFile;
    return seams;
}();

namespace {

// Clears the per-compile inputs and the prompt input so that nothing carries over to the next
// compile in the same process. The hooks are left as they are.
void ResetModelWriter() {
    g_modelWriterInputs = ModelWriterInputs{};
    SetSequencePromptInput(nullptr);
}

// One output file: announced to source control before it is opened and
// after it is closed; recorded as an output so that a failed compile
// removes it.
class OutputFile {
public:
    // m_p4 is built from m_path, not from the moved-from parameter, so m_path must stay declared
    // before m_p4.
    explicit OutputFile(std::string path) : m_path(std::move(path)), m_p4(CreateP4FileHandle(m_path.c_str())) {}
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Path() const { return m_path; }

    void Open() {
        // The source-control step must come before the open, which creates or truncates the file.
        // Only one of m_handle and m_host gets set, depending on whether the engine file system
        // exists.
        if (m_p4) m_p4->BeforeWrite();
        if (IFileSystem* fileSystem = g_pFullFileSystem) {
            m_handle = fileSystem->Open(m_path.c_str(), "wb", nullptr);
        } else {
            m_host = std::fopen(m_path.c_str(), "wb");
        }
        if (m_handle == FILESYSTEM_INVALID_HANDLE && !m_host) {
            MdlError("Error opening %s! (Check for write enable)\n", m_path.c_str());
        }
        // Recorded only after a successful open, so a file that could not be opened is not listed
        // for removal.
        RecordWrittenOutput(m_path.c_str());
    }

    void WriteAll(const void* data, int32_t size) {
        // A size of 0 succeeds without calling the write function. A short write counts as
        // failure, and so does calling this before Open, when neither handle is set.
        bool ok;
        if (m_handle != FILESYSTEM_INVALID_HANDLE) {
            ok = (size == 0 ? 0 : g_pFullFileSystem->Write(data, size, m_handle)) == size;
        } else {
            ok = m_host && (size == 0 || std::fwrite(data, 1, size_t(size), m_host) == size_t(size));
        }
        if (!ok) MdlError("File write failure\n");
    }

    // Closes the file and runs the source-control object's second step.
    void Finish() {
        // fclose flushes what stdio still buffers, so a full disk may show up only here. Both
        // handles are cleared before the error is raised, so the destructor cannot close them a
        // second time.
        const bool hostFailed = m_host && std::fclose(m_host) != 0;
        m_host = nullptr;
        if (m_handle != FILESYSTEM_INVALID_HANDLE) g_pFullFileSystem->Close(m_handle);
        m_handle = FILESYSTEM_INVALID_HANDLE;
        if (hostFailed) MdlError("File write failure\n");
        if (m_p4) m_p4->AfterClose();
    }

private:
    // Used by the destructor for a file that never reached Finish. It does not report errors or
    // run the source-control step after closing, and it does nothing when the file was never
    // opened.
    void Close() {
        if (m_host) std::fclose(m_host);
        if (m_handle != FILESYSTEM_INVALID_HANDLE && g_pFullFileSystem) g_pFullFileSystem->Close(m_handle);
        m_host = nullptr;
        m_handle = FILESYSTEM_INVALID_HANDLE;
    }

    std::string m_path;
    std::unique_ptr<IP4File> m_p4;
    FileHandle_t m_handle = FILESYSTEM_INVALID_HANDLE;
    FILE* m_host = nullptr;
};

void WriteWholeOutput(const std::string& path, const void* data, int32_t size) {
    OutputFile file(path);
    file.Open();
    file.WriteAll(data, size);
    file.Finish();
}

// Cuts at the last dot only when that dot belongs to the last path segment: "props/crate.mdl"
// becomes "props/crate", while "props.v2/crate" stays whole. Null gives an empty string.
std::string WithoutExtension(const char* name) {
    std::string text = name ? name : "";
    const size_t dot = text.find_last_of('.');
    const size_t separator = text.find_last_of("/\\");
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) text.resize(dot);
    return text;
}

// A null or empty name passes, since these settings may be left out; IsSafeModelRelativeName by
// itself rejects null.
void CheckOutputName(const char* command, const char* name) {
    const char* why = nullptr;
    if (name && name[0] && !IsSafeModelRelativeName(name, &why)) MdlError("%s \"%s\": %s\n", command, name, why);
}

void ReportSize(const char* format, int32_t bytes) {
    if (!g_options.quiet) Msg(format, bytes);
}

// The compiled cloth goes in a fixed stream over the rest of the buffer;
// its record's position is stored relative to the clothoffset field.
void WriteCloth(ModelWriteContext& context) {
    CAuthPhysFx* cloth = g_modelWriterInputs.cloth;
    if (!cloth || cloth->nodes.empty()) return;
    ModelBuffer& mdl = context.mdl;
    if (g_modelWriterInputs.clothContext) g_modelWriterInputs.clothContext->BuildSimulatedElements();
    // Done before the start is taken, so the cloth begins at a multiple of 32 from the file start.
    // The buffer's own start is 512-byte aligned, so the address in memory is a multiple of 32
    // too.
    mdl.Align(32);
    const int32_t start = mdl.Cursor();
    // The range past the cursor has never been written, so it is still zero.
    CResourceStreamFixed stream(mdl.At(start), uint32_t(mdl.Room()));
    const ClothWriteResult result = WriteClothToStream(stream, cloth, g_modelWriterInputs.clothContext);
    // The stream writes straight into the buffer without Append, so Append's bound check does not
    // cover it; this comparison takes its place and must come before SetCursor.
    if (stream.used > uint32_t(mdl.Room())) MdlError(".mdl output buffer overflow: cloth does not fit\n");
    if (result.written) {
        const int32_t root = start + int32_t(result.rootOffset);
        const int32_t field = STUDIOHDR2_FILE_OFFSET + int32_t(offsetof(studiohdr2_t, clothoffset));
        // Relative to the field itself, not to the start of the extension header: a root at 5000
        // and a field at 700 store 4300.
        context.Header2()->clothoffset = root - field;
        const QAngle& angles = g_modelWriterInputs.clothAngles;
        // Turns the cloth's control transforms about the origin, positions and orientations by the
        // same quaternion. With all angles zero the stored bytes are left exactly as the stream
        // wrote them.
        if (angles.x != 0 || angles.y != 0 || angles.z != 0) {
            const Quaternion q = Angles_ToQuat(angles);
            auto* header = reinterpret_cast<FeArrayHeader*>(mdl.At(root) + offsetof(FeModelRoot, ctrlTransforms));
            // The array's offset counts from its own FeArrayHeader, so an offset of 0 would lead
            // back to the header; it is treated as no array.
            if (header->count && header->offset) {
                auto* transforms = reinterpret_cast<FeCtrlTransform*>(reinterpret_cast<uint8_t*>(header) + header->offset);
                for (uint32_t i = 0; i < header->count; ++i) {
                    FeCtrlTransform& t = transforms[i];
                    const Vector rotated =
                        Quat_RotateVector(q, Vector(t.vPosition[0], t.vPosition[1], t.vPosition[2]));
                    t.vPosition[0] = rotated.x;
                    t.vPosition[1] = rotated.y;
                    t.vPosition[2] = rotated.z;
                    const Quaternion old(t.qOrientation[0], t.qOrientation[1], t.qOrientation[2], t.qOrientation[3]);
                    const Quaternion turned = Quat_Multiply(q, old);
                    for (int c = 0; c < 4; ++c) t.qOrientation[c] = turned[c];
                }
            }
        }
    }
    ReportSize("cloth      %7d bytes\n", int32_t(stream.used));
    // The stream does not move the buffer's cursor. Without this the file length taken afterwards
    // would leave out the cloth.
    mdl.SetCursor(start + int32_t(stream.used));
}

// Prints the address of the caller's pointer variable and the pointer it holds, so the output can
// differ between runs. It does not look at the quiet option.
void PrintHeaderAddress(const void* pointerAddress, const void* value) { Msg("hdr@%p=%p\n", pointerAddress, value); }

}  // namespace

void ModelWriter_Register() { RegisterProcessResetHook(ResetModelWriter); }

// Refuses null, absolute paths, names with a colon as second character, and names where a whole
// segment is "..". So "props/../a" fails, while "a..b" and an empty name pass. When given, why
// receives the reason, or null on success.
bool IsSafeModelRelativeName(const char* name, const char** why) {
    const char* reason = nullptr;
    if (!name) {
        reason = "no name";
    } else if (K_IsAbsolutePath(name) || (name[0] && name[1] == ':')) {
        reason = "an output name must be relative to the game's models folder";
    } else {
        for (const char* segment = name; *segment;) {
            const char* end = segment;
            while (*end && !K_IsPathSeparator(*end)) ++end;
            if (end - segment == 2 && segment[0] == '.' && segment[1] == '.') {
                reason = "an output name must not climb out of the game's models folder with \"..\"";
                break;
            }
            // Steps over one separator, or stops at the terminator. Doubled separators only give
            // an empty segment, which passes.
            segment = *end ? end + 1 : end;
        }
    }
    if (why) *why = reason;
    return reason == nullptr;
}

// Creates the folders leading to a file path; the part after the last separator is taken as the
// file name. A null path, a bare file name or a file directly under the root needs nothing.
void EnsureOutputFolder(const char* path) {
    std::string folder = path ? path : "";
    const size_t separator = folder.find_last_of("/\\");
    if (separator == std::string::npos) return;
    folder.resize(separator);
    if (folder.empty()) return;
    if (IFileSystem* fileSystem = g_pFullFileSystem) {
        if (!fileSystem->IsDirectory(folder.c_str(), nullptr)) fileSystem->CreateDirHierarchy(folder.c_str(), nullptr);
        return;
    }
    // Creates one level at a time, since mkdir does not make parents: "a/b/c.mdl" makes "a", then
    // "a/b". The search starts at 1 so that a leading slash does not give an empty part. Results
    // are ignored because existing folders fail as well; a folder that is really missing shows up
    // when the file is opened.
    for (size_t at = folder.find_first_of("/\\", 1);; at = folder.find_first_of("/\\", at + 1)) {
        const std::string part = folder.substr(0, at);
        ::mkdir(part.c_str(), 0777);
        if (at == std::string::npos) break;
    }
}

// The limit is K_MAX_PATH whatever array is passed, so text must point to at least that many
// bytes.
void AppendBounded(char* text, const char* suffix) { K_StrCatBounded(text, suffix, K_MAX_PATH); }

// Folds the data in 4-byte words, doubling the sum and adding its old bit 27 each time. Words 1
// and 2 give 1, then 2*1 + 0 + 2 = 4. Unsigned arithmetic makes overflow wrap, memcpy avoids any
// alignment demand on the data, and 1 to 3 trailing bytes are ignored.
int32_t ComputeModelChecksum(const void* data, int32_t bytes) {
    uint32_t checksum = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        std::memcpy(&word, p + i, 4);
        checksum = 2u * checksum + ((checksum >> 27) & 1u) + word;
    }
    return int32_t(checksum);
}

// Runs the whole output stage for the model in g_compileState. Errors go through MdlError rather
// than a return value, so nothing is reported to the caller.
void WriteCompiledModel() {
    CompileState& state = g_compileState;
    const bool verify = g_options.verify;
    const bool quiet = g_options.quiet;

    // 1-2. Buffers and names.
    ModelBuffer mdl(".mdl");
    std::unique_ptr<ModelBuffer> ani;
    ModelWriteContext context{mdl};
    CheckOutputName("$modelname", state.modelName);
    CheckOutputName("$internalname", state.internalName);
    CheckOutputName("$phyname", state.phyName);
    const std::string modelStem = WithoutExtension(state.modelName);
    const std::string internalStem = WithoutExtension(state.internalName);
    // gameDir must already end in a separator, as nothing is inserted between the two parts.
    const std::string modelsFolder = std::string(state.gameDir) + "models/";

    // 3. Animation-block file.
    std::unique_ptr<OutputFile> aniFile;
    std::string blockName;
    if (state.animBlockSize != 0) {
        // The name stored in the header prefers the internal name, while the file on disk is named
        // after the model. With model "a/x" and internal name "b/y", the header says
        // "models/b/y.ani" and the file is "a/x.ani".
        blockName = "models/" + (internalStem.empty() ? modelStem : internalStem) + ".ani";
        const std::string aniPath = modelsFolder + modelStem + ".ani";
        aniFile = std::make_unique<OutputFile>(aniPath);
        ani = std::make_unique<ModelBuffer>(".ani");
        // Claims the header at position 0, so animation data appended later lands behind it.
        ani->Append(sizeof(studiohdr_t));
        studiohdr_t* aniHeader = ani->As<studiohdr_t>(0);
        aniHeader->id = IDSTUDIOANIMGROUPHEADER;
        aniHeader->version = STUDIO_VERSION;
        context.ani = ani.get();
    }

    // 4-8. Header magic, the .mdl path, the existing model, the file.
    mdl.Append(sizeof(studiohdr_t));
    studiohdr_t* header = context.Header();
    header->id = IDSTUDIOHEADER;
    header->version = STUDIO_VERSION;
    const std::string mdlPath = modelsFolder + modelStem + ".mdl";
    if (!verify) EnsureOutputFolder(mdlPath.c_str());
    if (!quiet) {
        Msg("---------------------\n");
        Msg("writing %s:\n", mdlPath.c_str());
    }
    // Must run before mdlFile.Open, which truncates the old .mdl that these names are read from.
    LoadPreviousSequenceNames(mdlPath.c_str());
    // Asked before any output file is opened: a refusal must leave every
    // file of the old model as it was.
    const bool sequenceDeletionAllowed = ConfirmSequenceDeletion();
    if (g_options.parseCompletion) {
        char relative[1024] = {};
        const char* game = std::getenv("KGAME");
        // Prints the path relative to the folder in the KGAME environment variable, or the full
        // path when that is unset or the conversion fails.
        const bool made = game && K_RelativeTo(mdlPath.c_str(), game, relative, sizeof(relative));
        Msg("\nOUTPUT MODEL: %s\n", made ? relative : mdlPath.c_str());
    }
    if (aniFile && !verify) {
        EnsureOutputFolder(aniFile->Path().c_str());
        aniFile->Open();
    }
    OutputFile mdlFile(mdlPath);
    // Opened long before it is written, so a write-protected .mdl stops the compile here, before
    // the sections are laid out.
    if (!verify) mdlFile.Open();

    // 9. Header values.
    header->eyeposition = state.eyePosition;
    header->illumposition = state.illumPosition;
    Vector hullMin = state.bboxMin, hullMax = state.bboxMax;
    // A box given explicitly wins. Otherwise the first sequence's bounds are used, grown by the
    // collision hook and stored back into that sequence, so the later sections see the same box as
    // the header.
    if (!state.bboxGiven && !state.sequences.IsEmpty()) {
        s_seqrecord_t& first = state.sequences[0];
        hullMin = first.bmin;
        hullMax = first.bmax;
        if (g_modelWriterSeams.expandBoundsByCollisionModel) {
            g_modelWriterSeams.expandBoundsByCollisionModel(hullMin, hullMax);
        }
        first.bmin = hullMin;
        first.bmax = hullMax;
    }
    header->hull_min = hullMin;
    header->hull_max = hullMax;
    if (state.cboxGiven) {
        header->view_bbmin = state.cboxMin;
        header->view_bbmax = state.cboxMax;
    }
    header->flags = state.modelFlags;
    header->mass = state.mass;
    header->constdirectionallightdot = state.constantDirectionalLightDot;
    // The field is a single byte; without a positive minimum LOD it keeps the buffer's zero.
    if (state.minLod > 0) header->numAllowedRootLODs = uint8_t(state.minLod);

    // 10-11. Extension header and names.
    header->studiohdr2index = STUDIOHDR2_FILE_OFFSET;
    // Must follow the first header directly: Header2() reads at STUDIOHDR2_FILE_OFFSET, and the
    // bytes claimed here have to be the ones at that position.
    mdl.Append(sizeof(studiohdr2_t));
    studiohdr2_t* header2 = context.Header2();
    header2->illumpositionattachmentindex = state.illumPositionAttachmentIndex;
    header2->flMaxEyeDeflection = state.maxEyeDeflection;
    // Must come before the first AddName, since it discards earlier entries.
    context.strings.Reset();
    const std::string fullName = state.internalName[0] ? std::string(state.internalName) : modelStem + ".mdl";
    // strncpy adds no terminator when the name fills the field, so the next line sets one. A
    // longer name is cut here but goes into the string table whole.
    std::strncpy(header->name, fullName.c_str(), STUDIO_NAME_MAX_CHARS);
    header->name[STUDIO_NAME_MAX_CHARS] = 0;
    context.AddName(STUDIOHDR2_FILE_OFFSET, &header2->sznameindex, fullName.c_str());
    if (ani) context.AddName(0, &header->szanimblocknameindex, blockName.c_str());

    // 12-14. Bones, animations, sequences.
    WriteBoneSections(context);
    // Measured from the file start, so this figure also includes both headers.
    if (!quiet) Msg("bones      %7d bytes (%d)\n", mdl.Cursor(), state.finalBones.Count());

    int32_t before = mdl.Cursor();
    WriteAnimationSections(context);
    if (!quiet) {
        int frames = state.totalFrames;
        float seconds = state.totalSeconds;
        // Falls back to adding up the animations when no total was recorded. Animations without a
        // positive frame rate add frames but no time.
        if (frames == 0) {
            for (const s_compiledanim_t& anim : state.animations) {
                frames += anim.frameCount;
                if (anim.fps > 0) seconds += float(anim.frameCount) / anim.fps;
            }
        }
        // Whole seconds are split into minutes and seconds: 125.7 prints as 2:05.
        const int wholeSeconds = int(seconds);
        Msg("animations %7d bytes (%d anims) (%d frames) [%d:%02d]\n", mdl.Cursor() - before,
            state.animations.Count(), frames, wholeSeconds / 60, wholeSeconds % 60);
    }

    before = mdl.Cursor();
    context.sequenceOrder = BuildSequenceOrder(sequenceDeletionAllowed);
    WriteSequenceSections(context);
    if (!quiet) Msg("sequences  %7d bytes (%d seq) \n", mdl.Cursor() - before, state.sequences.Count());
    PrintHeaderAddress(&header, header);

    // 15-16. Body parts and the rest, textures.
    WriteModelSections(context);
    PrintHeaderAddress(&header, header);
    before = mdl.Cursor();
    WriteTextureSections(context);
    ReportSize("textures   %7d bytes\n", mdl.Cursor() - before);

    // 17-20. Key values and the extension header's sections.
    before = mdl.Cursor();
    WriteKeyValueSection(context);
    ReportSize("keyvalues  %7d bytes\n", mdl.Cursor() - before);
    PrintHeaderAddress(&header2, header2);
    before = mdl.Cursor();
    WriteBoneTransformSection(context);
    ReportSize("bone transforms  %7d bytes\n", mdl.Cursor() - before);
    PrintHeaderAddress(&header, header);
    before = mdl.Cursor();
    WriteBoneFlexDriverSection(context);
    ReportSize("bone flex driver %7d bytes\n", mdl.Cursor() - before);
    before = mdl.Cursor();
    WriteBodyGroupPresetSection(context);
    ReportSize("bodygroup presets %7d bytes\n", mdl.Cursor() - before);

    // 21-22. Strings and the checksum, while length, mesh ids, texture
    // flags and the cloth offset are still zero.
    context.strings.Write(mdl);
    // The field lies inside the summed range, so it has to be zero while the sum is taken. The
    // same value is passed on to the physics and vertex files.
    header->checksum = 0;
    header->checksum = ComputeModelChecksum(mdl.Start(), mdl.Cursor());

    // 23. -verify stops before anything is written.
    if (verify) return;
    before = mdl.Cursor();
    if (g_modelWriterSeams.writePhysicsFile) g_modelWriterSeams.writePhysicsFile(header->checksum);
    ReportSize("collision  %7d bytes\n", mdl.Cursor() - before);
    // Numbers run through the whole file, not per model: two models with 2 and 3 meshes get 0 to
    // 4.
    for (size_t i = 0; i < context.meshRecords.size(); ++i) {
        mdl.As<mstudiomesh_t>(context.meshRecords[i])->meshid = int32_t(i);
    }
    WriteCloth(context);

    // 24-26. Length, texture materials, the .mdl.
    header->length = mdl.Cursor();
    if (!quiet) Msg("total      %7d\n", header->length);
    ApplyTextureMaterials(context);
    mdlFile.WriteAll(mdl.Start(), header->length);
    mdlFile.Finish();

    // 27. The animation-block file.
    if (ani) {
        studiohdr_t* aniHeader = ani->As<studiohdr_t>(0);
        // Set before the byte swap and the write, as both use this length.
        aniHeader->length = ani->Cursor();
        if (g_options.x360 && g_modelWriterSeams.byteswapAnimBlockFile) {
            ModelBuffer swapped(".360.ani", aniHeader->length + 4607);
            const int size = g_modelWriterSeams.byteswapAnimBlockFile(swapped.Start(), swapped.Capacity(),
                                                                      ani->Start(), aniHeader->length);
            // The returned size is checked against the buffer before it is used as the number of
            // bytes to write.
            if (size < 1 || size > swapped.Capacity()) MdlError("Aborted ANI byteswap on '%s':\n", blockName.c_str());
            WriteWholeOutput(std::string(state.gameDir) + WithoutExtension(blockName.c_str()) + ".360.ani",
                             swapped.Start(), size);
        }
        aniFile->WriteAll(ani->Start(), aniHeader->length);
        aniFile->Finish();
        if (!quiet) {
            Msg("---------------------\n");
            Msg("writing %s:\n", blockName.c_str());
            Msg("blocks\t   %7d\n", context.animBlockCount);
            Msg("total      %7d\n", aniHeader->length);
        }
    }

    // 28. Vertex file, optimised meshes and their fix-ups.
    if (header->numbodyparts != 0) {
        {
            // Dropped once written: the optimised meshes read the file back,
            // and their build is the compile's peak of memory.
            const std::vector<uint8_t> vvd = BuildModelVertexFile(context, header->checksum);
            WriteWholeOutput(modelsFolder + modelStem + ".vvd", vvd.data(), int32_t(vvd.size()));
        }
        if (g_modelWriterSeams.writeVtxFiles) {
            std::vector<s_bodypart_t> parts;
            for (const s_bodypart_t& part : state.bodyParts) parts.push_back(part);
            parts.resize(size_t(header->numbodyparts));
            g_modelWriterSeams.writeVtxFiles(header, parts, mdlPath.c_str());
        }
        // The fix-ups receive only the model's path, so they depend on the files written above.
        // Returning false stops the compile, and the LOD shift runs only after the sort has
        // succeeded.
        if (g_modelWriterSeams.vertexSortFixup && !g_modelWriterSeams.vertexSortFixup(mdlPath.c_str())) {
            MdlError("Aborted vertex sort fixup on '%s':\n", mdlPath.c_str());
        }
        if (g_modelWriterSeams.rootLodShift && !g_modelWriterSeams.rootLodShift(mdlPath.c_str())) {
            MdlError("Aborted root lod shift '%s':\n", mdlPath.c_str());
        }
    }

    // 29-30. Big-endian copies and the performance report.
    if (g_options.x360 && g_modelWriterSeams.writeXbox360Copies) g_modelWriterSeams.writeXbox360Copies(mdlPath.c_str());
    // Runs last and reads the header still held in memory, which stays valid because the buffer
    // lives until this function returns.
    if (g_modelWriterSeams.performanceStats) {
        g_modelWriterSeams.performanceStats(header, mdlPath.c_str(), g_options.perf ? 3 : 1);
    }
}
