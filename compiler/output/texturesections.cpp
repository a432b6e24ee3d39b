// Textures, texture folders and the skin table; key values; the extension
// header's sections (source-bone transforms, bone flex drivers, body-group
// presets), which the compile state has none of yet; texture materials.
#include "compiler/output/modelsections.h"
#include "compiler/output/modelwriter.h"
#include "compiler/output/records/sections.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/base/modules.h"
#include "platform/filesystem/filesystem.h"
#include "platform/materialsystem/materialsystem.h"

#include <cstring>

namespace {

// Texture i is the material in slot i of the material order.
int TextureCount() {
    // TextureMaterial makes the same choice between the material order and the plain table, so the
    // two must change together.
    const CompileState& state = g_compileState;
    return state.materialOrder.empty() ? state.materials.Count() : int(state.materialOrder.size());
}

// The order is indexed without a check, so texture must lie below TextureCount(). An order entry
// that names no valid material gives null, which the callers have to handle.
const s_material_t* TextureMaterial(int texture) {
    const CompileState& state = g_compileState;
    const int material = state.materialOrder.empty() ? texture : state.materialOrder[size_t(texture)];
    return state.materials.IsValidIndex(material) ? &state.materials[material] : nullptr;
}

// Tries the factory of the loaded module first. If the module, its factory or the interface is not
// to be had, control falls through to the direct MaterialSystem_CreateInterface call. The result
// can still be null, and ApplyTextureMaterials then does nothing.
IMaterialSystem* FindMaterialSystem() {
    if (PlatModule* module = Plat_LoadModule(MATERIALSYSTEM_MODULE_NAME)) {
        if (CreateInterfaceFn factory = Plat_GetModuleFactory(module)) {
            if (void* system = factory(MATERIAL_SYSTEM_INTERFACE_VERSION, nullptr)) {
                return static_cast<IMaterialSystem*>(system);
            }
        }
    }
    return static_cast<IMaterialSystem*>(MaterialSystem_CreateInterface(MATERIAL_SYSTEM_INTERFACE_VERSION, nullptr));
}

}  // namespace

// Each header index is taken from the cursor just before the matching append, so the two steps
// must stay together. ApplyTextureMaterials finds the texture records again through textureindex
// and numtextures.
void WriteTextureSections(ModelWriteContext& context) {
    ModelBuffer& mdl = context.mdl;
    const int count = TextureCount();
    studiohdr_t* header = context.Header();

    header->numtextures = count;
    header->textureindex = mdl.Cursor();
    int32_t textures;
    auto* texture = mdl.AppendRecords<mstudiotexture_t>(count, &textures);
    for (int i = 0; i < count; ++i) {
        const s_material_t* material = TextureMaterial(i);
        // A texture without a valid material keeps its record, with an empty name, so the numbers
        // of the textures after it do not shift.
        context.AddName(textures + i * int32_t(sizeof(mstudiotexture_t)), &texture[i].sznameindex,
                        material ? material->name : "");
    }

    const std::vector<std::string>& folders = g_modelWriterInputs.textureFolders;
    header->numcdtextures = int32_t(folders.size());
    header->cdtextureindex = mdl.Cursor();
    int32_t folderTable;
    auto* folder = mdl.AppendRecords<int32_t>(int64_t(folders.size()), &folderTable);
    // The folder table holds bare offsets with no record around them, hence the base of 0.
    for (size_t i = 0; i < folders.size(); ++i) context.AddName(0, &folder[i], folders[i].c_str());

    // One skin family: texture reference i is texture i.
    header->numskinref = count;
    // Without textures there is no family either. Three textures give one row holding 0, 1, 2: six
    // bytes, which the final Align pads.
    header->numskinfamilies = count ? 1 : 0;
    header->skinindex = mdl.Cursor();
    const int32_t skins = mdl.Append(int64_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        const int16_t value = int16_t(i);
        std::memcpy(mdl.At(skins + 2 * i), &value, 2);
    }
    mdl.Align(4);
}

void WriteKeyValueSection(ModelWriteContext& context) {
    const CompileState& state = g_compileState;
    // The script's path, with its folder as the file system sees it
    // relative to the content search path.
    char folder[1024] = {};
    // Without a file system, or when the conversion fails, the folder is empty and the path is the
    // file name alone. Clearing the first byte discards anything a failed call left in the buffer.
    if (IFileSystem* fileSystem = g_pFullFileSystem) {
        if (!fileSystem->FullPathToRelativePath(state.scriptFolder, "CONTENT", folder, sizeof(folder))) folder[0] = 0;
    }
    std::string path = folder;
    // The separator is added only where it is missing: "models" and "models/" both lead to
    // "models/a.qc" for a script named a.qc.
    if (!path.empty() && !K_IsPathSeparator(path.back())) path += '/';
    path += K_FileNamePart(state.scriptFileName);
    // Built in a copy so that the compile state's $keyvalues text stays as
    // the script gave it.
    std::string text = state.keyValueText;
    if (!path.empty()) text += "qc_path {\n\"value\" \"" + path + "\" }\n";
    // Wrapping comes last so that the script's text and the qc_path block share one mdlkeyvalue
    // block. When both are absent the text stays empty, and the header gets a size of 0.
    if (!text.empty()) text = "mdlkeyvalue\n{\n" + text + "}\n";

    ModelBuffer& mdl = context.mdl;
    studiohdr_t* header = context.Header();
    header->keyvalueindex = mdl.Cursor();
    header->keyvaluesize = 0;
    if (!text.empty()) {
        // The terminating zero is written too, and keyvaluesize counts it.
        mdl.AppendBytes(text.c_str(), int64_t(text.size()) + 1);
        header->keyvaluesize = int32_t(text.size()) + 1;
    }
    mdl.Align(4);
}

// Appends nothing, so the index marks where the next section starts. Like the other indices in the
// extension header, it counts from STUDIOHDR2_FILE_OFFSET and not from the start of the file.
void WriteBoneTransformSection(ModelWriteContext& context) {
    studiohdr2_t* header2 = context.Header2();
    header2->numsrcbonetransform = 0;
    header2->srcbonetransformindex = context.mdl.Cursor() - STUDIOHDR2_FILE_OFFSET;
}

// The drivers, then each driver's controls in driver order; a driver's
// control index is relative to its own record.
void WriteBoneFlexDriverSection(ModelWriteContext& context) {
    const std::vector<s_boneflexdriver_t>& drivers = g_compileState.boneFlexDrivers;
    const int32_t start = context.mdl.Cursor();
    context.Header2()->m_nBoneFlexDriverCount = int32_t(drivers.size());
    context.Header2()->m_nBoneFlexDriverIndex = start - STUDIOHDR2_FILE_OFFSET;
    if (drivers.empty()) return;
    int32_t driverRecords = 0;
    // All driver records are reserved before the first control, which keeps them one array that
    // can be indexed by driver number.
    context.mdl.AppendRecords<mstudioboneflexdriver_t>(int64_t(drivers.size()), &driverRecords);
    for (size_t d = 0; d < drivers.size(); ++d) {
        int32_t controlRecords = 0;
        auto* control = context.mdl.AppendRecords<mstudioboneflexdrivercontrol_t>(
            int64_t(drivers[d].controls.size()), &controlRecords);
        for (size_t c = 0; c < drivers[d].controls.size(); ++c) {
            control[c].m_nBoneComponent = drivers[d].controls[c].boneComponent;
            control[c].m_nFlexControllerIndex = drivers[d].controls[c].flexControllerIndex;
            control[c].m_flMin = drivers[d].controls[c].min;
            control[c].m_flMax = drivers[d].controls[c].max;
        }
        // The record is looked up by offset once its controls are appended, so no driver pointer
        // is held across that append. A driver at 600 with controls at 700 stores 100.
        const int32_t at = driverRecords + int32_t(d * sizeof(mstudioboneflexdriver_t));
        auto* driver = context.mdl.As<mstudioboneflexdriver_t>(at);
        driver->m_nBoneIndex = drivers[d].boneIndex;
        driver->m_nControlCount = int32_t(drivers[d].controls.size());
        driver->m_nControlIndex = controlRecords - at;
    }
}

// Takes the same empty form as WriteBoneTransformSection: a zero count and an index at the cursor,
// with nothing appended.
void WriteBodyGroupPresetSection(ModelWriteContext& context) {
    studiohdr2_t* header2 = context.Header2();
    header2->numbodygrouppresets = 0;
    header2->bodygrouppresetindex = context.mdl.Cursor() - STUDIOHDR2_FILE_OFFSET;
}

// Fills in texture records that already exist, so WriteTextureSections must have run. Without
// textures or a material system the records stay as they were written, as does the record of a
// texture without a valid material.
void ApplyTextureMaterials(ModelWriteContext& context) {
    studiohdr_t* header = context.Header();
    if (header->numtextures <= 0) return;
    IMaterialSystem* materials = FindMaterialSystem();
    if (!materials) return;
    const std::vector<std::string>& folders = g_modelWriterInputs.textureFolders;
    for (int i = 0; i < header->numtextures; ++i) {
        const s_material_t* source = TextureMaterial(i);
        if (!source) continue;
        // The first texture folder that holds the material; a material
        // named with its own folder is looked up as it stands.
        IMaterial* material = nullptr;
        if (source->relative || folders.empty()) material = materials->FindMaterial(source->name);
        // Folder and name are joined as they are, so a folder must bring its own trailing
        // separator: "props" and "crate" would be looked up as "propscrate". The search ends at
        // the first folder that yields a material.
        for (size_t f = 0; !material && !source->relative && f < folders.size(); ++f) {
            material = materials->FindMaterial((folders[f] + source->name).c_str());
        }
        mstudiotexture_t* texture = context.mdl.As<mstudiotexture_t>(header->textureindex) + i;
        const char* shader = material ? material->FindParameter("$clientShader") : nullptr;
        // Any $clientShader value marks the texture as used, but only MouthShader, in any letter
        // case, sets the flag. A material that was not found clears both.
        texture->flags = shader && K_StrCompareNoCase(shader, "MouthShader") == 0 ? 1 : 0;
        texture->used = shader ? 1 : 0;
        texture->material = 0;
    }
}
