// Handlers of the model, body and header-value commands.
#include "compiler/script/boneflexdrivercommand.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/script/scriptsettings.h"
#include "compiler/state/compilestate.h"
#include "datamodel/datamodel.h"
#include "elements/model/makefiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

// Filled by handlers such as the one for $cdmaterials and put back to its defaults by the reset
// hook.
ScriptSettings g_scriptSettings;

namespace {

// Handlers for the words inside a $model block, keyed by the lowercase word. The function-local
// static is built when the first registration needs it, whatever the order of static
// initialisation.
std::map<std::string, ModelBlockCommandFn>& ModelBlockCommands() {
    static std::map<std::string, ModelBlockCommandFn> commands;
    return commands;
}

// Changes ASCII letters only, so the result does not depend on the locale; a null pointer gives an
// empty string.
std::string Lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

// Copies into a fixed field of the compile state; too long is fatal rather
// than silently cut, since the name ends up in file names and records.
void CopyField(char* field, size_t size, const char* value, const char* command) {
    size_t length = std::strlen(value);
    // The terminator has to fit too: a 64-byte field takes 63 characters, and 64 are refused.
    if (length >= size) MdlError("%s: '%s' is longer than %d characters\n", command, value, (int)size - 1);
    std::memcpy(field, value, length + 1);
}

// Returns a copy. Handlers take it before they read an argument, because reading replaces g_token
// and later errors still name the command.
std::string CommandName() { return g_token; }

void ReadVector(Vector& out, const char* command) {
    out.x = ReadScriptFloat(command);
    out.y = ReadScriptFloat(command);
    out.z = ReadScriptFloat(command);
}

// Contents words: numbers (decimal or 0x hex) OR'd together, "solid" (1)
// and "notsolid" (0, clears what came before).
int ReadContents(const char* command) {
    // Words are applied from left to right: "0x10 solid" gives 17, and "solid notsolid 2" gives 2.
    int contents = 0;
    bool any = false;
    while (ScriptTokenOnLine()) {
        ReadScriptToken(false);
        // A result of 0 is valid after "notsolid", so the missing-argument test needs its own flag
        // instead of looking at the value.
        any = true;
        std::string word = Lower(g_token.c_str());
        if (word == "solid") {
            contents |= 1;
        } else if (word == "notsolid") {
            contents = 0;
        } else {
            char* end = nullptr;
            errno = 0;
            // Base 0 also reads a leading 0 as octal, so "010" is 8. The test below refuses
            // trailing characters, range errors, negative numbers and values above the largest
            // signed 32-bit integer.
            long value = std::strtol(g_token.c_str(), &end, 0);
            if (g_token.empty() || *end || errno || value < 0 || value > 0x7fffffffL)
                MdlError("%s: unknown contents '%s'\n", command, g_token.c_str());
            contents |= (int)value;
        }
    }
    if (!any) MdlError("%s: missing contents\n", command);
    return contents;
}

// The options of a source line ("reverse", "subd", "scale <f>") are
// recorded in a file-less DmeSourceSkin named after the file, destroyed
// once the source is loaded (or the compile ends).
class SourceSkinRecord {
public:
    // The scale starts as the current $scale, so a "scale" option on the line replaces that value
    // and does not multiply it.
    explicit SourceSkinRecord(const std::string& file) {
        m_hSkin = g_pDataModel->CreateElement(CDmeSourceSkin::GetStaticTypeSymbol(), file.c_str(), DMFILEID_INVALID);
        CDmeSourceSkin* skin = Get();
        if (!skin) MdlError("could not record the options of source file '%s'\n", file.c_str());
        skin->m_flScale.Set(g_compileState.currentScale);
        skin->m_bQuadSubd.Set(false);
        skin->m_bFlipTriangles.Set(false);
    }
    ~SourceSkinRecord() {
        // Looked up by handle first, since the element may already be gone from the data model.
        if (g_pDataModel->GetElement(m_hSkin)) g_pDataModel->DestroyElement(m_hSkin);
    }
    // A copy would hold the same handle, and whichever object ended first would destroy the
    // element the other still uses.
    SourceSkinRecord(const SourceSkinRecord&) = delete;
    SourceSkinRecord& operator=(const SourceSkinRecord&) = delete;
    CDmeSourceSkin* Get() const { return GetElement<CDmeSourceSkin>(m_hSkin); }
    CDmeSourceSkin& operator*() const { return *Get(); }

private:
    DmElementHandle_t m_hSkin = DMELEMENT_HANDLE_INVALID;
};

// Reads to the end of the line, with the options in any order. A repeated "scale" keeps its last
// value.
void ReadSourceOptions(CDmeSourceSkin& skin, const char* command) {
    while (ScriptTokenOnLine()) {
        ReadScriptToken(false);
        // An unquoted opening brace starts the $model block, so it is put back for ReadModelBlock.
        if (g_token == "{" && !ScriptTokenWasQuoted()) {
            UnGetToken();
            break;
        }
        std::string word = Lower(g_token.c_str());
        if (word == "reverse")
            skin.m_bFlipTriangles.Set(true);
        else if (word == "subd")
            skin.m_bQuadSubd.Set(true);
        else if (word == "scale")
            skin.m_flScale.Set(ReadScriptFloat(command));
        else
            MdlError("%s: unknown option '%s'\n", command, g_token.c_str());
    }
}

// The new entry is the last one, and callers store g_model.Count() - 1 as its index, so no other
// model may be appended in between.
s_model_t& AddModel(const char* name, const char* command) {
    s_model_t& model = g_model.Append();
    CopyField(model.name, sizeof(model.name), name, command);
    return model;
}

// The part starts without choices. The caller adds model indices, or -1 for a blank, and then
// calls UpdateBodyPartBases.
s_bodypart_t& AddBodyPart(const char* name, const char* command) {
    s_bodypart_t& part = g_bodypart.Append();
    CopyField(part.name, sizeof(part.name), name, command);
    return part;
}

// The body-part base is the product of the choice counts of the parts
// before it; choices can be added after a part is made ($bodygroup), so it
// is recomputed once a part is complete.
void UpdateBodyPartBases() {
    // Parts with 2, 3 and 1 choices get the bases 1, 2 and 6, which lets one number hold a choice
    // for each part: choice 1 of the first and 2 of the second is 1 * 1 + 2 * 2 = 5. An empty part
    // counts as one choice, since a factor of 0 would turn the later bases into 0.
    int base = 1;
    for (s_bodypart_t& part : g_bodypart) {
        part.base = base;
        base *= (int)std::max<size_t>(1, part.models.size());
    }
}

// The block is optional. When the next token is not an unquoted "{", it is put back so that
// ParseScript reads it as the next command; the end of the script is accepted as well.
void ReadModelBlock(s_model_t& model, const char* command) {
    if (!ReadScriptToken(true)) return;
    if (g_token != "{" || ScriptTokenWasQuoted()) {
        UnGetToken();
        return;
    }
    for (;;) {
        if (!ReadScriptToken(true)) MdlError("%s: the script ends inside its { } block\n", command);
        if (g_token == "}" && !ScriptTokenWasQuoted()) return;
        auto it = ModelBlockCommands().find(Lower(g_token.c_str()));
        // A word registered with a null handler fails in the same way as one that was not
        // registered.
        if (it == ModelBlockCommands().end() || !it->second)
            MdlError("%s: '%s' in a $model block is not supported yet\n", command, g_token.c_str());
        // The handler reads its own arguments and has to leave the closing brace for this loop.
        it->second(model);
    }
}

// Output names become paths below the game's models folder: an absolute
// name or a ".." component would write outside it.
void CheckOutputName(const char* name, const char* command) {
    // The check runs on a copy with forward slashes so that both separators count; the caller's
    // name is not changed.
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    // Refuses a leading slash of either kind and a colon in second place, as in "c:a", which names
    // a drive.
    bool absolute = !path.empty() && (path[0] == '/' || (path.size() > 1 && path[1] == ':'));
    bool parent = false;
    size_t start = 0;
    // Goes through the components between slashes, including the last one, which has no slash
    // after it. "a/../b" is refused, while "a..b" and "..a" pass because a component has to be
    // exactly "..".
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (path.compare(start, slash - start, "..") == 0 && slash - start == 2) parent = true;
        start = slash + 1;
    }
    if (path.empty() || absolute || parent)
        MdlError("%s: '%s' must be a relative name inside the models folder\n", command, name);
}

void Cmd_ModelName() {
    std::string command = CommandName();
    // The pointer is used without a copy, which works because nothing more is read from the script
    // before the name is stored.
    const char* name = ReadScriptArgument(command.c_str());
    CheckOutputName(name, command.c_str());
    CopyField(g_compileState.modelName, sizeof(g_compileState.modelName), name, command.c_str());
}

void Cmd_InternalName() {
    std::string command = CommandName();
    const char* name = ReadScriptArgument(command.c_str());
    CheckOutputName(name, command.c_str());
    CopyField(g_compileState.internalName, sizeof(g_compileState.internalName), name, command.c_str());
}

void Cmd_Cd() {
    std::string command = CommandName();
    SetScriptCdFolder(ReadScriptArgument(command.c_str()));
}

void Cmd_CdMaterials() {
    std::string command = CommandName();
    std::string folder = ReadScriptArgument(command.c_str());
    for (char& c : folder)
        if (c == '\\') c = '/';
    // An empty folder stays empty and does not turn into "/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Compared after the slashes are made uniform, and the first spelling is kept: once
    // "Models\Crate" is stored as "Models/Crate/", a later "models/crate" adds nothing.
    for (const std::string& existing : g_scriptSettings.cdMaterials)
        if (strcasecmp(existing.c_str(), folder.c_str()) == 0) return;
    g_scriptSettings.cdMaterials.push_back(folder);
}

void Cmd_Scale() {
    std::string command = CommandName();
    // Affects only the sources named after this line, because a SourceSkinRecord takes the scale
    // at the moment it is made.
    g_compileState.currentScale = ReadScriptFloat(command.c_str());
}

// Makes a body part with a single model. The options are read before the part and the model are
// appended, because they stand on the command's own line and LoadModelSource needs them complete.
void Cmd_Body() {
    std::string command = CommandName();
    std::string name = ReadScriptArgument(command.c_str());
    std::string file = ReadScriptArgument(command.c_str());
    SourceSkinRecord skin(file);
    ReadSourceOptions(*skin, command.c_str());
    s_bodypart_t& part = AddBodyPart(name.c_str(), command.c_str());
    s_model_t& model = AddModel(name.c_str(), command.c_str());
    // The part stores an index into g_model, here that of the model just appended.
    part.models.push_back(g_model.Count() - 1);
    LoadModelSource(model, *skin);
    UpdateBodyPartBases();
}

void Cmd_Model() {
    std::string command = CommandName();
    std::string name = ReadScriptArgument(command.c_str());
    std::string file = ReadScriptArgument(command.c_str());
    SourceSkinRecord skin(file);
    ReadSourceOptions(*skin, command.c_str());
    s_bodypart_t& part = AddBodyPart(name.c_str(), command.c_str());
    s_model_t& model = AddModel(name.c_str(), command.c_str());
    part.models.push_back(g_model.Count() - 1);
    LoadModelSource(model, *skin);
    UpdateBodyPartBases();
    // Runs after the load, so block handlers get a model whose source is already set.
    ReadModelBlock(g_model.Back(), command.c_str());
}

// $bodygroup <name> { studio "<file>" [options] ... blank ... }
void Cmd_BodyGroup() {
    std::string command = CommandName();
    std::string name = ReadScriptArgument(command.c_str());
    // The index the new part will have, taken before the append and used to reach the part again
    // on each pass of the loop.
    int partIndex = g_bodypart.Count();
    AddBodyPart(name.c_str(), command.c_str());
    if (!ReadScriptToken(true) || g_token != "{") MdlError("%s %s: expected '{'\n", command.c_str(), name.c_str());
    for (;;) {
        if (!ReadScriptToken(true)) MdlError("%s: the script ends inside its { } block\n", command.c_str());
        std::string word = Lower(g_token.c_str());
        if (word == "}") break;
        if (word == "studio") {
            std::string file = ReadScriptArgument(command.c_str());
            // Lives for one entry only, so the options of one studio line do not carry over to the
            // next.
            SourceSkinRecord skin(file);
            ReadSourceOptions(*skin, command.c_str());
            // A choice is named after its file, without folder and extension.
            std::string base = file;
            // "parts\head.v2.smd" becomes "head.v2". A name whose only dot comes first, such as
            // ".smd", is kept whole.
            size_t slash = base.find_last_of("/\\");
            if (slash != std::string::npos) base = base.substr(slash + 1);
            size_t dot = base.find_last_of('.');
            if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
            s_model_t& model = AddModel(base.c_str(), command.c_str());
            g_bodypart[partIndex].models.push_back(g_model.Count() - 1);
            LoadModelSource(model, *skin);
        } else if (word == "blank") {
            // A blank choice has no model but still counts: two studio entries and one blank make
            // three choices, and the base of the next part is multiplied by 3.
            g_bodypart[partIndex].models.push_back(-1);
        } else {
            MdlError("%s: unknown body-group entry '%s'\n", command.c_str(), g_token.c_str());
        }
    }
    if (g_bodypart[partIndex].models.empty()) MdlError("%s %s: no choices\n", command.c_str(), name.c_str());
    UpdateBodyPartBases();
}

void Cmd_SurfaceProp() {
    std::string command = CommandName();
    CopyField(g_compileState.defaultSurfaceProp, sizeof(g_compileState.defaultSurfaceProp),
              ReadScriptArgument(command.c_str()), command.c_str());
}

void Cmd_Contents() {
    std::string command = CommandName();
    g_compileState.defaultContents = ReadContents(command.c_str());
}

void Cmd_JointSurfaceProp() {
    std::string command = CommandName();
    std::string joint = ReadScriptArgument(command.c_str());
    std::string prop = ReadScriptArgument(command.c_str());
    // Appended without a search for the same joint, so a repeated joint gives several entries in
    // script order.
    s_jointsurfaceprop_t& entry = g_compileState.jointSurfaceProps.Append();
    CopyField(entry.jointName, sizeof(entry.jointName), joint.c_str(), command.c_str());
    CopyField(entry.surfaceProp, sizeof(entry.surfaceProp), prop.c_str(), command.c_str());
}

void Cmd_JointContents() {
    std::string command = CommandName();
    std::string joint = ReadScriptArgument(command.c_str());
    // Takes the rest of the line, so the joint name has to come first.
    int contents = ReadContents(command.c_str());
    s_jointcontents_t& entry = g_compileState.jointContents.Append();
    CopyField(entry.jointName, sizeof(entry.jointName), joint.c_str(), command.c_str());
    entry.contents = contents;
}

void Cmd_EyePosition() {
    std::string command = CommandName();
    ReadVector(g_compileState.eyePosition, command.c_str());
}

void Cmd_IllumPosition() {
    std::string command = CommandName();
    ReadVector(g_compileState.illumPosition, command.c_str());
    g_compileState.illumPositionSet = true;
    // A further word on the same line names an attachment; without one, the attachment field is
    // left as it was.
    if (ScriptTokenOnLine()) {
        ReadScriptToken(false);
        CopyField(g_compileState.illumPositionAttachment, sizeof(g_compileState.illumPositionAttachment),
                  g_token.c_str(), command.c_str());
    }
}

void Cmd_BBox() {
    std::string command = CommandName();
    ReadVector(g_compileState.bboxMin, command.c_str());
    ReadVector(g_compileState.bboxMax, command.c_str());
    // Tells a box that was given from one that was not, which the coordinates alone cannot do,
    // since zeros are valid input.
    g_compileState.bboxGiven = true;
}

void Cmd_CBox() {
    std::string command = CommandName();
    ReadVector(g_compileState.cboxMin, command.c_str());
    ReadVector(g_compileState.cboxMax, command.c_str());
    g_compileState.cboxGiven = true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The block as key-value text: a key with a value on one line, braces on
// lines of their own.
void Cmd_KeyValues() {
    std::string command = CommandName();
    std::vector<std::string> tokens;
    if (!ReadScriptBlock(&tokens, command.c_str())) MdlError("%s: expected '{'\n", command.c_str());
    // Text is appended, so several $keyvalues blocks follow each other in script order.
    std::string& text = g_compileState.keyValueText;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // The tokens a { b 1 } come out as four lines: "a", then the brace, then "b" "1" together,
        // then the closing brace. A word directly before a brace stands alone, as it has no value
        // to pair with.
        if (t == "{" || t == "}") {
            text += t + "\n";
        } else if (i + 1 < tokens.size() && tokens[i + 1] != "{" && tokens[i + 1] != "}") {
            text += Quoted(t) + " " + Quoted(tokens[i + 1]) + "\n";
            ++i;
        } else {
            text += Quoted(t) + "\n";
        }
    }
}

void Cmd_MaxEyeDeflection() {
    std::string command = CommandName();
    g_compileState.maxEyeDeflection = ReadScriptFloat(command.c_str());
}

void Cmd_ConstantDirectionalLight() {
    std::string command = CommandName();
    float value = ReadScriptFloat(command.c_str());
    // The test is negated so that NaN, which fails every comparison, also becomes 0.
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    g_compileState.constantDirectionalLightSet = true;
    // 0.5 gives 127.5, which lround takes to 128. The limits above keep the result within 0..255,
    // so the cast loses nothing.
    g_compileState.constantDirectionalLightDot = (uint8_t)std::lround(value * 255.0f);
}

void Cmd_MinLod() {
    std::string command = CommandName();
    int value = ReadScriptInt(command.c_str());
    if (value < 0 || value >= MAX_NUM_LODS) MdlError("%s: %d is outside 0..%d\n", command.c_str(), value, MAX_NUM_LODS - 1);
    g_compileState.minLod = value;
}

void Cmd_IncludeModel() {
    std::string command = CommandName();
    std::string name = ReadScriptArgument(command.c_str());
    // Backslashes become forward slashes; order and repeats stay as written in the script.
    for (char& c : name)
        if (c == '\\') c = '/';
    g_compileState.includeModels.push_back(name);
}

// These four handlers read no arguments, so a word that follows on the same line goes to
// ParseScript as the next command.
void Cmd_StaticProp() { g_compileState.staticProp = true; }
void Cmd_AutoCenter() { g_compileState.autoCenter = true; }
void Cmd_ModelHasNoSequences() { g_compileState.modelHasNoSequences = true; }
void Cmd_ErrorOnSequenceRemappingFailure() { g_compileState.errorOnSequenceRemappingFailure = true; }

void Cmd_PhyName() {
    std::string command = CommandName();
    const char* name = ReadScriptArgument(command.c_str());
    CheckOutputName(name, command.c_str());
    CopyField(g_compileState.phyName, sizeof(g_compileState.phyName), name, command.c_str());
}

void Cmd_CollisionPrecision() {
    std::string command = CommandName();
    g_compileState.collisionPrecision = ReadScriptFloat(command.c_str());
}

// $animblocksize <KiB>; 0 turns blocks off.
void Cmd_AnimBlockSize() {
    std::string command = CommandName();
    int kib = ReadScriptInt(command.c_str());
    // The upper limit also keeps the product below in range: 32768 KiB is 33554432 bytes, which
    // fits an int.
    if (kib < 0 || kib > 32 * 1024) MdlError("%s: %d KiB is outside 0..%d\n", command.c_str(), kib, 32 * 1024);
    g_compileState.animBlockSize = kib * 1024;
}

// Assigning a fresh object also covers fields that are added to the settings later.
void ResetScriptSettings() { g_scriptSettings = ScriptSettings{}; }

}  // namespace

// Stored in lowercase to match the lookup in ReadModelBlock. Registering a word again replaces its
// handler, and a null word is ignored.
void RegisterModelBlockCommand(const char* word, ModelBlockCommandFn handler) {
    if (word) ModelBlockCommands()[Lower(word)] = handler;
}

// Sets model.source or ends the compile. The file name is the name of the skin element, and the
// options come from its attributes.
void LoadModelSource(s_model_t& model, const CDmeSourceSkin& skin) {
    const std::string fileName = skin.GetName();
    std::string path = ResolveScriptPath(fileName.c_str());
    // Not beside the script: the source registry may still find it through
    // the game's search paths.
    const char* name = path.empty() ? fileName.c_str() : path.c_str();
    // Records the name that is handed to the loader, which is the resolved path when there is one.
    CopyField(model.filename, sizeof(model.filename), name, "source");
    const float scale = skin.m_flScale.Get();
    model.scale = scale;
    // The bit is set and not cleared here, so a single source with "subd" marks the whole model.
    if (skin.m_bQuadSubd.Get()) g_compileState.modelFlags |= 0x80000;
    // Load_Source gets no scale or model argument, so both are placed in the compile state for the
    // length of the call. Afterwards the script's $scale is put back, so that a "scale" option
    // does not leak into later sources.
    float savedScale = g_compileState.currentScale;
    g_compileState.currentScale = scale;
    g_compileState.currentModel = &model;
    s_loadedsource_t* source = Load_Source(name, nullptr, skin.m_bFlipTriangles.Get(), true);
    g_compileState.currentModel = nullptr;
    g_compileState.currentScale = savedScale;
    if (!source) MdlError("could not load source file '%s'\n", fileName.c_str());
    model.source = source;  // table entries do not move as the table grows
    std::string full;
    // The resolved file is recorded when the lookup succeeds, otherwise the name as it was passed
    // to the loader.
    Script_AddDependency(ResolveSourcePath(name, full) ? full : std::string(name));
}

// Has to run before ParseScript, or the commands below would be reported as not supported. It also
// registers the reset hook for the script settings.
void RegisterModelCommands() {
    RegisterProcessResetHook(ResetScriptSettings);
    RegisterBoneFlexDriverCommand();
    struct {
        const char* name;
        ScriptCommandFn handler;
    } const handlers[] = {
        {"$modelname", Cmd_ModelName},
        {"$internalname", Cmd_InternalName},
        {"$cd", Cmd_Cd},
        {"$cdmaterials", Cmd_CdMaterials},
        {"$scale", Cmd_Scale},
        {"$body", Cmd_Body},
        {"$model", Cmd_Model},
        {"$bodygroup", Cmd_BodyGroup},
        {"$surfaceprop", Cmd_SurfaceProp},
        {"$contents", Cmd_Contents},
        {"$jointsurfaceprop", Cmd_JointSurfaceProp},
        {"$jointcontents", Cmd_JointContents},
        {"$eyeposition", Cmd_EyePosition},
        {"$illumposition", Cmd_IllumPosition},
        {"$bbox", Cmd_BBox},
        {"$cbox", Cmd_CBox},
        {"$keyvalues", Cmd_KeyValues},
        {"$maxeyedeflection", Cmd_MaxEyeDeflection},
        {"$constantdirectionallight", Cmd_ConstantDirectionalLight},
        {"$minlod", Cmd_MinLod},
        {"$allowrootlods", Cmd_MinLod},
        {"$includemodel", Cmd_IncludeModel},
        {"$staticprop", Cmd_StaticProp},
        {"$autocenter", Cmd_AutoCenter},
        {"$phyname", Cmd_PhyName},
        {"$collisionprecision", Cmd_CollisionPrecision},
        {"$animblocksize", Cmd_AnimBlockSize},
        {"$modelhasnosequences", Cmd_ModelHasNoSequences},
        {"$erroronsequenceremappingfailure", Cmd_ErrorOnSequenceRemappingFailure},
    };
    // Names are matched against the seeded table without regard to case, so this fills existing
    // entries and leaves the order of the table as it is.
    for (const auto& h : handlers) RegisterScriptCommand(h.name, h.handler);
}
