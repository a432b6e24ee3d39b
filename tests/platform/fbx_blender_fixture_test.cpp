// A scene written by another program's FBX exporter (made by
// tests/data/fbx/make_fixtures.sh), read back against what that program
// itself held for it: world matrices, skin weights and shape positions.
#include "fbx_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace fbxtest;

// The little JSON the oracle uses: objects, arrays, numbers and strings.
struct Json {
    // A value that was never read stays kNull, with size 0.
    enum Kind { kNull, kNumber, kString, kArray, kObject } kind = kNull;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // A missing key gives a shared null value instead of an error, so chained lookups such as
    // ["shapes"]["Bend"] don't throw; the size checks in the tests then catch the gap. An array
    // index out of range does throw.
    const Json& operator[](const std::string& key) const {
        static const Json s_null;
        auto it = members.find(key);
        return it == members.end() ? s_null : it->second;
    }
    const Json& operator[](size_t i) const { return items.at(i); }
    size_t size() const { return kind == kArray ? items.size() : members.size(); }
};

// Recursive descent over the text, with p_ as the only position: each method moves it past what it
// has read. The text is held by reference and must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}
    bool Read(Json& out) {
        if (!Value(out, 0)) return false;
        Skip();
        // Only white space may follow the value, so "1 2" is rejected.
        return p_ == s_.size();
    }

private:
    void Skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    // Skips white space first and moves past the character only if it matches, so callers can use
    // it to test for an optional comma or bracket.
    bool Take(char c) {
        Skip();
        if (p_ < s_.size() && s_[p_] == c) return ++p_, true;
        return false;
    }
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (p_ < s_.size() && s_[p_] != '"') {
            // An escape just keeps the character after the backslash: \" gives a quote, but \n
            // gives the letter n.
            if (s_[p_] == '\\' && p_ + 1 < s_.size()) ++p_;
            out += s_[p_++];
        }
        return Take('"');
    }
    bool Value(Json& out, int depth) {
        // Limits the recursion, so deeply nested text fails instead of using up the stack.
        if (depth > 32) return false;
        Skip();
        if (p_ >= s_.size()) return false;
        const char c = s_[p_];
        if (c == '{') {
            ++p_;
            out.kind = Json::kObject;
            // An empty object has to be caught here, because the loop expects at least one member.
            // For the same reason a comma before the closing brace is an error.
            if (Take('}')) return true;
            do {
                std::string key;
                if (!String(key) || !Take(':') || !Value(out.members[key], depth + 1)) return false;
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++p_;
            out.kind = Json::kArray;
            if (Take(']')) return true;
            do {
                out.items.emplace_back();
                if (!Value(out.items.back(), depth + 1)) return false;
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            out.kind = Json::kString;
            return String(out.text);
        }
        char* end = nullptr;
        out.kind = Json::kNumber;
        out.number = std::strtod(s_.c_str() + p_, &end);
        // When strtod reads nothing, the text is not a number; the words true, false and null end
        // up here and fail.
        if (end == s_.c_str() + p_) return false;
        p_ = size_t(end - s_.c_str());
        return true;
    }
    const std::string& s_;
    size_t p_ = 0;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An absolute tolerance, used for matrix entries, positions and weights alike.
constexpr double kTolerance = 1e-4;

class BlenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The JSON is read first because it names the FBX file to import. A missing JSON file
        // reads as empty text and fails the parse, and a failed assertion here keeps the test body
        // from running.
        const std::string dir = std::string(TQ_TEST_DATA_DIR) + "/fbx/";
        ASSERT_TRUE(JsonReader(ReadFile(dir + "blender_skinned_bar.json")).Read(oracle_));
        bytes_ = ReadFile(dir + oracle_["file"].text);
        ASSERT_FALSE(bytes_.empty());
        result_ = Import(bytes_);
        ASSERT_TRUE(result_.imported) << result_.error;
    }
    // Null when the scene has no such node, so each test asserts the result before using it.
    FbxMesh* Bar() {
        FbxNode* node = FindNode(*result_.scene, "Bar");
        return node ? node->GetMesh() : nullptr;
    }
    Json oracle_;
    std::string bytes_;
    ImportResult result_;
};

TEST_F(BlenderFixture, WorldMatricesMatchTheExporter) {
    const Json& world = oracle_["world"];
    // Without a fixed count, a missing "world" entry would leave the loop with nothing to compare
    // and the test would pass.
    ASSERT_EQ(world.size(), 4u);
    for (const auto& [name, rows] : world.members) {
        FbxNode* node = FindNode(*result_.scene, name.c_str());
        ASSERT_NE(node, nullptr) << name;
        // As an example of the index swap, the oracle's x translation in rows[0][3] is compared
        // with Get(3, 0).
        const FbxAMatrix& global = node->EvaluateGlobalTransform();
        // The oracle holds column-vector rows; our matrices keep the
        // translation in row 3, so they are its transpose.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(global.Get(c, r), rows[size_t(r)][size_t(c)].number, kTolerance)
                    << name << " [" << r << "][" << c << "]";
    }
}

TEST_F(BlenderFixture, ControlPointsAndSkinWeightsMatchTheExporter) {
    FbxMesh* mesh = Bar();
    ASSERT_NE(mesh, nullptr);
    const Json& points = oracle_["points"];
    // The counts must agree first, since the loop indexes both lists with the same i.
    ASSERT_EQ(size_t(mesh->GetControlPointsCount()), points.size());
    for (size_t i = 0; i < points.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mesh->GetControlPoints()[i][k], points[i][size_t(k)].number, kTolerance) << i;

    auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    // Bone name to control point to weight. Weights are added up, so several clusters linked to
    // one bone, or a point listed twice, count as one entry.
    std::map<std::string, std::map<int, double>> weights;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
        FbxCluster* cluster = skin->GetCluster(c);
        ASSERT_NE(cluster->GetLink(), nullptr);
        auto& byPoint = weights[cluster->GetLink()->GetName()];
        for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
            byPoint[cluster->GetControlPointIndices()[k]] += cluster->GetControlPointWeights()[k];
    }
    for (const auto& [bone, pairs] : oracle_["weights"].members) {
        // A bone without a cluster gets an empty map from this lookup and fails on the count. Each
        // pair in the oracle is a point index followed by its weight.
        ASSERT_EQ(weights[bone].size(), pairs.size()) << bone;
        for (const Json& pair : pairs.items)
            EXPECT_NEAR(weights[bone][int(pair[0].number)], pair[1].number, kTolerance) << bone;
    }
}

TEST_F(BlenderFixture, ShapePositionsMatchTheExporter) {
    FbxMesh* mesh = Bar();
    ASSERT_NE(mesh, nullptr);
    auto* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
    FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(0);
    ASSERT_GE(channel->GetTargetShapeCount(), 1);
    FbxShape* shape = channel->GetTargetShape(0);
    // If the shape is missing from the oracle, this is the null value with size 0, and the count
    // below fails for any shape that has points.
    const Json& expected = oracle_["shapes"]["Bend"];
    ASSERT_EQ(size_t(shape->GetControlPointsCount()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shape->GetControlPoints()[i][k], expected[i][size_t(k)].number, kTolerance) << i;
}

}  // namespace
