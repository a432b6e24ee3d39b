/*
 * Prepares the global compile state for a test, runs the model writer on it and gives access to
 * the files it leaves on disk. SetUp resets the state and points it at a fresh temporary folder,
 * and TearDown resets it again and deletes the folder. Between them a test fills the state with
 * BuildModel, may alter it, calls Write and then looks at the result with ReadOutput or Exists.
 * The state is shared by the whole process, so nothing here can run in parallel within one
 * process.
 */
#include "writer_fixture.h"

#include "platform/base/exit.h"
#include "platform/filesystem/filesystem.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callback for nftw. std::remove deletes files and empty folders alike, and a nonzero result stops
// the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

std::string MakeTempDirectory() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tq_writer_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    return dir ? std::string(dir) + "/" : std::string();
}

void RemoveTempDirectory(const std::string& dir) {
    // The prefix and length tests refuse an empty name, which a failed mkdtemp gives, and /tmp/
    // itself. FTW_DEPTH visits a folder's contents before the folder, which must be empty to be
    // removed, and FTW_PHYS keeps the walk from following symbolic links.
    if (dir.size() > 5 && dir.compare(0, 5, "/tmp/") == 0) ::nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void WriterTest::SetUp() {
    ResetProcessState();
    ModelWriter_Register();
    g_pFullFileSystem = nullptr;  // the host file system
    m_dir = MakeTempDirectory();
    // A fatal failure in SetUp makes gtest skip the test body, so the writer never runs with paths
    // that lack the temporary folder.
    ASSERT_FALSE(m_dir.empty());
    // Together with the model name this must match MdlPath and PathOf in the header, which expect
    // the output under game/models/test/box.
    std::snprintf(g_compileState.gameDir, sizeof(g_compileState.gameDir), "%sgame/", m_dir.c_str());
    std::snprintf(g_compileState.modelName, sizeof(g_compileState.modelName), "test/box.mdl");
    std::snprintf(g_compileState.scriptFolder, sizeof(g_compileState.scriptFolder), "%scontent/", m_dir.c_str());
    std::snprintf(g_compileState.scriptFileName, sizeof(g_compileState.scriptFileName), "content/box.qc");
    g_options.quiet = false;
}

void WriterTest::TearDown() {
    SetSequencePromptInput(nullptr);
    ResetProcessState();
    RemoveTempDirectory(m_dir);
}

void WriterTest::BuildModel() {
    CompileState& state = g_compileState;
    const char* names[] = {"root", "Arm"};
    for (int i = 0; i < 2; ++i) {
        s_finalbone_t& bone = state.finalBones.Append();
        std::snprintf(bone.name, sizeof(bone.name), "%s", names[i]);
        // Gives -1, no parent, for the root and 0 for Arm.
        bone.parent = i - 1;
        Mat34_SetIdentity(bone.boneToPose);
        Mat34_SetOrigin(bone.boneToPose, Vector(0, 0, float(i) * 10));
        bone.pos = Vector(0, 0, i ? 10.0f : 0.0f);
        bone.rot = RadianEuler(0.1f * float(i), 0, 0);
        bone.usageFlags = BONE_USED_BY_VERTEX_LOD0;
    }

    s_material_t& material = state.materials.Append();
    std::snprintf(material.name, sizeof(material.name), "crate_skin");
    material.slot = 0;
    state.materialOrder.push_back(0);
    g_modelWriterInputs.textureFolders = {"models/test/"};

    s_loadedsource_t& source = state.sources.Append();
    std::snprintf(source.filename, sizeof(source.filename), "box.tqd");
    ResizeSourceNodes(&source, 2);
    source.nodeToBone = {0, 1};
    for (int v = 0; v < 3; ++v) {
        s_vertexinfo_t& vertex = source.vertices.emplace_back();
        vertex.position = Vector(float(v), float(v * 2), 1.0f);
        vertex.normal = Vector(0, 0, 1);
        vertex.texCoord[0] = 0.25f * float(v);
        vertex.texCoord[1] = 0.5f;
        vertex.tangentS[0] = 1;
        vertex.tangentS[3] = 1;
        vertex.boneweight.numbones = 1;
        // The third vertex hangs on Arm and the others on root, so the one triangle spans both
        // bones.
        vertex.boneweight.bone[0] = v == 2 ? 1 : 0;
        vertex.boneweight.weight[0] = 1.0f;
    }
    source.faces.push_back(s_face_t{0, 1, 2, -1});

    s_model_t& model = state.models.Append();
    std::snprintf(model.name, sizeof(model.name), "box");
    // The model keeps a pointer to the source inside the state, so that source must stay at its
    // address until the writer has run.
    model.source = &source;
    s_bodypart_t& part = state.bodyParts.Append();
    std::snprintf(part.name, sizeof(part.name), "body");
    part.models.push_back(0);

    for (int a = 0; a < 2; ++a) {
        s_compiledanim_t& anim = state.animations.Append();
        std::snprintf(anim.name, sizeof(anim.name), "anim%d", a);
        anim.fps = 30.0f;
        anim.frameCount = 2 + a;
        anim.animFlags = STUDIO_LOOPING;
        anim.frames.resize(size_t(anim.frameCount));
        for (int f = 0; f < anim.frameCount; ++f) {
            for (int b = 0; b < 2; ++b) {
                s_bone_t pose;
                // The position spells out animation, frame and bone: the last pose of anim1 is (1,
                // 2, 1). A value written to the wrong place can be traced back to where it came
                // from.
                pose.pos = Vector(float(a), float(f), float(b));
                pose.rot = RadianEuler(0, 0.01f * float(f), 0);
                anim.frames[size_t(f)].push_back(pose);
            }
        }
    }
    // The second argument is an index into the animations appended above.
    AddSequence("idle", 0);
    AddSequence("walk", 1);

    s_attachment_t& attachment = state.attachments.Append();
    std::snprintf(attachment.name, sizeof(attachment.name), "hand");
    attachment.bone = 1;
    Mat34_SetIdentity(attachment.local);

    s_hitboxset_t& set = state.hitboxSets.Append();
    std::snprintf(set.hitboxSetName, sizeof(set.hitboxSetName), "default");
    s_hitbox_t& box = set.hitboxes.emplace_back();
    box.bone = 1;
    box.group = 2;
    box.bmin = Vector(-1, -1, -1);
    box.bmax = Vector(1, 1, 1);
    box.words[0] = 0x11223344;

    state.keyValueText = "prop_data { \"base\" \"Metal.Small\" }\n";
}

void WriterTest::AddSequence(const char* name, int animation) {
    s_seqrecord_t& sequence = g_compileState.sequences.Append();
    std::snprintf(sequence.name, sizeof(sequence.name), "%s", name);
    std::snprintf(sequence.activityName, sizeof(sequence.activityName), "ACT_%s", name);
    sequence.animations.push_back(animation);
    sequence.bmin = Vector(-5, -5, 0);
    sequence.bmax = Vector(5, 5, 20);
    s_event_t& event = sequence.events.emplace_back();
    std::snprintf(event.eventName, sizeof(event.eventName), "AE_STEP");
    // Frame 1 exists in both animations, which have 2 and 3 frames.
    event.frame = 1;
    event.options = "left";
}

WriterRun WriterTest::Write() {
    WriterRun run;
    WriterCapture capture;
    LoggingSystem_RegisterLoggingListener(&capture);
    try {
        WriteCompiledModel();
    } catch (const ProcessExit& exit) {
        run.status = exit.Status();
    }
    LoggingSystem_UnregisterLoggingListener(&capture);
    run.console = capture.text;
    return run;
}

// A file that can't be opened gives an empty string, just as an empty file does; Exists tells the
// two apart.
std::string WriterTest::ReadOutput(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriterTest::Exists(const std::string& path) const {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void WriterTest::WriteTestFileAt(const std::string& path, const std::string& bytes) const {
    // Makes each parent in turn: for /tmp/a/b.txt it makes /tmp and then /tmp/a. The search starts
    // at 1 to pass over the leading slash, and mkdir's result is ignored because it fails for
    // folders that already exist.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<uint32_t> AlignedCopy(const std::string& bytes) {
    // Rounds up to whole words and adds one zero word: 5 bytes take 3 words, and an empty input
    // still gives one, so data() can always be read.
    std::vector<uint32_t> words((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}
