/*
 * Writes short OBJ texts to a scratch directory and reads them back as triangle meshes, checking
 * what a good file yields and how a bad one is turned away. The texts go through a real file,
 * because the reader takes a path. Its result comes in three parts that are judged together: the
 * returned bool, the mesh and the error text.
 */
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "meshsynth/mesh_file.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

// The stream is a temporary destroyed at the end of its statement, so the text is flushed and
// closed before the reader opens the file.
bool readText(const TempDir& dir, const std::string& text, TriangleMesh& mesh, std::string& error) {
    std::ofstream(dir.file("head.obj"), std::ios::binary) << text;
    return readObjMesh(dir.file("head.obj"), mesh, error);
}

TEST(ObjMesh, ReadsVerticesAndFansPolygonsIntoTriangles) {
    TempDir dir;
    TriangleMesh mesh;
    std::string error;
    ASSERT_TRUE(readText(dir,
                         "# a quad and a triangle\nv 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 -5.5\no part\n"
                         "vn 0 0 1\nf 1/1/1 2//1 3 4\nf -1 -2 -3\n",
                         mesh, error))
        << error;
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[3], cv::Vec3d(0, 10, -5.5));
    ASSERT_EQ(mesh.triangles.size(), 3u);
    EXPECT_EQ(mesh.triangles[0], cv::Vec3i(0, 1, 2));
    EXPECT_EQ(mesh.triangles[1], cv::Vec3i(0, 2, 3));
    // Negative corners count back from the latest vertex: with four read, -1, -2 and -3 give
    // indices 3, 2 and 1.
    EXPECT_EQ(mesh.triangles[2], cv::Vec3i(3, 2, 1));
    EXPECT_EQ(mesh.surfaces.size(), 3u);
}

// Every malformed file is refused with its line and fault, and leaves no mesh behind.
TEST(ObjMesh, RefusesMalformedFilesNamingTheLine) {
    struct Case {
        const char* text;
        const char* fault;
    };
    // 1e400 overflows a double, and -4 reaches back past the first of three vertices. In the last
    // case the vertices exist, but after the face that names them, so a corner can refer only to
    // vertices already read.
    const Case cases[] = {
        {"", "no faces"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\n", "no faces"},
        {"v 0 0\nf 1 1 1\n", ":1: a vertex wants three coordinates"},
        {"v 0 0 x\n", ":1: \"x\" is not a number"},
        {"v 0 0 1e400\n", "is not a number"},
        {"v 0 0 nan\n", "is not a number"},
        {"v 0 0 2.5q\n", "is not a number"},
        {"v 0 0 5000\n", "over 1 m"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", ":3: a face wants at least three corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", ":4: face corner \"4\""},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n", "names no vertex"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n", "names no vertex"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n", "names no vertex"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 /3\n", "names no vertex"},
        {"f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", ":1: face corner"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TriangleMesh mesh;
        std::string error;
        EXPECT_FALSE(readText(dir, c.text, mesh, error)) << c.text;
        EXPECT_THAT(error, HasSubstr(c.fault)) << c.text;
        EXPECT_THAT(error, HasSubstr("head.obj")) << c.text;
        EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty() && mesh.surfaces.empty()) << c.text;
    }
    TriangleMesh mesh;
    std::string error;
    EXPECT_FALSE(readObjMesh(dir.file("missing.obj"), mesh, error));
    EXPECT_THAT(error, HasSubstr("missing.obj: cannot open"));
}

}  // namespace
