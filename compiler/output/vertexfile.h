// The vertex file (.vvd) image: header, no fix-ups (each model's vertices
// are stored mesh by mesh, so a mesh's vertices form one run), the vertices
// in the order the .mdl lists them, then one tangent per vertex.
#pragma once

#include <cstdint>
#include <vector>

// One vertex as the vertex file stores it; bones are final bone numbers.
struct VertexFileVertex {
    float position[3] = {};
    float normal[3] = {};
    float texCoord[2] = {};
    float tangent[4] = {};
    int32_t numbones = 0;
    int32_t bone[3] = {};
    float weight[3] = {};
    uint32_t lodMask = 1;  // bit k set when LOD k uses the vertex
};

// lodCount is clamped to 1..8. Bone numbers above 255 end the compile.
std::vector<uint8_t> BuildVertexFile(const std::vector<VertexFileVertex>& vertices, int lodCount, int32_t checksum);
