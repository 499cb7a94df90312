/*
 * Parses OBJ text line by line into one triangle mesh, checking each value as it is read. Vertices
 * are appended in file order, and faces refer to them by position, so a face can only use vertices
 * that stand above it. Every fault goes through one helper that records the place and empties the
 * mesh, so callers never see a half-read head.
 */
#include "meshsynth/mesh_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// One "f" corner: "i", "i/t", "i//n" or "i/t/n"; negative indices count back from the last
// vertex read. Returns the 0-based index or -1.
long long cornerIndex(const std::string& token, size_t vertices) {
    // Without a slash, find gives npos and the whole token is kept. Texture and normal indices are
    // dropped unchecked.
    const std::string head = token.substr(0, token.find('/'));
    if (head.empty()) return -1;
    size_t used = 0;
    long long i = 0;
    try {
        i = std::stoll(head, &used);
    } catch (const std::exception&) {
        return -1;
    }
    // stoll stops at the first character that is no digit, so "3x" would otherwise pass as 3.
    if (used != head.size()) return -1;
    const long long n = static_cast<long long>(vertices);
    // With 8 vertices, 1 gives 0 and 8 gives 7, while -1 gives 7 and -8 gives 0. Both 0 and 9 are
    // refused.
    if (i > 0 && i <= n) return i - 1;
    if (i < 0 && -i <= n) return n + i;
    return -1;
}

}  // namespace

bool readObjMesh(const std::string& path, TriangleMesh& mesh, std::string& error) {
    // Emptied first, so that a file that cannot be opened also leaves no old contents.
    mesh = TriangleMesh{};
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    auto fail = [&](int line, const std::string& what) {
        error = path + ":" + std::to_string(line) + ": " + what;
        mesh = TriangleMesh{};
        return false;
    };
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::istringstream fields(text);
        std::string kind;
        if (!(fields >> kind) || kind[0] == '#') continue;
        if (kind == "v") {
            cv::Vec3d v;
            for (int k = 0; k < 3; ++k) {
                std::string value;
                if (!(fields >> value)) return fail(line, "a vertex wants three coordinates");
                size_t used = 0;
                try {
                    v[k] = std::stod(value, &used);
                } catch (const std::exception&) {
                    return fail(line, "\"" + value + "\" is not a number");
                }
                // stod accepts "nan" and "inf", hence the finiteness test; the length test refuses
                // trailing characters.
                if (used != value.size() || !std::isfinite(v[k])) return fail(line, "\"" + value + "\" is not a number");
                if (std::abs(v[k]) > maxHeadCoordinate) return fail(line, "a vertex lies over 1 m from the head centre");
            }
            // The limit also keeps every index well inside an int, which the cast of the face
            // corners relies on.
            if (mesh.vertices.size() >= maxMeshElements) return fail(line, "too many vertices");
            mesh.vertices.push_back(v);
        } else if (kind == "f") {
            std::vector<int> corners;
            std::string token;
            while (fields >> token) {
                const long long i = cornerIndex(token, mesh.vertices.size());
                if (i < 0) return fail(line, "face corner \"" + token + "\" names no vertex read so far");
                corners.push_back(static_cast<int>(i));
            }
            if (corners.size() < 3) return fail(line, "a face wants at least three corners");
            // Fans around the first corner: five corners give (0,1,2), (0,2,3) and (0,3,4). Each
            // triangle gets its own surface entry, so the two lists stay equally long.
            for (size_t k = 1; k + 1 < corners.size(); ++k) {
                if (mesh.triangles.size() >= maxMeshElements) return fail(line, "too many faces");
                mesh.triangles.emplace_back(corners[0], corners[k], corners[k + 1]);
                mesh.surfaces.push_back(Surface::skin);
            }
        }
    }
    // getline ends the loop on a read error as well as at the end of the file; without this test a
    // cut-off mesh would pass as complete.
    if (in.bad()) return fail(line, "read error");
    if (mesh.triangles.empty()) return fail(line, "no faces");
    return true;
}
