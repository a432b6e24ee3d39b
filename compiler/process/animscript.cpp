// Handlers of $sequence, $animation, $weightlist, $defaultweightlist, $root
// and $limitrotation, and the processing words of an animation block.
#include "compiler/process/animscript.h"

#include "compiler/process/animcommandtypes.h"
#include "compiler/process/animlimits.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <strings.h>

namespace {

// Turns script commands into entries of g_sequence, g_animation and g_weightlist, reading words
// through the hooks stored here. A $sequence or $animation command collects its options in a
// Definition, whose template animation CreateAnimation then copies once for each source file. The
// operations of an animation are not run here: ParseAnimationCommand records them, in script
// order, as numbered commands with parameter slots. Names are mostly resolved while parsing, so
// what a command refers to has to be defined before it. RegisterAnimationCommands must run first,
// and the handlers rely on MdlError not returning.
AnimScriptHooks g_hooks;

// "this" inside the options of a command that creates its animations later.
constexpr int THIS_ANIMATION = -2;

// Script words and names are compared without regard to case, so two names that differ in case
// alone count as the same.
bool Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
const char* Tok() { return g_hooks.token(); }

// The check comes before the read, so a false result leaves the first word of the next line
// unread.
bool NextOnLine() { return g_hooks.tokenOnLine() && g_hooks.readToken(false); }

const char* Arg(const char* what) {
    if (!NextOnLine()) MdlError("%s: missing argument\n", what);
    return Tok();
}

// Accepts the text only when it is a number as a whole: "12abc" fails because the end pointer
// stops at 'a'. Infinity and NaN are refused as well.
bool ParseNumber(const char* text, double& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtod reports overflow through errno but does not clear it, so an old value would make a
    // good number fail.
    errno = 0;
    value = std::strtod(text, &end);
    return *end == 0 && errno == 0 && std::isfinite(value);
}

bool IsNumber(const char* text) {
    double value;
    return ParseNumber(text, value);
}

// The limit of 3.0e38 lies just under the largest float, so the cast cannot overflow to infinity.
float ArgFloat(const char* what) {
    const char* text = Arg(what);
    double value;
    if (!ParseNumber(text, value) || std::fabs(value) > 3.0e38) MdlError("%s: expected a number, got '%s'\n", what, text);
    return static_cast<float>(value);
}

// Judges the value and not the spelling: "3.0" and "1e2" are accepted as 3 and 100, while "2.5" is
// refused. The bound is checked before the cast, which would be undefined outside the range of
// int.
int ToInt(const char* what, const char* text) {
    double value;
    if (!ParseNumber(text, value) || value != std::floor(value) || std::fabs(value) > 2147483647.0) {
        MdlError("%s: expected a whole number, got '%s'\n", what, text);
    }
    return static_cast<int>(value);
}

int ArgInt(const char* what) { return ToInt(what, Arg(what)); }

// An animation parameter; `missing` is the message for an unknown name.
int ArgAnim(const char* what, int self, const char* missing = nullptr) {
    const char* name = Arg(what);
    const int index = FindAnimationByName(name, self);
    // Only -1 means unknown. THIS_ANIMATION is negative too and must pass through as a valid
    // answer.
    if (index == -1) {
        if (missing) MdlError(missing, name);
        MdlError("unknown animation '%s' in %s\n", name, what);
    }
    return index;
}

// Motion words, then the first word that is none of them as a whole number.
int ArgFlagsThenInt(const char* what, int& flags) {
    // For the words "X Y 12" it adds the X and Y bits to flags and returns 12. The number is
    // required, since Arg fails at the end of the line.
    for (;;) {
        const char* text = Arg(what);
        if (const int bit = MotionFlagFromWord(text)) {
            flags |= bit;
            continue;
        }
        return ToInt(what, text);
    }
}

// Motion words up to the end of the line or the first other word.
int OptionalFlags() {
    int flags = 0;
    while (NextOnLine()) {
        const int bit = MotionFlagFromWord(Tok());
        if (!bit) {
            // The word that ended the flags belongs to the next option, so it goes back to be read
            // again.
            g_hooks.unGetToken();
            break;
        }
        flags |= bit;
    }
    return flags;
}

// The next word when it is `word`; otherwise nothing is read.
bool OptionalWord(const char* word) {
    if (!NextOnLine()) return false;
    if (Is(Tok(), word)) return true;
    g_hooks.unGetToken();
    return false;
}

// Takes the next slot, so the order of commands in the script becomes their order in the
// animation. Callers fill in the parameters they use and leave the rest at the defaults.
s_animcmd_t& NewCommand(s_compiledanim_t& anim, int type) {
    if (anim.commandCount >= MAXSTUDIOANIMCMDS) {
        MdlError("too many commands in animation %s (max %d)\n", anim.name, MAXSTUDIOANIMCMDS);
    }
    s_animcmd_t& cmd = anim.commands[anim.commandCount++];
    // An explicit reset, so that unset parameters do not depend on what the slot held before.
    cmd = s_animcmd_t{};
    cmd.cmd = type;
    return cmd;
}

int FindWeightList(const char* name) {
    for (int i = 0; i < g_weightlist.Count(); ++i)
        if (Is(g_weightlist[i].name, name)) return i;
    return -1;
}

// Keeps index 0 for the list named "default". It has to run before another list is appended, or
// that list would take the index that $defaultweightlist writes to.
void EnsureDefaultWeightList() {
    if (g_weightlist.IsEmpty()) std::strcpy(g_weightlist.Append().name, "default");
}

// The field must hold MAX_NAME characters. A longer name is an error rather than being cut, since
// two cut names could become equal.
void CopyName(char* field, const char* value, const char* what) {
    const size_t length = std::strlen(value);
    if (length >= MAX_NAME) MdlError("%s: '%s' is longer than %d characters\n", what, value, MAX_NAME - 1);
    // Copies length + 1 bytes to include the terminating zero.
    std::memcpy(field, value, length + 1);
}

// "ikrule <chain> <type> [options]" from the words after the command word:
// types "touch <bone>", "footstep", "attachment <name>", "release",
// "unlatch", "ground"; options "range <start> <peak> <tail> <end>",
// "contact <frame>", "height <h>", "radius <r>", "floor <f>" and
// "target <slot>". The chain and names are resolved by the IK rule pass.
s_ikrule_t ParseIkRule(const char* what, const std::vector<std::string>& words) {
    s_ikrule_t rule;
    // The helpers below share this cursor, so words are consumed strictly from left to right.
    size_t at = 0;
    auto next = [&](const char* role) -> const char* {
        if (at >= words.size()) MdlError("%s: missing %s\n", what, role);
        return words[at++].c_str();
    };
    auto number = [&](const char* role) {
        const char* text = next(role);
        double value;
        if (!ParseNumber(text, value) || std::fabs(value) > 3.0e38) MdlError("%s: expected a number for %s, got '%s'\n", what, role, text);
        return static_cast<float>(value);
    };
    auto whole = [&](const char* role) { return ToInt(what, next(role)); };
    CopyName(rule.chainName, next("chain name"), what);
    const char* type = next("rule type");
    if (Is(type, "touch")) {
        rule.type = IK_TOUCH;
        CopyName(rule.boneName, next("touch bone"), what);
    } else if (Is(type, "footstep")) {
        rule.type = IK_FOOTSTEP;
    } else if (Is(type, "attachment")) {
        rule.type = IK_ATTACHMENT;
        CopyName(rule.attachmentName, next("attachment name"), what);
    } else if (Is(type, "release")) {
        rule.type = IK_RELEASE;
    } else if (Is(type, "unlatch")) {
        rule.type = IK_UNLATCH;
    } else if (Is(type, "ground")) {
        rule.type = IK_GROUND;
    } else {
        MdlError("%s: unknown rule type '%s'\n", what, type);
    }
    while (at < words.size()) {
        const char* option = words[at++].c_str();
        if (Is(option, "range")) {
            rule.start = whole("range start");
            rule.peak = whole("range peak");
            rule.tail = whole("range tail");
            rule.end = whole("range end");
            // Enforces 0 <= start <= peak <= tail <= end. Equal neighbours are allowed, as in 0 0
            // 10 10, while 0 5 4 15 fails because its tail comes before its peak.
            if (rule.start < 0 || rule.peak < rule.start || rule.tail < rule.peak || rule.end < rule.tail) {
                MdlError("%s: range %d %d %d %d is not in order\n", what, rule.start, rule.peak, rule.tail, rule.end);
            }
        } else if (Is(option, "contact")) {
            rule.contact = whole("contact frame");
            if (rule.contact < 0) MdlError("%s: contact frame %d is negative\n", what, rule.contact);
        } else if (Is(option, "height")) {
            rule.height = number("height");
        } else if (Is(option, "radius")) {
            rule.radius = number("radius");
        } else if (Is(option, "floor")) {
            rule.floor = number("floor");
        } else if (Is(option, "target")) {
            rule.slot = whole("target slot");
            if (rule.slot < 0) MdlError("%s: target slot %d is negative\n", what, rule.slot);
        } else {
            // Words are not skipped, so a misspelt option ends the parse with its name in the
            // message.
            MdlError("%s: unknown option '%s'\n", what, option);
        }
    }
    return rule;
}

// --- commands that create animations

struct Entry {
    // Tells which of the other two fields counts: a file has a name to load and no index yet,
    // while an existing animation already has its index.
    bool isFile = false;
    std::string name;  // file as written
    int animation = -1;
};

// Working state of one $sequence or $animation command. Nothing in options reaches g_animation
// until the whole definition has been read, so an option may follow the file it applies to.
struct Definition {
    const char* command = "";
    // A template and not an animation of its own: CreateAnimation copies it, commands and IK rules
    // included, for each file.
    std::unique_ptr<s_compiledanim_t> options = std::make_unique<s_compiledanim_t>();
    std::vector<Entry> entries;
    s_seqrecord_t* sequence = nullptr;  // null for $animation
    // Zero means not given, and then the animations form a single row.
    int blendWidth = 0;
};

// Tells a source file from a misspelt option. Numbers are ruled out first, because "0.5" contains
// a dot. A bare word counts as a file only when the path hook finds one.
bool LooksLikeFile(const char* word) {
    if (IsNumber(word)) return false;
    if (std::strchr(word, '.') || std::strchr(word, '/') || std::strchr(word, '\\')) return true;
    return g_hooks.resolvePath && !g_hooks.resolvePath(word).empty();
}

// The first use of a name fixes the range of the shared parameter. A later use gets the existing
// index, and its start and end do not change the table.
int FindOrAddPoseParameter(const char* name, float start, float end) {
    auto& table = g_compileState.poseParameters;
    for (int i = 0; i < table.Count(); ++i)
        if (Is(table[i].name, name)) return i;
    s_poseparameter_t& param = table.Append();
    CopyName(param.name, name, "blend");
    param.min = start;
    param.max = end;
    return table.Count() - 1;
}

// Reads a name, a frame and at most one word of options. A numeric name is kept as text and also
// sets the event number: "event 12 3 left" gives event 12 at frame 3 with options "left".
void ParseEvent(Definition& def, bool braced) {
    s_event_t event;
    CopyName(event.eventName, Arg("event"), "event");
    if (IsNumber(event.eventName)) event.event = ToInt("event", event.eventName);
    event.frame = ArgInt("event");
    if (NextOnLine()) {
        if (std::strcmp(Tok(), "}") == 0) {
            // A closing brace on the same line is not an option. It goes back for the check below
            // or for the enclosing block.
            g_hooks.unGetToken();
        } else {
            event.options = Tok();
        }
    }
    if (braced) {
        // Reads across lines, so the brace of the event block may stand on a line of its own.
        if (!g_hooks.readToken(true) || std::strcmp(Tok(), "}") != 0) MdlError("%s: event block not closed\n", def.command);
    }
    def.sequence->events.push_back(std::move(event));
}

int FindSequence(const char* name);

// "addlayer <sequence>" or "blendlayer <sequence> <start> <peak> <tail>
// <end> [spline] [xfade] [poseparameter <name>] [local]". A sequence or pose
// parameter already defined is resolved now, so that a wrong name is
// reported here; later ones are left to the auto-layer pass.
void ParseAutoLayer(Definition& def, const char* word) {
    s_seqrecord_t& seq = *def.sequence;
    s_autolayer_t layer;
    CopyName(layer.sequenceName, Arg(word), word);
    if (Is(layer.sequenceName, seq.name)) MdlError("sequence %s: %s of itself\n", seq.name, word);
    // Stays -1 for a sequence that is not defined yet, and the stored name is what remains to find
    // it by.
    layer.sequence = FindSequence(layer.sequenceName);
    if (Is(word, "addlayer")) {
        // This form takes no range or options, so the layer keeps its default range.
        layer.flags = STUDIO_AL_NOBLEND;
    } else {
        layer.start = ArgFloat(word);
        layer.peak = ArgFloat(word);
        layer.tail = ArgFloat(word);
        layer.end = ArgFloat(word);
        // Options may come in any order. The loop ends at the first word that is none of them,
        // which OptionalWord leaves unread.
        for (bool more = true; more;) {
            more = true;
            if (OptionalWord("spline")) {
                layer.flags |= STUDIO_AL_SPLINE;
            } else if (OptionalWord("xfade")) {
                layer.flags |= STUDIO_AL_XFADE;
            } else if (OptionalWord("local")) {
                layer.flags |= STUDIO_AL_LOCAL;
            } else if (OptionalWord("poseparameter")) {
                layer.flags |= STUDIO_AL_POSE;
                CopyName(layer.poseName, Arg(word), word);
                const auto& params = g_compileState.poseParameters;
                for (int i = 0; i < params.Count() && layer.pose < 0; ++i)
                    if (Is(params[i].name, layer.poseName)) layer.pose = i;
            } else {
                more = false;
            }
        }
        // Equal neighbours are allowed, so a layer may start at full weight, as in 0 0 10 10.
        if (!(layer.start <= layer.peak && layer.peak <= layer.tail && layer.tail <= layer.end)) {
            MdlError("sequence %s: %s %s range %g %g %g %g is not in order\n", seq.name, word, layer.sequenceName,
                     layer.start, layer.peak, layer.tail, layer.end);
        }
    }
    seq.autoLayers.push_back(layer);
}

// Returns false without reading when the word is no sequence option, which lets ParseOption go on
// to try it as an animation or a file.
bool ParseSequenceOption(Definition& def, const char* word) {
    s_seqrecord_t& seq = *def.sequence;
    if (Is(word, "activity")) {
        CopyName(seq.activityName, Arg("activity"), "activity");
        seq.activityWeight = ArgInt("activity");
    } else if (Is(word, "fadein")) {
        seq.fadeInTime = ArgFloat("fadein");
    } else if (Is(word, "fadeout")) {
        seq.fadeOutTime = ArgFloat("fadeout");
    } else if (Is(word, "node")) {
        // A single node serves as both entry and exit; the transition options below name the two
        // separately.
        seq.entryNode = seq.exitNode = ArgInt("node");
    } else if (Is(word, "transition") || Is(word, "rtransition")) {
        seq.entryNode = ArgInt(word);
        seq.exitNode = ArgInt(word);
        if (Is(word, "rtransition")) seq.nodeFlags |= 1;
    } else if (Is(word, "blend")) {
        // The first blend fills axis 0 and the second axis 1, where a negative index marks a free
        // axis. A third one is refused.
        int axis = seq.paramIndex[0] < 0 ? 0 : 1;
        if (seq.paramIndex[1] >= 0) MdlError("%s: more than two blend parameters\n", def.command);
        // Copied into a string because the two numbers are read before the name is used.
        const std::string name = Arg("blend");
        // The sequence keeps its own start and end, even when the parameter already exists with a
        // different range.
        seq.paramStart[axis] = ArgFloat("blend");
        seq.paramEnd[axis] = ArgFloat("blend");
        seq.paramIndex[axis] = FindOrAddPoseParameter(name.c_str(), seq.paramStart[axis], seq.paramEnd[axis]);
    } else if (Is(word, "blendwidth")) {
        def.blendWidth = ArgInt("blendwidth");
        if (def.blendWidth < 1) MdlError("%s: blendwidth must be at least 1\n", def.command);
    } else if (Is(word, "event")) {
        ParseEvent(def, false);
    } else if (Is(word, "addlayer") || Is(word, "blendlayer")) {
        ParseAutoLayer(def, word);
    } else {
        return false;
    }
    return true;
}

// Tries the meanings of a word in a fixed order: motion flag, built-in option, animation command,
// sequence option, defined animation, source file. An earlier meaning wins, so a file called
// "loop" needs its extension to be read as a file. Options that concern the sequence too are
// stored in both places. Commands are parsed with THIS_ANIMATION as their own index, because the
// animation does not exist yet.
void ParseOption(Definition& def, const char* word) {
    s_compiledanim_t& anim = *def.options;
    if (const int bit = MotionFlagFromWord(word)) {
        anim.motionFlags |= bit;
    } else if (Is(word, "fps")) {
        anim.fps = ArgFloat("fps");
        if (!(anim.fps > 0.0f)) MdlError("%s: fps must be above 0\n", def.command);
        if (def.sequence) def.sequence->fps = anim.fps;
    } else if (Is(word, "frames") || Is(word, "frame")) {
        anim.startFrame = ArgInt(word);
        anim.endFrame = ArgInt(word);
        // Equal bounds are allowed and select a single frame.
        if (anim.endFrame < anim.startFrame) MdlError("%s: frame range %d to %d is empty\n", def.command, anim.startFrame, anim.endFrame);
        anim.hasFrameRange = true;
    } else if (Is(word, "loop")) {
        anim.animFlags |= STUDIO_LOOPING;
        if (def.sequence) def.sequence->flags |= STUDIO_LOOPING;
    } else if (Is(word, "noloopclosure")) {
        anim.animFlags |= STUDIO_NO_LOOP_CLOSURE;
    } else if (Is(word, "fudgeloop")) {
        anim.fudgeLoop = 1;
    } else if (Is(word, "startloop")) {
        // When both start options are given, ApplyLoopStart uses the percentage if it is not zero.
        anim.loopStartFrame = ArgInt("startloop");
    } else if (Is(word, "startloop_percent")) {
        anim.loopStartPercent = ArgFloat("startloop_percent");
    } else if (Is(word, "rotate")) {
        // Sets the z angle alone and leaves x and y as they are. A later "angles" replaces all
        // three.
        anim.adjustAngles.z = ArgFloat("rotate") * DEG_TO_RAD;
    } else if (Is(word, "angles")) {
        // Declarators are evaluated from left to right, so the words are read in script order; as
        // arguments of one call their order would not be fixed.
        const float pitch = ArgFloat("angles"), yaw = ArgFloat("angles"), roll = ArgFloat("angles");
        // The script gives pitch, yaw, roll, but RadianEuler stores roll, pitch, yaw. "angles 10
        // 90 0" becomes x = 0, y = 10 and z = 90 degrees, in radians.
        anim.adjustAngles = RadianEuler(roll * DEG_TO_RAD, pitch * DEG_TO_RAD, yaw * DEG_TO_RAD);
    } else if (Is(word, "motionrollback")) {
        anim.motionRollback = ArgFloat("motionrollback");
    } else if (Is(word, "hidden")) {
        anim.isHidden = true;
        if (def.sequence) def.sequence->isHidden = true;
    } else if (Is(word, "delta")) {
        anim.animFlags |= STUDIO_DELTA;
        if (def.sequence) def.sequence->flags |= STUDIO_DELTA;
    } else if (ParseAnimationCommand(anim, THIS_ANIMATION, word)) {
    } else if (def.sequence && ParseSequenceOption(def, word)) {
    } else if (def.sequence && !std::strchr(word, '.') && FindAnimationByName(word, -1) >= 0) {
        // A defined animation wins over a file of the same bare name.
        def.entries.push_back(Entry{false, word, FindAnimationByName(word, -1)});
    } else if (LooksLikeFile(word)) {
        // The file is only noted here and is loaded after the options are complete.
        def.entries.push_back(Entry{true, word, -1});
    } else {
        MdlError("%s: unknown option '%s'\n", def.command, word);
    }
}

void ParseBlock(Definition& def) {
    for (;;) {
        if (!g_hooks.readToken(true)) MdlError("%s: missing '}'\n", def.command);
        // Copied because ParseOption reads further words while it still needs this one.
        const std::string inner = Tok();
        if (inner == "}") break;
        if (inner == "{") {
            // The one nested block allowed is an event of a sequence, and the word "event" must
            // stand on the same line as its brace.
            if (!def.sequence || !g_hooks.readToken(false) || !Is(Tok(), "event")) {
                MdlError("%s: unexpected '{'\n", def.command);
            }
            ParseEvent(def, true);
            continue;
        }
        ParseOption(def, inner.c_str());
    }
}

// Options on the command's line, then a block that may open on a later line.
void ParseOptions(Definition& def) {
    bool block = false;
    // Goes on after a block closes, so options may also follow the closing brace on its line.
    while (NextOnLine()) {
        const std::string word = Tok();
        if (word == "{") {
            ParseBlock(def);
            block = true;
        } else {
            ParseOption(def, word.c_str());
        }
    }
    // Without a block on the line, one word is read from a later line to see whether it opens one.
    // If not, it is the next command and goes back to the reader.
    if (block || !g_hooks.readToken(true)) return;
    if (std::strcmp(Tok(), "{") == 0) ParseBlock(def);
    else g_hooks.unGetToken();
}

// Returns the source already loaded under the same path, so files shared by several animations are
// read once. Without a resolved path, the name is used as written.
s_loadedsource_t* LoadAnimationSource(const std::string& file) {
    std::string path = g_hooks.resolvePath ? g_hooks.resolvePath(file.c_str()) : std::string();
    if (path.empty()) path = file;
    for (s_loadedsource_t& source : g_source)
        if (std::strcmp(source.filename, path.c_str()) == 0) return &source;
    s_loadedsource_t* source = Load_Source(path.c_str());
    if (!source) MdlError("could not load animation file '%s'\n", file.c_str());
    // Reached for a newly loaded file alone, so reusing a source does not report it again.
    if (g_hooks.addDependency) {
        std::string full;
        g_hooks.addDependency(ResolveSourcePath(path.c_str(), full) ? full : path);
    }
    return source;
}

int FindSequence(const char* name) {
    for (int i = 0; i < g_sequence.Count(); ++i)
        if (Is(g_sequence[i].name, name)) return i;
    return -1;
}

// Appends one animation from a file with the definition's options.
int CreateAnimation(const Definition& def, const char* name, const std::string& file) {
    // Covers both commands, since the animations made for a sequence share one table of names with
    // those of $animation.
    for (const s_compiledanim_t& other : g_animation)
        if (Is(other.name, name)) MdlError("%s: duplicate animation name \"%s\"\n", def.command, name);
    s_loadedsource_t* source = LoadAnimationSource(file);
    // Appends a copy of the template, so the changes below do not reach the next file of the same
    // definition.
    s_compiledanim_t& anim = g_animation.Append(*def.options);
    const int index = g_animation.Count() - 1;
    CopyName(anim.name, name, def.command);
    // Unlike the name, a file path that is too long is cut and not refused.
    std::snprintf(anim.fileName, sizeof(anim.fileName), "%s", file.c_str());
    anim.source = source;
    // The source's animation of this name, else its first clip (a DMX
    // source names its clips), else the pose a text source reads.
    std::strcpy(anim.sourceAnimationName, "BindPose");
    if (source) {
        // A match by name comes first. Failing that, the loop takes the first clip that is
        // enabled, holds no vertex animation and is not the bind pose.
        const s_sourceanim_t* chosen = FindEnabledSourceAnimation(source, name);
        for (const s_sourceanim_t& candidate : source->animations) {
            if (chosen) break;
            if (!candidate.disabled && !candidate.isVertexAnimation && !Is(candidate.name, "BindPose"))
                chosen = &candidate;
        }
        if (chosen) std::snprintf(anim.sourceAnimationName, sizeof(anim.sourceAnimationName), "%s", chosen->name);
    }
    // The index is known only now, so "this" is replaced in the copied commands. If two files
    // become animations 4 and 5, "subtract this 0" refers to 4 in the first and 5 in the second,
    // while the template keeps the marker.
    for (int c = 0; c < anim.commandCount; ++c)
        for (s_animcmdparam_t& p : anim.commands[c].p)
            if (p.anim == THIS_ANIMATION) p.anim = index;
    return index;
}

void Cmd_Animation() {
    Definition def;
    def.command = "$animation";
    const std::string name = Arg("$animation");
    // Gives the template a name for the messages written while its options are parsed.
    CopyName(def.options->name, name.c_str(), "$animation");
    ParseOptions(def);
    // Checked after the options, because the file may stand before, between or behind them, or
    // inside the block.
    if (def.entries.size() != 1 || !def.entries[0].isFile) MdlError("$animation %s: needs exactly one source file\n", name.c_str());
    CreateAnimation(def, name.c_str(), def.entries[0].name);
}

void Cmd_Sequence() {
    Definition def;
    def.command = "$sequence";
    const std::string name = Arg("$sequence");
    if (FindSequence(name.c_str()) >= 0) MdlError("duplicate sequence name \"%s\"\n", name.c_str());
    // Appended before the options are parsed, since they write straight into the record. Until the
    // end of the command it has no animations, so its own name does not yet resolve to one.
    s_seqrecord_t& seq = g_sequence.Append();
    CopyName(seq.name, name.c_str(), "$sequence");
    def.sequence = &seq;
    CopyName(def.options->name, name.c_str(), "$sequence");
    ParseOptions(def);
    int files = 0;
    // Counted beforehand, because the name of the first file already depends on whether more
    // follow.
    for (const Entry& entry : def.entries) files += entry.isFile ? 1 : 0;
    int made = 0;
    for (const Entry& entry : def.entries) {
        if (!entry.isFile) {
            // Existing animations keep their place among the files, so the blend order is the
            // order in the script.
            seq.animations.push_back(entry.animation);
            continue;
        }
        // One file takes the sequence's name; a blend of files numbers them.
        std::string animName = files == 1 ? name : name + "_" + std::to_string(made);
        // With files a and b, sequence "walk" gets walk_0 and walk_1. Existing animations do not
        // advance the number.
        seq.animations.push_back(CreateAnimation(def, animName.c_str(), entry.name));
        ++made;
    }
    if (seq.animations.empty()) MdlError("sequence %s has no animations\n", name.c_str());
    const int count = static_cast<int>(seq.animations.size());
    // The check above ensures at least one animation, so the width is at least 1 and the division
    // is defined. Six animations with blendwidth 3 give a group of 3 by 2; with blendwidth 4 they
    // are refused.
    const int width = def.blendWidth > 0 ? def.blendWidth : count;
    if (count % width != 0) MdlError("sequence %s: %d animations do not fill rows of blendwidth %d\n", name.c_str(), count, width);
    seq.groupSize[0] = width;
    seq.groupSize[1] = count / width;
}

// Entries "<bone> <weight> [<position weight>]" on the line or in a block.
void ReadWeightEntries(s_weightlist_t& list, const char* command) {
    // Starts over, so a repeated $defaultweightlist replaces the earlier entries instead of adding
    // to them.
    list.numbones = 0;
    bool inBlock = false;
    for (;;) {
        // Reading stays on the line until a brace opens the block, and then crosses lines until it
        // closes.
        bool have = inBlock ? g_hooks.readToken(true) : NextOnLine();
        if (!have) {
            if (inBlock) MdlError("%s: missing '}'\n", command);
            break;
        }
        std::string bone = Tok();
        if (!inBlock && bone == "{") {
            inBlock = true;
            continue;
        }
        if (inBlock && bone == "}") break;
        if (list.numbones >= MAXWEIGHTSPERLIST) {
            MdlError("too many entries in weightlist '%s' (max %d)\n", list.name, MAXWEIGHTSPERLIST);
        }
        const int e = list.numbones++;
        CopyName(list.boneName[e], bone.c_str(), command);
        list.boneWeight[e] = ArgFloat(command);
        // The position weight follows the bone weight unless a second number is given.
        list.bonePosWeight[e] = list.boneWeight[e];
        // A word that is no number is the next bone or the closing brace, and goes back. "spine
        // 0.5 arm 1 0.2" gives spine 0.5 for both weights and arm 1 and 0.2. A bone named like a
        // number would be read as a weight here.
        if (NextOnLine()) {
            if (IsNumber(Tok())) list.bonePosWeight[e] = static_cast<float>(std::strtod(Tok(), nullptr));
            else g_hooks.unGetToken();
        }
    }
}

// The default list is created first, which also makes "default" a duplicate name for this command.
void Cmd_WeightList() {
    const std::string name = Arg("$weightlist");
    EnsureDefaultWeightList();
    if (FindWeightList(name.c_str()) >= 0) MdlError("$weightlist: '%s' is defined twice\n", name.c_str());
    s_weightlist_t& list = g_weightlist.Append();
    CopyName(list.name, name.c_str(), "$weightlist");
    ReadWeightEntries(list, "$weightlist");
}

// Writes to list 0, which EnsureDefaultWeightList reserves, and leaves its name alone.
void Cmd_DefaultWeightList() {
    EnsureDefaultWeightList();
    ReadWeightEntries(g_weightlist[0], "$defaultweightlist");
}

void Cmd_Root() { CopyName(g_compileState.rootBoneName, Arg("$root"), "$root"); }

// Stores the bone name as text without looking it up. ComputeLimitRotations resolves it later.
void Cmd_LimitRotation() {
    s_limitrotation_t entry;
    entry.boneName = Arg("$limitrotation");
    while (NextOnLine()) {
        if (!Is(Tok(), "bindpose")) MdlError("$limitrotation: unknown option '%s'\n", Tok());
        entry.bindPoseOnly = true;
    }
    AddLimitRotation(entry);
}

}  // namespace

// Zero stands for "no motion word", null included, so callers can use the result as both test and
// value.
int MotionFlagFromWord(const char* word) {
    static const struct {
        const char* word;
        int bit;
    } words[] = {{"X", STUDIO_X},     {"Y", STUDIO_Y},     {"Z", STUDIO_Z},     {"XR", STUDIO_XR},
                 {"YR", STUDIO_YR},   {"ZR", STUDIO_ZR},   {"LX", STUDIO_LX},   {"LY", STUDIO_LY},
                 {"LZ", STUDIO_LZ},   {"LXR", STUDIO_LXR}, {"LYR", STUDIO_LYR}, {"LZR", STUDIO_LZR},
                 {"LM", STUDIO_LINEAR}, {"LQ", STUDIO_QUADRATIC_MOTION}};
    if (!word) return 0;
    for (const auto& entry : words)
        if (Is(word, entry.word)) return entry.bit;
    return 0;
}

// Searches in a fixed order: "this", then animations, then sequences. A caller with no current
// animation passes -1 as self, which makes "this" an unknown name.
int FindAnimationByName(const char* name, int self) {
    if (!name) return -1;
    if (Is(name, "this")) return self;
    for (int i = 0; i < g_animation.Count(); ++i)
        if (Is(g_animation[i].name, name)) return i;
    const int seq = FindSequence(name);
    // A sequence stands for its first animation. One that is still being parsed has none and
    // counts as not found.
    if (seq >= 0 && !g_sequence[seq].animations.empty()) return g_sequence[seq].animations[0];
    return -1;
}

// Records one command with its arguments, or returns false with nothing read or stored when the
// word is no command. The slot numbers are a contract with the code that runs the commands:
// DriveBone and ForceBonePosRot read the same slots that are filled here. The word is copied
// first, because reading arguments may replace the text it points to.
bool ParseAnimationCommand(s_compiledanim_t& anim, int self, const char* wordIn) {
    const std::string word = wordIn ? wordIn : "";
    const char* w = word.c_str();
    if (Is(w, "weightlist")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_WEIGHTS);
        const char* name = Arg(w);
        // The list is stored by index, so it must be defined above this line of the script.
        cmd.p[0].i = FindWeightList(name);
        if (cmd.p[0].i < 0) MdlError("unknown weightlist '%s'\n", name);
    } else if (Is(w, "subtract") || Is(w, "presubtract")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_SUBTRACT);
        cmd.p[0].anim = ArgAnim(w, self);
        cmd.p[1].i = ArgInt(w);
        cmd.p[2].i = Is(w, "subtract") ? 0x10 : 0;
    } else if (Is(w, "align") || Is(w, "alignto") || Is(w, "alignbone") || Is(w, "alignboneto")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_AO);
        const bool bone = Is(w, "alignbone") || Is(w, "alignboneto");
        const bool to = Is(w, "alignto") || Is(w, "alignboneto");
        if (bone) cmd.p[4].text = Arg(w);
        cmd.p[0].anim = ArgAnim(w, self);
        if (to) {
            // The short form reads no flags or frames: it aligns x and y and leaves both frame
            // slots at their defaults.
            cmd.p[1].i = STUDIO_X | STUDIO_Y;
        } else {
            // "align idle X Y 3 7" stores the X and Y bits in p[1], 3 in p[2] and 7 in p[3].
            cmd.p[2].i = ArgFlagsThenInt(w, cmd.p[1].i);
            cmd.p[3].i = ArgInt(w);
        }
    } else if (Is(w, "match")) {
        NewCommand(anim, CMD_MATCH).p[0].anim = ArgAnim(w, self);
    } else if (Is(w, "fixuploop")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_FIXUP);
        cmd.p[0].i = ArgInt(w);
        cmd.p[1].i = ArgInt(w);
    } else if (Is(w, "rotateto")) {
        NewCommand(anim, CMD_ANGLE).p[0].f = ArgFloat(w);
    } else if (Is(w, "ikrule") || Is(w, "ikfixup")) {
        s_animcmd_t& cmd = NewCommand(anim, Is(w, "ikrule") ? CMD_IKRULE : CMD_IKFIXUP);
        std::vector<std::string> words;
        // Takes the rest of the line, so no other option and no closing brace can follow a rule
        // there. The words are kept both joined as text and as a list for the parser.
        while (NextOnLine()) {
            if (!cmd.p[0].text.empty()) cmd.p[0].text += ' ';
            cmd.p[0].text += Tok();
            words.emplace_back(Tok());
        }
        // Parsed here so that a bad rule is reported at its script line.
        anim.ikRules.push_back(ParseIkRule(w, words));
        // Both commands share one syntax, so the difference between them is set after parsing.
        anim.ikRules.back().fixupOnly = Is(w, "ikfixup");
    } else if (Is(w, "walkframe")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_MOTION);
        cmd.p[2].i = ArgInt(w);
        cmd.p[0].i = OptionalFlags();
    } else if (Is(w, "walkalign") || Is(w, "walkalignto")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_REFMOTION);
        cmd.p[2].i = ArgInt(w);
        cmd.p[4].anim = ArgAnim(w, self);
        if (Is(w, "walkalign")) {
            // "walkalign 10 run X Y 4 0" stores frame 10 in p[2], the X and Y bits in p[0], 4 in
            // p[3] and 0 in p[5].
            cmd.p[3].i = ArgFlagsThenInt(w, cmd.p[0].i);
            cmd.p[5].i = ArgInt(w);
        } else {
            cmd.p[0].i = OptionalFlags();
            // The short form names one frame, which is used for the other animation as well.
            cmd.p[3].i = cmd.p[2].i;
        }
    } else if (Is(w, "derivative")) {
        NewCommand(anim, CMD_DERIVATIVE).p[0].f = ArgFloat(w);
    } else if (Is(w, "noanimation")) {
        NewCommand(anim, CMD_NOANIMATION);
    } else if (Is(w, "lineardelta") || Is(w, "splinedelta")) {
        NewCommand(anim, CMD_LINEARDELTA).p[0].i = Is(w, "lineardelta") ? 0x10 : 0x50;
    } else if (Is(w, "compress")) {
        const int n = ArgInt(w);
        // CompressFrames makes the same check when it runs, but here the error appears while the
        // script line is being read.
        if (n < 1) MdlError("compress %d: the step must be at least 1\n", n);
        NewCommand(anim, CMD_COMPRESS).p[0].i = n;
    } else if (Is(w, "numframes")) {
        const int n = ArgInt(w);
        if (n < 1 || n > MAXSTUDIOANIMFRAMES) MdlError("numframes %d: the count must be 1 to %d\n", n, MAXSTUDIOANIMFRAMES);
        NewCommand(anim, CMD_NUMFRAMES).p[0].i = n;
    } else if (Is(w, "counterrotate")) {
        NewCommand(anim, CMD_COUNTERROTATE).p[0].text = Arg(w);
    } else if (Is(w, "counterrotateto")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_COUNTERROTATE);
        // Marks that angles were given. They come before the bone name in the script, so they must
        // be read first.
        cmd.p[1].i = 1;
        cmd.p[2].f = ArgFloat(w);
        cmd.p[3].f = ArgFloat(w);
        cmd.p[4].f = ArgFloat(w);
        cmd.p[0].text = Arg(w);
    } else if (Is(w, "worldspaceblend") || Is(w, "worldspaceblendloop")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_WORLDSPACEBLEND);
        cmd.p[0].anim = ArgAnim(w, self);
        if (Is(w, "worldspaceblendloop")) {
            cmd.p[1].i = ArgInt(w);
            cmd.p[2].i = 1;
        }
    } else if (Is(w, "matchblend")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_MATCHBLEND);
        cmd.p[0].anim = ArgAnim(w, self);
        for (int i = 1; i <= 4; ++i) cmd.p[i].i = ArgInt(w);
    } else if (Is(w, "localhierarchy")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_LOCALHIERARCHY);
        cmd.p[0].text = Arg(w);
        cmd.p[1].text = Arg(w);
        // Marks the range as not given, which zeros could not do, since 0 is a valid frame.
        for (int i = 2; i <= 5; ++i) cmd.p[i].i = -1;
        if (OptionalWord("range"))
            for (int i = 2; i <= 5; ++i) cmd.p[i].i = ArgInt(w);
    } else if (Is(w, "forceboneposrot")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_FORCEBONEPOSROT);
        cmd.p[0].text = Arg(w);
        // The parts may come in any order, but "world" counts only right after a position and
        // "local" only right after a rotation. The defaults differ: a position is relative to the
        // parent unless marked "world", and a rotation is in world space unless marked "local".
        for (bool more = true; more;) {
            more = false;
            if (OptionalWord("pos")) {
                cmd.p[1].i = 1;
                for (int i = 2; i <= 4; ++i) cmd.p[i].f = ArgFloat(w);
                if (OptionalWord("world")) cmd.f4 = 1;
                more = true;
            } else if (OptionalWord("rot")) {
                cmd.p[5].i = 1;
                for (int i = 6; i <= 8; ++i) cmd.p[i].f = ArgFloat(w);
                if (OptionalWord("local")) cmd.f1 = 1;
                more = true;
            } else if (OptionalWord("range")) {
                // The second frame is exclusive, and a negative bound leaves that side open, as
                // ForceBonePosRot reads them.
                cmd.f2 = 1;
                cmd.r1 = ArgInt(w);
                cmd.r2 = ArgInt(w);
                more = true;
            } else if (OptionalWord("copyframe")) {
                cmd.f3 = 1;
                cmd.c1 = ArgInt(w);
                more = true;
            }
        }
    } else if (Is(w, "reverse")) {
        NewCommand(anim, CMD_REVERSE);
    } else if (Is(w, "appendanim")) {
        NewCommand(anim, CMD_APPEND).p[0].anim = ArgAnim(w, self, "unknown appendanim '%s'\n");
    } else if (Is(w, "bonedriver")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_BONEDRIVER);
        cmd.p[0].text = Arg(w);
        // Without options the value is 1 and p[7] makes DriveBone set it in every frame.
        cmd.p[2].f = 1.0f;
        cmd.p[7].i = 1;
        for (bool more = true; more;) {
            more = false;
            if (OptionalWord("axis")) {
                const char* axis = Arg(w);
                if (Is(axis, "x")) cmd.p[1].i = 0;
                else if (Is(axis, "y")) cmd.p[1].i = 1;
                else if (Is(axis, "z")) cmd.p[1].i = 2;
                else MdlError("Unknown bonedriver axis.\n");
                more = true;
            } else if (OptionalWord("value")) {
                cmd.p[2].f = ArgFloat(w);
                more = true;
            } else if (OptionalWord("range")) {
                for (int i = 3; i <= 6; ++i) cmd.p[i].i = ArgInt(w);
                // With a range, DriveBone blends the value in and out over the four frames instead
                // of setting it outright.
                cmd.p[7].i = 0;
                more = true;
            }
        }
    } else if (Is(w, "noanim_keepduration")) {
        NewCommand(anim, CMD_NOANIM_KEEPDURATION);
    } else if (Is(w, "scalebonelen")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_SCALEBONELEN);
        cmd.p[0].text = Arg(w);
        // A factor of 1 leaves the length unchanged when no number follows.
        cmd.p[1].f = 1.0f;
        if (NextOnLine()) {
            if (IsNumber(Tok())) cmd.p[1].f = static_cast<float>(std::strtod(Tok(), nullptr));
            else g_hooks.unGetToken();
        }
    } else if (Is(w, "caminspectboneavg")) {
        NewCommand(anim, CMD_CAMINSPECTBONEAVG);
    } else if (Is(w, "puppetroot")) {
        s_animcmd_t& cmd = NewCommand(anim, CMD_PUPPETROOT);
        cmd.p[0].anim = ArgAnim(w, self, "unknown layerloop '%s'\n");
        cmd.p[1].text = Arg(w);
    } else {
        return false;
    }
    return true;
}

void RegisterAnimationCommands(const AnimScriptHooks& hooks) {
    // Stored before the early return, so the parsing functions can also be used by a caller that
    // registers no commands. The path and dependency hooks may be empty, but the four that deal
    // with tokens are called without a check and must be set.
    g_hooks = hooks;
    if (!hooks.registerCommand) return;
    hooks.registerCommand("$sequence", Cmd_Sequence);
    hooks.registerCommand("$animation", Cmd_Animation);
    hooks.registerCommand("$weightlist", Cmd_WeightList);
    hooks.registerCommand("$defaultweightlist", Cmd_DefaultWeightList);
    hooks.registerCommand("$root", Cmd_Root);
    hooks.registerCommand("$limitrotation", Cmd_LimitRotation);
}
