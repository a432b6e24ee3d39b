/*
 * Turns a material name into a parsed material and keeps it for later lookups. FindMaterial cleans
 * the name with NormalizeName, searches the loaded map by lower-case key, and on a miss passes the
 * file through ReadWholeFile and ParseMaterial before storing the result. The map owns the
 * materials, so the pointers handed out last until Reset clears it. The render context is a plain
 * pointer held for others, with a serial counting its changes. The functions at the end expose the
 * one process-wide object.
 */
#include "platform/materialsystem/materialsystem.h"

#include "platform/base/logging.h"
#include "platform/base/modules.h"
#include "platform/filesystem/filesystem.h"
#include "platform/physics/kv_text.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

LoggingChannelID_t MaterialChannel() {
    // Registered on the first message and reused afterwards.
    static LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("MaterialSystem");
    return channel;
}

class Material final : public IMaterial {
public:
    const char* GetName() const override { return name.c_str(); }
    const char* GetShaderName() const override { return shader.c_str(); }
    const char* FindParameter(const char* key) const override {
        if (!key) return nullptr;
        for (const auto& [k, v] : parameters)
            if (KvEqualNoCase(k, key)) return v.c_str();
        return nullptr;
    }

    std::string name, shader;
    std::vector<std::pair<std::string, std::string>> parameters;  // file order; the first of a key wins
};

// '/' separators, no doubled or leading ones, no ".kmat"; empty when the name
// is empty or would climb out of the materials tree.
std::string NormalizeName(const char* materialName) {
    std::string name;
    for (const char* p = materialName; *p; ++p) {
        // Skipping a slash at the start or after another slash turns "\models//props\crate" into
        // "models/props/crate".
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && (name.empty() || name.back() == '/')) continue;
        name.push_back(c);
    }
    while (!name.empty() && name.back() == '/') name.pop_back();
    // The length test keeps a name that is nothing but ".kmat" from becoming empty.
    if (name.size() > 5 && KvEqualNoCase(std::string_view(name).substr(name.size() - 5), ".kmat"))
        name.resize(name.size() - 5);
    size_t start = 0;
    // Compares whole components, so "a/../b" is refused even though it would stay inside the tree,
    // while "a..b" passes. The last component ends at the end of the string, which puts start one
    // past the size and stops the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return std::string();
        start = end + 1;
    }
    return name;
}

// With a file system connected only its GAME path is tried; a failed open there does not fall back
// to the host's directory. An empty file counts as read and is left for ParseMaterial to reject.
bool ReadWholeFile(const std::string& path, std::string* text) {
    if (IFileSystem* fs = g_pFullFileSystem) {
        FileHandle_t file = fs->Open(path.c_str(), "rb", "GAME");
        if (!file) return false;
        unsigned size = fs->Size(file);
        text->resize(size);
        int got = size ? fs->Read(text->data(), static_cast<int>(size), file) : 0;
        fs->Close(file);
        // A short read is a failure, so a truncated text never reaches the parser.
        return got == static_cast<int>(size);
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    text->clear();
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the file is closed.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Drops condition tokens, so a pair carrying a condition is kept as if it had none.
KvToken NextToken(KvTokenizer& tokens) {
    KvToken token = tokens.Next();
    while (token.type == KvTokenType::Condition) token = tokens.Next();
    return token;
}

std::unique_ptr<Material> ParseMaterial(const std::string& name, const std::string& path, std::string_view text) {
    KvTokenizer tokens(text);
    KvToken shader = NextToken(tokens);
    if (shader.type != KvTokenType::String || shader.text.empty() ||
        NextToken(tokens).type != KvTokenType::OpenBrace) {
        LoggingSystem_Log(MaterialChannel(), LS_WARNING, "Material %s: expected a shader name and a block\n",
                          path.c_str());
        return nullptr;
    }
    auto material = std::make_unique<Material>();
    material->name = name;
    material->shader = std::string(shader.text);
    // A missing closing brace is tolerated: the end of the text closes the block too, and the
    // parameters read so far are kept.
    for (;;) {
        KvToken key = NextToken(tokens);
        if (key.type == KvTokenType::End || key.type == KvTokenType::CloseBrace) break;
        if (key.type == KvTokenType::OpenBrace) {
            tokens.SkipBlock();
            continue;
        }
        KvToken value = NextToken(tokens);
        if (value.type == KvTokenType::OpenBrace) {
            tokens.SkipBlock();  // proxies and fallback blocks are the renderer's business
            continue;
        }
        // A key followed by the end or a closing brace has no value; it is dropped and parsing
        // stops.
        if (value.type != KvTokenType::String) break;
        // Keeps the first value of a key without regard to case: "$a" "1" followed by "$A" "2"
        // leaves "1".
        if (material->FindParameter(std::string(key.text).c_str())) continue;
        material->parameters.emplace_back(std::string(key.text), std::string(value.text));
    }
    return material;
}

class MaterialSystem final : public IMaterialSystem {
public:
    IMaterial* FindMaterial(const char* materialName, const char* textureGroupName) override {
        if (!materialName) return nullptr;
        std::string name = NormalizeName(materialName);
        if (name.empty()) {
            // An empty name fails silently; only a name that normalization emptied is worth a
            // warning.
            if (*materialName)
                LoggingSystem_Log(MaterialChannel(), LS_WARNING,
                                  "Material name \"%s\" leaves the materials tree; ignored\n", materialName);
            return nullptr;
        }
        // Only the key is lowered. "Models/Crate" and "models/crate" share one entry, whose
        // GetName and file path keep the spelling of the first successful lookup.
        std::string key;
        for (char c : name) key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        // Held through the file read and the parse, so two threads asking for the same name cannot
        // both load it.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_loaded.find(key);
        if (found != m_loaded.end()) return found->second.get();
        std::string path = "materials/" + name + ".kmat";
        std::string text;
        // Failures are not remembered; the next lookup of the name tries the file again.
        if (!ReadWholeFile(path, &text)) return nullptr;
        std::unique_ptr<Material> material = ParseMaterial(name, path, text);
        if (!material) return nullptr;
        // The map holds the material by pointer, so later insertions do not move it.
        return m_loaded.emplace(key, std::move(material)).first->second.get();
    }
    IMatRenderContext* GetRenderContext() override { return m_context; }
    void SetRenderContext(IMatRenderContext* context) override {
        m_context = context;
        // Counts every call, even one that installs the same context again.
        ++m_contextSerial;
    }
    unsigned GetRenderContextSerial() const override { return m_contextSerial; }
    // Run-time materials come from the render context (RenderMaterialKeys).
    IMaterial* CreateMaterial(const char*, const void*) override { return nullptr; }

    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Destroys the materials, so pointers from FindMaterial must not be used afterwards. The
        // render context and its serial stay as they are.
        m_loaded.clear();
    }

private:
    std::mutex m_mutex;
    IMatRenderContext* m_context = nullptr;
    unsigned m_contextSerial = 0;
    std::map<std::string, std::unique_ptr<Material>> m_loaded;  // by lower-case name
};

MaterialSystem& TheMaterialSystem() {
    static MaterialSystem system;
    return system;
}

}  // namespace

void* MaterialSystem_CreateInterface(const char* name, int* returnCode) {
    void* result = nullptr;
    // The cast to the interface comes before the conversion to void*, because the receiver will
    // cast the pointer back to IMaterialSystem.
    if (name && std::strcmp(name, MATERIAL_SYSTEM_INTERFACE_VERSION) == 0)
        result = static_cast<IMaterialSystem*>(&TheMaterialSystem());
    if (returnCode) *returnCode = result ? IFACE_OK : IFACE_FAILED;
    return result;
}

IMaterialSystem* MaterialSystem_Get() { return &TheMaterialSystem(); }

void MaterialSystem_Register() { Plat_RegisterModule(MATERIALSYSTEM_MODULE_NAME, MaterialSystem_CreateInterface); }

void MaterialSystem_Reset() { TheMaterialSystem().Reset(); }
