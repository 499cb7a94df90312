#pragma once
// Wavefront OBJ meshes read as heads: vertices ("v x y z") and polygons ("f i j k ...", fanned
// into triangles), in the head frame (mm, x right, y down, z away from the face, the head
// centre at the origin). Other lines are ignored.

#include <string>

#include "meshsynth/triangle_mesh.h"

// At most this many vertices and triangles, and coordinates within this many mm of the centre.
constexpr size_t maxMeshElements = 2000000;
constexpr double maxHeadCoordinate = 1000.0;

// Reads `path` into `mesh` (all skin). On failure returns false with the file, the line and
// the fault in `error`, and leaves `mesh` empty.
bool readObjMesh(const std::string& path, TriangleMesh& mesh, std::string& error);
