// Material text ("kmt"): a shader name with its parameters, fallback blocks
// and a proxy block, read into plain elements and written back. A patch
// file ("patch" with "include", "insert" and "replace") is applied to the
// key tree of the material it includes before conversion.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/importers/importkeyvaluebase.h"
#include "dmxformats/importers/textimporters.h"
#include "foundation/keyvalues.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

namespace {

constexpr int kMaxPatchApplications = 10;
constexpr size_t kMaxParameterName = 511;

std::string LowerName(const char* name) {
    std::string out(name ? name : "");
    if (out.size() > kMaxParameterName) out.resize(kMaxParameterName);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlock(const KeyValues* key) { return key->GetDataType() == KeyValues::TYPE_NONE; }

// A patch may only name a file found through the search paths: an absolute
// name or a ".." step would let a material read any file of the host.
bool IsSearchPathRelative(const char* name) {
    if (K_IsAbsolutePath(name)) return false;
    const char* part = name;
    while (*part) {
        const char* end = part;
        while (*end && !K_IsPathSeparator(*end)) ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

void MergePatchKeys(KeyValues* destination, KeyValues* source, bool replace) {
    for (KeyValues* child = source->GetFirstSubKey(); child; child = child->GetNextKey()) {
        if (replace && !destination->FindKey(child->GetName())) continue;
        switch (child->GetDataType()) {
            case KeyValues::TYPE_STRING:
                destination->FindKey(child->GetName(), true)->SetString(nullptr, child->GetString());
                break;
            case KeyValues::TYPE_INT:
                destination->FindKey(child->GetName(), true)->SetInt(nullptr, child->GetInt());
                break;
            case KeyValues::TYPE_FLOAT:
                destination->FindKey(child->GetName(), true)->SetFloat(nullptr, child->GetFloat());
                break;
            case KeyValues::TYPE_PTR:
                destination->FindKey(child->GetName(), true)->SetPtr(nullptr, child->GetPtr());
                break;
            default:
                break;
        }
    }
    if (!replace) return;
    // Depth is bounded by the key-value reader's nesting limit.
    for (KeyValues* block = destination->GetFirstSubKey(); block; block = block->GetNextKey()) {
        if (!IsBlock(block)) continue;
        KeyValues* from = source->FindKey(block->GetName());
        if (from && IsBlock(from)) MergePatchKeys(block, from, true);
    }
}

// One application; false when the tree is not a patch or its include
// cannot be read.
bool ApplyPatchFile(KeyValues* root) {
    if (K_StrCompareNoCase(root->GetName(), "patch") != 0) return false;
    const std::string include = root->GetString("include", "");
    if (include.empty()) return false;
    if (!IsSearchPathRelative(include.c_str())) {
        Warning("Patch file include \"%s\" must name a file inside the search paths\n", include.c_str());
        return false;
    }
    KeyValues* included = new KeyValues("kmt");
    if (!included->ReadFile(g_pFullFileSystem, include.c_str(), nullptr)) {
        included->Destroy();
        return false;
    }
    KeyValues* insert = root->FindKey("insert");
    if (insert && IsBlock(insert)) MergePatchKeys(included, insert, false);
    KeyValues* replace = root->FindKey("replace");
    if (replace && IsBlock(replace)) MergePatchKeys(included, replace, true);
    root->ClearAll();
    root->DeepCopyFrom(*included);
    included->Destroy();
    return true;
}

// The matrix forms: 16 numbers row by row, or a 2D texture transform.
bool ParseMatrixParameter(CDmElement* element, const char* name, const char* text) {
    KMatrix m;
    CUtlBuffer full(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    float* v = m.Base();
    if (full.Scanf(" [ %f %f %f %f  %f %f %f %f  %f %f %f %f  %f %f %f %f ]", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]) != 16) {
        float cx, cy, sx, sy, r, tx, ty;
        CUtlBuffer transform(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        if (transform.Scanf(" center %f %f scale %f %f rotate %f translate %f %f", &cx, &cy, &sx, &sy, &r, &tx, &ty) !=
            7)
            return false;
        // M = T(t + c) * R(r) * S(s) * T(-c), acting on column vectors.
        auto identity = [] {
            KMatrix i;
            KMatrix_SetIdentity(i);
            return i;
        };
        auto multiply = [](const KMatrix& a, const KMatrix& b) {
            KMatrix out;
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col) {
                    float sum = 0.0f;
                    for (int k = 0; k < 4; ++k) sum += a[row][k] * b[k][col];
                    out[row][col] = sum;
                }
            return out;
        };
        KMatrix toCenter = identity(), scale = identity(), rotate = identity(), back = identity();
        toCenter[0][3] = -cx;
        toCenter[1][3] = -cy;
        scale[0][0] = sx;
        scale[1][1] = sy;
        const float radians = float(double(r) * 0.017453292519943295);
        rotate[0][0] = std::cos(radians);
        rotate[0][1] = -std::sin(radians);
        rotate[1][0] = std::sin(radians);
        rotate[1][1] = std::cos(radians);
        back[0][3] = tx + cx;
        back[1][3] = ty + cy;
        m = multiply(multiply(multiply(back, rotate), scale), toCenter);
    }
    return SetValueMatrixFlagged(element, name, m);
}

// Up to four numbers between "[ ]" or "{ }" (the braces give 0..255 colour
// components); 0 on a parse error.
int ParseVectorValue(const char* keyName, const char* text, const char* fileName, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char open = *p;
    if (*p) ++p;
    int count = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == ']') break;
        if (*p == '\n' || *p == '\r' || *p == '\0' || *p == '}') {
            if (*p != '}')
                Warning(
                    "Warning in .KMT file (%s): no ']' or '}' found in vector key \"%s\".\n"
                    "Did you forget to surround the vector with \"s?\n",
                    fileName, keyName);
            break;
        }
        char* end = nullptr;
        const double value = ImportStrToD(p, &end);
        if (!end || end == p) {
            Warning("Error in .KMT file: error parsing vector element \"%s\" in \"%s\"\n", keyName, fileName);
            return 0;
        }
        out[count++] = float(value);
        p = end;
        if (count == 4) break;
    }
    if (open == '{')
        for (int i = 0; i < 4; ++i) out[i] *= 1.0f / 255.0f;
    return count;
}

CDmAttribute* Flag(CDmAttribute* attribute) {
    if (attribute) attribute->AddFlag(FATTRIB_USERDEFINED);
    return attribute;
}

bool IsParameterName(const char* name) { return name && (name[0] == '$' || name[0] == '%'); }

class CImportKMT final : public CImportKeyValueBase {
public:
    const char* EncodingName() const override { return "kmt"; }
    const char* Description() const override { return "Ostra Material File"; }
    const char* ImportedFormatName() const override { return "kmt"; }

    CDmElement* UnserializeFromKeyValues(KeyValues* keys) override {
        int applications = 0;
        while (applications < kMaxPatchApplications && ApplyPatchFile(keys)) ++applications;
        if (applications == kMaxPatchApplications) Warning("Infinite recursion in patch file?\n");

        CDmElement* root = CreateImportElement("DmElement", "KMT");
        if (!root) return nullptr;
        root->SetValueString("editorType", "kmt");
        if (!root->AddAttribute("proxies", AT_ELEMENT_ARRAY) || !root->AddAttribute("fallbacks", AT_ELEMENT_ARRAY))
            return nullptr;
        root->SetValueString("shader", keys->GetName());

        for (KeyValues* key = keys->GetFirstSubKey(); key; key = key->GetNextKey()) {
            if (IsBlock(key)) continue;
            if (!SetShaderParameter(root, key)) {
                Warning("Error importing kmt shader parameter %s\n", key->GetName());
                return nullptr;
            }
        }
        for (KeyValues* key = keys->GetFirstSubKey(); key; key = key->GetNextKey()) {
            if (!IsBlock(key)) continue;
            if (K_StrCompareNoCase(key->GetName(), "Proxies") == 0)
                ImportProxies(root, key);
            else
                ImportFallback(root, key);
        }
        ResolveElementTree(root);
        return root;
    }

    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        if (!root) return false;
        if (const CDmAttribute* shader = root->FindTypedAttribute("shader", AT_STRING)) {
            PutKeyValueQuoted(buf, shader->GetValueString());
            buf.Put("\n", 1);
        }
        buf.PutString("{\n");
        buf.PushTab();
        if (!WriteShaderParameters(buf, root, false)) return false;

        if (CDmAttribute* fallbacks = root->FindAttribute("fallbacks")) {
            if (fallbacks->GetType() != AT_ELEMENT_ARRAY) return false;
            for (DmElementHandle_t h : fallbacks->GetValue<CUtlVector<DmElementHandle_t>>()) {
                CDmElement* fallback = g_pDataModel->GetElement(h);
                if (!fallback) continue;
                if (const CDmAttribute* shader = fallback->FindTypedAttribute("shader", AT_STRING)) {
                    PutKeyValueQuoted(buf, shader->GetValueString());
                    buf.Put("\n", 1);
                }
                buf.PutString("{\n");
                buf.PushTab();
                if (!WriteShaderParameters(buf, fallback, false)) return false;
                buf.PopTab();
                buf.PutString("}\n");
            }
        }

        if (CDmAttribute* proxies = root->FindAttribute("proxies")) {
            if (proxies->GetType() != AT_ELEMENT_ARRAY) return false;
            const CUtlVector<DmElementHandle_t>& list = proxies->GetValue<CUtlVector<DmElementHandle_t>>();
            if (list.Count() > 0) {
                buf.PutString("\"Proxies\"\n{\n");
                buf.PushTab();
                for (DmElementHandle_t h : list) {
                    CDmElement* proxy = g_pDataModel->GetElement(h);
                    if (!proxy) continue;
                    PrintStringAttribute(proxy, buf, "proxyType", false, true);
                    buf.PutString("{\n");
                    buf.PushTab();
                    if (!WriteShaderParameters(buf, proxy, true)) return false;
                    buf.PopTab();
                    buf.PutString("}\n");
                }
                buf.PopTab();
                buf.PutString("}\n");
            }
        }
        buf.PopTab();
        buf.PutString("}\n");
        return true;
    }

private:
    bool SetShaderParameter(CDmElement* element, KeyValues* key) {
        const std::string name = LowerName(key->GetName());
        switch (key->GetDataType()) {
            case KeyValues::TYPE_INT:
                return Flag(element->SetValueInt(name.c_str(), key->GetInt())) != nullptr;
            case KeyValues::TYPE_FLOAT:
                return Flag(element->SetValueFloat(name.c_str(), key->GetFloat())) != nullptr;
            case KeyValues::TYPE_STRING:
                break;
            default:
                return false;
        }
        const char* text = key->GetString();
        if (*text) {
            if (ParseMatrixParameter(element, name.c_str(), text)) return true;
            const char* p = text;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == '[' || *p == '{') return SetVectorParameter(element, name.c_str(), text);
        }
        return Flag(element->SetValueString(name.c_str(), text)) != nullptr;
    }

    bool SetVectorParameter(CDmElement* element, const char* name, const char* text) {
        float v[4];
        switch (ParseVectorValue(name, text, FileName(), v)) {
            case 1:
                return Flag(element->SetValueFloat(name, v[0])) != nullptr;
            case 2:
                return SetValueVector2DFlagged(element, name, Vector2D(v[0], v[1]));
            case 3:
                return Flag(element->SetValueVector(name, Vector(v[0], v[1], v[2]))) != nullptr;
            case 4:
                return SetValueVector4DFlagged(element, name, Vector4D(v[0], v[1], v[2], v[3]));
            default:
                return false;
        }
    }

    bool ImportProxies(CDmElement* root, KeyValues* block) {
        CDmAttribute* proxies = root->AddAttribute("proxies", AT_ELEMENT_ARRAY);
        if (!proxies) return false;
        for (KeyValues* proxyKey = block->GetFirstSubKey(); proxyKey; proxyKey = proxyKey->GetNextKey()) {
            if (!IsBlock(proxyKey)) continue;
            CDmElement* proxy = CreateImportElement("DmElement", proxyKey->GetName());
            if (!proxy) return false;
            CDmArrayAttributeOp<DmElementHandle_t>(proxies).AddToTail(proxy->GetHandle());
            proxy->SetValueString("proxyType", proxyKey->GetName());
            proxy->SetValueString("editorType", "kmtProxy");
            for (KeyValues* var = proxyKey->GetFirstSubKey(); var; var = var->GetNextKey()) {
                if (IsBlock(var)) continue;
                switch (var->GetDataType()) {
                    case KeyValues::TYPE_STRING:
                        proxy->SetValueString(var->GetName(), var->GetString());
                        break;
                    case KeyValues::TYPE_INT:
                        proxy->SetValueInt(var->GetName(), var->GetInt());
                        break;
                    case KeyValues::TYPE_FLOAT:
                        proxy->SetValueFloat(var->GetName(), var->GetFloat());
                        break;
                    default:
                        Warning("Unhandled proxy keyvalues type (proxy %s var %s)\n", proxyKey->GetName(),
                                var->GetName());
                        return false;
                }
            }
        }
        return true;
    }

    bool ImportFallback(CDmElement* root, KeyValues* block) {
        CDmAttribute* fallbacks = root->AddAttribute("fallbacks", AT_ELEMENT_ARRAY);
        if (!fallbacks) return false;
        CDmElement* fallback = CreateImportElement("DmElement", block->GetName());
        if (!fallback) return false;
        CDmArrayAttributeOp<DmElementHandle_t>(fallbacks).AddToTail(fallback->GetHandle());
        fallback->SetValueString("editorType", "kmtFallback");
        for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey()) {
            if (IsBlock(key)) continue;
            if (!SetShaderParameter(fallback, key)) {
                Warning("Error importing kmt shader parameter %s\n", key->GetName());
                return false;
            }
        }
        return true;
    }

    // Proxy blocks hold the proxy's variables under their own names, which
    // rarely begin with '$': a proxy writes every variable except the two
    // names the reader adds.
    static bool WriteShaderParameters(CUtlBuffer& buf, const CDmElement* element, bool proxy) {
        for (const CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute()) {
            const char* name = a->GetName();
            if (std::strcmp(name, "name") == 0 || K_StrCompareNoCase(name, "shader") == 0) continue;
            if (a->GetType() == AT_ELEMENT_ARRAY) continue;
            if (proxy) {
                if (std::strcmp(name, "proxyType") == 0 || std::strcmp(name, "editorType") == 0) continue;
            } else if (!IsParameterName(name)) {
                continue;
            }
            if (!WriteShaderParameter(buf, a)) return false;
        }
        return true;
    }

    static bool WriteShaderParameter(CUtlBuffer& buf, const CDmAttribute* a) {
        std::string text;
        switch (a->GetType()) {
            case AT_INT:
                text = ImportFormat("%d", a->GetValue<int>());
                break;
            case AT_FLOAT:
                text = ImportFormat("%f", double(a->GetValue<float>()));
                break;
            case AT_BOOL:
                text = ImportFormat("%d", a->GetValue<bool>() ? 1 : 0);
                break;
            case AT_STRING:
                PutKeyValuePair(buf, a->GetName(), a->GetValueString());
                return true;
            case AT_COLOR: {
                const Color& c = a->GetValue<Color>();
                text = ImportFormat("{ %d %d %d }", c.r, c.g, c.b);
                break;
            }
            case AT_VECTOR2: {
                const Vector2D& v = a->GetValue<Vector2D>();
                text = ImportFormat("[ %f %f ]", double(v.x), double(v.y));
                break;
            }
            case AT_VECTOR3: {
                const Vector& v = a->GetValue<Vector>();
                text = ImportFormat("[ %f %f %f ]", double(v.x), double(v.y), double(v.z));
                break;
            }
            case AT_VECTOR4: {
                const Vector4D& v = a->GetValue<Vector4D>();
                text = ImportFormat("[ %f %f %f %f ]", double(v.x), double(v.y), double(v.z), double(v.w));
                break;
            }
            case AT_MATRIX: {
                const float* m = a->GetValue<KMatrix>().Base();
                std::string all = "[";
                for (int i = 0; i < 16; ++i) {
                    all += ImportFormat(" %f", double(m[i]));
                }
                all += " ]";
                PutKeyValuePair(buf, a->GetName(), all.c_str());
                return true;
            }
            default:
                Warning("Attempted to serialize an unsupported shader parameter type %s (%s)\n", a->GetName(),
                        g_pDataModel->GetAttributeNameForType(a->GetType()));
                return false;
        }
        PutKeyValuePair(buf, a->GetName(), text.c_str());
        return true;
    }
};

}  // namespace

IDmSerializer* GetKMTImporter() {
    static CImportKMT s_Importer;
    return &s_Importer;
}
