/*
 * Turns one script line into a control element under a bone's driver. The handler reads its
 * arguments in script order, then finds or creates the list, the driver and the control, and
 * writes the values last, so a malformed line stops the compile before an element is made.
 */
#include "compiler/script/boneflexdrivercommand.h"

#include "compiler/process/boneflexdrivers.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "elements/model/boneflexdrivers.h"

#include <string>
#include <strings.h>

namespace {
int ReadBoneComponent(const char* command) {
    const std::string word = ReadScriptArgument(command);
    static const char* const kComponents[] = {"tx", "ty", "tz"};
    // The position in the list is the value that gets stored: "TY" matches entry 1 and returns 1.
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(word.c_str(), kComponents[i]) == 0) return i;
    MdlError("%s: unknown bone component '%s', expected tx, ty or tz\n", command, word.c_str());
}

void Cmd_BoneFlexDriver() {
    // Copied because reading the arguments moves g_token on, while the errors below still name the
    // command.
    const std::string command = g_token;
    const std::string bone = ReadScriptArgument(command.c_str());
    const int component = ReadBoneComponent(command.c_str());
    const std::string controller = ReadScriptArgument(command.c_str());
    const float min = ReadScriptFloat(command.c_str());
    const float max = ReadScriptFloat(command.c_str());

    CDmeBoneFlexDriverList* list = GetBoneFlexDriverList(true);
    CDmeBoneFlexDriver* driver = list ? list->FindOrCreateDriver(bone.c_str()) : nullptr;
    if (!driver)
        MdlError("%s: Couldn't find or create DmeBoneFlexDriver for bone \"%s\"\n", command.c_str(), bone.c_str());
    CDmeBoneFlexDriverControl* control = driver->FindOrCreateControl(controller.c_str());
    if (!control)
        MdlError("%s: Couldn't find or create DmeBoneFlexDriverControl for bone \"%s\"\n", command.c_str(),
                 bone.c_str());
    control->m_nBoneComponent.Set(component);
    control->m_flMin.Set(min);
    control->m_flMax.Set(max);
}
}  // namespace

void RegisterBoneFlexDriverCommand() { RegisterScriptCommand("$boneflexdriver", Cmd_BoneFlexDriver); }
