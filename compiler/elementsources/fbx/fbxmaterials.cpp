// Face sets: one per material, named from compiled-material user data, a
// material path property, a diffuse file texture or the material's name.
#include <cstdio>
#include <cstring>
#include <map>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"
#include "foundation/strtools.h"

// Decides which face sets a mesh gets and which of them each polygon belongs to. For a per-polygon
// material layer it makes one face set per material of the owning node, in material order, and
// hands back each polygon's material index; in other cases a single face set takes all polygons. A
// name comes from a marked user-data channel if there is one, otherwise from a chain that tries a
// path property, then a diffuse file texture, then the material's own name. The lookup helpers
// write their output only on success, and the fallback at the end of that chain depends on it.
bool GetFbxTextureFileName(std::string& out, FbxFileTexture* texture) {
    const char* name = texture ? texture->GetFileName() : nullptr;
    if (!name || !*name) return false;
    out = K_FileNamePart(name);
    return true;
}

// Returns true at the first source that yields a name and leaves out untouched otherwise. Messages
// may be filled even on success, for instance when the path property is empty but a diffuse
// texture then supplies the name. A material that merely has no usable texture fails without a
// message.
bool GetFbxMaterialPath(std::string& out, FbxSurfaceMaterial* material, std::vector<std::string>& messages) {
    if (!material) {
        messages.push_back("GetFbxMaterialPath Failed: No Fbx material");
        return false;
    }
    // Order is priority. A property that exists but is empty or isn't a string adds a message, and
    // the search goes on to the next name and then to the textures.
    for (const char* propertyName : {"kmatPath", "FBX_kmatPath"}) {
        FbxProperty p = material->FindProperty(propertyName, true);
        if (!p.IsValid()) continue;
        char message[512];
        if (p.GetPropertyDataType().GetType() == eFbxString) {
            const FbxString text = p.Get<FbxString>();
            if (!text.IsEmpty()) {
                out = text.Buffer();
                return true;
            }
            std::snprintf(message, sizeof(message), "FBXSurfaceMaterial( %s ).FBX_kmatPath found but empty", material->GetName());
        } else {
            std::snprintf(message, sizeof(message), "FBXSurfaceMaterial( %s ).FBX_kmatPath found but not a string attribute",
                          material->GetName());
        }
        messages.push_back(message);
    }
    FbxProperty diffuse = material->FindProperty(FbxSurfaceMaterial::sDiffuse);
    if (!diffuse.IsValid()) return false;
    auto tryTexture = [&](FbxObject* object) {
        // The cast gives null for textures that aren't file based, so those are passed over and
        // the search continues.
        FbxFileTexture* file = FbxCast<FbxFileTexture>(object);
        return file && GetFbxTextureFileName(out, file);
    };
    const int layered = diffuse.GetSrcObjectCount(FbxCriteria::ObjectType(FbxLayeredTexture::ClassId));
    // One layered texture is enough to switch the search to the textures inside the layers.
    // Textures connected straight to the diffuse property are then not tried, even if no layer
    // yields a file name.
    if (layered >= 1) {
        for (int i = 0; i < layered; ++i) {
            FbxObject* layer = diffuse.GetSrcObject(FbxCriteria::ObjectType(FbxLayeredTexture::ClassId), i);
            if (!layer) continue;
            const int n = layer->GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId));
            for (int j = 0; j < n; ++j)
                if (tryTexture(layer->GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId), j))) return true;
        }
    } else {
        const int n = diffuse.GetSrcObjectCount(FbxCriteria::ObjectType(FbxTexture::ClassId));
        for (int j = 0; j < n; ++j)
            if (tryTexture(diffuse.GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId), j))) return true;
    }
    return false;
}

namespace {

void CreateFaceSet(CDmeMesh* mesh, const std::string& text) {
    char bare[512];
    // The shortened name is used only for the two elements; the material keeps the full text. If
    // shortening fails, the buffer is emptied so that it holds a valid string.
    if (!K_BareFileName(text.c_str(), bare, sizeof(bare))) bare[0] = '\0';
    const DmFileId_t fileId = mesh->GetFileId();
    CDmeFaceSet* faceSet = CreateTypedElement<CDmeFaceSet>(bare, fileId);
    CDmeMaterial* material = CreateTypedElement<CDmeMaterial>(bare, fileId);
    if (!faceSet || !material) return;
    material->SetMaterialName(text.c_str());
    faceSet->SetMaterial(material);
    mesh->AddFaceSet(faceSet);
}

std::string MaterialText(FbxSurfaceMaterial* material) {
    // The material's name is the default, which the lookup below replaces only if it succeeds. A
    // null material is allowed and gives empty text; the messages are thrown away here.
    std::string text = material ? material->GetName() : "";
    std::vector<std::string> dropped;
    GetFbxMaterialPath(text, material, dropped);
    return text;
}

}  // namespace

void CDmFbxSerializer::BuildFaceSets(std::vector<int>& faceSetIndices, CDmeMesh* mesh, FbxMesh* fbxMesh) {
    const int polygons = fbxMesh->GetPolygonCount();
    FbxNode* owner = fbxMesh->GetNode(0);
    const int materials = owner ? owner->GetMaterialCount() : 0;
    // A non-null layer implies that the owner exists and has at least one material. The later uses
    // of owner and of material 0 depend on this.
    const FbxLayerElementMaterial* layer =
        materials >= 1 && fbxMesh->GetElementMaterialCount() >= 1 ? fbxMesh->GetElementMaterial(0) : nullptr;

    // Compiled-material channels in ascending name order; the first of a name stays.
    std::map<std::string, FbxLayerElementArray*> channels;
    for (int u = 0; u < fbxMesh->GetElementUserDataCount(); ++u) {
        FbxLayerElementUserData* user = fbxMesh->GetElementUserData(u);
        if (!user) continue;
        for (int j = 0; j < user->GetDirectArrayCount(); ++j) {
            if (user->GetDataType(j).GetType() != eFbxInt) continue;
            FbxString name(user->GetDataName(j));
            // The search starts five characters before the end, so only a trailing "_kmat"
            // matches: "wood_kmat" has 9 characters, is searched from 4 and becomes "wood.kmat".
            // Data names without that ending are ignored.
            if (name.GetLen() < 5 || !name.FindAndReplace("_kmat", ".kmat", name.GetLen() - 5)) continue;
            bool status = false;
            FbxLayerElementArray* array = user->GetDirectArrayVoid(j, &status);
            // A channel must hold exactly one value per polygon, since it is indexed by polygon
            // number below.
            if (!status || !array || array->GetCount() != polygons) continue;
            channels.emplace(name.Std(), array);
        }
    }

    // Zero is the right index for the single face set made at the end; only the per-polygon branch
    // overwrites it.
    faceSetIndices.assign(size_t(std::max(0, polygons)), 0);
    if (layer && layer->GetMappingMode() == FbxLayerElement::eByPolygon) {
        std::vector<std::string> names(static_cast<size_t>(materials));
        const auto& indexArray = layer->GetIndexArray();
        for (int p = 0; p < polygons; ++p) {
            // Polygons beyond the end of the index array get -1, which is kept as it is for the
            // caller to handle.
            const int entry = p < indexArray.GetCount() ? indexArray.GetAt(p) : -1;
            faceSetIndices[size_t(p)] = entry;
            // The walk puts out-of-range entries in face set 0 and says so.
            if (channels.empty() || entry < 0 || entry >= materials || !names[size_t(entry)].empty()) continue;
            // The first marked polygon of a material settles its name, and among several marked
            // channels the alphabetically first wins. If no channel marks this polygon, the name
            // stays empty and a later polygon of the same material may still set it.
            for (const auto& [name, array] : channels) {
                const int* values = static_cast<const int*>(array->GetLocked(eFbxInt));
                const bool marked = values && values[p] != 0;
                // Each lock is paired with a release before the loop can break; the value is read
                // out first.
                array->Release();
                if (marked) {
                    names[size_t(entry)] = name;
                    break;
                }
            }
        }
        // Materials without any polygon get their call too, because the polygon indices are
        // material indices and have to line up with the order of the face sets.
        for (int m = 0; m < materials; ++m)
            CreateFaceSet(mesh, !names[size_t(m)].empty() ? names[size_t(m)] : MaterialText(owner->GetMaterial(m)));
        return;
    }

    std::string text;
    if (layer && layer->GetMappingMode() == FbxLayerElement::eAllSame) {
        text = MaterialText(owner->GetMaterial(0));
        // A single channel names the whole mesh. With two or more there is no telling which
        // applies, so the material's text stays.
        if (channels.size() == 1) text = channels.begin()->first;
    } else {
        char message[512];
        std::snprintf(message, sizeof(message),
                      layer ? "GetFbxMaterialPath Failed! FbxMesh: %s, Unsupported material mapping mode, using: %s"
                            : "GetFbxMaterialPath Failed! FbxMesh: %s, No FbxMaterial assigned, using: %s",
                      fbxMesh->GetName(), text.c_str());
        // The problem is recorded as a conversion error, yet a face set is still created below so
        // that the polygons have somewhere to go.
        AddConversionError(mesh->GetFileId(), message);
    }
    CreateFaceSet(mesh, text);
}
