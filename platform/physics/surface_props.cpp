#include "platform/physics/surface_props.h"

#include "platform/base/logging.h"
#include "platform/physics/kv_text.h"

#include <charconv>

namespace {

LoggingChannelID_t PhysicsChannel() {
    static LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("Physics");
    return channel;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Next token that is not a platform condition such as [$WIN32]; conditions
// are not evaluated here, every branch counts.
KvToken NextToken(KvTokenizer& tokens) {
    KvToken token = tokens.Next();
    while (token.type == KvTokenType::Condition) token = tokens.Next();
    return token;
}

bool ParseFloat(std::string_view text, float* out) {
    float value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr == text.data()) return false;
    *out = value;
    return true;
}

}  // namespace

void SurfacePropTable::Clear() {
    m_props.clear();
    m_byLowerName.clear();
}

int SurfacePropTable::Find(std::string_view name) const {
    auto it = m_byLowerName.find(Lower(name));
    return it == m_byLowerName.end() ? -1 : it->second;
}

const SurfaceProp& SurfacePropTable::Get(int index, bool* known) const {
    static const SurfaceProp builtIn{"default"};
    bool valid = index >= 0 && index < Count();
    if (known) *known = valid;
    if (valid) return m_props[static_cast<size_t>(index)];
    int fallback = Find("default");
    return fallback >= 0 ? m_props[static_cast<size_t>(fallback)] : builtIn;
}

int SurfacePropTable::Load(const char* fileName, std::string_view text) {
    const char* file = fileName ? fileName : "";
    KvTokenizer tokens(text);
    int added = 0;
    for (;;) {
        KvToken name = NextToken(tokens);
        if (name.type == KvTokenType::End) break;
        if (name.type == KvTokenType::OpenBrace) {
            tokens.SkipBlock();
            continue;
        }
        if (name.type != KvTokenType::String) continue;
        if (NextToken(tokens).type != KvTokenType::OpenBrace) {
            LoggingSystem_Log(PhysicsChannel(), LS_WARNING, "%s: surface property \"%.*s\" has no block\n", file,
                              static_cast<int>(name.text.size()), name.text.data());
            continue;
        }
        SurfaceProp prop;
        prop.name = std::string(name.text);
        for (;;) {
            KvToken key = NextToken(tokens);
            if (key.type == KvTokenType::End || key.type == KvTokenType::CloseBrace) break;
            if (key.type == KvTokenType::OpenBrace) {
                tokens.SkipBlock();
                continue;
            }
            KvToken value = NextToken(tokens);
            if (value.type == KvTokenType::OpenBrace) {
                tokens.SkipBlock();  // a sub-block (sounds and the like) says nothing physical
                continue;
            }
            if (value.type != KvTokenType::String) break;
            float number = 0;
            if (KvEqualNoCase(key.text, "base")) {
                int base = Find(value.text);
                if (base >= 0) {
                    std::string keepName = prop.name;
                    prop = m_props[static_cast<size_t>(base)];
                    prop.name = keepName;
                } else {
                    LoggingSystem_Log(PhysicsChannel(), LS_WARNING,
                                      "%s: surface property \"%s\" names unknown base \"%.*s\"\n", file,
                                      prop.name.c_str(), static_cast<int>(value.text.size()), value.text.data());
                }
            } else if (KvEqualNoCase(key.text, "density") && ParseFloat(value.text, &number)) {
                prop.density = number;
            } else if (KvEqualNoCase(key.text, "thickness") && ParseFloat(value.text, &number)) {
                prop.thickness = number;
            } else if (KvEqualNoCase(key.text, "friction") && ParseFloat(value.text, &number)) {
                prop.friction = number;
            } else if (KvEqualNoCase(key.text, "elasticity") && ParseFloat(value.text, &number)) {
                prop.elasticity = number;
            }
        }
        std::string lower = Lower(prop.name);
        if (m_byLowerName.count(lower)) continue;
        m_byLowerName.emplace(lower, Count());
        m_props.push_back(std::move(prop));
        ++added;
    }
    return added;
}
