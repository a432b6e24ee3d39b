// The script commands that define animations and their processing:
// $sequence, $animation, $weightlist, $defaultweightlist, $root and
// $limitrotation, and ParseAnimationCommand for the processing words of an
// animation block.
//
// The tokenizer and the command table live in a library above this one, so
// they are handed in as hooks by the code that registers the commands (the
// driver): this library never links against the script front end.
//
// Syntax (words compare without regard to case; options may follow on the
// command's line or fill a "{ ... }" block over several lines):
//   $animation <name> <file> [options]
//   $sequence <name> [<file> | <animation or sequence name>]... [options]
//   $weightlist <name> [<bone> <weight> [<position weight>]]... (or a block)
//   $defaultweightlist [<bone> <weight> [<position weight>]]... (list 0)
//   $root <bone>
//   $limitrotation <bone> ["bindpose"]
// Animation options: "fps" n, "frames" a b (or "frame" a b), "loop",
// "noloopclosure", "fudgeloop", "startloop" n, "startloop_percent" p,
// "rotate" yaw, "angles" pitch yaw roll, "motionrollback" seconds, "hidden",
// "delta", motion words (X Y Z XR YR ZR LX LY LZ LXR LYR LZR LM LQ) and every
// processing word of ParseAnimationCommand. $sequence also takes "activity"
// name weight, "fadein" s, "fadeout" s, "node" n, "transition" a b,
// "rtransition" a b, "blend" parameter min max, "blendwidth" n and
// "{ event <name> <frame> [options] }" inside its block, "addlayer" <sequence>
// and "blendlayer" <sequence> s p t e [spline] [xfade] [poseparameter <name>]
// [local]. "ikrule" / "ikfixup" <chain> <type> [options] takes the rest of
// its line (docs/formats.md gives the options).
#pragma once

#include "compiler/state/compilestate.h"

#include <string>

struct AnimScriptHooks {
    void (*registerCommand)(const char* name, void (*handler)()) = nullptr;
    bool (*readToken)(bool crossline) = nullptr;
    bool (*tokenOnLine)() = nullptr;
    void (*unGetToken)() = nullptr;
    const char* (*token)() = nullptr;
    // Host path of a file named in the script; empty when not found.
    std::string (*resolvePath)(const char* name) = nullptr;
    // Records a file the compile read (may be null).
    void (*addDependency)(const std::string& hostPath) = nullptr;
};

// Installs the hooks and registers the handlers of the commands above.
void RegisterAnimationCommands(const AnimScriptHooks& hooks);

// Parses one processing word (the word itself is the current token) with its
// arguments from the current line into the animation's next command; fatal
// past 64 commands or on bad arguments. False, reading nothing, for a word
// that is no processing command. `self` is the animation index that "this"
// stands for.
bool ParseAnimationCommand(s_compiledanim_t& anim, int self, const char* word);

// The motion-flag bit of a motion word ("LX" 0x40 …), 0 for any other word.
int MotionFlagFromWord(const char* word);

// Index of the animation of that name, or of the first animation of the
// sequence of that name; "this" gives `self`. -1 when none.
int FindAnimationByName(const char* name, int self);
