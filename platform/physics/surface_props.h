// The surface-property table of the physics module: named entries with a
// density, a thickness, a friction and an elasticity, read from the game's
// surface-property text files.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SurfaceProp {
    std::string name;
    float density = 1000.0f;  // kg per cubic metre
    float thickness = 0.0f;   // inches; 0 = solid
    float friction = 0.8f;
    float elasticity = 0.25f;
};

class SurfacePropTable {
public:
    // Adds the entries of one file's text; the first definition of a name
    // wins, so later files cannot silently change an earlier one. Returns
    // the number of entries added.
    int Load(const char* fileName, std::string_view text);
    int Find(std::string_view name) const;  // -1 when unknown
    // An unknown index gives "default" when loaded, else the built-in values.
    const SurfaceProp& Get(int index, bool* known) const;
    int Count() const { return static_cast<int>(m_props.size()); }
    void Clear();

private:
    std::vector<SurfaceProp> m_props;
    std::map<std::string, int> m_byLowerName;
};
