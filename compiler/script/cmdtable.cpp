/*
 * Keeps the command table and runs the top-level loop of the script over it. The table is seeded
 * with the known names and null handlers on first use; registration fills in the handlers, and
 * ParseScript looks up each top-level token and calls what it finds. A mutex guards the entries,
 * but it is held only during a table access and not while a handler runs, so a handler may itself
 * use the table. A handler has to be registered before ParseScript reaches its command.
 */
#include "compiler/script/cmdtable.h"

#include "compiler/script/scriptlib.h"
#include "compiler/state/mdlerror.h"

#include <mutex>
#include <strings.h>

namespace {

struct CommandEntry {
    std::string name;
    ScriptCommandFn handler = nullptr;
};

// Every command of the language. Handlers come from RegisterModelCommands
// and from the libraries that own the other passes.
const char* const kCommandNames[] = {
    // blocks
    "{", "}",
    // model, body and header values
    "$modelname", "$internalname", "$cd", "$cdmaterials", "$scale", "$body", "$model", "$bodygroup",
    "$surfaceprop", "$contents", "$jointsurfaceprop", "$jointcontents", "$eyeposition", "$illumposition",
    "$bbox", "$cbox", "$keyvalues", "$maxeyedeflection", "$constantdirectionallight", "$minlod",
    "$allowrootlods", "$includemodel", "$staticprop", "$autocenter", "$phyname", "$collisionprecision",
    "$animblocksize", "$modelhasnosequences", "$erroronsequenceremappingfailure",
    "$lod",
    // bones and attachments
    "$definebone", "$bonemerge", "$bonealwayssetup", "$stripboneprefix", "$renamebone", "$renamebonesubstr",
    "$hierarchy", "$insertbone", "$collapsebones", "$collapsebonesaggressive", "$alwayscollapse",
    "$limitrotation", "$root", "$forcerealign", "$centerbonesonverts", "$boneflexdriver", "$attachment",
    "$hbox", "$hboxset", "$jigglebone", "$controller",
    // flexes and eyes
    "$eyeball", "$flex", "$flexcontroller", "$flexrule", "$mouth",
    // animations and sequences
    "$sequence", "$animation", "$weightlist", "$defaultweightlist", "$ikchain", "$poseparameter",
    "$calctransitions", "$skiptransition",
    // collision and cloth
    "$collisionmodel", "$collisionjoints", "$collisiontext", "$cloth",
};

struct CommandTable {
    std::mutex mutex;
    std::vector<CommandEntry> entries;
    CommandTable() {
        for (const char* name : kCommandNames) entries.push_back(CommandEntry{name, nullptr});
    }
};

CommandTable& Table() {
    // Built on the first call, so registering from another library does not depend on the order of
    // static initialisation.
    static CommandTable table;
    return table;
}

void OpenBrace() {
    // A stray block at the top level is read over: blocks of commands that
    // the compile does not use.
    SkipScriptBlock("{");
}

// Handlers that open a block also read its closing brace, so one that arrives here has no partner.
void CloseBrace() { MdlError("unexpected '}' with no block open\n"); }

}  // namespace

void RegisterScriptCommand(const char* name, ScriptCommandFn handler) {
    if (!name || !*name) return;
    CommandTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A name that differs only in case gets its handler replaced and no second entry. Passing a
    // null handler puts a command back to unsupported.
    for (CommandEntry& entry : table.entries) {
        if (strcasecmp(entry.name.c_str(), name) == 0) {
            entry.handler = handler;
            return;
        }
    }
    table.entries.push_back(CommandEntry{name, handler});
}

bool FindScriptCommand(const char* name, ScriptCommandFn* handler) {
    CommandTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const CommandEntry& entry : table.entries) {
        if (strcasecmp(entry.name.c_str(), name) == 0) {
            if (handler) *handler = entry.handler;
            return true;
        }
    }
    // Cleared so that the caller does not go on with an old handler after a failed lookup.
    if (handler) *handler = nullptr;
    return false;
}

std::vector<std::string> ScriptCommandNames() {
    CommandTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::vector<std::string> names;
    for (const CommandEntry& entry : table.entries) names.push_back(entry.name);
    return names;
}

void ParseScript() {
    RegisterScriptCommand("{", OpenBrace);
    RegisterScriptCommand("}", CloseBrace);
    // A handler must read exactly its own arguments, because the next token is taken as a command
    // here.
    while (ReadScriptToken(true)) {
        ScriptCommandFn handler = nullptr;
        // Quoting a token rules it out as a command, even when the table has that name.
        bool known = !ScriptTokenWasQuoted() && FindScriptCommand(g_token.c_str(), &handler);
        if (!known) {
            if (!g_token.empty() && g_token[0] == '$') MdlError("unknown command '%s'\n", g_token.c_str());
            MdlError("expected a $-command, got '%s'\n", g_token.c_str());
        }
        if (!handler) MdlError("command '%s' is not supported yet\n", g_token.c_str());
        handler();
    }
}
